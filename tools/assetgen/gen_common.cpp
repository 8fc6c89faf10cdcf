/*
 * Procedural building blocks for the asset generator: integer hashing, tileable gradient and
 * cellular noise, fractal sums, 2 x 2 box downsampling, float and half conversion, texture level
 * sizes, and packing ImageF levels into TextureData. Hash and Hash3 seed every noise lattice.
 * Noise2 and Noise3 wrap lattice coordinates by a period, so the noise tiles, and Fbm2 and Fbm3
 * double both frequency and period per octave to keep that tiling. MakeTexture2D builds a mip
 * chain with Downsample and encodes each level as BGRA8 or DXT.
 */
#include "gen_common.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <squish.h>

namespace assetgen {

uint32_t Hash(uint32_t x) {
    // lowbias32 (Wellons): good avalanche for lattice hashing.
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

uint32_t Hash3(int x, int y, int z, uint32_t seed) {
    // Mixes each coordinate into the running hash in turn, so swapping x and y gives a different
    // value.
    uint32_t h = Hash(static_cast<uint32_t>(x) + seed * 0x9e3779b9U);
    h = Hash(h ^ static_cast<uint32_t>(y) * 0x85ebca6bU);
    return Hash(h ^ static_cast<uint32_t>(z) * 0xc2b2ae35U);
}

namespace {

int Wrap(int i, int period) {
    // C++ % keeps the sign of i, so negatives are shifted up: Wrap(-1, 8) is 7.
    int m = i % period;
    return m < 0 ? m + period : m;
}

float Fade(float t) {
    // 6t^5 - 15t^4 + 10t^3 runs from 0 to 1 with zero first and second derivatives at both ends,
    // so lattice cells join smoothly.
    return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
}

float Grad2(uint32_t h, float x, float y) {
    // 16 evenly spread unit gradients.
    float a = static_cast<float>(h & 15u) * (2.0f * kPi / 16.0f);
    return std::cos(a) * x + std::sin(a) * y;
}

float Grad3(uint32_t h, float x, float y, float z) {
    // The 12 cube-edge directions (Perlin's improved noise).
    switch (h % 12u) {
    case 0:
        return x + y;
    case 1:
        return -x + y;
    case 2:
        return x - y;
    case 3:
        return -x - y;
    case 4:
        return x + z;
    case 5:
        return -x + z;
    case 6:
        return x - z;
    case 7:
        return -x - z;
    case 8:
        return y + z;
    case 9:
        return -y + z;
    case 10:
        return y - z;
    default:
        return -y - z;
    }
}

} // namespace

float Noise2(float x, float y, int periodX, int periodY, uint32_t seed) {
    float fx = std::floor(x), fy = std::floor(y);
    int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    float tx = x - fx, ty = y - fy;
    auto g = [&](int dx, int dy) {
        // Wrapping the lattice index before hashing makes corner ix + periodX hash like ix, so the
        // noise repeats every period cells.
        uint32_t h = Hash3(Wrap(ix + dx, periodX), Wrap(iy + dy, periodY), 0, seed);
        return Grad2(h, tx - static_cast<float>(dx), ty - static_cast<float>(dy));
    };
    float u = Fade(tx), v = Fade(ty);
    float a = Lerp(g(0, 0), g(1, 0), u);
    float b = Lerp(g(0, 1), g(1, 1), u);
    // The sqrt(2) factor scales the 2D noise towards a range of about -1 to 1.
    return Lerp(a, b, v) * 1.41421356f;
}

float Noise3(float x, float y, float z, int period, uint32_t seed) {
    float fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    int ix = static_cast<int>(fx), iy = static_cast<int>(fy), iz = static_cast<int>(fz);
    float tx = x - fx, ty = y - fy, tz = z - fz;
    auto g = [&](int dx, int dy, int dz) {
        uint32_t h = Hash3(Wrap(ix + dx, period), Wrap(iy + dy, period), Wrap(iz + dz, period), seed);
        return Grad3(h, tx - static_cast<float>(dx), ty - static_cast<float>(dy),
                     tz - static_cast<float>(dz));
    };
    float u = Fade(tx), v = Fade(ty), w = Fade(tz);
    float x00 = Lerp(g(0, 0, 0), g(1, 0, 0), u);
    float x10 = Lerp(g(0, 1, 0), g(1, 1, 0), u);
    float x01 = Lerp(g(0, 0, 1), g(1, 0, 1), u);
    float x11 = Lerp(g(0, 1, 1), g(1, 1, 1), u);
    return Lerp(Lerp(x00, x10, v), Lerp(x01, x11, v), w);
}

float Fbm2(float x, float y, int period, int octaves, float gain, uint32_t seed) {
    float sum = 0.0f, amp = 1.0f, norm = 0.0f;
    float freq = 1.0f;
    int p = period;
    for (int o = 0; o < octaves; ++o) {
        // Each octave gets its own seed, 101 apart, so octaves do not repeat one another's
        // pattern.
        sum += amp * Noise2(x * freq, y * freq, p, p, seed + static_cast<uint32_t>(o) * 101u);
        norm += amp;
        amp *= gain;
        freq *= 2.0f;
        p *= 2;
    }
    // Dividing by the sum of amplitudes keeps the result in the range of one octave. With gain 0.5
    // and 3 octaves, the norm is 1.75.
    return sum / norm;
}

float Fbm3(float x, float y, float z, int period, int octaves, float gain, uint32_t seed) {
    float sum = 0.0f, amp = 1.0f, norm = 0.0f;
    float freq = 1.0f;
    int p = period;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * Noise3(x * freq, y * freq, z * freq, p, seed + static_cast<uint32_t>(o) * 101u);
        norm += amp;
        amp *= gain;
        freq *= 2.0f;
        p *= 2;
    }
    return sum / norm;
}

CellSample Cells(float u, float v, int cells, uint32_t seed) {
    // u and v in [0, 1) map to cells x cells grid cells. The returned cx and cy are in grid units,
    // not in u and v.
    float x = u * static_cast<float>(cells), y = v * static_cast<float>(cells);
    int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    CellSample s{1e9f, 1e9f, 0, 0, 0};
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            int cx = ix + dx, cy = iy + dy;
            uint32_t h = Hash3(Wrap(cx, cells), Wrap(cy, cells), 7, seed);
            // Each cell's feature point is jittered within [0.15, 0.85] of the cell, from the low
            // and high 16 bits of its hash.
            float px = static_cast<float>(cx) + 0.15f + 0.7f * static_cast<float>(h & 0xffffu) / 65535.0f;
            float py = static_cast<float>(cy) + 0.15f + 0.7f * static_cast<float>(h >> 16) / 65535.0f;
            float d = std::sqrt((px - x) * (px - x) + (py - y) * (py - y));
            // A new nearest point moves the old nearest distance into f2, so f1 <= f2 always
            // holds.
            if (d < s.f1) {
                s.f2 = s.f1;
                s.f1 = d;
                s.id = Hash(h);
                s.cx = px;
                s.cy = py;
            } else if (d < s.f2) {
                s.f2 = d;
            }
        }
    }
    return s;
}

