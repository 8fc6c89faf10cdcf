// Environment cube maps: a procedural sky with a sun (high dynamic range),
// its diffuse (irradiance) version, and low-dynamic-range copies of both.
#pragma once

#include "gen_common.h"

namespace assetgen {

struct Vec3 {
    float x, y, z;
};

// Direction through the centre of texel (x, y) of a cube face (D3D face order
// +X, -X, +Y, -Y, +Z, -Z; y is up), normalised.
Vec3 CubeTexelDirection(int face, int x, int y, int size);

// Linear radiance of the sky towards a unit direction. The sun sits at
// kSunDirection; values around it are far above 1.
Rgba SkyRadiance(const Vec3& dir);
extern const Vec3 kSunDirection;

// Six faces of size x size, face order as above.
std::vector<ImageF> RenderSkyFaces(int size);
// Irradiance / pi (the colour a white diffuse surface facing each direction
// would have) of the given faces, by a 9-term spherical-harmonic fit.
std::vector<ImageF> DiffuseFaces(const std::vector<ImageF>& faces, int size);
// Display-range copy: exposure, then a soft shoulder into [0, 1], then gamma 2.2.
ImageF ToneMap(const ImageF& hdr);

// Cube textures with full mip chains: half-float A16B16G16R16F or DXT1.
TextureData MakeCubeTexture(const std::vector<ImageF>& faces, TexFormat format);

} // namespace assetgen
