// Image files: DDS through our codec, TGA/BMP/PNG/JPEG through stb_image;
// BMP written by hand, PNG and TGA through stb_image_write.
#include "d3dx9_tex_image.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

namespace d3dxtex {
namespace {

// Largest picture (in texels) decoded from a TGA/BMP/PNG/JPEG file.
constexpr uint64_t kMaxPictureTexels = uint64_t(8192) * 8192;

// Stores the reason only when the caller passed a string, and always returns false, so a check can
// end with `return failWith(...)`.
bool failWith(std::string* error, const char* why) {
    if (error) *error = why;
    return false;
}

// TGA has no signature, so the 18-byte header is checked for a plausible combination.
// Colour-mapped types 1 and 9 need a colour map. True-colour types 2 and 10 need 15, 16, 24 or 32
// bits. Grey types 3 and 11 need 8 or 16 bits. decodeFile tries this only after the BMP, PNG and
// JPEG signatures have failed.
bool looksLikeTga(const uint8_t* p, size_t size) {
    if (size < 18) return false;
    const uint8_t colorMapType = p[1], imageType = p[2], bits = p[16];
    if (colorMapType > 1) return false;
    switch (imageType) {
    case 1:
    case 9:
        return colorMapType == 1;
    case 2:
    case 10:
        return bits == 15 || bits == 16 || bits == 24 || bits == 32;
    case 3:
    case 11:
        return bits == 8 || bits == 16;
    default:
        return false;
    }
}

// Little-endian read: bytes 0x34, 0x12 give 0x1234.
uint32_t rd16(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
// Two little-endian halves, low half first.
uint32_t rd32(const uint8_t* p) {
    return rd16(p) | rd16(p + 2) << 16;
}

// stb_image reads zeros past the end of a file instead of failing, so a cut-off
// TGA or BMP would load as a picture with a black tail. Check that the pixel
// data is all there before decoding.
bool tgaComplete(const uint8_t* p, size_t size) {
    const uint32_t idLength = p[0], colorMapType = p[1], imageType = p[2];
    const uint32_t mapLength = rd16(p + 5), mapBits = p[7];
    const uint64_t w = rd16(p + 12), h = rd16(p + 14), bits = p[16];
    // Offset of the pixel data: the 18-byte header, then the ID field, then the colour-map
    // entries, each rounded up to whole bytes. With no ID and no map this is 18.
    uint64_t pos = 18 + idLength + (colorMapType ? uint64_t(mapLength) * ((mapBits + 7) / 8) : 0);
    const uint64_t bytesPerPixel = (bits + 7) / 8, texels = w * h;
    // Image types below 9 are uncompressed and need exactly w*h pixels: a 4x2 picture at 24 bits
    // needs 18 + 24 = 42 bytes.
    if (imageType < 9) return pos + texels * bytesPerPixel <= size;
    // Run-length packets: the low 7 bits hold the count minus one. A set high bit is a run storing
    // one pixel; otherwise the packet holds `count` raw pixels. A 128-pixel run at 32 bits costs 1
    // + 4 bytes.
    for (uint64_t done = 0; done < texels;) {
        if (pos >= size) return false;
        const uint8_t packet = p[pos++];
        const uint64_t count = (packet & 0x7f) + 1;
        pos += (packet & 0x80) ? bytesPerPixel : count * bytesPerPixel;
        done += count;
    }
    // The last packet's pixel bytes must also end inside the file, not only its header byte.
    return pos <= size;
}

bool bmpComplete(const uint8_t* p, size_t size) {
    if (size < 26) return false;
    // `offset` is where the pixel rows start; the info-header size tells which header layout
    // follows.
    const uint64_t offset = rd32(p + 10), headerSize = rd32(p + 14);
    int64_t w, h;
    uint32_t bits, compression = 0;
    // A 12-byte core header has 16-bit sizes and no compression field; its height is read as
    // signed.
    if (headerSize == 12) {
        w = rd16(p + 18), h = int16_t(rd16(p + 20)), bits = rd16(p + 24);
    } else {
        if (size < 34) return false;
        // Longer headers have 32-bit signed width and height, with bit depth and compression after
        // them.
        w = int32_t(rd32(p + 18)), h = int32_t(rd32(p + 22)), bits = rd16(p + 28), compression = rd32(p + 30);
    }
    // A negative height means top-down rows and is accepted; only a zero height is rejected.
    if (w <= 0 || h == 0 || bits == 0) return false;
    // Plain and bit-field layouts only; run-length and embedded JPEG/PNG data are
    // not read (stb would otherwise treat some of them as plain pixels).
    if (compression != 0 && compression != 3 && compression != 6) return false;
    // Each row is padded to a multiple of 4 bytes: 3 pixels at 24 bits are 9 bytes, stored as 12.
    const uint64_t rowBytes = ((uint64_t(w) * bits + 31) / 32) * 4;
    return offset + rowBytes * uint64_t(h < 0 ? -h : h) <= size;
}

// Little-endian writers for the BMP header fields.
void put16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
void put32(std::vector<uint8_t>& v, uint32_t x) {
    put16(v, x & 0xffff);
    put16(v, x >> 16);
}

// NaN becomes 0, and values are clamped to [0,1] and rounded to nearest: 0.5 gives floor(127.5 +
// 0.5) = 128.
uint8_t toByte(float f) {
    const float v = std::isnan(f) ? 0.0f : f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
    return uint8_t(std::floor(v * 255.0f + 0.5f));
}

// Write callback for stb_image_write: `context` is the output vector, and each chunk is appended
// in order.
void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}

} // namespace

// On success `out` is replaced; on failure it is left untouched and `error` gets the reason. DDS
// data goes to the codec as is. Other formats are validated here and decoded by stb_image to 8-bit
// RGBA.
bool decodeFile(const void* data, size_t size, dds::Image* out, uint32_t* fileFormat, std::string* error) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // Four bytes are the minimum for the DDS magic, and they also cover the two-byte BMP and JPEG
    // checks.
    if (!p || size < 4) return failWith(error, "file too short");
    if (std::memcmp(p, "DDS ", 4) == 0) {
        if (fileFormat) *fileFormat = kDds;
        return dds::decode(data, size, out, error);
    }
    uint32_t format;
    static const uint8_t kPngSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The signatures are checked first because the TGA test is only a guess about header values.
    if (p[0] == 'B' && p[1] == 'M')
        format = kBmp;
    else if (size >= 8 && std::memcmp(p, kPngSig, 8) == 0)
        format = kPng;
    else if (p[0] == 0xff && p[1] == 0xd8)
        format = kJpg;
    else if (looksLikeTga(p, size))
        format = kTga;
    else
        return failWith(error, "unknown image file format");
    // stb_image takes the buffer length as an int.
    if (size > size_t(INT_MAX)) return failWith(error, "file too large");
    if ((format == kTga && !tgaComplete(p, size)) || (format == kBmp && !bmpComplete(p, size)))
        return failWith(error, "image file is truncated");

