// Procedural marble: veins follow a sine wave across the stone that the
// fractal noise volume turbulently distorts, over a creamy ground with fine
// grain; polished, so it carries a soft highlight. Solid texturing from the
// object-space position, so the pattern runs through the object.
#include "hlsl_common.fxh"

string StoneShader_desc = "Procedural Stone";

texture tNoiseVolumeMap;

sampler3D NoiseSampler = sampler_state {
    Texture = <tNoiseVolumeMap>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = Linear;
    AddressU = Wrap;
    AddressV = Wrap;
    AddressW = Wrap;
};

float4 GroundColor = {0.86, 0.82, 0.74, 1.0};
float4 VeinColor = {0.22, 0.25, 0.30, 1.0};
float4 SpecularColor = {0.35, 0.35, 0.35, 0.0};
float NoiseScale = 0.45;
float VeinFrequency = 5.0;
float Turbulence = 7.0;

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
    o.Solid = i.Pos.xyz * NoiseScale;
    o.Normal = mul(i.Normal, (float3x3)matWorldIT);
    o.WorldPos = mul(i.Pos, matWorld).xyz;
    return o;
}

half4 StonePS(VS_SOLID i) : COLOR
{
    float3 p = i.Solid;
    half turbulence = tex3D(NoiseSampler, p).x + 0.5 * tex3D(NoiseSampler, p * 2.03 + 0.31).x +
                      0.25 * tex3D(NoiseSampler, p * 4.07 + 0.67).x;
    half wave = sin((p.x + p.y * 0.6) * VeinFrequency + turbulence * Turbulence);
    half vein = pow(1.0 - abs(wave), 8.0);
    half grain = tex3D(NoiseSampler, p * 11.0).x;
    half4 stone = lerp(GroundColor * (0.85 + 0.3 * grain), VeinColor, vein);

    half3 N = normalize(i.Normal);
    half3 L = normalize(LightVector.xyz - i.WorldPos);
    half3 V = normalize(EyeVector.xyz - i.WorldPos);
    half3 H = normalize(L + V);
    half NdotL = saturate(dot(N, L));
    return stone * (0.25 + 0.75 * NdotL) + SpecularColor * pow(saturate(dot(N, H)), 40.0);
}

technique StoneShader
{
    pass P0
    {
        VertexShader = compile vs_2_0 SolidVS();
        PixelShader = compile ps_2_0 StonePS();
        ZEnable = true;
        ZWriteEnable = true;
        CullMode = CCW;
        AlphaBlendEnable = false;
    }
}
