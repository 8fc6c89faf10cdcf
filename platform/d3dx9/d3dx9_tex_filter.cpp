// Resampling, mip generation and assembling a texture in the requested layout.
#include "d3dx9_tex_image.h"

#include <d3dx9core.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace d3dxtex {
namespace {

// One source contribution to a target texel: the source index and its weight.
struct Tap {
    uint32_t index;
    float weight;
};

// Taps of one axis: for every target index, the source indices and weights.
std::vector<std::vector<Tap>> axisTaps(uint32_t src, uint32_t dst, uint32_t filter) {
    // One tap list per target index; the weights of each list sum to 1, except for `none` outside
    // the source.
    std::vector<std::vector<Tap>> taps(dst);
    // Greater than 1 when shrinking: 8 to 2 gives 4.
    const double scale = double(src) / double(dst);
    for (uint32_t i = 0; i < dst; ++i) {
        std::vector<Tap>& t = taps[i];
        switch (filter) {
        // Identity copy; a target index past the source gets no taps and stays zero.
        case kFilterNone:
            if (i < src) t.push_back({i, 1.0f});
            break;
        case kFilterPoint:
            // The source texel under the target centre: for 4 to 8 (scale 0.5), i=3 maps to 1.75,
            // which gives 1. The min keeps rounding from landing past the end.
            t.push_back({std::min(src - 1, uint32_t((i + 0.5) * scale)), 1.0f});
            break;
        case kFilterLinear: {
            // The target centre is mapped into source space and shifted by half a texel, so c is
            // measured between texel centres. For 2 to 4, i=0 gives c=-0.25, frac 0.75, and two
            // taps both clamped to texel 0 with weights 0.25 and 0.75.
            const double c = (i + 0.5) * scale - 0.5;
            const double f0 = std::floor(c);
            const float frac = float(c - f0);
            const int64_t i0 = int64_t(f0);
            auto clampIndex = [&](int64_t k) {
                return uint32_t(std::clamp<int64_t>(k, 0, int64_t(src) - 1));
            };
            t.push_back({clampIndex(i0), 1.0f - frac});
            // A second tap is added only when c falls between two centres.
            if (frac > 0.0f) t.push_back({clampIndex(i0 + 1), frac});
            break;
        }
        default: { // box: the source area the target texel covers
            // Target i covers [i*scale, (i+1)*scale), and each overlapped source texel weighs
            // overlap/scale. For 3 to 2 (scale 1.5), i=0 takes texel 0 at 2/3 and texel 1 at 1/3.
            // When enlarging, a single tap of weight 1 remains.
            const double lo = i * scale, hi = (i + 1) * scale;
            for (uint32_t j = uint32_t(lo); j < src && j < hi; ++j) {
                const double overlap = std::min(hi, double(j + 1)) - std::max(lo, double(j));
                if (overlap > 0) t.push_back({j, float(overlap / scale)});
            }
            break;
        }
        }
    }
    return taps;
}

} // namespace

