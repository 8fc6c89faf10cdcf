// Fresnel reflection of a water-like surface (refractive index 1.333): the
// sky is reflected weakly where the surface faces the viewer and fully at
// grazing angles; the coloured body shows through in between. The test sets
// FresnelConstants = (R0, highlight exponent, Fresnel exponent, 0) with
// R0 = ((n - 1) / (n + 1))^2.
#include "hlsl_common.fxh"

string FresnelShader_desc = "Fresnel Reflection";

texture tEnvironmentMap;

samplerCUBE EnvironmentSampler = sampler_state {
    Texture = <tEnvironmentMap>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = Linear;
};

float4 FresnelConstants = {0.0203732, 10.0, 5.0, 0.0};
float4 BodyColor = {0.05, 0.26, 0.32, 1.0};
float4 SpecularColor = {0.6, 0.6, 0.55, 0.0};

half4 FresnelPS(VS_WORLD i) : COLOR
{
    half3 N = normalize(i.Normal);
    half3 V = normalize(EyeVector.xyz - i.WorldPos);
    half3 L = normalize(LightVector.xyz);
    half3 R = reflect(-V, N);
    half F = FresnelConstants.x +
             (1.0 - FresnelConstants.x) * pow(1.0 - saturate(dot(N, V)), FresnelConstants.z);
    half4 body = BodyColor * (0.3 + 0.7 * saturate(dot(N, L)));
    half4 sky = texCUBE(EnvironmentSampler, R);
    half spec = pow(saturate(dot(R, L)), FresnelConstants.y);
    return lerp(body, sky, F) + SpecularColor * spec;
}

technique FresnelShader
{
    pass P0
    {
        VertexShader = compile vs_2_0 WorldVS();
        PixelShader = compile ps_2_0 FresnelPS();
        ZEnable = true;
        ZWriteEnable = true;
        CullMode = CCW;
        AlphaBlendEnable = false;
    }
}
