// Metallic car paint in three layers. The base coat is two-tone: its colour
// comes from the paint lookup over (N.V, N.H), deep wine where the body turns
// away, candy red facing the viewer, golden in the highlight. Metal flakes
// below the clear coat sparkle where their own normals catch the light. The
// clear coat on top has a slightly wavy surface (the wave normal map) that
// reflects the sky with Fresnel weighting and carries a sharp highlight.
#include "hlsl_common.fxh"

string CarShader_desc = "Car Paint";

texture tWavyMap;
texture tPaintMap;
texture tFleckMap;
texture tEnvironmentMap;

sampler2D WavySampler = sampler_state {
    Texture = <tWavyMap>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = Linear;
    AddressU = Wrap;
    AddressV = Wrap;
};
sampler2D PaintSampler = sampler_state {
    Texture = <tPaintMap>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = None;
    AddressU = Clamp;
    AddressV = Clamp;
};
sampler2D FleckSampler = sampler_state {
    Texture = <tFleckMap>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = Linear;
    AddressU = Wrap;
    AddressV = Wrap;
};
samplerCUBE EnvironmentSampler = sampler_state {
    Texture = <tEnvironmentMap>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = Linear;
};

float2 FleckTiling = {6.0, 6.0};
float WaveStrength = 0.35;
float4 FlakeColor = {1.0, 0.85, 0.6, 0.0};

half4 CarPS(VS_FRAME i) : COLOR
{
    // The tangent and binormal only tilt the normal a little: interpolated
    // as they are, they are close enough to unit length.
    half3 T = i.Tangent;
    half3 B = i.Binormal;
    half3 N = normalize(i.Normal);
    half3 V = normalize(EyeVector.xyz - i.WorldPos);
    half3 L = normalize(LightVector.xyz - i.WorldPos);
    half3 H = normalize(L + V);

    // Clear coat: the geometric normal tilted by the waves.
    half3 wave = tex2D(WavySampler, i.Tex).xyz * 2.0 - 1.0;
    half3 Nc = normalize(N + (T * wave.x + B * wave.y) * WaveStrength);

    // Base coat from the two-tone lookup, lit by the light.
    half NdotV = saturate(dot(Nc, V));
    half4 paint = tex2D(PaintSampler, half2(NdotV, saturate(dot(Nc, H))));
    half4 base = paint * (0.35 + 0.65 * saturate(dot(N, L)));

    // Flakes: their tangent-space normals, strength in alpha.
    half4 fleck = tex2D(FleckSampler, i.Tex * FleckTiling);
    half3 fn = fleck.xyz * 2.0 - 1.0;
    half3 Nf = normalize(T * fn.x + B * fn.y + N * fn.z);
    half sparkle = fleck.a * pow(saturate(dot(Nf, H)), 24.0);

    // Clear coat reflection and highlight.
    half fresnel = 0.05 + 0.95 * pow(1.0 - NdotV, 5.0);
    half4 sky = texCUBE(EnvironmentSampler, reflect(-V, Nc));
    half gloss = pow(saturate(dot(Nc, H)), 128.0);
    return base + FlakeColor * sparkle + sky * (0.06 + 0.8 * fresnel) + gloss;
}

technique CarShader
{
    pass P0
    {
        VertexShader = compile vs_2_0 FrameVS();
        PixelShader = compile ps_2_0 CarPS();
        ZEnable = true;
        ZWriteEnable = true;
        CullMode = CCW;
        AlphaBlendEnable = false;
    }
}
