// Procedural ceramic tiles in three passes. Pass 0 draws the tile pattern into
// a 512 x 512 target: an 8 x 8 grid of glazed tiles, each a colour of the tile
// ramp picked by the noise volume, with bevelled edges and grout joints; the
// alpha channel holds the height. Pass 1 turns those heights into a normal
// map in a second target. Pass 2 draws the object with both: glazed tiles
// catch a sharp highlight, the grout stays matte.
#include "hlsl_common.fxh"

string TilesShader_desc = "Procedural Tiles";

texture tNoiseVolumeMap;
texture tTileColorRamp;
texture tProceduralTiles;
texture tProceduralNormals;

// Half the size of a texel of the two 512 x 512 targets.
float HALF_TEXEL_SIZE = 0.0009765625;

sampler3D NoiseSampler = sampler_state {
    Texture = <tNoiseVolumeMap>;
    MinFilter = Point;
    MagFilter = Point;
    MipFilter = None;
    AddressU = Wrap;
    AddressV = Wrap;
    AddressW = Wrap;
};
sampler2D RampSampler = sampler_state {
    Texture = <tTileColorRamp>;
    MinFilter = Point;
    MagFilter = Point;
    MipFilter = None;
    AddressU = Wrap;
    AddressV = Clamp;
};
sampler2D TilesHeightSampler = sampler_state {
    Texture = <tProceduralTiles>;
    MinFilter = Point;
    MagFilter = Point;
    MipFilter = None;
    AddressU = Wrap;
    AddressV = Wrap;
};
sampler2D TilesSampler = sampler_state {
    Texture = <tProceduralTiles>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = Linear;
    AddressU = Wrap;
    AddressV = Wrap;
};
sampler2D NormalsSampler = sampler_state {
    Texture = <tProceduralNormals>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = Linear;
    AddressU = Wrap;
    AddressV = Wrap;
};

float TileCount = 8.0;
float GroutWidth = 0.045;
float BevelWidth = 0.06;
float4 GroutColor = {0.55, 0.53, 0.50, 1.0};
// Relief depth of the bevels in the normal pass.
float BumpDepth = 6.0;
float2 TileRepeat = {1.0, 1.0};
float4 AmbientColor = {0.2, 0.2, 0.22, 0.0};

half4 PatternPS(float2 uv : TEXCOORD0) : COLOR
{
    float2 g = uv * TileCount;
    float2 cell = floor(g);
    float2 f = g - cell;
    // One noise texel per tile, far apart in the volume so neighbours differ.
    half pick = tex3D(NoiseSampler, float3(cell * 0.171875, 0.34375)).x;
    half4 glaze = tex2D(RampSampler, float2(pick * 5.0, 0.5));
    float2 edge = min(f, 1.0 - f);
    half d = min(edge.x, edge.y);
    half height = saturate((d - GroutWidth) / BevelWidth);
    half4 colour = lerp(GroutColor, glaze, step(GroutWidth, d));
    colour.a = height;
    return colour;
}

half4 NormalsPS(float2 uv : TEXCOORD0) : COLOR
{
    float t = 2.0 * HALF_TEXEL_SIZE;
    half dx = tex2D(TilesHeightSampler, uv + float2(t, 0)).a - tex2D(TilesHeightSampler, uv - float2(t, 0)).a;
    half dy = tex2D(TilesHeightSampler, uv + float2(0, t)).a - tex2D(TilesHeightSampler, uv - float2(0, t)).a;
    // Same convention as the shared normal map: x along +u, y along -v.
    half3 n = normalize(half3(-dx * BumpDepth, dy * BumpDepth, 1.0));
    return half4(n * 0.5 + 0.5, 1.0);
}

half4 TiledPS(VS_FRAME i) : COLOR
{
    float2 uv = i.Tex * TileRepeat;
    half4 tile = tex2D(TilesSampler, uv);
    half3 n = tex2D(NormalsSampler, uv).xyz * 2.0 - 1.0;
    half3 N = normalize(normalize(i.Tangent) * n.x + normalize(i.Binormal) * n.y + normalize(i.Normal) * n.z);
    half3 L = normalize(LightVector.xyz - i.WorldPos);
    half3 V = normalize(EyeVector.xyz - i.WorldPos);
    half3 H = normalize(L + V);
    half NdotL = saturate(dot(N, L));
    // Glaze on the tile faces (alpha = height), none in the joints.
    half spec = pow(saturate(dot(N, H)), 60.0) * tile.a;
    return tile * (AmbientColor + NdotL) + spec;
}

technique TilesShader
{
    pass Pattern
    {
        VertexShader = NULL;
        PixelShader = compile ps_2_0 PatternPS();
        ZEnable = false;
        CullMode = None;
        AlphaBlendEnable = false;
    }
    pass Normals
    {
        VertexShader = NULL;
        PixelShader = compile ps_2_0 NormalsPS();
        ZEnable = false;
        CullMode = None;
        AlphaBlendEnable = false;
    }
    pass Object
    {
        VertexShader = compile vs_2_0 FrameVS();
        PixelShader = compile ps_2_0 TiledPS();
        ZEnable = true;
        ZWriteEnable = true;
        CullMode = CCW;
        AlphaBlendEnable = false;
    }
}