ImageF Downsample(const ImageF& src) {
    // Odd sizes drop the last row or column: width 5 gives 2 and reads columns 0 to 3. A side of 1
    // stays 1 and is not averaged.
    int w = src.width > 1 ? src.width / 2 : 1;
    int h = src.height > 1 ? src.height / 2 : 1;
    ImageF out(w, h);
    int sx = src.width > 1 ? 2 : 1, sy = src.height > 1 ? 2 : 1;
    float inv = 1.0f / static_cast<float>(sx * sy);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            Rgba acc{0, 0, 0, 0};
            for (int j = 0; j < sy; ++j) {
                for (int i = 0; i < sx; ++i) {
                    const Rgba& p = src.at(x * sx + i, y * sy + j);
                    acc.r += p.r;
                    acc.g += p.g;
                    acc.b += p.b;
                    acc.a += p.a;
                }
            }
            out.at(x, y) = {acc.r * inv, acc.g * inv, acc.b * inv, acc.a * inv};
        }
    }
    return out;
}

uint16_t FloatToHalf(float f) {
    uint32_t bits;
    static_assert(sizeof(bits) == sizeof(f));
    std::memcpy(&bits, &f, 4);
    uint32_t sign = (bits >> 16) & 0x8000u;
    uint32_t exp = (bits >> 23) & 0xffu;
    uint32_t man = bits & 0x7fffffu;
    // Infinity keeps an exponent of all ones. NaN also sets a mantissa bit so it stays a NaN in
    // half precision.
    if (exp == 0xff) return static_cast<uint16_t>(sign | 0x7c00u | (man ? 0x200u : 0u));
    // Rebiases the exponent from 127 to 15. 1.0f has exponent 127, giving e = 15 and the half
    // 0x3c00.
    int e = static_cast<int>(exp) - 127 + 15;
    if (e >= 31) return static_cast<uint16_t>(sign | 0x7c00u);
    if (e <= 0) {
        // Values below half the smallest half subnormal become signed zero.
        if (e < -10) return static_cast<uint16_t>(sign);
        man |= 0x800000u;
        // The implicit leading 1 is restored and shifted into the subnormal position. Ties round
        // to even.
        int shift = 14 - e;
        uint32_t half = man >> shift;
        uint32_t rem = man & ((1u << shift) - 1u);
        uint32_t mid = 1u << (shift - 1);
        if (rem > mid || (rem == mid && (half & 1u))) ++half;
        return static_cast<uint16_t>(sign | half);
    }
    uint32_t half = (static_cast<uint32_t>(e) << 10) | (man >> 13);
    uint32_t rem = man & 0x1fffu;
    // If the mantissa is all ones, rounding carries into the exponent field. Near 65520 this
    // yields 0x7c00, infinity.
    if (rem > 0x1000u || (rem == 0x1000u && (half & 1u))) ++half; // may carry into the exponent: correct
    return static_cast<uint16_t>(sign | half);
}

