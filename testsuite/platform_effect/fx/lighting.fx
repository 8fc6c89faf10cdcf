// A small lighting effect in the style of the benchmark's tests.
#include "common.fxh"

string LightingShader_desc = "Lighting Test";

float fAmbient < string UIName = "Ambient"; float UIMin = 0.0; float UIMax = 1.0; > = 0.25;
float4 Tint[2] = {{1, 0.5, 0.25, 1}, {0, 0, 1, 1}};
half  fSpecPower = 16;
bool  bUseTexture = true;
int   nMode = 2;

texture tBaseMap < string ResourceName = "base.tga"; >;

sampler2D BaseSampler = sampler_state {
    Texture = <tBaseMap>;
    MinFilter = Linear;
    MagFilter = LINEAR;
    MipFilter = None;
    AddressU = Clamp;
    AddressV = Wrap;
};

VS_OUTPUT LightVS(float4 Pos : POSITION, float3 Normal : NORMAL, float2 Tex : TEXCOORD0)
{
    VS_OUTPUT o;
    o.Pos = mul(Pos, matWorldViewProj);
    o.Normal = mul(Normal, (float3x3)matWorld);
    o.Tex = Tex;
    return o;
}

float4 LightPS(float2 Tex : TEXCOORD0, float3 Normal : TEXCOORD1, uniform int nTint,
               uniform bool bTextured) : COLOR
{
    half diffuse = saturate(dot(normalize(Normal), -LightVector.xyz));
    float4 base = bTextured ? tex2D(BaseSampler, Tex) : float4(1, 1, 1, 1);
    return base * Tint[nTint] * (diffuse + SCALE(fAmbient));
}

technique LightingShader < string Description = "two passes"; >
{
    pass P0 < int Order = 0; >
    {
        VertexShader = compile vs_2_0 LightVS();
        PixelShader  = compile ps_2_0 LightPS(0, true);
        ZEnable = true;
        ZFunc = LessEqual;
        CullMode = CCW;
        AlphaBlendEnable = false;
    }
    pass P1
    {
        VertexShader = compile vs_2_0 LightVS();
        PixelShader  = compile ps_2_0 LightPS(1, false);
        AlphaBlendEnable = TRUE;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        ColorWriteEnable = Red | Green | Blue;
        DepthBias = -0.0005;
        AddressU[0] = Mirror;
    }
}

technique Outline
{
    pass P0
    {
        VertexShader = compile vs_2_0 LightVS();
        PixelShader = NULL;
        CullMode = CW;
        Texture[0] = <tBaseMap>;
    }
}
