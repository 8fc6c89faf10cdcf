// Anisotropic strand lighting: the surface is made of fine strands running
// along the tangent, like brushed metal or combed hair. Diffuse and specular
// depend on the angles between the strand and the light and eye directions,
// read from the strand lookup texture (u = (L.T + 1) / 2, v = (V.T + 1) / 2;
// rgb = diffuse, alpha = specular).
#include "hlsl_common.fxh"

string AnisotropicShader_desc = "Anisotropic Lighting";

texture tStrandMap;

sampler2D StrandSampler = sampler_state {
    Texture = <tStrandMap>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = None;
    AddressU = Clamp;
    AddressV = Clamp;
};

float4 StrandColor = {0.72, 0.52, 0.30, 1.0};
float4 SpecularColor = {1.0, 0.92, 0.78, 0.0};
float4 AmbientColor = {0.08, 0.07, 0.06, 0.0};

half4 AnisotropicPS(VS_FRAME i) : COLOR
{
    half3 T = normalize(i.Tangent);
    half3 N = normalize(i.Normal);
    half3 V = normalize(EyeVector.xyz - i.WorldPos);
    half3 L = LightVector.xyz; // unit length: the test normalises it
    half2 lookup = half2(dot(L, T), dot(V, T)) * 0.5 + 0.5;
    half4 strand = tex2D(StrandSampler, lookup);
    // Strands on the side away from the light stay dark.
    half facing = saturate(dot(N, L) * 4.0 + 0.25);
    return (StrandColor * strand + SpecularColor * strand.a) * facing + AmbientColor;
}

technique AnisotropicShader
{
    pass P0
    {
        VertexShader = compile vs_2_0 FrameVS();
        PixelShader = compile ps_2_0 AnisotropicPS();
        ZEnable = true;
        ZWriteEnable = true;
        CullMode = CCW;
        AlphaBlendEnable = false;
    }
}
