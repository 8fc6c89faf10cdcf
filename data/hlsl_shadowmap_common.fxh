// Shared part of the two shadow-map effects. Technique shadowmap_render:
//   pass 0 - object from the light: depth of the nearest surface (tcShadowMap);
//   pass 1 - object from the light again: depth of the second surface behind
//            it (depth peeling against tcShadowMap) into tcShadowMap2;
//   pass 2 - 512 x 512 quad: the final map is the midpoint between the two
//            layers, which keeps lit surfaces from shadowing themselves;
//   pass 3 - object from the camera into a 512 x 512 target: the fraction of
//            jittered samples around the point that see the light;
// technique shadowmap_composite: the scene copy darkened where that fraction
// is low.
//
// In the object passes matWorld holds the light's world-view-projection and
// matWorldIT the inverse transpose of the object's world matrix.
#include "hlsl_common.fxh"

string ShadowMapShader_desc = "Shadow Mapping";

float4x4 matWorldViewProj_Light;
float4x4 matWorldViewProjAdj_Light;
// Stored depth per unit of the light projection's depth. That projection spans
// 450 units, the lit scene a few: scaled up, the scene's depths use the range
// of the maps and the bias below stays small. Anything beyond a few units
// saturates at 1, the cleared (unoccluded) value.
float RangeScale = 100.0;
float HALF_TEXEL_SIZE = 0.0009765625;
// Sixteen jitter vectors, each holding two offsets (x, y) and (z, w) in
// texture coordinates of the shadow map.
float4 FilterTaps16[16];

texture tcShadowMap;
texture tcShadowMap2;
texture tcFinalShadowMap;
texture tcFilteredShadowMap;
texture tcRenderTargetFull;
texture tcJitterMap;

// Depth difference below which a surface counts as lit.
float DepthBias = 0.004;
// Furthest the final map may lie behind the first layer.
float MaxMidpointGap = 0.03;
// Brightness of fully shadowed pixels.
float ShadowBrightness = 0.45;

#define SHADOW_SAMPLER(name, tex) \
    sampler2D name = sampler_state { \
        Texture = <tex>; MinFilter = Point; MagFilter = Point; MipFilter = None; \
        AddressU = Clamp; AddressV = Clamp; }

SHADOW_SAMPLER(ShadowSampler, tcShadowMap);
SHADOW_SAMPLER(ShadowSampler2, tcShadowMap2);
SHADOW_SAMPLER(FinalShadowSampler, tcFinalShadowMap);
SHADOW_SAMPLER(SceneSampler, tcRenderTargetFull);

sampler2D FilteredShadowSampler = sampler_state {
    Texture = <tcFilteredShadowMap>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = None;
    AddressU = Clamp;
    AddressV = Clamp;
};
sampler3D JitterSampler = sampler_state {
    Texture = <tcJitterMap>;
    MinFilter = Point;
    MagFilter = Point;
    MipFilter = None;
    AddressU = Wrap;
    AddressV = Wrap;
    AddressW = Wrap;
};

struct VS_DEPTH {
    float4 Pos : POSITION;
    float4 Light : TEXCOORD0; // shadow-map coordinate (x, y) and depth (z), projective
};

VS_DEPTH DepthVS(float4 Pos : POSITION)
{
    VS_DEPTH o;
    o.Pos = mul(Pos, matWorldViewProj_Light);
    o.Light = mul(Pos, matWorldViewProjAdj_Light);
    return o;
}

half4 FirstLayerPS(VS_DEPTH i) : COLOR
{
    return saturate(i.Light.z / i.Light.w * RangeScale);
}

// Keeps only surfaces behind the first layer.
half4 SecondLayerPS(VS_DEPTH i) : COLOR
{
    float depth = saturate(i.Light.z / i.Light.w * RangeScale);
    float first = tex2D(ShadowSampler, i.Light.xy / i.Light.w).x;
    clip(depth - first - DepthBias);
    return depth;
}

