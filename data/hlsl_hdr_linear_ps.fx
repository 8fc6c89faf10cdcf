// Bloom, high quality without floating-point blending: the blur reads the
// small target with point sampling through all 25 taps of the 5 x 5 Gaussian.
string HDRShader_desc = "High Dynamic Range (high quality, no fp blending)";

#include "hlsl_hdr_common.fxh"

float4 FilterTaps_and_Weights_point[26];

half4 BlurXPS(float2 uv : TEXCOORD0) : COLOR
{
    half4 sum = 0;
    for (int i = 0; i < 25; i++)
        sum += tex2D(QuadPointSampler, uv + float2(FilterTaps_and_Weights_point[i].x, 0.0)) *
               FilterTaps_and_Weights_point[i].z;
    return sum;
}

half4 BlurYPS(float2 uv : TEXCOORD0) : COLOR
{
    half4 sum = 0;
    for (int i = 0; i < 25; i++)
        sum += tex2D(QuadPointSampler, uv + float2(0.0, FilterTaps_and_Weights_point[i].y)) *
               FilterTaps_and_Weights_point[i].z;
    return sum;
}

technique hdr_build_luminance_map { QUAD_PASS(LuminancePS) }
technique hdr_blur_X_hq { QUAD_PASS(BlurXPS) }
technique hdr_blur_Y_hq { QUAD_PASS(BlurYPS) }
technique hdr_downsample { QUAD_PASS(CopyPS) }
technique hdr_composite { QUAD_PASS(CompositePS) }
