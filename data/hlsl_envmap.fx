// Reflections of the sky cube. EnvMapShader: a polished metal surface that
// mirrors the sky, tinted by the metal and brightened by Fresnel towards the
// silhouette. EnvBumpMapShader: the same mirror on the stone relief of the
// normal map, so the sky breaks up along the bumps and the stone colour shows
// through. SkydomeShader: the sky itself on the sky box around the camera.
#include "hlsl_common.fxh"

string EnvMapShader_desc = "Environment Mapping";
string EnvBumpMapShader_desc = "Bumped Environment Mapping";

texture tEnvironmentMap;
texture tDiffuseEnvironmentMap;
texture tNormalMap;
texture tBaseMap;

samplerCUBE EnvironmentSampler = sampler_state {
    Texture = <tEnvironmentMap>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = Linear;
};
samplerCUBE DiffuseEnvironmentSampler = sampler_state {
    Texture = <tDiffuseEnvironmentMap>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = Linear;
};
sampler2D NormalSampler = sampler_state {
    Texture = <tNormalMap>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = Linear;
    AddressU = Wrap;
    AddressV = Wrap;
};
sampler2D BaseSampler = sampler_state {
    Texture = <tBaseMap>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = Linear;
    AddressU = Wrap;
    AddressV = Wrap;
};

float4 MetalColor = {0.95, 0.86, 0.70, 1.0};
// Repeats of the relief along and around the object's surface.
float2 BumpTiling = {2.0, 2.0};

half4 EnvMapPS(VS_WORLD i) : COLOR
{
    half3 N = normalize(i.Normal);
    half3 V = normalize(EyeVector.xyz - i.WorldPos);
    half3 R = reflect(-V, N);
    half facing = saturate(dot(N, V));
    half fresnel = 0.55 + 0.45 * pow(1.0 - facing, 4.0);
    half4 sky = texCUBE(EnvironmentSampler, R);
    half4 metal = lerp(MetalColor, 1.0, fresnel);
    return sky * metal * (0.35 + 0.65 * fresnel);
}

half4 EnvBumpMapPS(VS_FRAME i) : COLOR
{
    float2 uv = i.Tex * BumpTiling;
    half3 bump = tex2D(NormalSampler, uv).xyz * 2.0 - 1.0;
    half3 N = normalize(normalize(i.Tangent) * bump.x + normalize(i.Binormal) * bump.y +
                        normalize(i.Normal) * bump.z);
    half3 V = normalize(EyeVector.xyz - i.WorldPos);
    half3 R = reflect(-V, N);
    half facing = saturate(dot(N, V));
    half fresnel = 0.25 + 0.75 * pow(1.0 - facing, 3.0);
    half4 sky = texCUBE(EnvironmentSampler, R);
    half4 ambient = texCUBE(DiffuseEnvironmentSampler, N);
    half4 stone = tex2D(BaseSampler, uv);
    return lerp(stone * ambient * 1.6, sky, fresnel);
}

struct VS_SKY {
    float4 Pos : POSITION;
    float3 Dir : TEXCOORD0;
};

// The box is centred on the eye (its view matrix has no translation), so the
// model-space position is the direction of the sky seen through the pixel.
VS_SKY SkyVS(float4 Pos : POSITION)
{
    VS_SKY o;
    o.Pos = mul(Pos, matWorldViewProj);
    o.Dir = mul(Pos.xyz, (float3x3)matWorld);
    return o;
}

// The second output marks the background as empty for a normal/depth target
// bound beside the colour (outline rendering); without one it is dropped.
struct PS_SKY {
    half4 colour : COLOR0;
    half4 empty : COLOR1;
};

PS_SKY SkyPS(VS_SKY i)
{
    PS_SKY o;
    o.colour = texCUBE(EnvironmentSampler, i.Dir);
    o.empty = 0.0;
    return o;
}

technique EnvMapShader
{
    pass P0
    {
        VertexShader = compile vs_2_0 WorldVS();
        PixelShader = compile ps_2_0 EnvMapPS();
        ZEnable = true;
        ZWriteEnable = true;
        CullMode = CCW;
        AlphaBlendEnable = false;
    }
}

technique EnvBumpMapShader
{
    pass P0
    {
        VertexShader = compile vs_2_0 FrameVS();
        PixelShader = compile ps_2_0 EnvBumpMapPS();
        ZEnable = true;
        ZWriteEnable = true;
        CullMode = CCW;
        AlphaBlendEnable = false;
    }
}

technique SkydomeShader
{
    pass P0
    {
        VertexShader = compile vs_2_0 SkyVS();
        PixelShader = compile ps_2_0 SkyPS();
        ZEnable = true;
        ZWriteEnable = true;
        CullMode = None;
        AlphaBlendEnable = false;
    }
}
