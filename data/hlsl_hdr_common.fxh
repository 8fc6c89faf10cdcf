// Shared part of the three bloom effects (hlsl_hdr*.fx). The scene is drawn a
// second time at a fifth of the screen size with the half-float sky; the
// luminance pass keeps what is brighter than white, the blur passes spread it
// with a separable Gaussian, and the composite adds the bloom to the full-size
// copy of the first scene pass, scaled by the exposure.
//
// Tap tables: (dx, dy, weight, 1 / small height) per tap in texture
// coordinates of the small targets, weights summing to 1; the last vector of
// each blur table holds (1 / W, 1 / H, 1 / small width, 1 / small height). A
// 2D Gaussian is the product of two 1D ones, so the X pass reads every tap at
// (dx, 0) and the Y pass at (0, dy): the weights of each column (row) add up to
// the 1D weight of that offset.

texture tcRenderTargetFull;
texture tcRenderTargetQuad;
texture tcRenderTargetQuad_Linear;
texture tcRenderTargetQuad2;
texture tcRenderTargetQuad3;

float fExposureLevel = 1.0;
float4 FilterTaps_and_Weights64_16[16];
float4 FilterTaps_and_Weights16_4[16];
float4 FilterTaps_and_Weights4_1[4];

// Luminance above this counts as bloom.
float BloomThreshold = 0.9;
float BloomStrength = 0.8;

sampler2D SceneSampler = sampler_state {
    Texture = <tcRenderTargetFull>;
    MinFilter = Point;
    MagFilter = Point;
    MipFilter = None;
    AddressU = Clamp;
    AddressV = Clamp;
};
sampler2D QuadPointSampler = sampler_state {
    Texture = <tcRenderTargetQuad>;
    MinFilter = Point;
    MagFilter = Point;
    MipFilter = None;
    AddressU = Clamp;
    AddressV = Clamp;
};
sampler2D QuadLinearSampler = sampler_state {
    Texture = <tcRenderTargetQuad_Linear>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = None;
    AddressU = Clamp;
    AddressV = Clamp;
};
sampler2D BloomSampler = sampler_state {
    Texture = <tcRenderTargetQuad3>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = None;
    AddressU = Clamp;
    AddressV = Clamp;
};

// Bright pass: the colour scaled by how far its luminance exceeds the
// threshold, so only the sun, its glow and highlights survive.
half4 LuminancePS(float2 uv : TEXCOORD0) : COLOR
{
    half4 c = tex2D(QuadPointSampler, uv);
    half lum = dot(c.rgb, half3(0.2125, 0.7154, 0.0721));
    half4 bright = c * (max(lum - BloomThreshold, 0.0) / max(lum, 0.001));
    bright.a = 1.0;
    return bright;
}

// A copy into a target the composite can filter.
half4 CopyPS(float2 uv : TEXCOORD0) : COLOR
{
    return tex2D(QuadPointSampler, uv);
}

half4 CompositePS(float2 uv : TEXCOORD0) : COLOR
{
    half4 scene = tex2D(SceneSampler, uv);
    half4 bloom = tex2D(BloomSampler, uv);
    half4 c = (scene + bloom * BloomStrength) * fExposureLevel;
    c.a = 1.0;
    return c;
}

#define QUAD_PASS(ps)                       \
    pass P0                                 \
    {                                       \
        VertexShader = NULL;                \
        PixelShader = compile ps_2_0 ps();  \
        ZEnable = false;                    \
        ZWriteEnable = false;               \
        CullMode = None;                    \
        AlphaBlendEnable = false;           \
        AlphaTestEnable = false;            \
    }
