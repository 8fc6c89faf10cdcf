/*
 * Turns float images into TGA, BMP/DIB and ICO byte streams through ByteWriter, which writes every
 * multi-byte field little-endian. Each channel goes through ToByte, so values are clamped to [0,
 * 1] and rounded. The icon encoders share EncodeIconImage, so the sizes in EncodeIco and
 * EncodeIconGroup match the image blobs byte for byte.
 */
#include "image_files.h"

namespace assetgen {

namespace {

// The fields add up to the fixed 18-byte TGA header. Pixel data follows it directly because the
// image id length is 0.
void TgaHeader(ByteWriter& w, uint8_t type, int width, int height, uint8_t bpp, uint8_t descriptor) {
    w.u8(0); // no image id
    w.u8(0); // no colour map
    w.u8(type);
    w.u16(0); // colour map spec
    w.u16(0);
    w.u8(0);
    w.u16(0); // x origin
    w.u16(0); // y origin
    w.u16(static_cast<uint16_t>(width));
    w.u16(static_cast<uint16_t>(height));
    w.u8(bpp);
    w.u8(descriptor);
}

void Bgr(ByteWriter& w, const Rgba& p) {
    w.u8(ToByte(p.b));
    w.u8(ToByte(p.g));
    w.u8(ToByte(p.r));
}

void BitmapInfoHeader(ByteWriter& w, int width, int height, uint16_t bpp, uint32_t imageBytes) {
    w.u32(40);
    w.i32(width);
    w.i32(height);
    w.u16(1);
    w.u16(bpp);
    w.u32(0); // BI_RGB
    w.u32(imageBytes);
    w.i32(3780); // 96 dpi
    w.i32(3780);
    w.u32(0);
    w.u32(0);
}

} // namespace

std::vector<uint8_t> EncodeTga24(const ImageF& img) {
    ByteWriter w;
    TgaHeader(w, 2, img.width, img.height, 24, 0x20); // bit 5: top-left origin
    for (const Rgba& p : img.px)
        Bgr(w, p);
    return w.bytes;
}

std::vector<uint8_t> EncodeTgaRle32(const ImageF& img) {
    ByteWriter w;
    TgaHeader(w, 10, img.width, img.height, 32, 0x08); // 8 alpha bits, bottom-left origin
    std::vector<uint32_t> row(static_cast<size_t>(img.width));
    for (int y = img.height - 1; y >= 0; --y) {
        for (int x = 0; x < img.width; ++x) {
            const Rgba& p = img.at(x, y);
            // Packing B, G, R, A into one word lets runs compare whole texels, and u32 writes the
            // word back out as the bytes B, G, R, A.
            row[x] = static_cast<uint32_t>(ToByte(p.b)) | static_cast<uint32_t>(ToByte(p.g)) << 8 |
                     static_cast<uint32_t>(ToByte(p.r)) << 16 | static_cast<uint32_t>(ToByte(p.a)) << 24;
        }
        auto put = [&](uint32_t v) { w.u32(v); };
        int x = 0;
        while (x < img.width) {
            int run = 1;
            // A packet holds at most 128 texels because it stores count - 1 in seven bits.
            while (x + run < img.width && run < 128 && row[x + run] == row[x])
                ++run;
            if (run >= 2) {
                w.u8(static_cast<uint8_t>(0x80 | (run - 1)));
                put(row[x]);
                x += run;
                continue;
            }
            // Raw packet: up to 128 texels, stopping before the next run of two.
            int n = 1;
            // The row A A B C C becomes a run of two A (0x81), then a raw packet of one B (0x00)
            // that stops before the equal pair, then a run of two C.
            while (x + n < img.width && n < 128 && !(x + n + 1 < img.width && row[x + n] == row[x + n + 1]))
                ++n;
            w.u8(static_cast<uint8_t>(n - 1));
            for (int i = 0; i < n; ++i)
                put(row[x + i]);
            x += n;
        }
    }
    return w.bytes;
}

std::vector<uint8_t> EncodeDib24(const ImageF& img) {
    ByteWriter w;
    // Rows are padded to a multiple of 4 bytes: width 5 gives 15 bytes of texels, rounded up to
    // 16.
    uint32_t stride = (static_cast<uint32_t>(img.width) * 3 + 3) & ~3u;
    BitmapInfoHeader(w, img.width, img.height, 24, stride * static_cast<uint32_t>(img.height));
    for (int y = img.height - 1; y >= 0; --y) {
        for (int x = 0; x < img.width; ++x)
            Bgr(w, img.at(x, y));
        for (uint32_t pad = static_cast<uint32_t>(img.width) * 3; pad < stride; ++pad)
            w.u8(0);
    }
    return w.bytes;
}

std::vector<uint8_t> EncodeBmp24(const ImageF& img) {
    std::vector<uint8_t> dib = EncodeDib24(img);
    ByteWriter w;
    w.u8('B');
    w.u8('M');
    // The file header is 14 bytes, so pixel data starts after it and the 40-byte info header, at
    // offset 54.
    w.u32(static_cast<uint32_t>(14 + dib.size()));
    w.u16(0);
    w.u16(0);
    w.u32(14 + 40);
    w.append(dib);
    return w.bytes;
}

std::vector<uint8_t> EncodeIconImage(const ImageF& img) {
    ByteWriter b;
    // The AND mask has one bit per pixel, with rows padded to 32 bits: width 16 gives 4 bytes a
    // row, width 48 gives 8. Colour rows need no padding because each texel is 4 bytes.
    uint32_t maskStride = ((static_cast<uint32_t>(img.width) + 31) / 32) * 4;
    uint32_t xorBytes = static_cast<uint32_t>(img.width * img.height * 4);
    // Icon DIBs give the height of XOR and AND masks together.
    BitmapInfoHeader(b, img.width, img.height * 2, 32, xorBytes + maskStride * img.height);
    for (int y = img.height - 1; y >= 0; --y) {
        for (int x = 0; x < img.width; ++x) {
            Bgr(b, img.at(x, y));
            b.u8(ToByte(img.at(x, y).a));
        }
    }
    for (int y = img.height - 1; y >= 0; --y) {
        std::vector<uint8_t> mask(maskStride, 0);
        // A set bit marks a pixel whose alpha byte is 0. The leftmost pixel takes the high bit of
        // each byte.
        for (int x = 0; x < img.width; ++x)
            if (ToByte(img.at(x, y).a) == 0) mask[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        b.append(mask);
    }
    return b.bytes;
}

namespace {

void IconDirEntryStart(ByteWriter& w, const ImageF& img, size_t bytes) {
    // A size of 256 or more is stored as 0, because the one-byte field cannot hold it.
    w.u8(static_cast<uint8_t>(img.width >= 256 ? 0 : img.width));
    w.u8(static_cast<uint8_t>(img.height >= 256 ? 0 : img.height));
    w.u8(0); // colour count
    w.u8(0);
    w.u16(1);  // planes
    w.u16(32); // bits per pixel
    w.u32(static_cast<uint32_t>(bytes));
}

} // namespace

std::vector<uint8_t> EncodeIco(const std::vector<ImageF>& images) {
    std::vector<std::vector<uint8_t>> blobs;
    for (const ImageF& img : images)
        blobs.push_back(EncodeIconImage(img));
    ByteWriter w;
    w.u16(0);
    w.u16(1); // icon
    w.u16(static_cast<uint16_t>(images.size()));
    // Image data starts after the 6-byte header and one 16-byte entry per image, so with three
    // images it begins at offset 54.
    uint32_t offset = 6 + 16 * static_cast<uint32_t>(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        IconDirEntryStart(w, images[i], blobs[i].size());
        w.u32(offset);
        offset += static_cast<uint32_t>(blobs[i].size());
    }
    for (const auto& b : blobs)
        w.append(b);
    return w.bytes;
}

std::vector<uint8_t> EncodeIconGroup(const std::vector<ImageF>& images, uint16_t firstId) {
    ByteWriter w;
    w.u16(0);
    w.u16(1);
    w.u16(static_cast<uint16_t>(images.size()));
    for (size_t i = 0; i < images.size(); ++i) {
        // The image is encoded again only to get its byte count, which matches the blob
        // EncodeIconImage makes for it. A two-byte resource id takes the place of the file offset.
        IconDirEntryStart(w, images[i], EncodeIconImage(images[i]).size());
        w.u16(static_cast<uint16_t>(firstId + i));
    }
    return w.bytes;
}

} // namespace assetgen
