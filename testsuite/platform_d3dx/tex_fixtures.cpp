/*
 * Builds image files byte by byte from a synthetic RGBA picture. pattern makes the picture, and
 * tga, bmp and texels turn it into TGA bytes, BMP bytes or float texels; ddsFile uses the DDS
 * encoder instead. Multi-byte header fields go through put16 and put32, which append the low byte
 * first whatever the host byte order.
 */
#include "tex_fixtures.h"

#include <cstring>

namespace fixtures {
namespace {

void put16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
void put32(std::vector<uint8_t>& v, uint32_t x) {
    put16(v, x & 0xffff);
    put16(v, x >> 16);
}

} // namespace

// Channel values are cut to 8 bits, so large sizes wrap. For smooth at u = 62 and y = 63, 60 + 186
// + 126 = 372, which is stored as 116. The non-smooth texel (0, 0) is R 3, G 7, B 255, A 200.
Picture pattern(uint32_t w, uint32_t h, bool gray, bool smooth) {
    Picture p;
    p.width = w;
    p.height = h;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            // Columns 0 and 1 are equal so that run-length packets occur.
            const uint32_t u = x ? x - 1 : 0;
            const uint8_t v = uint8_t(smooth ? 60 + u * 3 + y * 2 : u * 37 + y * 11 + 3);
            if (gray)
                p.rgba.insert(p.rgba.end(), {v, v, v, 255});
            else if (smooth)
                p.rgba.insert(p.rgba.end(),
                              {v, uint8_t(100 + y * 3), uint8_t(200 - u * 2), uint8_t(180 - y * 4)});
            else
                p.rgba.insert(p.rgba.end(),
                              {v, uint8_t(y * 50 + 7), uint8_t(255 - u * 20), uint8_t(200 - y * 9)});
        }
    return p;
}

std::vector<uint8_t> tga(const Picture& p, uint32_t bits, bool rle, bool topLeft) {
    // Byte 2 is the image type. The other first 12 bytes, up to the width, stay zero.
    std::vector<uint8_t> f = {0, 0, uint8_t(rle ? 10 : 2), 0, 0, 0, 0, 0, 0, 0, 0, 0};
    put16(f, p.width);
    put16(f, p.height);
    f.push_back(uint8_t(bits));
    // The descriptor sets 8 alpha bits for 32-bit pixels and bit 0x20 for a top-left origin.
    f.push_back(uint8_t((bits == 32 ? 8 : 0) | (topLeft ? 0x20 : 0)));
    const uint32_t bpp = bits / 8;
    auto pixel = [&](uint32_t x, uint32_t y, std::vector<uint8_t>& out) {
        const uint8_t* s = p.at(x, y);
        // Stored as B, G, R, then A only at 32 bits.
        out.insert(out.end(), {s[2], s[1], s[0]});
        if (bpp == 4) out.push_back(s[3]);
    };
    for (uint32_t row = 0; row < p.height; ++row) {
        const uint32_t y = topLeft ? row : p.height - 1 - row;
        if (!rle) {
            for (uint32_t x = 0; x < p.width; ++x)
                pixel(x, y, f);
            continue;
        }
        // Per row: run packets for repeated texels, raw packets otherwise (at most 128 each).
        auto same = [&](uint32_t a, uint32_t b) { return std::memcmp(p.at(a, y), p.at(b, y), 4) == 0; };
        for (uint32_t x = 0; x < p.width;) {
            uint32_t n = 1;
            // Worked row with texels A A B C C: a run packet 0x81 for the two As, then a raw
            // packet 0x00 for B, because the next two texels are equal, then 0x81 for the Cs.
            // Equality compares all four bytes, alpha included, even at 24 bits.
            if (x + 1 < p.width && same(x, x + 1)) {
                while (x + n < p.width && n < 128 && same(x, x + n))
                    ++n;
                f.push_back(uint8_t(0x80 | (n - 1)));
                pixel(x, y, f);
            } else {
                while (x + n < p.width && n < 128 && !(x + n + 1 < p.width && same(x + n, x + n + 1)))
                    ++n;
                f.push_back(uint8_t(n - 1));
                for (uint32_t i = 0; i < n; ++i)
                    pixel(x + i, y, f);
            }
            x += n;
        }
    }
    return f;
}

std::vector<uint8_t> bmp(const Picture& p, uint32_t bits) {
    // Rows are padded to a multiple of 4 bytes: 5 texels at 24 bits is 15 bytes, rounded up to 16.
    const uint32_t bpp = bits / 8, rowBytes = (p.width * bpp + 3) & ~3u;
    std::vector<uint8_t> f = {'B', 'M'};
    // A 14-byte file header plus a 40-byte info header means the pixels start at byte 54.
    put32(f, 54 + rowBytes * p.height);
    put32(f, 0);
    put32(f, 54);
    put32(f, 40);
    put32(f, p.width);
    // A positive height means rows are stored bottom-up, so the last picture row is written first.
    put32(f, p.height);
    put16(f, 1);
    put16(f, bits);
    // Compression is 0, then comes the image size; the resolution and palette fields are 0.
    put32(f, 0);
    put32(f, rowBytes * p.height);
    put32(f, 0);
    put32(f, 0);
    put32(f, 0);
    put32(f, 0);
    for (uint32_t row = 0; row < p.height; ++row) {
        const uint32_t y = p.height - 1 - row;
        const size_t start = f.size();
        for (uint32_t x = 0; x < p.width; ++x) {
            const uint8_t* s = p.at(x, y);
            f.insert(f.end(), {s[2], s[1], s[0]});
            if (bpp == 4) f.push_back(s[3]);
        }
        // Padding bytes are filled with 0xCC, not zero.
        f.resize(start + rowBytes, 0xCC);
    }
    return f;
}

d3dxtex::Texels texels(const Picture& p) {
    d3dxtex::Texels t;
    t.width = p.width;
    t.height = p.height;
    // Each byte maps into 0..1 by dividing by 255, in the same channel order.
    for (uint8_t b : p.rgba)
        t.rgba.push_back(b / 255.0f);
    return t;
}

std::vector<uint8_t> ddsFile(const dds::Image& image) {
    std::vector<uint8_t> f;
    dds::encode(image, &f);
    return f;
}

} // namespace fixtures
