// Glass: the sky seen through the object is bent by refraction (index 1.5)
// and tinted; the surface reflects the sky with Fresnel weighting. The gloss
// map decides how polished the glass is at each point: polished areas show a
// sharp view and a bright highlight, frosted areas a blurred view (the
// diffuse sky) and no highlight.
#include "hlsl_common.fxh"

string RefractionShader_desc = "Refraction";

texture tEnvironmentMap;
texture tDiffuseEnvironmentMap;
texture tGlossMap;

samplerCUBE EnvironmentSampler = sampler_state {
    Texture = <tEnvironmentMap>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = Linear;
};
samplerCUBE DiffuseEnvironmentSampler = sampler_state {
    Texture = <tDiffuseEnvironmentMap>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = Linear;
};
sampler2D GlossSampler = sampler_state {
    Texture = <tGlossMap>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = Linear;
    AddressU = Wrap;
    AddressV = Wrap;
};

// Ratio of the refractive indices of air and glass.
float RefractionRatio = 0.6667;
float4 GlassTint = {0.80, 0.93, 0.90, 1.0};
float2 GlossTiling = {1.0, 1.0};

half4 RefractionPS(VS_WORLD i) : COLOR
{
    half3 N = normalize(i.Normal);
    half3 V = normalize(EyeVector.xyz - i.WorldPos);
    half3 L = normalize(LightVector.xyz - i.WorldPos);
    half gloss = tex2D(GlossSampler, i.Tex * GlossTiling).x;
    half3 T = refract(-V, N, RefractionRatio);
    half3 R = reflect(-V, N);
    half4 through = lerp(texCUBE(DiffuseEnvironmentSampler, T), texCUBE(EnvironmentSampler, T), gloss);
    half4 mirrored = texCUBE(EnvironmentSampler, R);
    half F = 0.04 + 0.96 * pow(1.0 - saturate(dot(N, V)), 5.0);
    half spec = pow(saturate(dot(R, L)), 80.0) * gloss;
    return lerp(through * GlassTint, mirrored, F) + spec;
}

technique RefractionShader
{
    pass P0
    {
        VertexShader = compile vs_2_0 WorldVS();
        PixelShader = compile ps_2_0 RefractionPS();
        ZEnable = true;
        ZWriteEnable = true;
        CullMode = CCW;
        AlphaBlendEnable = false;
    }
}
