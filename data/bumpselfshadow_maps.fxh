// Layout of the horizon and basis maps that "hlsl_bumpselfshadow.fx" binds
// (tHorizonMap1..4 from horizonmap0..3.dds, tBasisMap1..4 from lerp_0..3.dds).
// The asset generator builds the maps with exactly these values; a test
// checks that the two agree. Include it from the effect:
//     #include "bumpselfshadow_maps.fxh"
//
// Directions: HORIZON_DIRECTIONS directions, number k at the angle
// k * 2pi / HORIZON_DIRECTIONS in the texture plane, measured from +u towards
// +v. Map n (1..4) holds directions 4(n-1), 4(n-1)+1, 4(n-1)+2, 4(n-1)+3 in
// its red, green, blue and alpha channels, in both the horizon and the basis
// maps, so the horizon towards a direction is the sum of four dot products.
//
// Horizon maps: HORIZON_MAP_SIZE square, made from the stone height field
// (sfx006_b.bmp, the relief of the shared normal map); each channel is the
// sine of the horizon's elevation, 0..1, in that direction.
//
// Basis maps: BASIS_MAP_SIZE square; texel (x, y) holds the weights of the
// direction (x - BASIS_MAP_CENTRE, y - BASIS_MAP_CENTRE): a linear lobe of
// angular width BASIS_ANGULAR_WIDTH around each direction (two neighbouring
// lobes add up to 1), 0 at the centre texel. Sample them without mip maps at
// BasisMapCoord(d) for a unit direction d in the (u, v) plane.

#define HORIZON_DIRECTIONS 16
#define HORIZON_MAP_SIZE 512
#define BASIS_MAP_SIZE 128
#define BASIS_MAP_CENTRE 64
#define BASIS_ANGULAR_WIDTH 0.39269908

// Texture coordinate of the basis-map texel that holds the weights for the
// unit direction d (texel centres sit at (i + 0.5) / size).
float2 BasisMapCoord(float2 d)
{
    return (BASIS_MAP_CENTRE + 0.5 + (BASIS_MAP_CENTRE - 1.0) * d) / BASIS_MAP_SIZE;
}

// Sine of the horizon towards the unit direction d at texture coordinate uv.
float HorizonSine(sampler2D h1, sampler2D h2, sampler2D h3, sampler2D h4,
                  sampler2D b1, sampler2D b2, sampler2D b3, sampler2D b4,
                  float2 uv, float2 d)
{
    float2 bc = BasisMapCoord(d);
    return dot(tex2D(h1, uv), tex2D(b1, bc)) + dot(tex2D(h2, uv), tex2D(b2, bc)) +
           dot(tex2D(h3, uv), tex2D(b3, bc)) + dot(tex2D(h4, uv), tex2D(b4, bc));
}
