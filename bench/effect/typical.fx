// An effect shaped like the benchmark's tests: per-pixel lighting with a base
// and a normal map, an environment lookup, four passes.
float4x4 matWorldViewProj;
float4x4 matWorld;
float4x4 matWorldIT;
float4 LightVector;
float4 EyeVector;
float4 MaterialColor = {0.8, 0.7, 0.6, 1.0};
half SpecularPower = 32;
string TypicalShader_desc = "Typical Shader";

texture tBaseMap;
texture tNormalMap;
texture tEnvironmentMap;

sampler2D BaseSampler = sampler_state { Texture = <tBaseMap>; MinFilter = Linear; MagFilter = Linear; MipFilter = Linear; };
sampler2D NormalSampler = sampler_state { Texture = <tNormalMap>; MinFilter = Linear; MagFilter = Linear; MipFilter = Linear; };
samplerCUBE EnvSampler = sampler_state { Texture = <tEnvironmentMap>; MinFilter = Linear; MagFilter = Linear; };

struct VS_OUT {
    float4 Pos : POSITION;
    float2 Tex : TEXCOORD0;
    float3 Light : TEXCOORD1;
    float3 View : TEXCOORD2;
    float3 Normal : TEXCOORD3;
};

VS_OUT MainVS(float4 Pos : POSITION, float3 Normal : NORMAL, float2 Tex : TEXCOORD0,
              float3 Tangent : TANGENT, float3 Binormal : BINORMAL)
{
    VS_OUT o;
    o.Pos = mul(Pos, matWorldViewProj);
    float3 N = normalize(mul(Normal, (float3x3)matWorldIT));
    float3 T = normalize(mul(Tangent, (float3x3)matWorld));
    float3 B = normalize(mul(Binormal, (float3x3)matWorld));
    float3x3 toTangent = float3x3(T, B, N);
    float3 worldPos = mul(Pos, matWorld).xyz;
    o.Light = mul(toTangent, LightVector.xyz);
    o.View = mul(toTangent, EyeVector.xyz - worldPos);
    o.Normal = N;
    o.Tex = Tex;
    return o;
}

half4 LightPS(float2 Tex : TEXCOORD0, float3 Light : TEXCOORD1, float3 View : TEXCOORD2,
              uniform bool bSpecular) : COLOR
{
    half3 N = normalize(tex2D(NormalSampler, Tex).xyz * 2 - 1);
    half3 L = normalize(Light);
    half3 V = normalize(View);
    half3 H = normalize(L + V);
    half4 base = tex2D(BaseSampler, Tex) * MaterialColor;
    half4 l = lit(dot(N, L), dot(N, H), SpecularPower);
    return base * l.y + (bSpecular ? l.z : 0);
}

half4 EnvPS(float2 Tex : TEXCOORD0, float3 View : TEXCOORD2, float3 Normal : TEXCOORD3) : COLOR
{
    half3 R = reflect(-normalize(View), normalize(Normal));
    return texCUBE(EnvSampler, R) * 0.25;
}

half4 AmbientPS(float2 Tex : TEXCOORD0) : COLOR
{
    return tex2D(BaseSampler, Tex) * 0.1;
}

technique TypicalShader
{
    pass Ambient { VertexShader = compile vs_2_0 MainVS(); PixelShader = compile ps_2_0 AmbientPS(); }
    pass Diffuse
    {
        VertexShader = compile vs_2_0 MainVS();
        PixelShader = compile ps_2_0 LightPS(false);
        AlphaBlendEnable = true; SrcBlend = One; DestBlend = One;
    }
    pass Specular { VertexShader = compile vs_2_0 MainVS(); PixelShader = compile ps_2_0 LightPS(true); }
    pass Environment { VertexShader = compile vs_2_0 MainVS(); PixelShader = compile ps_2_0 EnvPS(); }
}
