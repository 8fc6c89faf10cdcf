// Procedural wood: growth rings around the y axis of the object, as if it were
// carved from one log. The distance from the axis, wobbled by the noise
// volume, picks the ring profile from the pulse train (pale early wood into a
// dark late-wood band); fine grain runs along the fibres; varnished.
#include "hlsl_common.fxh"

string WoodShader_desc = "Procedural Wood";

texture tNoiseVolumeMap;
texture tPulseTrainMap;

sampler3D NoiseSampler = sampler_state {
    Texture = <tNoiseVolumeMap>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = Linear;
    AddressU = Wrap;
    AddressV = Wrap;
    AddressW = Wrap;
};
sampler2D PulseSampler = sampler_state {
    Texture = <tPulseTrainMap>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = None;
    AddressU = Wrap;
    AddressV = Clamp;
};

float4 LightWood = {0.85, 0.62, 0.36, 1.0};
float4 DarkWood = {0.42, 0.22, 0.09, 1.0};
float4 SpecularColor = {0.4, 0.36, 0.3, 0.0};
float RingFrequency = 7.0;
float Wobble = 0.35;
// Noise lookups stretched along the fibres (the y axis).
float3 WobbleScale = {0.5, 0.12, 0.5};
float3 GrainScale = {9.0, 0.6, 9.0};

struct VS_SOLID {
    float4 Pos : POSITION;
    float3 Solid : TEXCOORD0;
    float3 Normal : TEXCOORD1;
    float3 WorldPos : TEXCOORD2;
};

VS_SOLID SolidVS(VS_MESH i)
{
    VS_SOLID o;
    o.Pos = mul(i.Pos, matWorldViewProj);
    // The log's axis runs a little off the object's centre.
    o.Solid = i.Pos.xyz + float3(0.23, 0.0, -0.17);
    o.Normal = mul(i.Normal, (float3x3)matWorldIT);
    o.WorldPos = mul(i.Pos, matWorld).xyz;
    return o;
}

half4 WoodPS(VS_SOLID i) : COLOR
{
    float3 p = i.Solid;
    half wobble = tex3D(NoiseSampler, p * WobbleScale).x - 0.5;
    float radius = length(p.xz) * RingFrequency + wobble * Wobble * RingFrequency;
    half ring = tex2D(PulseSampler, float2(radius, 0.5)).x;
    half grain = tex3D(NoiseSampler, p * GrainScale).x;
    half4 wood = lerp(DarkWood, LightWood, ring) * (0.8 + 0.4 * grain);

    half3 N = normalize(i.Normal);
    half3 L = normalize(LightVector.xyz - i.WorldPos);
    half3 V = normalize(EyeVector.xyz - i.WorldPos);
    half3 H = normalize(L + V);
    half NdotL = saturate(dot(N, L));
    return wood * (0.25 + 0.75 * NdotL) + SpecularColor * pow(saturate(dot(N, H)), 30.0);
}

technique WoodShader
{
    pass P0
    {
        VertexShader = compile vs_2_0 SolidVS();
        PixelShader = compile ps_2_0 WoodPS();
        ZEnable = true;
        ZWriteEnable = true;
        CullMode = CCW;
        AlphaBlendEnable = false;
    }
}