    int w = 0, h = 0, comp = 0;
    // stbi_info_from_memory reads only the header, so the size limits below apply before any
    // pixels are allocated.
    if (!stbi_info_from_memory(p, int(size), &w, &h, &comp) || w <= 0 || h <= 0)
        return failWith(error, "image file cannot be decoded");
    // Each side is limited to kMaxDimension and the area to kMaxPictureTexels: 8192x8192 is
    // exactly the area limit.
    if (uint32_t(w) > dds::kMaxDimension || uint32_t(h) > dds::kMaxDimension ||
        uint64_t(w) * uint64_t(h) > kMaxPictureTexels)
        return failWith(error, "image too large");
    // Four components are requested whatever the file holds (`comp` still reports the file's
    // count). The unique_ptr releases the pixels with stbi_image_free on every return path.
    std::unique_ptr<stbi_uc, void (*)(void*)> rgba(stbi_load_from_memory(p, int(size), &w, &h, &comp, 4),
                                                   stbi_image_free);
    if (!rgba) return failWith(error, "image file cannot be decoded");

    dds::Image img;
    img.allocate(dds::Type::Texture2D, dds::kA8R8G8B8, uint32_t(w), uint32_t(h), 1, 1);
    const stbi_uc* s = rgba.get();
    uint8_t* d = img.data.data();
    // stb gives R,G,B,A bytes, while A8R8G8B8 in memory is B,G,R,A. Opaque red (255,0,0,255)
    // becomes bytes 0,0,255,255, which is 0xFFFF0000.
    for (size_t i = 0, n = size_t(w) * size_t(h); i < n; ++i, s += 4, d += 4) {
        d[0] = s[2]; // blue
        d[1] = s[1];
        d[2] = s[0];
        d[3] = s[3];
    }
    if (fileFormat) *fileFormat = format;
    *out = std::move(img);
    return true;
}

