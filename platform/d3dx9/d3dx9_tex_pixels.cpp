// Texel conversion between stored formats and float RGBA.
#include "d3dx9_tex_image.h"

#include <d3dx9math.h>

#include <squish.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace d3dxtex {
namespace {

// A channel's bit position and width within a packed texel; 0 bits means the format lacks the
// channel.
struct Channel {
    uint8_t shift, bits;
};

// Unsigned normalised formats packed into up to 64 bits. Colour channels a
// format lacks read as 1 (alpha too), except for A8 whose colour reads as 0.
struct PackedFormat {
    uint32_t format;
    uint32_t bytes;
    Channel r, g, b, a;
    bool luminance; // r holds luminance, copied to g and b
};

// One row per format: the format, bytes per texel, and the R, G, B, A channels as {shift, bits}.
// A8R8G8B8 keeps red in bits 16-23 and alpha in 24-31; X formats have no alpha and so read it as
// 1.
constexpr PackedFormat kPacked[] = {
    {dds::kA8R8G8B8, 4, {16, 8}, {8, 8}, {0, 8}, {24, 8}, false},
    {dds::kX8R8G8B8, 4, {16, 8}, {8, 8}, {0, 8}, {0, 0}, false},
    {dds::kA8B8G8R8, 4, {0, 8}, {8, 8}, {16, 8}, {24, 8}, false},
    {dds::kX8B8G8R8, 4, {0, 8}, {8, 8}, {16, 8}, {0, 0}, false},
    {dds::kR8G8B8, 3, {16, 8}, {8, 8}, {0, 8}, {0, 0}, false},
    {dds::kR5G6B5, 2, {11, 5}, {5, 6}, {0, 5}, {0, 0}, false},
    {dds::kX1R5G5B5, 2, {10, 5}, {5, 5}, {0, 5}, {0, 0}, false},
    {dds::kA1R5G5B5, 2, {10, 5}, {5, 5}, {0, 5}, {15, 1}, false},
    {dds::kA4R4G4B4, 2, {8, 4}, {4, 4}, {0, 4}, {12, 4}, false},
    {dds::kA2B10G10R10, 4, {0, 10}, {10, 10}, {20, 10}, {30, 2}, false},
    {dds::kA2R10G10B10, 4, {20, 10}, {10, 10}, {0, 10}, {30, 2}, false},
    {dds::kG16R16, 4, {0, 16}, {16, 16}, {0, 0}, {0, 0}, false},
    {dds::kA16B16G16R16, 8, {0, 16}, {16, 16}, {32, 16}, {48, 16}, false},
    {dds::kL8, 1, {0, 8}, {0, 0}, {0, 0}, {0, 0}, true},
    {dds::kA8L8, 2, {0, 8}, {0, 0}, {0, 0}, {8, 8}, true},
    {dds::kL16, 2, {0, 16}, {0, 0}, {0, 0}, {0, 0}, true},
    {dds::kA8, 1, {0, 0}, {0, 0}, {0, 0}, {0, 8}, false},
};

// Channels are stored in R, G, B, A order, 16-bit halves or 32-bit floats.
struct FloatFormat {
    uint32_t format;
    uint32_t channels;
    bool half;
};
constexpr FloatFormat kFloat[] = {
    {dds::kR16F, 1, true},  {dds::kG16R16F, 2, true},  {dds::kA16B16G16R16F, 4, true},
    {dds::kR32F, 1, false}, {dds::kG32R32F, 2, false}, {dds::kA32B32G32R32F, 4, false},
};

const PackedFormat* findPacked(uint32_t f) {
    for (const PackedFormat& p : kPacked)
        if (p.format == f) return &p;
    return nullptr;
}
const FloatFormat* findFloat(uint32_t f) {
    for (const FloatFormat& p : kFloat)
        if (p.format == f) return &p;
    return nullptr;
}

// DXT2 and DXT4 are compressed and decompressed with the same block layouts as DXT3 and DXT5. 0
// means not DXT, which canConvert treats as false.
int squishFlags(uint32_t f) {
    switch (f) {
    case dds::kDXT1:
        return squish::kDxt1;
    case dds::kDXT2:
    case dds::kDXT3:
        return squish::kDxt3;
    case dds::kDXT4:
    case dds::kDXT5:
        return squish::kDxt5;
    default:
        return 0;
    }
}

// Normalises the field to [0,1]: a 5-bit 16 reads as 16/31, about 0.516.
float readChannel(uint64_t v, Channel c, float absent) {
    if (!c.bits) return absent;
    const uint64_t max = (uint64_t(1) << c.bits) - 1;
    return float((v >> c.shift) & max) / float(max);
}

// NaN becomes 0; otherwise the value is clamped, scaled and rounded: 0.5 in 5 bits gives
// floor(15.5 + 0.5) = 16.
uint64_t writeChannel(float f, Channel c) {
    if (!c.bits) return 0;
    const uint64_t max = (uint64_t(1) << c.bits) - 1;
    const float v = std::isnan(f) ? 0.0f : std::clamp(f, 0.0f, 1.0f);
    return uint64_t(std::floor(v * float(max) + 0.5f)) << c.shift;
}

uint8_t toByte(float f) {
    const float v = std::isnan(f) ? 0.0f : std::clamp(f, 0.0f, 1.0f);
    return uint8_t(std::floor(v * 255.0f + 0.5f));
}

} // namespace

