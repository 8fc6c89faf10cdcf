// CPU side of the D3DX texture functions: decoding image files, converting
// texels between formats, resampling and mip generation, and building a whole
// texture (every face and level in the requested format) ready to be copied
// into a device texture. No Direct3D objects are touched here.
#pragma once

#include "dds_codec.h"

#include <cstdint>
#include <string>
#include <vector>

namespace d3dxtex {

// D3DXIMAGE_FILEFORMAT values.
enum FileFormat : uint32_t { kBmp = 0, kJpg = 1, kTga = 2, kPng = 3, kDds = 4, kPpm = 5, kDib = 6, kHdr = 7 };

// D3DX_FILTER values (low byte) and flags.
enum : uint32_t {
    kFilterNone = 1,
    kFilterPoint = 2,
    kFilterLinear = 3,
    kFilterTriangle = 4,
    kFilterBox = 5,
    kFilterMask = 0xff,
};

// Float RGBA texels of one 3D block (depth 1 for 2D), x fastest.
struct Texels {
    uint32_t width = 0, height = 0, depth = 1;
    std::vector<float> rgba;
    float* at(uint32_t x, uint32_t y, uint32_t z = 0) {
        return &rgba[4 * ((size_t(z) * height + y) * width + x)];
    }
    const float* at(uint32_t x, uint32_t y, uint32_t z = 0) const {
        return &rgba[4 * ((size_t(z) * height + y) * width + x)];
    }
};

// Decodes DDS (any layout the codec reads), TGA, BMP, PNG or JPEG held in memory.
// Non-DDS pictures become one 2D level of A8R8G8B8. `fileFormat` receives the
// D3DXIMAGE_FILEFORMAT value.
bool decodeFile(const void* data, size_t size, dds::Image* out, uint32_t* fileFormat, std::string* error);

// True when texels of `format` can be read and written by unpack/pack.
bool canConvert(uint32_t format);
// Reads a w x h x d block stored in `format` (rows `rowPitch` bytes apart,
// slices `slicePitch` apart; for DXT, rows of blocks).
bool unpack(uint32_t format, const uint8_t* src, size_t rowPitch, size_t slicePitch, uint32_t w, uint32_t h,
            uint32_t d, Texels* out);
// Writes texels in `format`, clamping to the format's range and rounding to
// nearest; DXT formats are compressed with libsquish.
bool pack(const Texels& in, uint32_t format, uint8_t* dst, size_t rowPitch, size_t slicePitch);

// Resamples to w x h x d with a D3DX_FILTER value (low byte; D3DX_DEFAULT and
// triangle act as box). Box averages the source area each target texel covers,
// linear samples bilinearly (trilinearly for volumes) at texel centres, point
// takes the nearest texel, none copies the overlapping corner and leaves the rest
// zero.
Texels resample(const Texels& in, uint32_t w, uint32_t h, uint32_t d, uint32_t filter);

// What the caller asked for; sizes and levels are already resolved (no
// D3DX_DEFAULT left), format may not be 0.
struct BuildRequest {
    dds::Type type = dds::Type::Texture2D;
    uint32_t format = 0;
    uint32_t width = 0, height = 0, depth = 1, levels = 1;
    uint32_t filter = kFilterBox;    // for scaling the source to the requested size
    uint32_t mipFilter = kFilterBox; // for levels the source does not provide
    uint32_t colorKey = 0;           // A8R8G8B8 value that becomes transparent black; 0 = none
};

// Builds the requested texture from a decoded source: levels the source holds in
// the requested size are taken from it (bit for bit when the format matches),
// the rest are generated from the level above with the mip filter.
bool buildTexture(const dds::Image& src, const BuildRequest& request, dds::Image* out, std::string* error);

// Resolves a D3DX size argument against the source size: D3DX_DEFAULT (and 0)
// round the source size up to a power of two, D3DX_DEFAULT_NONPOW2 and
// D3DX_FROM_FILE keep it, any other value is taken as given.
uint32_t resolveSize(uint32_t requested, uint32_t sourceSize);
// Resolves a D3DX mip-level argument: 0 and D3DX_DEFAULT mean the full chain,
// D3DX_FROM_FILE the source's count; never more than the full chain.
uint32_t resolveLevels(uint32_t requested, uint32_t sourceLevels, uint32_t fullChain);

// A 2D level as an uncompressed BMP file: 32 bits with alpha for formats that
// carry alpha, 24 bits otherwise; rows bottom-up as the format stores them.
bool encodeBmp(const Texels& image, bool withAlpha, std::vector<uint8_t>* out);
// PNG and TGA through stb (8 bits per channel, RGBA).
bool encodePngOrTga(const Texels& image, uint32_t fileFormat, std::vector<uint8_t>* out);

} // namespace d3dxtex