// The filter is separable: one pass along x into `a`, then along y into `b`, then along z into `c`
// only when the depth changes. Each pass accumulates weighted sums into zeroed texels.
Texels resample(const Texels& in, uint32_t w, uint32_t h, uint32_t d, uint32_t filter) {
    filter &= kFilterMask;
    // D3DX_DEFAULT's low byte is 0xff, above kFilterBox, so it lands here as box, as do 0 and
    // triangle.
    if (filter == kFilterTriangle || filter == 0 || filter > kFilterBox) filter = kFilterBox;
    // Same size returns a copy whatever the filter, so `none` and `point` change nothing then.
    if (in.width == w && in.height == h && in.depth == d) return in;

    // Along x.
    Texels a;
    a.width = w, a.height = in.height, a.depth = in.depth;
    a.rgba.assign(size_t(w) * a.height * a.depth * 4, 0.0f);
    const auto tx = axisTaps(in.width, w, filter);
    for (uint32_t z = 0; z < a.depth; ++z)
        for (uint32_t y = 0; y < a.height; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                float* o = a.at(x, y, z);
                for (const Tap& t : tx[x]) {
                    const float* s = in.at(t.index, y, z);
                    for (int c = 0; c < 4; ++c)
                        o[c] += s[c] * t.weight;
                }
            }
    // Along y.
    Texels b;
    b.width = w, b.height = h, b.depth = a.depth;
    b.rgba.assign(size_t(w) * h * b.depth * 4, 0.0f);
    const auto ty = axisTaps(a.height, h, filter);
    // The taps loop sits outside x, so one weighted source row is added across the whole target
    // row.
    for (uint32_t z = 0; z < b.depth; ++z)
        for (uint32_t y = 0; y < h; ++y)
            for (const Tap& t : ty[y])
                for (uint32_t x = 0; x < w; ++x) {
                    float* o = b.at(x, y, z);
                    const float* s = a.at(x, t.index, z);
                    for (int c = 0; c < 4; ++c)
                        o[c] += s[c] * t.weight;
                }
    // 2D textures and volumes of unchanged depth skip the z pass.
    if (b.depth == d) return b;
    // Along z.
    Texels c;
    c.width = w, c.height = h, c.depth = d;
    c.rgba.assign(size_t(w) * h * d * 4, 0.0f);
    const auto tz = axisTaps(b.depth, d, filter);
    for (uint32_t z = 0; z < d; ++z)
        for (const Tap& t : tz[z])
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    float* o = c.at(x, y, z);
                    const float* s = b.at(x, y, t.index);
                    for (int k = 0; k < 4; ++k)
                        o[k] += s[k] * t.weight;
                }
    return c;
}

// D3DX_DEFAULT and 0 double from 1 until the source size is reached: 300 gives 512. Doubling also
// stops once it reaches or passes kMaxDimension, and a source size of 0 gives 1.
uint32_t resolveSize(uint32_t requested, uint32_t sourceSize) {
    if (requested == D3DX_DEFAULT_NONPOW2 || requested == D3DX_FROM_FILE) return sourceSize;
    if (requested == D3DX_DEFAULT || requested == 0) {
        uint32_t p = 1;
        while (p < sourceSize && p < dds::kMaxDimension)
            p <<= 1;
        return p;
    }
    return requested;
}

// A file with no level count still yields 1 for D3DX_FROM_FILE; a request of 20 with a 10-level
// chain gives 10.
uint32_t resolveLevels(uint32_t requested, uint32_t sourceLevels, uint32_t fullChain) {
    if (requested == 0 || requested == D3DX_DEFAULT) return fullChain;
    if (requested == D3DX_FROM_FILE) return std::min(std::max(sourceLevels, 1u), fullChain);
    return std::min(requested, fullChain);
}

namespace {

// Each texel is rounded to 8 bits per channel the way pack does and compared as one A8R8G8B8
// value. An exact match sets all four channels to 0.
void applyColorKey(Texels& t, uint32_t key) {
    auto byte = [](float f) { return uint32_t(std::floor(std::clamp(f, 0.0f, 1.0f) * 255.0f + 0.5f)); };
    for (size_t i = 0; i < t.rgba.size(); i += 4) {
        const float* p = &t.rgba[i];
        const uint32_t argb = byte(p[3]) << 24 | byte(p[0]) << 16 | byte(p[1]) << 8 | byte(p[2]);
        if (argb == key) std::fill(&t.rgba[i], &t.rgba[i] + 4, 0.0f);
    }
}

bool failWith(std::string* error, const char* why) {
    if (error) *error = why;
    return false;
}

} // namespace