bool canConvert(uint32_t format) {
    return findPacked(format) || findFloat(format) || squishFlags(format);
}

// `out` is resized and zeroed before the format is looked up, so an unknown format returns false
// with a zero block of the requested size.
bool unpack(uint32_t format, const uint8_t* src, size_t rowPitch, size_t slicePitch, uint32_t w, uint32_t h,
            uint32_t d, Texels* out) {
    out->width = w;
    out->height = h;
    out->depth = d;
    out->rgba.assign(size_t(w) * h * d * 4, 0.0f);
    if (const PackedFormat* p = findPacked(format)) {
        for (uint32_t z = 0; z < d; ++z)
            for (uint32_t y = 0; y < h; ++y) {
                const uint8_t* row = src + z * slicePitch + y * rowPitch;
                for (uint32_t x = 0; x < w; ++x) {
                    uint64_t v = 0;
                    std::memcpy(&v, row + size_t(x) * p->bytes, p->bytes); // little-endian host
                    float* t = out->at(x, y, z);
                    // A8 reads as black with its alpha; other formats without a colour channel
                    // read it as 1.
                    const float colourAbsent = format == dds::kA8 ? 0.0f : 1.0f;
                    t[0] = readChannel(v, p->r, colourAbsent);
                    t[1] = p->luminance ? t[0] : readChannel(v, p->g, colourAbsent);
                    t[2] = p->luminance ? t[0] : readChannel(v, p->b, colourAbsent);
                    t[3] = readChannel(v, p->a, 1.0f);
                }
            }
        return true;
    }
    if (const FloatFormat* f = findFloat(format)) {
        const size_t texelBytes = f->channels * (f->half ? 2 : 4);
        for (uint32_t z = 0; z < d; ++z)
            for (uint32_t y = 0; y < h; ++y) {
                const uint8_t* row = src + z * slicePitch + y * rowPitch;
                for (uint32_t x = 0; x < w; ++x) {
                    // Channels the float format lacks stay 1: an R16F texel becomes (r, 1, 1, 1).
                    float v[4] = {1.0f, 1.0f, 1.0f, 1.0f};
                    if (f->half) {
                        D3DXFLOAT16 hv[4];
                        std::memcpy(hv, row + x * texelBytes, texelBytes);
                        D3DXFloat16To32Array(v, hv, f->channels);
                    } else {
                        std::memcpy(v, row + x * texelBytes, texelBytes);
                    }
                    std::memcpy(out->at(x, y, z), v, sizeof v);
                }
            }
        return true;
    }
    if (int flags = squishFlags(format)) {
        // Each DXT block covers 4x4 texels: 8 bytes for DXT1, 16 for the others.
        const size_t blockBytes = flags & squish::kDxt1 ? 8 : 16;
        for (uint32_t z = 0; z < d; ++z)
            for (uint32_t by = 0; by < (h + 3) / 4; ++by)
                for (uint32_t bx = 0; bx < (w + 3) / 4; ++bx) {
                    uint8_t rgba[64];
                    // squish gives 64 bytes of RGBA8 for the block, row by row. For edge blocks
                    // only the texels inside w x h are kept.
                    squish::Decompress(rgba, src + z * slicePitch + by * rowPitch + bx * blockBytes, flags);
                    for (uint32_t j = 0; j < 4 && by * 4 + j < h; ++j)
                        for (uint32_t i = 0; i < 4 && bx * 4 + i < w; ++i) {
                            float* t = out->at(bx * 4 + i, by * 4 + j, z);
                            for (int c = 0; c < 4; ++c)
                                t[c] = rgba[4 * (4 * j + i) + c] / 255.0f;
                        }
                }
        return true;
    }
    return false;
}

