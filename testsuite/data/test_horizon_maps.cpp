// Horizon and basis maps: hand-checked values on a small height field, the
// interpolation weights, and agreement with the layout the effect includes.

#include "assets.h"
#include "horizon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

using namespace assetgen;

namespace {

// 8 x 8 field, flat at 0 except one column of height 100 (10 units) at (3, 2).
HeightField Spike() {
    // Heights are stored row-major, so index y * width + x; 2 * 8 + 3 is the texel at (3, 2).
    HeightField f;
    f.width = f.height = 8;
    f.h.assign(64, 0);
    f.h[2 * 8 + 3] = 100;
    return f;
}

// The sine of the elevation angle to a point dh higher and d away horizontally. For example,
// Sine(10, 2) = 10 / sqrt(104), about 0.981.
float Sine(float dh, float d) {
    return dh / std::sqrt(d * d + dh * dh);
}

} // namespace

// Direction k is the angle k * pi/8, so k = 0, 4, 8 and 12 are +u, +v, -u and -v, as the case
// notes spell out.
TEST(HorizonMap, HandCheckedTexels) {
    const HeightField f = Spike();
    struct Case {
        int x, y, k;
        float expected;
        const char* why;
    };
    const Case cases[] = {
        {1, 2, 0, Sine(10, 2), "+u: the spike two steps away; its wrapped copy at step 10 is lower"},
        {1, 2, 8, Sine(10, 6), "-u: walk wraps past the left edge and reaches the spike at step 6"},
        {3, 0, 4, Sine(10, 2), "+v: stays in its column"},
        {3, 4, 12, Sine(10, 2), "-v: cos(3pi/2) is not exactly 0 but the walk must stay in the column"},
        {1, 0, 2, Sine(10, 3), "diagonal: step 1 lands in the start texel and is skipped; step 3 hits"},
        {0, 1, 1, Sine(10, 4), "pi/8: step 4 floors onto the spike"},
        {3, 2, 0, 0.0f, "the spike itself: nothing rises above it"},
        {6, 6, 5, 0.0f, "a direction that misses the spike on a flat field"},
    };
    for (const Case& c : cases) {
        // HorizonValue gives the horizon sine seen from texel (x, y) towards direction k; each
        // value must match its hand-worked case within 1e-5.
        EXPECT_NEAR(HorizonValue(f, c.x, c.y, c.k), c.expected, 1e-5f) << c.why;
    }
}

TEST(HorizonMap, ChannelsHoldDirectionsInOrder) {
    const HeightField f = Spike();
    // The 16 directions are packed four to a map: map k / 4, channel k % 4 in r, g, b, a order.
    // For example, k = 6 is maps[1].b.
    std::vector<ImageF> maps = MakeHorizonMaps(f);
    ASSERT_EQ(maps.size(), 4u);
    for (int k = 0; k < 16; ++k) {
        const Rgba& p = maps[k / 4].at(1, 2);
        float v = (k % 4 == 0) ? p.r : (k % 4 == 1) ? p.g : (k % 4 == 2) ? p.b : p.a;
        EXPECT_FLOAT_EQ(v, HorizonValue(f, 1, 2, k)) << "direction " << k;
    }
}

TEST(BasisMap, HandCheckedWeights) {
    const float b = static_cast<float>(kBasisAngularWidth);
    // The point (70, 65) lies at offset (6, 1) from (64, 64), the point where every weight is
    // zero, so its angle from direction 0 is atan2(1, 6).
    const float theta = std::atan2(1.0f, 6.0f); // point (70, 65)
    struct Case {
        int x, y, k;
        float expected;
    };
    // Points on a direction's axis get the full weight: (74, 64) for 0, the diagonal (74, 74) for
    // 2, and (54, 64) for 8. Between two axes the weight splits linearly, (b - theta) / b and
    // theta / b, which add to 1.
    const Case cases[] = {
        {74, 64, 0, 1.0f},
        {74, 64, 1, 0.0f},
        {74, 74, 2, 1.0f},
        {74, 74, 1, 0.0f},
        {64, 64, 0, 0.0f},
        {64, 64, 7, 0.0f},
        {70, 65, 0, (b - theta) / b},
        {70, 65, 1, (b - (b - theta)) / b},
        {70, 65, 15, 0.0f},
        {54, 64, 8, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(BasisWeight(c.x, c.y, c.k), c.expected, 1e-5f) << c.x << "," << c.y << " k=" << c.k;
}

TEST(BasisMap, WeightsAddUpToOneAwayFromTheCentre) {
    for (int y = 0; y < kBasisMapSize; y += 3) {
        for (int x = 0; x < kBasisMapSize; x += 5) {
            // The centre is skipped because its weights are all zero (see (64, 64) above).
            if (x == kBasisCentre && y == kBasisCentre) continue;
            float sum = 0.0f;
            for (int k = 0; k < kHorizonDirections; ++k)
                sum += BasisWeight(x, y, k);
            ASSERT_NEAR(sum, 1.0f, 1e-5f) << x << "," << y;
        }
    }
}

// The effect reads the layout from data/bumpselfshadow_maps.fxh; the generator
// must have built the maps the same way.
TEST(BasisMap, EffectLayoutAgreesWithGenerator) {
    std::ifstream in(std::string(GLIMMER_SOURCE_DIR) + "/data/bumpselfshadow_maps.fxh");
    ASSERT_TRUE(in) << "bumpselfshadow_maps.fxh missing";
    std::map<std::string, double> defines;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string word, name;
        double value;
        // Only lines whose first three tokens parse as "#define", a name and a number are kept;
        // defines with other kinds of values are ignored.
        if (s >> word >> name >> value && word == "#define") defines[name] = value;
    }
    // operator[] reads a missing define as 0, so a define absent from the header fails these
    // checks unless the constant itself is 0.
    EXPECT_EQ(defines["HORIZON_DIRECTIONS"], kHorizonDirections);
    EXPECT_EQ(defines["BASIS_MAP_SIZE"], kBasisMapSize);
    EXPECT_EQ(defines["BASIS_MAP_CENTRE"], kBasisCentre);
    EXPECT_NEAR(defines["BASIS_ANGULAR_WIDTH"], kBasisAngularWidth, 1e-7);
    EXPECT_EQ(defines["HORIZON_MAP_SIZE"], kStoneSize);
}
