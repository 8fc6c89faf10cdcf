// Shared declarations of the test effect.
#ifndef COMMON_FXH
#define COMMON_FXH

#define SCALE(x) ((x) * 0.5)

float4x4 matWorldViewProj : WORLDVIEWPROJECTION;
float4x4 matWorld;
float4 LightVector = {0.0, 0.0, 1.0, 0.0};

struct VS_OUTPUT {
    float4 Pos : POSITION;
    float2 Tex : TEXCOORD0;
    float3 Normal : TEXCOORD1;
};

#endif
