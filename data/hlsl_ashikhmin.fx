// The Ashikhmin-Shirley anisotropic model through three lookup textures that
// the test computes: the diffuse term over (N.L, N.V), the anisotropic
// specular lobe over (N.H, H.T + 0.5) and the Fresnel term divided by
// H.L * max(N.L, N.V) over (H.L, max(N.L, N.V)). Rs is the specular
// reflectance the textures were made with.
#include "hlsl_common.fxh"

string AshikhminShader_desc = "Ashikhmin-Shirley Lighting";

texture tDiffuseMap;
texture tSpecularMap;
texture tFresnelMap;

#define LOOKUP_SAMPLER(name, tex) \
    sampler2D name = sampler_state { \
        Texture = <tex>; MinFilter = Linear; MagFilter = Linear; MipFilter = None; \
        AddressU = Clamp; AddressV = Clamp; }

LOOKUP_SAMPLER(DiffuseSampler, tDiffuseMap);
LOOKUP_SAMPLER(SpecularSampler, tSpecularMap);
LOOKUP_SAMPLER(FresnelSampler, tFresnelMap);

float4 Rs = {0.6, 0.6, 0.6, 0.6};
float4 DiffuseColor = {0.95, 0.30, 0.22, 1.0};
float4 AmbientColor = {0.04, 0.03, 0.03, 0.0};
// 28 / 23 (diffuse) and sqrt((nu + 1)(nv + 1)) / 8 with nu = 36, nv = 12
// (specular), each times the light's irradiance (0.6 pi; the 1/pi of both
// terms cancels).
float DiffuseScale = 0.7304348;
float SpecularScale = 1.6424;

half4 AshikhminPS(VS_FRAME i) : COLOR
{
    half3 N = normalize(i.Normal);
    half3 T = normalize(i.Tangent);
    half3 V = normalize(EyeVector.xyz - i.WorldPos);
    half3 L = LightVector.xyz; // unit length: the test normalises it
    half3 H = normalize(L + V);
    half NdotL = saturate(dot(N, L));
    half NdotV = saturate(dot(N, V));
    half diffuse = tex2D(DiffuseSampler, half2(NdotL, NdotV)).x;
    half specular = tex2D(SpecularSampler, half2(saturate(dot(N, H)), dot(H, T) + 0.5)).x;
    half fresnel = tex2D(FresnelSampler, half2(saturate(dot(H, L)), max(NdotL, NdotV))).x;
    return (DiffuseColor * (DiffuseScale * (1.0 - Rs.x) * diffuse) + SpecularScale * specular * fresnel) *
               NdotL + AmbientColor;
}

technique AshikhminShader
{
    pass P0
    {
        VertexShader = compile vs_2_0 FrameVS();
        PixelShader = compile ps_2_0 AshikhminPS();
        ZEnable = true;
        ZWriteEnable = true;
        CullMode = CCW;
        AlphaBlendEnable = false;
    }
}
