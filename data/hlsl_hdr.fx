// Bloom, low quality: the blur reads the small target with point sampling
// through the 13-tap diamond of the Gaussian.
string HDRShader_desc = "High Dynamic Range (low quality)";

#include "hlsl_hdr_common.fxh"

float4 FilterTaps_and_Weights13_point[14];

half4 BlurXPS(float2 uv : TEXCOORD0) : COLOR
{
    half4 sum = 0;
    for (int i = 0; i < 13; i++)
        sum += tex2D(QuadPointSampler, uv + float2(FilterTaps_and_Weights13_point[i].x, 0.0)) *
               FilterTaps_and_Weights13_point[i].z;
    return sum;
}

half4 BlurYPS(float2 uv : TEXCOORD0) : COLOR
{
    half4 sum = 0;
    for (int i = 0; i < 13; i++)
        sum += tex2D(QuadPointSampler, uv + float2(0.0, FilterTaps_and_Weights13_point[i].y)) *
               FilterTaps_and_Weights13_point[i].z;
    return sum;
}

technique hdr_build_luminance_map { QUAD_PASS(LuminancePS) }
technique hdr_blur_X_lq { QUAD_PASS(BlurXPS) }
technique hdr_blur_Y_lq { QUAD_PASS(BlurYPS) }
technique hdr_downsample { QUAD_PASS(CopyPS) }
technique hdr_composite { QUAD_PASS(CompositePS) }
