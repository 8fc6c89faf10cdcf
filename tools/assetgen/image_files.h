// Writers for the plain image files of the archive and the resources: TGA
// (uncompressed 24-bit, run-length encoded 32-bit), BMP (24-bit, as a file and
// as a packed DIB without file header), ICO (32-bit images with alpha).
#pragma once

#include "gen_common.h"

namespace assetgen {

// Uncompressed true-colour TGA (image type 2), 24 bits, origin at the top left.
std::vector<uint8_t> EncodeTga24(const ImageF& img);
// Run-length encoded true-colour TGA (image type 10), 32 bits with 8 bits of
// alpha, rows stored bottom row first (origin at the bottom left). Runs never
// cross a row end.
std::vector<uint8_t> EncodeTgaRle32(const ImageF& img);

// A 24-bit BI_RGB DIB: BITMAPINFOHEADER followed by bottom-up rows padded to
// 4 bytes. This is what a bitmap resource holds.
std::vector<uint8_t> EncodeDib24(const ImageF& img);
// The same picture as a .bmp file (BITMAPFILEHEADER + DIB).
std::vector<uint8_t> EncodeBmp24(const ImageF& img);

// An .ico file with one 32-bit BGRA image (plus its AND mask) per given image,
// each image square and at most 256 pixels wide.
std::vector<uint8_t> EncodeIco(const std::vector<ImageF>& images);
// The same icon split as a program's resources hold it: one image (DIB with
// XOR and AND masks) per RT_ICON resource, and the RT_GROUP_ICON directory
// whose entries name them by number, starting at firstId.
std::vector<uint8_t> EncodeIconImage(const ImageF& img);
std::vector<uint8_t> EncodeIconGroup(const std::vector<ImageF>& images, uint16_t firstId);

} // namespace assetgen
