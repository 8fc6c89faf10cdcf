// Non-photorealistic rendering: pen-and-ink hatching with outlines.
// The object pass shades with tonal art maps: the light intensity picks blend
// weights for six hatching tones (tTAMWeight1/2 over the intensity), which mix
// the stroke textures tcHatch0 (tones 0-2) and tcHatch1 (tones 3-5) over the
// paper. The same pass (second render target, or a second pass) writes the
// view-space normal and depth. Outlines are found where neighbouring pixels
// differ in normal or depth, softened by a small filter and drawn over the
// hatched colour in the composite.
#include "hlsl_common.fxh"

string NPRShader_desc = "Non-Photorealistic Rendering";

texture tTAMWeight1;
texture tTAMWeight2;
texture tcHatch0;
texture tcHatch1;
texture tcRenderTargetNormTexID;
texture tcRenderTargetEdges;
texture tcRenderTargetFull;

float4 base_color = {1.0, 1.0, 1.0, 0.0};
// Neighbour offsets: centre, the four axis neighbours, the four diagonals.
float4 FilterTaps[9];

float2 HatchTiling = {2.0, 2.0};
float NormalEdgeScale = 1.5;
// Per squared unit of depth difference (the target holds the distance).
float DepthEdgeScale = 20.0;
float4 InkColor = {0.08, 0.07, 0.10, 1.0};

sampler2D Weight1Sampler = sampler_state {
    Texture = <tTAMWeight1>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = None;
    AddressU = Clamp;
    AddressV = Clamp;
};
sampler2D Weight2Sampler = sampler_state {
    Texture = <tTAMWeight2>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = None;
    AddressU = Clamp;
    AddressV = Clamp;
};
sampler2D Hatch0Sampler = sampler_state {
    Texture = <tcHatch0>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = Linear;
    AddressU = Wrap;
    AddressV = Wrap;
};
sampler2D Hatch1Sampler = sampler_state {
    Texture = <tcHatch1>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = Linear;
    AddressU = Wrap;
    AddressV = Wrap;
};
sampler2D NormalIdSampler = sampler_state {
    Texture = <tcRenderTargetNormTexID>;
    MinFilter = Point;
    MagFilter = Point;
    MipFilter = None;
    AddressU = Clamp;
    AddressV = Clamp;
};
sampler2D EdgeSampler = sampler_state {
    Texture = <tcRenderTargetEdges>;
    MinFilter = Point;
    MagFilter = Point;
    MipFilter = None;
    AddressU = Clamp;
    AddressV = Clamp;
};
sampler2D ColourSampler = sampler_state {
    Texture = <tcRenderTargetFull>;
    MinFilter = Point;
    MagFilter = Point;
    MipFilter = None;
    AddressU = Clamp;
    AddressV = Clamp;
};

struct VS_NPR {
    float4 Pos : POSITION;
    float2 Tex : TEXCOORD0;
    float3 Normal : TEXCOORD1;
    float3 WorldPos : TEXCOORD2;
    float4 ViewNormalDepth : TEXCOORD3;
};

VS_NPR NprVS(VS_MESH i)
{
    VS_NPR o;
    o.Pos = mul(i.Pos, matWorldViewProj);
    o.Tex = i.Tex * HatchTiling;
    o.Normal = mul(i.Normal, (float3x3)matWorldIT);
    o.WorldPos = mul(i.Pos, matWorld).xyz;
    // Clip-space direction of the normal stands in for the view-space one;
    // w carries the depth.
    o.ViewNormalDepth = float4(mul(float4(o.Normal, 0.0), matWorldViewProj).xyz, o.Pos.w);
    return o;
}

half4 Hatch(VS_NPR i)
{
    half3 N = normalize(i.Normal);
    half3 L = normalize(LightVector.xyz - i.WorldPos);
    half intensity = saturate(dot(N, L)) * 0.9 + 0.08;
    half3 w1 = tex2D(Weight1Sampler, half2(intensity, 0.5)).rgb;
    half3 w2 = tex2D(Weight2Sampler, half2(intensity, 0.5)).rgb;
    half3 h0 = tex2D(Hatch0Sampler, i.Tex).rgb;
    half3 h1 = tex2D(Hatch1Sampler, i.Tex).rgb;
    half paper = 1.0 - dot(w1, 1.0) - dot(w2, 1.0);
    half tone = dot(w1, h0) + dot(w2, h1) + paper;
    // The paper takes a light tint of the object's colour.
    half4 tint = lerp(1.0, saturate(base_color), 0.25);
    return half4(tone * tint.rgb, 1.0);
}

