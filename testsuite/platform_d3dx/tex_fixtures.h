// Generated image files for the texture tests: TGA (both origins, RLE), BMP,
// DDS in several formats, built byte by byte so the loader is checked against
// files it did not write itself.
#pragma once

#include "d3dx9_tex_image.h"

#include <cstdint>
#include <vector>

namespace fixtures {

// An 8-bit RGBA picture, rows top-down.
struct Picture {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
    const uint8_t* at(uint32_t x, uint32_t y) const { return &rgba[4 * (size_t(y) * width + x)]; }
};

// A deterministic picture with non-trivial alpha; smooth keeps neighbours close
// (for block compression).
Picture pattern(uint32_t w, uint32_t h, bool gray = false, bool smooth = false);

// TGA of type 2 (or 10 when rle), 24 or 32 bits, origin bottom-left unless topLeft.
std::vector<uint8_t> tga(const Picture& p, uint32_t bits, bool rle, bool topLeft);
// Uncompressed BMP with 24 or 32 bits per pixel, rows bottom-up.
std::vector<uint8_t> bmp(const Picture& p, uint32_t bits);
// Picture as float texels.
d3dxtex::Texels texels(const Picture& p);
// A DDS file holding `image`.
std::vector<uint8_t> ddsFile(const dds::Image& image);

} // namespace fixtures
