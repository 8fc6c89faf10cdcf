// Horizon maps and basis maps for bump self-shadowing.
//
// A horizon map stores, per texel and direction, the sine of the elevation of
// the highest point the relief rises to when walking from the texel in that
// direction. Sixteen directions, k * pi/8 for k = 0..15 measured in the texture
// plane from +u towards +v, are spread over four maps: map m holds directions
// 4m, 4m+1, 4m+2, 4m+3 in red, green, blue and alpha. The basis maps hold the
// matching interpolation weights as a function of the direction, in the same
// channels, so that the horizon towards any direction d is
//   sum over m of dot(horizonMap_m(uv), basisMap_m(d)).
// The choices the shader has to agree with are written down for the effect in
// data/bumpselfshadow_maps.fxh; a test checks both agree.
#pragma once

#include "gen_common.h"

namespace assetgen {

constexpr int kHorizonDirections = 16;
constexpr int kHorizonSteps = 15;
constexpr float kHorizonHeightUnit = 0.1f;
constexpr int kBasisMapSize = 128;
constexpr int kBasisCentre = 64;
// Angular width of one basis lobe: the spacing of the directions, so that two
// neighbouring lobes always add up to 1 (linear interpolation between them).
constexpr double kBasisAngularWidth = 3.14159265358979323846 / 8.0;

// 8-bit heights, row 0 at the top; it tiles (walks wrap around the edges).
struct HeightField {
    int width = 0, height = 0;
    std::vector<uint8_t> h;
    uint8_t at(int x, int y) const { return h[static_cast<size_t>(y) * width + x]; }
};

// Sine of the horizon elevation seen from texel (x, y) towards direction k,
// never below 0.
float HorizonValue(const HeightField& field, int x, int y, int k);
// Interpolation weight of direction k at texel (x, y) of the basis map.
float BasisWeight(int x, int y, int k);

// The four horizon maps (size of the height field) and the four basis maps
// (128 x 128); channel c of map m belongs to direction 4m + c.
std::vector<ImageF> MakeHorizonMaps(const HeightField& field);
std::vector<ImageF> MakeBasisMaps();

} // namespace assetgen