half4 MidpointPS(float2 uv : TEXCOORD0) : COLOR
{
    float2 t = uv + HALF_TEXEL_SIZE;
    float first = tex2D(ShadowSampler, t).x;
    float second = tex2D(ShadowSampler2, t).x;
    return min((first + second) * 0.5, first + MaxMidpointGap);
}

struct VS_LIT {
    float4 Pos : POSITION;
    float4 Light : TEXCOORD0;
    float3 Normal : TEXCOORD1;
};

VS_LIT LitVS(float4 Pos : POSITION, float3 Normal : NORMAL)
{
    VS_LIT o;
    o.Pos = mul(Pos, matWorldViewProj);
    o.Light = mul(Pos, matWorldViewProjAdj_Light);
    o.Normal = mul(Normal, (float3x3)matWorldIT);
    return o;
}

// 1 where the shadow map at uv + offset lies behind depth, else 0.
half Lit(float2 uv, float2 offset, float depth)
{
    return depth <= tex2D(FinalShadowSampler, uv + offset).x + DepthBias;
}

// The jitter vectors of tap k turned by the per-pixel rotation (c, s).
float4 Rotate(float4 tap, float2 cs)
{
    return float4(tap.x * cs.x - tap.y * cs.y, tap.x * cs.y + tap.y * cs.x,
                  tap.z * cs.x - tap.w * cs.y, tap.z * cs.y + tap.w * cs.x);
}

// Per-pixel rotation from the jitter volume, so neighbouring pixels sample
// different points and the penumbra turns into fine noise instead of bands.
float2 JitterRotation(float2 uv)
{
    float2 cs = tex3D(JitterSampler, float3(uv * 16.0, 0.03125)).zy * 2.0 - 1.0;
    return cs * rsqrt(max(dot(cs, cs), 0.0001));
}

// Surfaces facing away from the light are in their own shadow.
half Facing(float3 normal)
{
    return saturate(dot(normalize(normal), normalize(LightVector.xyz)) * 8.0);
}

half4 CompositePS(float2 uv : TEXCOORD0) : COLOR
{
    half4 scene = tex2D(SceneSampler, uv);
    half lit = tex2D(FilteredShadowSampler, uv).x;
    return scene * lerp(ShadowBrightness, 1.0, lit);
}

#define SHADOW_TECHNIQUES(LitPS)                                  \
    technique shadowmap_render                                    \
    {                                                             \
        pass FirstLayer                                           \
        {                                                         \
            VertexShader = compile vs_2_0 DepthVS();              \
            PixelShader = compile ps_2_0 FirstLayerPS();          \
            ZEnable = true;                                       \
            ZWriteEnable = true;                                  \
            CullMode = None;                                      \
            AlphaBlendEnable = false;                             \
        }                                                         \
        pass SecondLayer                                          \
        {                                                         \
            VertexShader = compile vs_2_0 DepthVS();              \
            PixelShader = compile ps_2_0 SecondLayerPS();         \
            ZEnable = true;                                       \
            ZWriteEnable = true;                                  \
            CullMode = None;                                      \
            AlphaBlendEnable = false;                             \
        }                                                         \
        pass Midpoint                                             \
        {                                                         \
            VertexShader = NULL;                                  \
            PixelShader = compile ps_2_0 MidpointPS();            \
            ZEnable = false;                                      \
            ZWriteEnable = false;                                 \
            CullMode = None;                                      \
            AlphaBlendEnable = false;                             \
        }                                                         \
        pass LitFraction                                          \
        {                                                         \
            VertexShader = compile vs_2_0 LitVS();                \
            PixelShader = compile ps_2_0 LitPS();                 \
            ZEnable = true;                                       \
            ZWriteEnable = true;                                  \
            CullMode = CCW;                                       \
            AlphaBlendEnable = false;                             \
        }                                                         \
    }                                                             \
    technique shadowmap_composite                                 \
    {                                                             \
        pass P0                                                   \
        {                                                         \
            VertexShader = NULL;                                  \
            PixelShader = compile ps_2_0 CompositePS();           \
            ZEnable = false;                                      \
            ZWriteEnable = false;                                 \
            CullMode = None;                                      \
            AlphaBlendEnable = false;                             \
        }                                                         \
    }
