// Per-pixel Lambert lighting: a matte surface lit by a light far away in the
// direction of LightVector, with a little ambient light so that the side away
// from the light keeps its shape.
#include "hlsl_common.fxh"

string DiffuseShader_desc = "Per Pixel Diffuse Lighting";

float4 DiffuseColor = {0.82, 0.66, 0.46, 1.0};
float4 AmbientColor = {0.10, 0.11, 0.14, 0.0};

half4 DiffusePS(VS_WORLD i) : COLOR
{
    half3 N = normalize(i.Normal);
    half3 L = normalize(LightVector.xyz);
    half NdotL = saturate(dot(N, L));
    return DiffuseColor * NdotL + AmbientColor;
}

technique DiffuseShader
{
    pass P0
    {
        VertexShader = compile vs_2_0 WorldVS();
        PixelShader = compile ps_2_0 DiffusePS();
        ZEnable = true;
        ZWriteEnable = true;
        CullMode = CCW;
        AlphaBlendEnable = false;
    }
}
