// Tangent-space bump mapping of the flagstone relief (colour from the base
// map, normals from the normal map), lit by the point light.
// BumpShader: the relief shades itself by its normals only.
// BumpSelfShadowShader: the relief also casts shadows on itself. The horizon
// maps hold, for sixteen directions in the texture plane, how high the
// surrounding stones rise as seen from each texel; the basis maps interpolate
// the horizon towards the light's direction, and a texel lies in shadow where
// the light stands lower than that horizon.
#include "hlsl_common.fxh"
#include "bumpselfshadow_maps.fxh"

string BumpShader_desc = "Bump Mapping";
string BumpSelfShadowShader_desc = "Bump Mapping with Self-Shadowing";

texture tBaseMap;
texture tNormalMap;
texture tHorizonMap1;
texture tHorizonMap2;
texture tHorizonMap3;
texture tHorizonMap4;
texture tBasisMap1;
texture tBasisMap2;
texture tBasisMap3;
texture tBasisMap4;

sampler2D BaseSampler = sampler_state {
    Texture = <tBaseMap>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = Linear;
    AddressU = Wrap;
    AddressV = Wrap;
};
sampler2D NormalSampler = sampler_state {
    Texture = <tNormalMap>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = Linear;
    AddressU = Wrap;
    AddressV = Wrap;
};

#define HORIZON_SAMPLER(name, tex) \
    sampler2D name = sampler_state { \
        Texture = <tex>; MinFilter = Linear; MagFilter = Linear; MipFilter = Linear; \
        AddressU = Wrap; AddressV = Wrap; }
#define BASIS_SAMPLER(name, tex) \
    sampler2D name = sampler_state { \
        Texture = <tex>; MinFilter = Point; MagFilter = Point; MipFilter = None; \
        AddressU = Clamp; AddressV = Clamp; }

HORIZON_SAMPLER(HorizonSampler1, tHorizonMap1);
HORIZON_SAMPLER(HorizonSampler2, tHorizonMap2);
HORIZON_SAMPLER(HorizonSampler3, tHorizonMap3);
HORIZON_SAMPLER(HorizonSampler4, tHorizonMap4);
BASIS_SAMPLER(BasisSampler1, tBasisMap1);
BASIS_SAMPLER(BasisSampler2, tBasisMap2);
BASIS_SAMPLER(BasisSampler3, tBasisMap3);
BASIS_SAMPLER(BasisSampler4, tBasisMap4);

float2 BumpTiling = {2.0, 2.0};
float4 AmbientColor = {0.16, 0.16, 0.18, 0.0};
float SpecularPower = 24.0;
// Width (in sine of elevation) of the soft shadow edge.
float ShadowSoftness = 0.08;

struct PS_BUMP {
    half4 base;
    half3 L;      // unit direction to the light, world space
    half3 N;      // bumped normal, world space
    half3 V;
    half3 lightT; // light direction in the texture's frame: +u, +v, up
};

// The normal map's x axis runs along +u and its y axis along -v (rows grow
// downwards); the mesh's tangent and binormal stand for those two axes.
PS_BUMP Bump(VS_FRAME i, float2 uv)
{
    PS_BUMP o;
    // Interpolated, the tangent and binormal stay close to unit length.
    half3 T = i.Tangent;
    half3 B = i.Binormal;
    half3 N = normalize(i.Normal);
    half3 n = tex2D(NormalSampler, uv).xyz * 2.0 - 1.0;
    o.N = normalize(T * n.x + B * n.y + N * n.z);
    o.L = normalize(LightVector.xyz - i.WorldPos);
    o.V = normalize(EyeVector.xyz - i.WorldPos);
    o.base = tex2D(BaseSampler, uv);
    o.lightT = half3(dot(o.L, T), -dot(o.L, B), dot(o.L, N));
    return o;
}

half4 Shade(PS_BUMP b, half shadow)
{
    half NdotL = saturate(dot(b.N, b.L));
    half3 H = normalize(b.L + b.V);
    half spec = pow(saturate(dot(b.N, H)), SpecularPower) * b.base.g * 0.6;
    // The geometric side away from the light gets no light through the bumps.
    half side = saturate(b.lightT.z * 4.0);
    return b.base * AmbientColor + (b.base * NdotL + spec) * side * shadow;
}

half4 BumpPS(VS_FRAME i) : COLOR
{
    return Shade(Bump(i, i.Tex * BumpTiling), 1.0);
}

half4 BumpSelfShadowPS(VS_FRAME i) : COLOR
{
    float2 uv = i.Tex * BumpTiling;
    PS_BUMP b = Bump(i, uv);
    half2 dir = normalize(b.lightT.xy + half2(0.0001, 0.0));
    half horizon = HorizonSine(HorizonSampler1, HorizonSampler2, HorizonSampler3, HorizonSampler4,
                               BasisSampler1, BasisSampler2, BasisSampler3, BasisSampler4, uv, dir);
    // Sine of the light's elevation above the texture plane against the horizon.
    half shadow = saturate((b.lightT.z - horizon) / ShadowSoftness + 0.5);
    return Shade(b, shadow);
}

technique BumpShader
{
    pass P0
    {
        VertexShader = compile vs_2_0 FrameVS();
        PixelShader = compile ps_2_0 BumpPS();
        ZEnable = true;
        ZWriteEnable = true;
        CullMode = CCW;
        AlphaBlendEnable = false;
    }
}

technique BumpSelfShadowShader
{
    pass P0
    {
        VertexShader = compile vs_2_0 FrameVS();
        PixelShader = compile ps_2_0 BumpSelfShadowPS();
        ZEnable = true;
        ZWriteEnable = true;
        CullMode = CCW;
        AlphaBlendEnable = false;
    }
}