bool pack(const Texels& in, uint32_t format, uint8_t* dst, size_t rowPitch, size_t slicePitch) {
    const uint32_t w = in.width, h = in.height, d = in.depth;
    if (const PackedFormat* p = findPacked(format)) {
        for (uint32_t z = 0; z < d; ++z)
            for (uint32_t y = 0; y < h; ++y) {
                uint8_t* row = dst + z * slicePitch + y * rowPitch;
                for (uint32_t x = 0; x < w; ++x) {
                    const float* t = in.at(x, y, z);
                    uint64_t v;
                    if (p->luminance) {
                        // A weighted sum whose weights total 1, so white stays 1.0 and alpha is
                        // written separately.
                        const float lum = 0.2125f * t[0] + 0.7154f * t[1] + 0.0721f * t[2];
                        v = writeChannel(lum, p->r) | writeChannel(t[3], p->a);
                    } else {
                        v = writeChannel(t[0], p->r) | writeChannel(t[1], p->g) | writeChannel(t[2], p->b) |
                            writeChannel(t[3], p->a);
                        // Unused bits of X formats are written as ones, as the hardware reads them.
                        if (!p->a.bits && p->bytes == 4 && p->b.bits == 8) v |= 0xff000000u;
                    }
                    std::memcpy(row + size_t(x) * p->bytes, &v, p->bytes);
                }
            }
        return true;
    }
    if (const FloatFormat* f = findFloat(format)) {
        const size_t texelBytes = f->channels * (f->half ? 2 : 4);
        for (uint32_t z = 0; z < d; ++z)
            for (uint32_t y = 0; y < h; ++y) {
                uint8_t* row = dst + z * slicePitch + y * rowPitch;
                for (uint32_t x = 0; x < w; ++x) {
                    const float* t = in.at(x, y, z);
                    if (f->half) {
                        D3DXFLOAT16 hv[4];
                        // Only the format's channels are converted and stored, the first ones in
                        // R, G, B, A order.
                        D3DXFloat32To16Array(hv, t, f->channels);
                        std::memcpy(row + x * texelBytes, hv, texelBytes);
                    } else {
                        std::memcpy(row + x * texelBytes, t, texelBytes);
                    }
                }
            }
        return true;
    }
    if (int flags = squishFlags(format)) {
        const size_t blockBytes = flags & squish::kDxt1 ? 8 : 16;
        const uint32_t blockRows = (h + 3) / 4, blockCols = (w + 3) / 4;
        // Rows of blocks [first, last) over all slices; blocks are independent.
        auto compressRows = [&](uint32_t first, uint32_t last) {
            for (uint32_t row = first; row < last; ++row) {
                const uint32_t z = row / blockRows, by = row % blockRows;
                for (uint32_t bx = 0; bx < blockCols; ++bx) {
                    // Padding texels of an edge block stay zero and are left out of `mask`, so
                    // squish fits the colours to real texels only. For width 6, block column 1
                    // uses i = 0 and 1.
                    uint8_t rgba[64] = {};
                    int mask = 0;
                    for (uint32_t j = 0; j < 4 && by * 4 + j < h; ++j)
                        for (uint32_t i = 0; i < 4 && bx * 4 + i < w; ++i) {
                            const float* t = in.at(bx * 4 + i, by * 4 + j, z);
                            for (int c = 0; c < 4; ++c)
                                rgba[4 * (4 * j + i) + c] = toByte(t[c]);
                            mask |= 1 << (4 * j + i);
                        }
                    squish::CompressMasked(rgba, mask, dst + z * slicePitch + by * rowPitch + bx * blockBytes,
                                           flags | squish::kColourClusterFit);
                }
            }
        };
        // Cluster-fit compression is the slowest part of loading a DXT
        // texture: large images are split over the processors (the result
        // is the same, block by block).
        const uint32_t rows = d * blockRows;
        const uint64_t blocks = uint64_t(rows) * blockCols;
        // Between 1 and 8 workers; hardware_concurrency may return 0, which max turns into 1.
        unsigned workers = std::min(std::max(1u, std::thread::hardware_concurrency()), 8u);
        // Under 4096 blocks (a 256x256 image is exactly 4096) or fewer block rows than workers,
        // the calling thread does everything.
        if (blocks < 4096 || rows < workers) workers = 1;
        std::vector<std::thread> threads;
        // Worker k takes rows [rows*k/workers, rows*(k+1)/workers), and the calling thread takes
        // the first share. For 64 rows and 8 workers each gets 8 rows.
        for (unsigned k = 1; k < workers; ++k)
            threads.emplace_back(compressRows, uint32_t(uint64_t(rows) * k / workers),
                                 uint32_t(uint64_t(rows) * (k + 1) / workers));
        compressRows(0, uint32_t(rows / workers));
        // The workers use locals captured by reference, so all are joined before returning.
        for (auto& t : threads)
            t.join();
        return true;
    }
    return false;
}

} // namespace d3dxtex
