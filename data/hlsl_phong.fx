// Per-pixel Phong lighting (ambient, Lambert diffuse and the reflected-vector
// highlight) with three kinds of light: a light far away in the direction of
// LightVector, a point light at LightVector whose intensity falls off with
// distance, and a spot light at LightVector aimed at the object's centre with
// a soft-edged cone.
#include "hlsl_common.fxh"

string PhongShader_desc = "Per Pixel Phong Lighting (directional light)";
string PhongpointShader_desc = "Per Pixel Phong Lighting (point light)";
string PhongspotShader_desc = "Per Pixel Phong Lighting (spot light)";

float4 DiffuseColor = {0.09, 0.23, 0.61, 1.0};
float4 SpecularColor = {0.81, 0.81, 0.72, 0.0};
float4 AmbientColor = {0.012, 0.015, 0.025, 0.0};
float SpecularPower = 32.0;
// Point and spot light: intensity 1 / (1 + d^2 * Falloff.x) at distance d.
float4 Falloff = {0.25, 0.0, 0.0, 0.0};
// Spot light: cosines of the cone's inner and outer half angles (16 and 24
// degrees).
float4 SpotCone = {0.961262, 0.913545, 0.0, 0.0};

// Diffuse and specular of a unit light direction L at the surface point.
half4 Phong(half3 N, half3 V, half3 L)
{
    half NdotL = saturate(dot(N, L));
    half3 R = reflect(-V, N);
    half spec = pow(saturate(dot(R, L)), SpecularPower);
    return DiffuseColor * NdotL + SpecularColor * spec;
}

half4 DirectionalPS(VS_WORLD i) : COLOR
{
    half3 N = normalize(i.Normal);
    half3 V = normalize(EyeVector.xyz - i.WorldPos);
    return Opaque(Phong(N, V, normalize(LightVector.xyz)) + AmbientColor);
}

half4 PointPS(VS_WORLD i) : COLOR
{
    half3 N = normalize(i.Normal);
    half3 V = normalize(EyeVector.xyz - i.WorldPos);
    float3 toLight = LightVector.xyz - i.WorldPos;
    float d2 = dot(toLight, toLight);
    half3 L = toLight * rsqrt(d2);
    half attenuation = 1.0 / (1.0 + d2 * Falloff.x);
    return Opaque(Phong(N, V, L) * attenuation + AmbientColor);
}

half4 SpotPS(VS_WORLD i) : COLOR
{
    half3 N = normalize(i.Normal);
    half3 V = normalize(EyeVector.xyz - i.WorldPos);
    float3 toLight = LightVector.xyz - i.WorldPos;
    float d2 = dot(toLight, toLight);
    half3 L = toLight * rsqrt(d2);
    // The spot points from the light to the object's centre (the origin of its
    // world matrix), wherever the scene places the object.
    float3 centre = mul(float4(0.0, 0.0, 0.0, 1.0), matWorld).xyz;
    half3 axis = normalize(LightVector.xyz - centre);
    half cone = smoothstep(SpotCone.y, SpotCone.x, dot(L, axis));
    half attenuation = cone / (1.0 + d2 * Falloff.x);
    return Opaque(Phong(N, V, L) * attenuation + AmbientColor);
}

technique PhongShader
{
    pass P0
    {
        VertexShader = compile vs_2_0 WorldVS();
        PixelShader = compile ps_2_0 DirectionalPS();
        ZEnable = true;
        ZWriteEnable = true;
        CullMode = CCW;
        AlphaBlendEnable = false;
    }
}

technique PhongpointShader
{
    pass P0
    {
        VertexShader = compile vs_2_0 WorldVS();
        PixelShader = compile ps_2_0 PointPS();
        ZEnable = true;
        ZWriteEnable = true;
        CullMode = CCW;
        AlphaBlendEnable = false;
    }
}

technique PhongspotShader
{
    pass P0
    {
        VertexShader = compile vs_2_0 WorldVS();
        PixelShader = compile ps_2_0 SpotPS();
        ZEnable = true;
        ZWriteEnable = true;
        CullMode = CCW;
        AlphaBlendEnable = false;
    }
}