float HalfToFloat(uint16_t h) {
    uint32_t sign = (h & 0x8000u) << 16;
    uint32_t exp = (h >> 10) & 0x1fu;
    uint32_t man = h & 0x3ffu;
    uint32_t bits;
    if (exp == 0) {
        if (man == 0) {
            bits = sign;
        } else {
            // A subnormal half is normalised by shifting until the implicit bit appears. e counts
            // the extra shifts, which lower the float exponent.
            int e = -1;
            do {
                ++e;
                man <<= 1;
            } while (!(man & 0x400u));
            bits = sign | (static_cast<uint32_t>(127 - 15 - e) << 23) | ((man & 0x3ffu) << 13);
        }
    } else if (exp == 31) {
        bits = sign | 0x7f800000u | (man << 13);
    } else {
        bits = sign | ((exp + 127 - 15) << 23) | (man << 13);
    }
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

size_t LevelBytes(TexFormat format, int width, int height) {
    size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
    switch (format) {
    case TexFormat::A8R8G8B8:
        return w * h * 4;
    case TexFormat::L16:
        return w * h * 2;
    case TexFormat::A16B16G16R16F:
        return w * h * 8;
    case TexFormat::DXT1:
        // DXT formats store 4 x 4 blocks, so sizes round up: a 2 x 2 DXT1 level still takes one
        // 8-byte block.
        return ((w + 3) / 4) * ((h + 3) / 4) * 8;
    case TexFormat::DXT3:
        return ((w + 3) / 4) * ((h + 3) / 4) * 16;
    }
    return 0;
}

int FullChainLevels(int width, int height, int depth) {
    // Counts halvings of the largest side down to 1: 256 x 128 gives 9 levels.
    int m = std::max(width, std::max(height, depth));
    int levels = 1;
    while (m > 1) {
        m >>= 1;
        ++levels;
    }
    return levels;
}

std::vector<uint8_t> ToBgra8(const ImageF& img) {
    std::vector<uint8_t> out(img.px.size() * 4);
    for (size_t i = 0; i < img.px.size(); ++i) {
        // Bytes go in B, G, R, A order, the memory layout of A8R8G8B8.
        out[i * 4 + 0] = ToByte(img.px[i].b);
        out[i * 4 + 1] = ToByte(img.px[i].g);
        out[i * 4 + 2] = ToByte(img.px[i].r);
        out[i * 4 + 3] = ToByte(img.px[i].a);
    }
    return out;
}

std::vector<uint8_t> ToDxt(const ImageF& img, TexFormat format) {
    std::vector<uint8_t> rgba(img.px.size() * 4);
    for (size_t i = 0; i < img.px.size(); ++i) {
        rgba[i * 4 + 0] = ToByte(img.px[i].r);
        rgba[i * 4 + 1] = ToByte(img.px[i].g);
        rgba[i * 4 + 2] = ToByte(img.px[i].b);
        rgba[i * 4 + 3] = ToByte(img.px[i].a);
    }
    // The squish input is R, G, B, A order, unlike ToBgra8. The output buffer is sized by
    // LevelBytes for the same format.
    int flags = (format == TexFormat::DXT1 ? squish::kDxt1 : squish::kDxt3) | squish::kColourRangeFit;
    std::vector<uint8_t> out(LevelBytes(format, img.width, img.height));
    squish::CompressImage(rgba.data(), img.width, img.height, out.data(), flags);
    return out;
}

namespace {
std::vector<uint8_t> Encode(const ImageF& img, TexFormat format) {
    if (format == TexFormat::DXT1 || format == TexFormat::DXT3) return ToDxt(img, format);
    return ToBgra8(img);
}
} // namespace

TextureData MakeTexture2D(const ImageF& top, TexFormat format, bool mips) {
    std::vector<ImageF> levels{top};
    if (mips) {
        // Halves until both sides reach 1, so a 256 x 128 top gives 9 levels, matching
        // FullChainLevels.
        while (levels.back().width > 1 || levels.back().height > 1)
            levels.push_back(Downsample(levels.back()));
    }
    return MakeTexture2DLevels(levels, format);
}

TextureData MakeTexture2DLevels(const std::vector<ImageF>& levels, TexFormat format) {
    TextureData t;
    t.kind = TextureData::Kind::Tex2D;
    t.format = format;
    // The texture's size is taken from the first level; later levels are assumed to be its
    // successive halvings.
    t.width = levels.front().width;
    t.height = levels.front().height;
    t.levels = static_cast<int>(levels.size());
    for (const ImageF& l : levels)
        t.images.push_back(Encode(l, format));
    return t;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // An empty vector writes nothing and still succeeds, leaving an empty file.
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose is checked too, since buffered data may fail to reach the file only when the stream
    // is closed.
    ok = (std::fclose(f) == 0) && ok;
    return ok;
}

} // namespace assetgen
