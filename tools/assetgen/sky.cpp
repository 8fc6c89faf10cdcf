/*
 * Builds the environment maps from one sky function. RenderSkyFaces evaluates SkyRadiance along
 * each texel's CubeTexelDirection. DiffuseFaces projects those faces onto nine spherical-harmonic
 * coefficients and rebuilds a low-frequency irradiance cube from them. ToneMap makes display-range
 * copies, and MakeCubeTexture packs faces into half-float or DXT levels with full mip chains. All
 * functions share the face order and texel-centre convention of CubeTexelDirection.
 */
#include "sky.h"

#include <algorithm>

namespace assetgen {

namespace {

// Every caller here passes a vector with one component of plus or minus 1, or the fixed sun
// vector, so l is never zero.
Vec3 Normalize(Vec3 v) {
    float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / l, v.y / l, v.z / l};
}

float Dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

} // namespace

// Normalised once during static initialisation; it points up and towards +X and +Z.
const Vec3 kSunDirection = Normalize({0.45f, 0.42f, 0.79f});

Vec3 CubeTexelDirection(int face, int x, int y, int size) {
    // s and t are texel-centre coordinates in (-1, 1): with size 4, x = 0 gives -0.75 and x = 3
    // gives 0.75.
    float s = 2.0f * (static_cast<float>(x) + 0.5f) / static_cast<float>(size) - 1.0f;
    float t = 2.0f * (static_cast<float>(y) + 0.5f) / static_cast<float>(size) - 1.0f;
    switch (face) {
    case 0:
        return Normalize({1.0f, -t, -s});
    case 1:
        return Normalize({-1.0f, -t, s});
    case 2:
        return Normalize({s, 1.0f, t});
    case 3:
        return Normalize({s, -1.0f, -t});
    case 4:
        return Normalize({s, -t, 1.0f});
    default:
        return Normalize({-s, -t, -1.0f});
    }
}

Rgba SkyRadiance(const Vec3& d) {
    const float up = d.y;
    float cosSun = Dot(d, kSunDirection);
    // Directions at or above the horizon take the sky branch; the rest get ground.
    if (up >= 0.0f) {
        // Sky: deep blue overhead fading to a pale haze at the horizon.
        float h = std::pow(1.0f - up, 4.0f);
        Rgba c{Lerp(0.10f, 0.75f, h), Lerp(0.25f, 0.85f, h), Lerp(0.70f, 1.00f, h), 1};
        // Clouds: fractal noise projected onto a flat layer above the viewer.
        float k = 1.0f / (up + 0.08f);
        float cu = d.x * k * 0.35f, cv = d.z * k * 0.35f;
        float n = Fbm2(cu, cv, 64, 5, 0.5f, 131);
        float cover = Smoothstep(0.05f, 0.45f, n) * Smoothstep(0.0f, 0.15f, up);
        float lit = 0.85f + 0.6f * std::pow(std::max(0.0f, cosSun), 8.0f);
        c = {Lerp(c.r, 1.0f * lit, cover), Lerp(c.g, 0.97f * lit, cover), Lerp(c.b, 0.93f * lit, cover), 1};
        // Sun: a very bright disc with a wide glow, bright enough that HDR
        // bloom has something to work with.
        float glow =
            std::pow(std::max(0.0f, cosSun), 64.0f) * 4.0f + std::pow(std::max(0.0f, cosSun), 8.0f) * 0.6f;
        // Disc brightness ramps from 0 to 60 as cosSun goes from 0.9990 to 0.9994.
        float disc = Smoothstep(0.9990f, 0.9994f, cosSun) * 60.0f;
        // Full cloud cover removes 80% of the sun's glow and disc.
        float occlusion = 1.0f - 0.8f * cover;
        c.r += (glow + disc) * occlusion;
        c.g += (glow * 0.85f + disc * 0.95f) * occlusion;
        c.b += (glow * 0.6f + disc * 0.85f) * occlusion;
        return c;
    }
    // Ground: dark olive fading into haze near the horizon.
    float h = std::pow(1.0f + up, 6.0f);
    // up is negative here, so the divisor is at least 0.05 and the noise pattern stretches as
    // directions approach the horizon.
    float n = 0.8f + 0.2f * Fbm2(d.x / (0.05f - up) * 2.0f, d.z / (0.05f - up) * 2.0f, 64, 4, 0.5f, 141);
    return {Lerp(0.10f * n, 0.60f, h), Lerp(0.12f * n, 0.65f, h), Lerp(0.06f * n, 0.70f, h), 1};
}

std::vector<ImageF> RenderSkyFaces(int size) {
    std::vector<ImageF> faces;
    for (int f = 0; f < 6; ++f) {
        ImageF img(size, size);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                img.at(x, y) = SkyRadiance(CubeTexelDirection(f, x, y, size));
        faces.push_back(std::move(img));
    }
    return faces;
}