half4 NormalId(VS_NPR i)
{
    half3 n = normalize(i.ViewNormalDepth.xyz);
    return half4(n, i.ViewNormalDepth.w);
}

struct PS_TWO {
    half4 colour : COLOR0;
    half4 normalId : COLOR1;
};

PS_TWO TwoTargetsPS(VS_NPR i)
{
    PS_TWO o;
    o.colour = Hatch(i);
    o.normalId = NormalId(i);
    return o;
}

half4 ColourPS(VS_NPR i) : COLOR
{
    return Hatch(i);
}

half4 NormalIdPS(VS_NPR i) : COLOR
{
    return NormalId(i);
}

// Edge strength: the weighted squared difference of normal and depth between
// the pixel and its eight neighbours. The background holds zero in the
// normal/depth target, so silhouettes differ by a whole unit normal and the
// object's depth.
half4 FindEdgesPS(float2 uv : TEXCOORD0) : COLOR
{
    half4 centre = tex2D(NormalIdSampler, uv);
    half4 weights = half4(NormalEdgeScale, NormalEdgeScale, NormalEdgeScale, DepthEdgeScale);
    half edge = 0.0;
    for (int k = 1; k < 9; k++) {
        half4 d = tex2D(NormalIdSampler, uv + FilterTaps[k].xy) - centre;
        edge += dot(d, d * weights);
    }
    return saturate(edge * 0.25);
}

// 3 x 3 tent filter of the raw edges: centre 4, axis neighbours 2, diagonals 1.
half4 FilterEdgesPS(float2 uv : TEXCOORD0) : COLOR
{
    half sum = tex2D(EdgeSampler, uv + FilterTaps[0].xy).x * 4.0;
    for (int k = 1; k < 5; k++)
        sum += tex2D(EdgeSampler, uv + FilterTaps[k].xy).x * 2.0;
    for (int k = 5; k < 9; k++)
        sum += tex2D(EdgeSampler, uv + FilterTaps[k].xy).x;
    half edge = saturate(sum / 16.0 * 1.6);
    return half4(edge, edge, edge, 1.0);
}

half4 CompositePS(float2 uv : TEXCOORD0) : COLOR
{
    half4 colour = tex2D(ColourSampler, uv);
    half edge = tex2D(EdgeSampler, uv).x;
    return lerp(colour, InkColor, edge);
}

#define OBJECT_STATES \
    ZEnable = true;   \
    ZWriteEnable = true; \
    CullMode = CCW;   \
    AlphaBlendEnable = false

#define QUAD_STATES    \
    VertexShader = NULL; \
    ZEnable = false;   \
    ZWriteEnable = false; \
    CullMode = None;   \
    AlphaBlendEnable = false

technique npr_render2RTs
{
    pass P0
    {
        VertexShader = compile vs_2_0 NprVS();
        PixelShader = compile ps_2_0 TwoTargetsPS();
        OBJECT_STATES;
    }
}

technique npr_render1RT_2pass
{
    pass NormalId
    {
        VertexShader = compile vs_2_0 NprVS();
        PixelShader = compile ps_2_0 NormalIdPS();
        OBJECT_STATES;
    }
    pass Colour
    {
        VertexShader = compile vs_2_0 NprVS();
        PixelShader = compile ps_2_0 ColourPS();
        OBJECT_STATES;
    }
}

technique npr_findedges
{
    pass P0
    {
        PixelShader = compile ps_2_0 FindEdgesPS();
        QUAD_STATES;
    }
}

technique npr_filter_edges
{
    pass P0
    {
        PixelShader = compile ps_2_0 FilterEdgesPS();
        QUAD_STATES;
    }
}

technique npr_composite
{
    pass P0
    {
        PixelShader = compile ps_2_0 CompositePS();
        QUAD_STATES;
    }
}
