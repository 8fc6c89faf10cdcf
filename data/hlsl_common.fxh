// Declarations shared by the lighting effects: the per-object matrices and
// vectors the tests set every frame, and the vertex stage that hands the
// pixel stage a world-space frame.
//
// LightVector.xyz is the position of the light (the light marker), which also
// serves as the direction towards a light far away; EyeVector.xyz is the
// camera position. Both are in world space.

float4x4 matWorldViewProj;
float4x4 matWorld;
float4x4 matWorldIT;
float4 LightVector;
float4 EyeVector;

struct VS_MESH {
    float4 Pos : POSITION;
    float3 Normal : NORMAL;
    float2 Tex : TEXCOORD0;
    float3 Tangent : TANGENT;
    float3 Binormal : BINORMAL;
};

// World-space surface point: position, normal and texture coordinate.
struct VS_WORLD {
    float4 Pos : POSITION;
    float2 Tex : TEXCOORD0;
    float3 Normal : TEXCOORD1;
    float3 WorldPos : TEXCOORD2;
};

VS_WORLD WorldVS(VS_MESH i)
{
    VS_WORLD o;
    o.Pos = mul(i.Pos, matWorldViewProj);
    o.Tex = i.Tex;
    o.Normal = mul(i.Normal, (float3x3)matWorldIT);
    o.WorldPos = mul(i.Pos, matWorld).xyz;
    return o;
}

// Surface point with its tangent frame in world space. The mesh's tangent
// and binormal vanish where the normal runs along the y axis; the tiny
// offsets give those vertices a usable frame and change nothing elsewhere.
struct VS_FRAME {
    float4 Pos : POSITION;
    float2 Tex : TEXCOORD0;
    float3 Normal : TEXCOORD1;
    float3 WorldPos : TEXCOORD2;
    float3 Tangent : TEXCOORD3;
    float3 Binormal : TEXCOORD4;
};

VS_FRAME FrameVS(VS_MESH i)
{
    VS_FRAME o;
    o.Pos = mul(i.Pos, matWorldViewProj);
    o.Tex = i.Tex;
    o.Normal = mul(i.Normal, (float3x3)matWorldIT);
    o.WorldPos = mul(i.Pos, matWorld).xyz;
    o.Tangent = mul(i.Tangent + float3(0.0001, 0, 0), (float3x3)matWorld);
    o.Binormal = mul(i.Binormal + float3(0, 0, 0.0001), (float3x3)matWorld);
    return o;
}