// Each face runs its levels in order, and `prev` carries the previous level's texels to the next
// iteration. A level matching a source level in size is copied or converted from it. An unmatched
// level 0 is resampled from source level 0 with `filter`; later unmatched levels come from `prev`
// with `mipFilter`.
bool buildTexture(const dds::Image& src, const BuildRequest& req, dds::Image* out, std::string* error) {
    if (!canConvert(req.format)) return failWith(error, "requested format cannot be produced");
    // The source only has to be readable when its format differs from the target.
    if (src.format != req.format && !canConvert(src.format))
        return failWith(error, "source format cannot be read");
    // Only cube targets restrict the source type; 2D and volume targets accept any source.
    if (req.type == dds::Type::Cube && src.type != dds::Type::Cube)
        return failWith(error, "a cube texture needs a cube map file");
    dds::Image img;
    // Depth is forced to 1 unless a volume is requested.
    if (!img.allocate(req.type, req.format, req.width, req.height,
                      req.type == dds::Type::Volume ? req.depth : 1, req.levels))
        return failWith(error, "invalid texture description");

    const bool volumeSource = src.type == dds::Type::Volume;
    for (uint32_t face = 0; face < img.faces(); ++face) {
        // Only cube sources have more than one face; the others always use face 0.
        const uint32_t srcFace = src.type == dds::Type::Cube ? face : 0;
        Texels prev;
        for (uint32_t l = 0; l < img.levels; ++l) {
            const uint32_t w = img.levelWidth(l), h = img.levelHeight(l), d = img.levelDepth(l);
            uint8_t* dst = img.level(face, l);
            const size_t rowPitch = dds::rowPitch(req.format, w);
            const size_t slicePitch = dds::sliceSize(req.format, w, h);
            // A 2D target reads only the first slice of a volume source.
            auto srcDepth = [&](uint32_t k) {
                return req.type == dds::Type::Volume ? src.levelDepth(k) : 1u;
            };
            // The source level of the same size, or -1.
            auto sourceLevel = [&](uint32_t level) {
                const uint32_t lw = img.levelWidth(level), lh = img.levelHeight(level),
                               ld = img.levelDepth(level);
                for (uint32_t k = 0; k < src.levels; ++k)
                    if (src.levelWidth(k) == lw && src.levelHeight(k) == lh && srcDepth(k) == ld)
                        return int(k);
                return -1;
            };
            const int match = sourceLevel(l);
            Texels cur;
            // Texels are only needed when the next level is filtered from this one.
            const bool needTexels = l + 1 < img.levels && sourceLevel(l + 1) < 0;
            if (match >= 0) {
                const uint32_t k = uint32_t(match);
                const uint8_t* s = src.level(srcFace, k);
                const size_t sRow = dds::rowPitch(src.format, w), sSlice = dds::sliceSize(src.format, w, h);
                // With the same format and no colour key the bytes are copied slice by slice; the
                // source pitches then equal the target's.
                if (src.format == req.format && req.colorKey == 0) {
                    for (uint32_t z = 0; z < d; ++z)
                        std::memcpy(dst + z * slicePitch, s + z * sSlice, slicePitch);
                    if (needTexels && !unpack(src.format, s, sRow, sSlice, w, h, d, &cur))
                        return failWith(error, "source format cannot be read");
                } else {
                    if (!unpack(src.format, s, sRow, sSlice, w, h, d, &cur))
                        return failWith(error, "source format cannot be read");
                    if (req.colorKey) applyColorKey(cur, req.colorKey);
                    pack(cur, req.format, dst, rowPitch, slicePitch);
                }
            } else {
                if (l == 0) {
                    const uint32_t sw = src.levelWidth(0), sh = src.levelHeight(0);
                    // A 2D target reads only the first slice of a volume source. A volume target
                    // from a 2D source gets depth 1, and resample spreads it to `d`.
                    const uint32_t sd = req.type == dds::Type::Volume && volumeSource ? src.levelDepth(0) : 1;
                    Texels s;
                    if (!unpack(src.format, src.level(srcFace, 0), dds::rowPitch(src.format, sw),
                                dds::sliceSize(src.format, sw, sh), sw, sh, sd, &s))
                        return failWith(error, "source format cannot be read");
                    // The key is applied before scaling, so keyed texels blend in as transparent
                    // black.
                    if (req.colorKey) applyColorKey(s, req.colorKey);
                    cur = resample(s, w, h, d, req.filter);
                } else {
                    // "No filter" has no meaning for a smaller level: take the nearest texels.
                    const uint32_t mipFilter =
                        (req.mipFilter & kFilterMask) == kFilterNone ? uint32_t(kFilterPoint) : req.mipFilter;
                    cur = resample(prev, w, h, d, mipFilter);
                }
                pack(cur, req.format, dst, rowPitch, slicePitch);
            }
            // `cur` may be empty when the level was copied without unpacking; the next level then
            // matches the source and never reads `prev`.
            prev = std::move(cur);
        }
    }
    *out = std::move(img);
    return true;
}

} // namespace d3dxtex
