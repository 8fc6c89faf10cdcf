// Bloom, high quality with floating-point blending and filtering: the blur
// reads the small target with bilinear filtering, so three samples per axis
// cover the five texels of the Gaussian.
string HDRShader_desc = "High Dynamic Range (high quality, fp blending)";

#include "hlsl_hdr_common.fxh"

float4 FilterTaps_and_Weights_bilinear[10];

half4 BlurXPS(float2 uv : TEXCOORD0) : COLOR
{
    half4 sum = 0;
    for (int i = 0; i < 9; i++)
        sum += tex2D(QuadLinearSampler, uv + float2(FilterTaps_and_Weights_bilinear[i].x, 0.0)) *
               FilterTaps_and_Weights_bilinear[i].z;
    return sum;
}

half4 BlurYPS(float2 uv : TEXCOORD0) : COLOR
{
    half4 sum = 0;
    for (int i = 0; i < 9; i++)
        sum += tex2D(QuadLinearSampler, uv + float2(0.0, FilterTaps_and_Weights_bilinear[i].y)) *
               FilterTaps_and_Weights_bilinear[i].z;
    return sum;
}

technique hdr_build_luminance_map { QUAD_PASS(LuminancePS) }
technique hdr_blur_X_fb { QUAD_PASS(BlurXPS) }
technique hdr_blur_Y_fb { QUAD_PASS(BlurYPS) }
technique hdr_composite { QUAD_PASS(CompositePS) }