namespace {

// The nine real spherical-harmonic basis functions of bands 0 to 2, for a unit direction.
void ShBasis(const Vec3& d, float out[9]) {
    out[0] = 0.282095f;
    out[1] = 0.488603f * d.y;
    out[2] = 0.488603f * d.z;
    out[3] = 0.488603f * d.x;
    out[4] = 1.092548f * d.x * d.y;
    out[5] = 1.092548f * d.y * d.z;
    out[6] = 0.315392f * (3.0f * d.z * d.z - 1.0f);
    out[7] = 1.092548f * d.x * d.z;
    out[8] = 0.546274f * (d.x * d.x - d.y * d.y);
}

} // namespace

std::vector<ImageF> DiffuseFaces(const std::vector<ImageF>& faces, int size) {
    // Project onto spherical harmonics with each texel weighted by its solid angle.
    double sh[9][3] = {};
    // Expects six square faces of equal width; n is taken from face 0 alone.
    const int n = faces[0].width;
    for (int f = 0; f < 6; ++f) {
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                float s = 2.0f * (static_cast<float>(x) + 0.5f) / static_cast<float>(n) - 1.0f;
                float t = 2.0f * (static_cast<float>(y) + 0.5f) / static_cast<float>(n) - 1.0f;
                float r2 = 1.0f + s * s + t * t;
                // Solid angle of a texel: its area 4 / n^2 on the face plane times 1 / r^3 for
                // distance and slant, so centre texels weigh most.
                double dw = 4.0 / (static_cast<double>(n) * n) / (r2 * std::sqrt(r2));
                Vec3 d = CubeTexelDirection(f, x, y, n);
                float b[9];
                ShBasis(d, b);
                const Rgba& c = faces[f].at(x, y);
                for (int i = 0; i < 9; ++i) {
                    sh[i][0] += c.r * b[i] * dw;
                    sh[i][1] += c.g * b[i] * dw;
                    sh[i][2] += c.b * b[i] * dw;
                }
            }
        }
    }
    // Cosine-lobe convolution factors per band, divided by pi.
    const float band[9] = {1.0f, 2.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f};
    // Each output texel sums the coefficients scaled by the band factors and the basis at its own
    // direction; size is independent of the input size.
    std::vector<ImageF> out;
    for (int f = 0; f < 6; ++f) {
        ImageF img(size, size);
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                float b[9];
                ShBasis(CubeTexelDirection(f, x, y, size), b);
                double rgb[3] = {0, 0, 0};
                for (int i = 0; i < 9; ++i)
                    for (int c = 0; c < 3; ++c)
                        rgb[c] += sh[i][c] * band[i] * b[i];
                // A nine-term fit can dip below zero near sharp features such as the sun, so
                // negative values are clamped.
                img.at(x, y) = {std::max(0.0f, static_cast<float>(rgb[0])),
                                std::max(0.0f, static_cast<float>(rgb[1])),
                                std::max(0.0f, static_cast<float>(rgb[2])), 1.0f};
            }
        }
        out.push_back(std::move(img));
    }
    return out;
}

ImageF ToneMap(const ImageF& hdr) {
    ImageF out(hdr.width, hdr.height);
    // For example, v = 1 gives m = 0.735 and an output of about 0.87; any v of about 1.48 or more
    // reaches 1.
    auto map = [](float v) {
        v *= 0.9f;
        float m = v / (1.0f + 0.25f * v); // soft shoulder
        return std::pow(Clamp01(m), 1.0f / 2.2f);
    };
    for (size_t i = 0; i < hdr.px.size(); ++i)
        out.px[i] = {map(hdr.px[i].r), map(hdr.px[i].g), map(hdr.px[i].b), 1.0f};
    return out;
}

TextureData MakeCubeTexture(const std::vector<ImageF>& faces, TexFormat format) {
    TextureData t;
    t.kind = TextureData::Kind::Cube;
    t.format = format;
    // Square faces assumed; all six faces share face 0's width and level count.
    t.width = t.height = faces[0].width;
    t.levels = FullChainLevels(t.width, t.height);
    // Images are stored face by face, each face's levels from largest to smallest.
    for (const ImageF& face : faces) {
        ImageF level = face;
        for (int l = 0; l < t.levels; ++l) {
            // Each texel takes 8 bytes: r, g, b, a as half floats, each written low byte first.
            if (format == TexFormat::A16B16G16R16F) {
                std::vector<uint8_t> bytes(level.px.size() * 8);
                for (size_t i = 0; i < level.px.size(); ++i) {
                    const float v[4] = {level.px[i].r, level.px[i].g, level.px[i].b, level.px[i].a};
                    for (int c = 0; c < 4; ++c) {
                        uint16_t h = FloatToHalf(v[c]);
                        bytes[i * 8 + c * 2] = static_cast<uint8_t>(h);
                        bytes[i * 8 + c * 2 + 1] = static_cast<uint8_t>(h >> 8);
                    }
                }
                t.images.push_back(std::move(bytes));
            } else {
                t.images.push_back(ToDxt(level, format));
            }
            // The next level is filtered from the previous one, and the last level needs no
            // further downsample.
            if (l + 1 < t.levels) level = Downsample(level);
        }
    }
    return t;
}

} // namespace assetgen