// Only `w` and `h` are read; rows are written bottom-up, so the first row in the file is image row
// h-1.
bool encodeBmp(const Texels& image, bool withAlpha, std::vector<uint8_t>* out) {
    const uint32_t w = image.width, h = image.height;
    if (w == 0 || h == 0) return false;
    const uint32_t bytesPerPixel = withAlpha ? 4 : 3;
    // Rows are padded to 4 bytes: width 5 at 24 bits is 15 bytes, rounded to 16.
    const uint32_t rowBytes = (w * bytesPerPixel + 3) & ~3u;
    const uint32_t dataBytes = rowBytes * h;
    std::vector<uint8_t> f;
    f.reserve(54 + dataBytes);
    // File header.
    f.push_back('B');
    f.push_back('M');
    // 54 bytes are the 14-byte file header plus the 40-byte info header.
    put32(f, 54 + dataBytes);
    // Two reserved 16-bit fields, both zero.
    put32(f, 0);
    // The pixel data starts right after both headers.
    put32(f, 54);
    // Info header (BITMAPINFOHEADER, uncompressed).
    put32(f, 40);
    put32(f, w);
    put32(f, h); // positive: rows bottom-up
    // One plane, then bits per pixel (24 or 32).
    put16(f, 1);
    put16(f, bytesPerPixel * 8);
    put32(f, 0); // BI_RGB
    put32(f, dataBytes);
    put32(f, 2835); // 72 dpi
    put32(f, 2835);
    // Palette counts: none is used.
    put32(f, 0);
    put32(f, 0);
    for (uint32_t row = 0; row < h; ++row) {
        const uint32_t y = h - 1 - row;
        const size_t start = f.size();
        for (uint32_t x = 0; x < w; ++x) {
            const float* t = image.at(x, y);
            f.push_back(toByte(t[2]));
            f.push_back(toByte(t[1]));
            f.push_back(toByte(t[0]));
            if (withAlpha) f.push_back(toByte(t[3]));
        }
        // Fills the row's padding bytes with zeros.
        f.resize(start + rowBytes, 0);
    }
    *out = std::move(f);
    return true;
}

// Converts every float channel to a byte with the same rounding as BMP, in image row order (top
// row first).
bool encodePngOrTga(const Texels& image, uint32_t fileFormat, std::vector<uint8_t>* out) {
    const uint32_t w = image.width, h = image.height;
    if (w == 0 || h == 0 || w > dds::kMaxDimension || h > dds::kMaxDimension) return false;
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = toByte(image.rgba[i]);
    // appendBytes appends, so the vector must start empty.
    out->clear();
    int ok = 0;
    // Any fileFormat other than PNG or TGA leaves `ok` at 0 and returns false with `out` empty.
    if (fileFormat == kPng)
        ok = stbi_write_png_to_func(appendBytes, out, int(w), int(h), 4, rgba.data(), int(w * 4));
    else if (fileFormat == kTga)
        ok = stbi_write_tga_to_func(appendBytes, out, int(w), int(h), 4, rgba.data());
    return ok != 0;
}

} // namespace d3dxtex
