/*
 * Fills the four horizon maps and four basis maps. MakeHorizonMaps walks the tiling height field
 * from each texel in each of the sixteen directions through HorizonValue, and MakeBasisMaps
 * samples BasisWeight over a fixed square. Both store direction k in channel k % 4 of map k / 4
 * through Channel.
 */
#include "horizon.h"

#include <algorithm>

namespace assetgen {

namespace {

// C++ remainder keeps the sign of i, so a negative walk position is shifted up by size: i = -1
// with size 256 gives m = -1 and index 255, which is how walks wrap across the edges.
int WrapIndex(long i, int size) {
    long m = i % size;
    return static_cast<int>(m < 0 ? m + size : m);
}

float& Channel(Rgba& p, int c) {
    return c == 0 ? p.r : c == 1 ? p.g : c == 2 ? p.b : p.a;
}

} // namespace

float HorizonValue(const HeightField& field, int x, int y, int k) {
    const double angle = static_cast<double>(k) * 3.14159265358979323846 / 8.0;
    const double c = std::cos(angle), s = std::sin(angle);
    const float h0 = static_cast<float>(field.at(x, y));
    float best = 0.0f;
    for (int step = 1; step <= kHorizonSteps; ++step) {
        // The tiny bias keeps axis-aligned walks on their row or column where
        // cos/sin of multiples of pi/2 come out as -1e-16 instead of 0.
        long sx = static_cast<long>(std::floor(x + step * c + 1e-9));
        long sy = static_cast<long>(std::floor(y + step * s + 1e-9));
        // A short diagonal step can floor back onto the start texel and is skipped: k = 2 (45
        // degrees) at step 1 moves about 0.707 on each axis.
        if (sx == x && sy == y) continue;
        int wx = WrapIndex(sx, field.width), wy = WrapIndex(sy, field.height);
        float dh = kHorizonHeightUnit * (static_cast<float>(field.at(wx, wy)) - h0);
        float d = static_cast<float>(step); // distance of the unfloored sample from the texel
        float sine = dh / std::sqrt(d * d + dh * dh);
        // best starts at 0 and only grows, so a texel that no walked sample rises above gets 0.
        if (sine > best) best = sine;
    }
    return best;
}

float BasisWeight(int x, int y, int k) {
    const double dx = x - kBasisCentre, dy = y - kBasisCentre;
    const double len = std::sqrt(dx * dx + dy * dy);
    // The centre texel has no direction and gets weight 0 in every channel.
    if (len == 0.0) return 0.0f;
    const double angle = static_cast<double>(k) * 3.14159265358979323846 / 8.0;
    double cosTheta = (dx * std::cos(angle) + dy * std::sin(angle)) / len;
    // Rounding can push the quotient slightly past ±1, where acos has no real result.
    cosTheta = std::max(-1.0, std::min(1.0, cosTheta));
    const double theta = std::acos(cosTheta);
    // The weight falls linearly from 1 on direction k to 0 one direction spacing away. Halfway
    // between k and k + 1, each direction gets 0.5.
    return theta < kBasisAngularWidth ? static_cast<float>((kBasisAngularWidth - theta) / kBasisAngularWidth)
                                      : 0.0f;
}

std::vector<ImageF> MakeHorizonMaps(const HeightField& field) {
    // Direction k = 6, for example, goes to the blue channel of map 1.
    std::vector<ImageF> maps(4, ImageF(field.width, field.height));
    for (int y = 0; y < field.height; ++y)
        for (int x = 0; x < field.width; ++x)
            for (int k = 0; k < kHorizonDirections; ++k)
                Channel(maps[k / 4].at(x, y), k % 4) = HorizonValue(field, x, y, k);
    return maps;
}

std::vector<ImageF> MakeBasisMaps() {
    std::vector<ImageF> maps(4, ImageF(kBasisMapSize, kBasisMapSize));
    for (int y = 0; y < kBasisMapSize; ++y)
        for (int x = 0; x < kBasisMapSize; ++x)
            for (int k = 0; k < kHorizonDirections; ++k)
                Channel(maps[k / 4].at(x, y), k % 4) = BasisWeight(x, y, k);
    return maps;
}

} // namespace assetgen
