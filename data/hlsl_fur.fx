// Fur in three passes: the skin (the mesh itself, dark fur roots), fins
// (quads standing on the mesh's edges, textured with a side view of the
// strands, visible where the surface turns away from the eye) and fifteen
// shells (the mesh pushed out along its normals; each shows the strands that
// are longer than its height). Strands are lit with the anisotropic strand
// lookup, taking the hair direction as tangent, and sway in the wind.
// fur_constants = (shell index, time, 1 / 16, 0).
#include "hlsl_common.fxh"

string FurShader_desc = "Fur";

texture tFurShellMap;
texture tFurFinMap;
texture tStrandMap;

sampler2D ShellSampler = sampler_state {
    Texture = <tFurShellMap>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = Linear;
    AddressU = Wrap;
    AddressV = Wrap;
};
sampler2D FinSampler = sampler_state {
    Texture = <tFurFinMap>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = Linear;
    AddressU = Wrap;
    AddressV = Clamp;
};
sampler2D StrandSampler = sampler_state {
    Texture = <tStrandMap>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = None;
    AddressU = Clamp;
    AddressV = Clamp;
};

float4 fur_constants = {0.0, 0.0, 0.0625, 0.0};
// Length of the strands (the fins stand this high too).
float FurLength = 0.08;
float2 FurTiling = {4.0, 4.0};
float4 SpecularColor = {0.35, 0.32, 0.28, 0.0};

struct VS_FUR {
    float4 Pos : POSITION;
    float2 Tex : TEXCOORD0;
    float3 Normal : TEXCOORD1;
    float3 View : TEXCOORD2;
    float2 Fin : TEXCOORD3;
};

// Wind: the strands bend more towards their tips (height 0..1).
float3 Sway(float3 pos, float height)
{
    float t = fur_constants.y * 0.002;
    float3 wind = float3(sin(t + pos.y * 3.0), 0.0, cos(t * 0.7 + pos.x * 3.0)) * 0.012;
    return wind * height * height;
}

VS_FUR ShellVS(VS_MESH i)
{
    VS_FUR o;
    float height = fur_constants.x * fur_constants.z;
    float3 pos = i.Pos.xyz + i.Normal * (FurLength * height) + Sway(i.Pos.xyz, height);
    o.Pos = mul(float4(pos, 1.0), matWorldViewProj);
    o.Tex = i.Tex * FurTiling;
    o.Normal = mul(i.Normal, (float3x3)matWorldIT);
    o.View = EyeVector.xyz - mul(float4(pos, 1.0), matWorld).xyz;
    o.Fin = float2(0.0, height);
    return o;
}

VS_FUR FinVS(float4 Pos : POSITION, float3 Normal : NORMAL, float2 Tex : TEXCOORD0, float2 Fin : TEXCOORD1)
{
    VS_FUR o;
    float height = Fin.y / 0.9; // 0 at the root, 1 at the tip
    float3 pos = Pos.xyz + Sway(Pos.xyz - Normal * (FurLength * height), height);
    o.Pos = mul(float4(pos, 1.0), matWorldViewProj);
    o.Tex = Tex * FurTiling;
    o.Normal = mul(Normal, (float3x3)matWorldIT);
    o.View = EyeVector.xyz - mul(float4(pos, 1.0), matWorld).xyz;
    o.Fin = float2(Fin.x + Tex.x * 8.0, 1.0 - height);
    return o;
}

// Strand lighting: hair runs along the normal.
half4 LightStrand(half4 colour, half3 N, half3 V, half shade)
{
    half3 L = LightVector.xyz; // unit length: the test normalises it
    half4 strand = tex2D(StrandSampler, half2(dot(L, N), dot(V, N)) * 0.5 + 0.5);
    half facing = saturate(dot(N, L) + 0.4);
    half4 lit = colour * (0.25 + strand * facing) * shade + SpecularColor * strand.a * facing * shade;
    lit.a = colour.a;
    return lit;
}

half4 SkinPS(VS_FUR i) : COLOR
{
    half4 fur = tex2D(ShellSampler, i.Tex);
    return LightStrand(fur, normalize(i.Normal), normalize(i.View), 0.35);
}

half4 ShellPS(VS_FUR i) : COLOR
{
    half4 fur = tex2D(ShellSampler, i.Tex);
    half height = i.Fin.y;
    // A strand reaches this shell where its length exceeds the shell height;
    // strands thin out towards their tips.
    half4 colour = fur;
    colour.a = saturate((fur.a - height) * 16.0) * (1.0 - height * 0.5);
    // Deeper shells are shadowed by the fur above them.
    return LightStrand(colour, normalize(i.Normal), normalize(i.View), 0.45 + 0.55 * height);
}

half4 FinPS(VS_FUR i) : COLOR
{
    half4 fin = tex2D(FinSampler, i.Fin);
    half3 N = normalize(i.Normal);
    half3 V = normalize(i.View);
    // Fins show at the silhouette, where the shells are seen edge-on.
    fin.a *= saturate(1.0 - abs(dot(N, V)) * 1.6);
    return LightStrand(fin, N, V, 0.45 + 0.55 * (1.0 - i.Fin.y));
}

technique FurShader
{
    pass Skin
    {
        VertexShader = compile vs_2_0 ShellVS();
        PixelShader = compile ps_2_0 SkinPS();
        ZEnable = true;
        ZWriteEnable = true;
        CullMode = CCW;
        AlphaBlendEnable = false;
        AlphaTestEnable = false;
    }
    pass Fins
    {
        VertexShader = compile vs_2_0 FinVS();
        PixelShader = compile ps_2_0 FinPS();
        ZEnable = true;
        ZWriteEnable = false;
        CullMode = None;
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        AlphaTestEnable = true;
        AlphaRef = 8;
        AlphaFunc = Greater;
    }
    pass Shells
    {
        VertexShader = compile vs_2_0 ShellVS();
        PixelShader = compile ps_2_0 ShellPS();
        ZEnable = true;
        ZWriteEnable = false;
        CullMode = CCW;
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        AlphaTestEnable = true;
        AlphaRef = 8;
        AlphaFunc = Greater;
    }
}
