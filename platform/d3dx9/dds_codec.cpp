// DDS container reader and writer.
#include "dds_codec.h"

#include <algorithm>
#include <cstring>

namespace dds {
namespace {

// Every file starts with these four bytes; decode rejects any other value and encode writes them
// first.
constexpr uint32_t kMagic = makeFourCC('D', 'D', 'S', ' ');
constexpr uint32_t kHeaderSize = 124;
constexpr uint32_t kPixelFormatSize = 32;
// Pixel data begins right after the 4-byte magic and the 124-byte header, at byte 128, because no
// extended header is read or written.
constexpr size_t kFileHeaderBytes = 4 + kHeaderSize;

// Header flags.
constexpr uint32_t DDSD_CAPS = 0x1, DDSD_HEIGHT = 0x2, DDSD_WIDTH = 0x4, DDSD_PITCH = 0x8;
constexpr uint32_t DDSD_PIXELFORMAT = 0x1000, DDSD_MIPMAPCOUNT = 0x20000, DDSD_LINEARSIZE = 0x80000;
constexpr uint32_t DDSD_DEPTH = 0x800000;
// Pixel format flags.
constexpr uint32_t DDPF_ALPHAPIXELS = 0x1, DDPF_ALPHA = 0x2, DDPF_FOURCC = 0x4, DDPF_RGB = 0x40;
constexpr uint32_t DDPF_LUMINANCE = 0x20000, DDPF_BUMPDUDV = 0x80000;
// Capabilities.
constexpr uint32_t DDSCAPS_COMPLEX = 0x8, DDSCAPS_TEXTURE = 0x1000, DDSCAPS_MIPMAP = 0x400000;
constexpr uint32_t DDSCAPS2_CUBEMAP = 0x200, DDSCAPS2_CUBEMAP_ALLFACES = 0xFC00, DDSCAPS2_VOLUME = 0x200000;

// Sizes come from blockBytes per blockDim x blockDim block: plain formats use blockDim 1, so a
// block is one texel, and DXT formats use 4x4 blocks of 8 bytes (DXT1) or 16 bytes. A format
// missing here makes findFormat return null, and every size function then yields 0.
constexpr FormatInfo kFormats[] = {
    {kR8G8B8, 3, 1},      {kA8R8G8B8, 4, 1},     {kX8R8G8B8, 4, 1},
    {kR5G6B5, 2, 1},      {kX1R5G5B5, 2, 1},     {kA1R5G5B5, 2, 1},
    {kA4R4G4B4, 2, 1},    {kA8, 1, 1},           {kA2B10G10R10, 4, 1},
    {kA8B8G8R8, 4, 1},    {kX8B8G8R8, 4, 1},     {kG16R16, 4, 1},
    {kA2R10G10B10, 4, 1}, {kA16B16G16R16, 8, 1}, {kL8, 1, 1},
    {kA8L8, 2, 1},        {kV8U8, 2, 1},         {kQ8W8V8U8, 4, 1},
    {kV16U16, 4, 1},      {kL16, 2, 1},          {kQ16W16V16U16, 8, 1},
    {kR16F, 2, 1},        {kG16R16F, 4, 1},      {kA16B16G16R16F, 8, 1},
    {kR32F, 4, 1},        {kG32R32F, 8, 1},      {kA32B32G32R32F, 16, 1},
    {kDXT1, 8, 4},        {kDXT2, 16, 4},        {kDXT3, 16, 4},
    {kDXT4, 16, 4},       {kDXT5, 16, 4},
};

// Formats described by bit masks in the pixel format.
struct MaskFormat {
    uint32_t format;
    uint32_t flags; // DDPF_RGB, DDPF_LUMINANCE, DDPF_ALPHA or DDPF_BUMPDUDV, plus DDPF_ALPHAPIXELS
    uint32_t bits;
    uint32_t r, g, b, a;
};
// Each row serves both as the pattern decode matches and as the header encode writes through
// pixelFormatFor. Each format appears once, so a file written with a row reads back to the same
// format.
constexpr MaskFormat kMaskFormats[] = {
    {kA8R8G8B8, DDPF_RGB | DDPF_ALPHAPIXELS, 32, 0xff0000, 0xff00, 0xff, 0xff000000},
    {kX8R8G8B8, DDPF_RGB, 32, 0xff0000, 0xff00, 0xff, 0},
    {kA8B8G8R8, DDPF_RGB | DDPF_ALPHAPIXELS, 32, 0xff, 0xff00, 0xff0000, 0xff000000},
    {kX8B8G8R8, DDPF_RGB, 32, 0xff, 0xff00, 0xff0000, 0},
    {kA2B10G10R10, DDPF_RGB | DDPF_ALPHAPIXELS, 32, 0x3ff, 0xffc00, 0x3ff00000, 0xc0000000},
    {kA2R10G10B10, DDPF_RGB | DDPF_ALPHAPIXELS, 32, 0x3ff00000, 0xffc00, 0x3ff, 0xc0000000},
    {kG16R16, DDPF_RGB, 32, 0xffff, 0xffff0000, 0, 0},
    {kR8G8B8, DDPF_RGB, 24, 0xff0000, 0xff00, 0xff, 0},
    {kR5G6B5, DDPF_RGB, 16, 0xf800, 0x7e0, 0x1f, 0},
    {kA1R5G5B5, DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0x7c00, 0x3e0, 0x1f, 0x8000},
    {kX1R5G5B5, DDPF_RGB, 16, 0x7c00, 0x3e0, 0x1f, 0},
    {kA4R4G4B4, DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0xf00, 0xf0, 0xf, 0xf000},
    {kL8, DDPF_LUMINANCE, 8, 0xff, 0, 0, 0},
    {kL16, DDPF_LUMINANCE, 16, 0xffff, 0, 0, 0},
    {kA8L8, DDPF_LUMINANCE | DDPF_ALPHAPIXELS, 16, 0xff, 0, 0, 0xff00},
    {kA8, DDPF_ALPHA, 8, 0, 0, 0, 0xff},
    {kV8U8, DDPF_BUMPDUDV, 16, 0xff, 0xff00, 0, 0},
    {kV16U16, DDPF_BUMPDUDV, 32, 0xffff, 0xffff0000, 0, 0},
    {kQ8W8V8U8, DDPF_BUMPDUDV | DDPF_ALPHAPIXELS, 32, 0xff, 0xff00, 0xff0000, 0xff000000},
};

// Formats stored with their D3DFORMAT number (or FOURCC) in the FOURCC field.
constexpr uint32_t kFourCCFormats[] = {kDXT1,         kDXT2,         kDXT3,         kDXT4,    kDXT5,
                                       kA16B16G16R16, kQ16W16V16U16, kR16F,         kG16R16F, kA16B16G16R16F,
                                       kR32F,         kG32R32F,      kA32B32G32R32F};

// Fields follow the file order of the pixel format block at header offset 72: size, flags, fourCC,
// bit count, then the red, green, blue and alpha masks.
struct PixelFormat {
    uint32_t size, flags, fourCC, bits, r, g, b, a;
};

// Builds the value from bytes in little-endian order, so the result does not depend on the host
// byte order; wr32 is the exact inverse.
uint32_t rd32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void wr32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// Lets callers write `return fail(error, "...")`; the reason is stored only when error is
// non-null.
bool fail(std::string* error, const char* why) {
    if (error) *error = why;
    return false;
}

// A FOURCC pixel format must hold one of the listed codes in fourCC, either a four-character DXT
// code or a plain numeric format number such as 113. Otherwise the type bits, bit count and masks
// must equal one kMaskFormats row. For example, RGB|ALPHAPIXELS with 32 bits, masks
// 0xff0000/0xff00/0xff and alpha 0xff000000 gives kA8R8G8B8, and the same header without
// ALPHAPIXELS gives kX8R8G8B8.
uint32_t formatFromPixelFormat(const PixelFormat& pf) {
    if (pf.flags & DDPF_FOURCC) {
        for (uint32_t f : kFourCCFormats)
            if (pf.fourCC == f) return f;
        return kUnknown;
    }
    // Every row has exactly one type bit, so a header with two type bits set matches no row.
    const uint32_t kind = pf.flags & (DDPF_RGB | DDPF_LUMINANCE | DDPF_ALPHA | DDPF_BUMPDUDV);
    // DDPF_ALPHA counts as alpha too, so the kA8 row (flags exactly DDPF_ALPHA) can match through
    // the mAlpha test below.
    const bool alpha = (pf.flags & (DDPF_ALPHAPIXELS | DDPF_ALPHA)) != 0;
    for (const MaskFormat& m : kMaskFormats) {
        if ((m.flags & ~DDPF_ALPHAPIXELS) != kind || m.bits != pf.bits) continue;
        const bool mAlpha = (m.flags & DDPF_ALPHAPIXELS) || m.flags == DDPF_ALPHA;
        if (m.r != pf.r || m.g != pf.g || m.b != pf.b) continue;
        // A row with alpha needs an alpha-bearing file with the same alpha mask. A row without
        // alpha needs a file with no alpha flag, and the file's alpha mask is then ignored.
        if (mAlpha ? (!alpha || m.a != pf.a) : alpha) continue;
        return m.format;
    }
    // Some writers store 8-bit luminance as a one-channel RGB format.
    if (kind == DDPF_RGB && pf.bits == 8 && pf.r == 0xff && !alpha) return kL8;
    return kUnknown;
}

bool pixelFormatFor(uint32_t format, PixelFormat* pf) {
    *pf = PixelFormat{kPixelFormatSize, 0, 0, 0, 0, 0, 0, 0};
    for (uint32_t f : kFourCCFormats)
        if (f == format) {
            // For FOURCC formats the format number itself is written into fourCC, so kR16F is
            // stored as 111. This is exactly what formatFromPixelFormat compares on reading.
            pf->flags = DDPF_FOURCC;
            pf->fourCC = format;
            return true;
        }
    for (const MaskFormat& m : kMaskFormats)
        if (m.format == format) {
            *pf = PixelFormat{kPixelFormatSize, m.flags, 0, m.bits, m.r, m.g, m.b, m.a};
            return true;
        }
    // No table holds this format, so encode reports that it cannot be written.
    return false;
}

} // namespace

// Linear scan of kFormats. The returned pointer refers to the static table and stays valid for the
// whole run.
const FormatInfo* findFormat(uint32_t format) {
    for (const FormatInfo& f : kFormats)
        if (f.format == format) return &f;
    return nullptr;
}

bool isCompressed(uint32_t format) {
    const FormatInfo* f = findFormat(format);
    // True only for known formats whose blocks span more than one texel, which are the DXT
    // entries.
    return f && f->blockDim > 1;
}

// Counts halvings of the largest side until it reaches 1, plus one. For example, 256x64 gives 8
// halvings and 9 levels, and 300 goes 150, 75, 37, 18, 9, 4, 2, 1, also 9 levels. Zero sides are
// lifted to 1 by the 1u.
uint32_t fullChainLevels(uint32_t width, uint32_t height, uint32_t depth) {
    uint32_t m = std::max({width, height, depth, 1u});
    uint32_t levels = 1;
    while (m > 1) {
        m >>= 1;
        ++levels;
    }
    return levels;
}

size_t rowPitch(uint32_t format, uint32_t width) {
    const FormatInfo* f = findFormat(format);
    if (!f) return 0;
    // Width is rounded up to whole blocks. DXT1 at width 10 gives (10+3)/4 = 3 blocks x 8 = 24
    // bytes, and A8R8G8B8 at width 10 gives 40 bytes.
    return size_t((width + f->blockDim - 1) / f->blockDim) * f->blockBytes;
}

uint32_t blockRows(uint32_t format, uint32_t height) {
    const FormatInfo* f = findFormat(format);
    if (!f) return 0;
    // Rounds up, so a DXT level 1 or 2 texels high still takes one full block row.
    return (height + f->blockDim - 1) / f->blockDim;
}

size_t sliceSize(uint32_t format, uint32_t width, uint32_t height) {
    // For example, DXT5 at 64x64 gives 256 bytes per block row x 16 rows = 4096 bytes; an unknown
    // format gives 0.
    return rowPitch(format, width) * blockRows(format, height);
}

size_t Image::levelSize(uint32_t lvl) const {
    // A volume level multiplies its slice size by that level's depth, while other types have
    // levelDepth 1.
    return sliceSize(format, levelWidth(lvl), levelHeight(lvl)) * levelDepth(lvl);
}

// A face is all its levels back to back, so face f starts after f whole faces and level lvl after
// the levels before it. For a 4x4 A8R8G8B8 image with 3 levels (64, 16 and 4 bytes), offset(0, 2)
// = 80 and offset(1, 0) = 84. Each call costs O(levels).
size_t Image::offset(uint32_t face, uint32_t lvl) const {
    size_t faceSize = 0;
    for (uint32_t l = 0; l < levels; ++l)
        faceSize += levelSize(l);
    size_t off = faceSize * face;
    for (uint32_t l = 0; l < lvl; ++l)
        off += levelSize(l);
    return off;
}

size_t Image::expectedSize() const {
    if (!findFormat(format)) return 0;
    // The offset of face index faces() is one past the last face, so this equals faces() x face
    // size, for example 6 x 84 for that chain as a cube.
    return offset(faces(), 0);
}

bool Image::allocate(Type t, uint32_t fmt, uint32_t w, uint32_t h, uint32_t d, uint32_t lv) {
    // Applies the same limits as decode. No field changes until every check passes, so a rejected
    // call leaves the image as it was.
    if (!findFormat(fmt) || w == 0 || h == 0 || d == 0 || lv == 0) return false;
    if (w > kMaxDimension || h > kMaxDimension || d > kMaxDimension) return false;
    if (t == Type::Cube && w != h) return false;
    if (t != Type::Volume && d != 1) return false;
    // Depth counts toward the chain length only for volumes, matching levelDepth.
    if (lv > fullChainLevels(w, h, t == Type::Volume ? d : 1)) return false;
    type = t;
    format = fmt;
    width = w;
    height = h;
    depth = d;
    levels = lv;
    data.assign(expectedSize(), 0);
    return true;
}

bool decode(const void* bytes, size_t size, Image* out, std::string* error) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    // Enough bytes for magic plus header guarantees every rd32 below stays in bounds; the last
    // read ends at header byte 112.
    if (!p || size < kFileHeaderBytes) return fail(error, "file too short for a DDS header");
    if (rd32(p) != kMagic) return fail(error, "not a DDS file");
    const uint8_t* h = p + 4;
    if (rd32(h) != kHeaderSize) return fail(error, "bad DDS header size");
    const uint32_t flags = rd32(h + 4);
    const uint32_t height = rd32(h + 8);
    const uint32_t width = rd32(h + 12);
    uint32_t depth = rd32(h + 20);
    uint32_t mipCount = rd32(h + 24);
    PixelFormat pf{rd32(h + 72), rd32(h + 76), rd32(h + 80), rd32(h + 84),
                   rd32(h + 88), rd32(h + 92), rd32(h + 96), rd32(h + 100)};
    const uint32_t caps = rd32(h + 104);
    const uint32_t caps2 = rd32(h + 108);
    if (pf.size != kPixelFormatSize) return fail(error, "bad DDS pixel format size");
    // This code means an extended header follows the 128 bytes, which would shift the pixel data.
    if ((pf.flags & DDPF_FOURCC) && pf.fourCC == makeFourCC('D', 'X', '1', '0'))
        return fail(error, "DDS files with the extended header are not supported");

