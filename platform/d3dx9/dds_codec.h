// DDS files: reading and writing the container (2D textures, cube maps, volume
// textures, mip chains) on the CPU. Pixel data stays in its stored format; formats
// are named by their numeric Direct3D 9 codes (D3DFORMAT values, with FOURCC codes
// for the block-compressed ones), so this file needs no Direct3D header and can be
// used by tools as well as by the texture loader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dds {

constexpr uint32_t makeFourCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}

// Direct3D 9 format codes the codec knows.
enum Format : uint32_t {
    kUnknown = 0,
    kR8G8B8 = 20,
    kA8R8G8B8 = 21,
    kX8R8G8B8 = 22,
    kR5G6B5 = 23,
    kX1R5G5B5 = 24,
    kA1R5G5B5 = 25,
    kA4R4G4B4 = 26,
    kA8 = 28,
    kA2B10G10R10 = 31,
    kA8B8G8R8 = 32,
    kX8B8G8R8 = 33,
    kG16R16 = 34,
    kA2R10G10B10 = 35,
    kA16B16G16R16 = 36,
    kL8 = 50,
    kA8L8 = 51,
    kV8U8 = 60,
    kQ8W8V8U8 = 63,
    kV16U16 = 64,
    kL16 = 81,
    kQ16W16V16U16 = 110,
    kR16F = 111,
    kG16R16F = 112,
    kA16B16G16R16F = 113,
    kR32F = 114,
    kG32R32F = 115,
    kA32B32G32R32F = 116,
    kDXT1 = makeFourCC('D', 'X', 'T', '1'),
    kDXT2 = makeFourCC('D', 'X', 'T', '2'),
    kDXT3 = makeFourCC('D', 'X', 'T', '3'),
    kDXT4 = makeFourCC('D', 'X', 'T', '4'),
    kDXT5 = makeFourCC('D', 'X', 'T', '5'),
};

// Storage of one format: texels are stored in blocks of blockDim x blockDim
// (1 for plain formats, 4 for DXT) of blockBytes bytes each.
struct FormatInfo {
    uint32_t format;
    uint32_t blockBytes;
    uint32_t blockDim;
};

// Null for a format the codec does not know.
const FormatInfo* findFormat(uint32_t format);
bool isCompressed(uint32_t format);

// Size of mip level `level` of a dimension (never below 1).
inline uint32_t mipDim(uint32_t size, uint32_t level) {
    uint32_t d = level < 32 ? size >> level : 0;
    return d ? d : 1;
}
// Number of levels of a full chain down to 1x1(x1).
uint32_t fullChainLevels(uint32_t width, uint32_t height, uint32_t depth = 1);

// Bytes of one row of blocks, number of block rows, bytes of one 2D slice. The
// format must be known (findFormat non-null).
size_t rowPitch(uint32_t format, uint32_t width);
uint32_t blockRows(uint32_t format, uint32_t height);
size_t sliceSize(uint32_t format, uint32_t width, uint32_t height);

enum class Type { Texture2D, Cube, Volume };

// A whole texture in the DDS layout: for each face (one, or six for cube maps in
// the order +X, -X, +Y, -Y, +Z, -Z) the mip levels from largest to smallest; a
// level of a volume holds its depth slices one after another. Rows are tightly
// packed (rowPitch).
struct Image {
    Type type = Type::Texture2D;
    uint32_t format = kUnknown;
    uint32_t width = 0, height = 0, depth = 1;
    uint32_t levels = 1;
    std::vector<uint8_t> data;

    uint32_t faces() const { return type == Type::Cube ? 6 : 1; }
    uint32_t levelWidth(uint32_t level) const { return mipDim(width, level); }
    uint32_t levelHeight(uint32_t level) const { return mipDim(height, level); }
    uint32_t levelDepth(uint32_t level) const { return type == Type::Volume ? mipDim(depth, level) : 1; }
    // Bytes of one level of one face (all slices of a volume level).
    size_t levelSize(uint32_t level) const;
    size_t offset(uint32_t face, uint32_t level) const;
    // Total bytes for the description above; 0 when the format is unknown.
    size_t expectedSize() const;
    // Sets the description and sizes `data` (zero-filled). False when the
    // description is invalid (unknown format, zero size, cube not square, too
    // many levels).
    bool allocate(Type type, uint32_t format, uint32_t width, uint32_t height, uint32_t depth,
                  uint32_t levels);

    uint8_t* level(uint32_t face, uint32_t lvl) { return data.data() + offset(face, lvl); }
    const uint8_t* level(uint32_t face, uint32_t lvl) const { return data.data() + offset(face, lvl); }
};

// Largest width, height or depth the reader accepts.
constexpr uint32_t kMaxDimension = 16384;

// Reads a DDS file held in memory. On failure returns false and, when `error`
// is given, a short reason.
bool decode(const void* bytes, size_t size, Image* out, std::string* error = nullptr);
// Writes `image` as a DDS file. Fails for an unknown format or when `data` does
// not hold exactly expectedSize() bytes.
bool encode(const Image& image, std::vector<uint8_t>* out, std::string* error = nullptr);

} // namespace dds