    const uint32_t format = formatFromPixelFormat(pf);
    if (format == kUnknown) return fail(error, "unsupported DDS pixel format");
    // These bounds, together with the depth bound, keep expectedSize small enough to compare and
    // allocate.
    if (width == 0 || height == 0 || width > kMaxDimension || height > kMaxDimension)
        return fail(error, "bad DDS dimensions");

    Type type = Type::Texture2D;
    if (caps2 & DDSCAPS2_CUBEMAP) {
        // Partial cube maps are rejected. Depth is forced to 1 because a cube's depth field is not
        // used.
        if ((caps2 & DDSCAPS2_CUBEMAP_ALLFACES) != DDSCAPS2_CUBEMAP_ALLFACES)
            return fail(error, "DDS cube map without all six faces");
        if (width != height) return fail(error, "DDS cube map faces are not square");
        type = Type::Cube;
        depth = 1;
    } else if ((caps2 & DDSCAPS2_VOLUME) && (flags & DDSD_DEPTH) && depth > 0) {
        if (depth > kMaxDimension) return fail(error, "bad DDS depth");
        type = Type::Volume;
    } else {
        depth = 1;
    }
    // The stored mip count counts only when the flag or the caps bit announces it; a count of 0
    // also means one level.
    if (!((flags & DDSD_MIPMAPCOUNT) || (caps & DDSCAPS_MIPMAP)) || mipCount == 0) mipCount = 1;
    const uint32_t maxLevels = fullChainLevels(width, height, depth);
    // For example, a 256x64 file claiming 10 levels fails, since its chain has 9.
    if (mipCount > maxLevels) return fail(error, "DDS mip count exceeds the chain length");

    Image img;
    img.type = type;
    img.format = format;
    img.width = width;
    img.height = height;
    img.depth = depth;
    img.levels = mipCount;
    // Dimensions are bounded, so the size fits easily in 64 bits; compare against
    // the bytes present before allocating anything.
    const uint64_t need = img.expectedSize();
    // The size check above keeps the subtraction from wrapping. Bytes past the described layout
    // are ignored, and only need bytes are copied.
    if (need > size - kFileHeaderBytes) return fail(error, "DDS file is truncated");
    img.data.assign(p + kFileHeaderBytes, p + kFileHeaderBytes + need);
    *out = std::move(img);
    return true;
}

bool encode(const Image& image, std::vector<uint8_t>* out, std::string* error) {
    PixelFormat pf;
    const FormatInfo* info = findFormat(image.format);
    // Needs both a size entry and a header pattern for the format.
    if (!info || !pixelFormatFor(image.format, &pf)) return fail(error, "format cannot be written to DDS");
    if (image.width == 0 || image.height == 0 || image.depth == 0 || image.levels == 0)
        return fail(error, "empty image");
    if (image.type == Type::Cube && image.width != image.height)
        return fail(error, "cube faces are not square");
    if (image.levels >
        fullChainLevels(image.width, image.height, image.type == Type::Volume ? image.depth : 1))
        return fail(error, "too many mip levels");
    // Exact size means the bytes appended below fill the layout that the written header describes,
    // so decode reads back the same image.
    if (image.data.size() != image.expectedSize()) return fail(error, "image data size does not match");

    std::vector<uint8_t> file(kFileHeaderBytes, 0);
    uint8_t* h = file.data() + 4;
    wr32(file.data(), kMagic);
    uint32_t flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT | DDSD_MIPMAPCOUNT;
    uint32_t pitchOrSize;
    // Compressed formats store the top-level slice size (DXT1 64x64 gives 16 x 16 x 8 = 2048), and
    // plain formats store the row pitch.
    if (info->blockDim > 1) {
        flags |= DDSD_LINEARSIZE;
        pitchOrSize = uint32_t(sliceSize(image.format, image.width, image.height));
    } else {
        flags |= DDSD_PITCH;
        pitchOrSize = uint32_t(rowPitch(image.format, image.width));
    }
    uint32_t caps = DDSCAPS_TEXTURE, caps2 = 0;
    if (image.levels > 1) caps |= DDSCAPS_COMPLEX | DDSCAPS_MIPMAP;
    if (image.type == Type::Cube) {
        caps |= DDSCAPS_COMPLEX;
        caps2 = DDSCAPS2_CUBEMAP | DDSCAPS2_CUBEMAP_ALLFACES;
    } else if (image.type == Type::Volume) {
        flags |= DDSD_DEPTH;
        caps |= DDSCAPS_COMPLEX;
        caps2 = DDSCAPS2_VOLUME;
    }
    wr32(h, kHeaderSize);
    wr32(h + 4, flags);
    wr32(h + 8, image.height);
    wr32(h + 12, image.width);
    wr32(h + 16, pitchOrSize);
    // The depth field stays 0 unless the image is a volume; decode likewise reads depth only for
    // volumes.
    wr32(h + 20, image.type == Type::Volume ? image.depth : 0);
    wr32(h + 24, image.levels);
    // Written at offset 72 in the same word order decode reads.
    const uint32_t pfWords[8] = {pf.size, pf.flags, pf.fourCC, pf.bits, pf.r, pf.g, pf.b, pf.a};
    for (int i = 0; i < 8; ++i)
        wr32(h + 72 + 4 * i, pfWords[i]);
    wr32(h + 104, caps);
    wr32(h + 108, caps2);
    file.insert(file.end(), image.data.begin(), image.data.end());
    *out = std::move(file);
    return true;
}

} // namespace dds
