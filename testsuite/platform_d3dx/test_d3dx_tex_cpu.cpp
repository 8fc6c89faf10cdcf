// Image decoding, format conversion, filtering and texture assembly on the CPU.
#include "d3dx9_tex_image.h"
#include "tex_fixtures.h"

#include <d3dx9core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace {

using d3dxtex::BuildRequest;
using d3dxtex::Texels;
using fixtures::Picture;

// Loads a file and builds a texture as the D3DX creation functions do.
dds::Image load(const std::vector<uint8_t>& file, const BuildRequest& req) {
    // ff receives the detected file format, which this helper ignores.
    dds::Image src, out;
    std::string err;
    uint32_t ff;
    // Failures are non-fatal and carry the decoder's message; the image is returned as far as it
    // was built.
    EXPECT_TRUE(d3dxtex::decodeFile(file.data(), file.size(), &src, &ff, &err)) << err;
    EXPECT_TRUE(d3dxtex::buildTexture(src, req, &out, &err)) << err;
    return out;
}

// Unpacks one level of one face into float RGBA, with pitch and slice size computed for that
// level's width and height; the level's depth is passed so volume levels unpack every slice.
Texels levelTexels(const dds::Image& img, uint32_t face, uint32_t level) {
    Texels t;
    const uint32_t w = img.levelWidth(level), h = img.levelHeight(level);
    EXPECT_TRUE(d3dxtex::unpack(img.format, img.level(face, level), dds::rowPitch(img.format, w),
                                dds::sliceSize(img.format, w, h), w, h, img.levelDepth(level), &t));
    return t;
}

// All other request fields keep their BuildRequest defaults.
BuildRequest request2D(uint32_t format, uint32_t w, uint32_t h, uint32_t levels = 1) {
    BuildRequest r;
    r.format = format;
    r.width = w;
    r.height = h;
    r.levels = levels;
    return r;
}

// Largest per-channel difference (in 1/255 steps) between a level and a picture.
int maxError(const Texels& t, const Picture& p, bool opaque = false) {
    // Texel floats are scaled by 255 and rounded, so 0.502 counts as 128; with opaque the expected
    // alpha is 255 whatever the picture holds, for files and formats that carry no alpha.
    int worst = 0;
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x)
            for (int c = 0; c < 4; ++c) {
                const int want = c == 3 && opaque ? 255 : p.at(x, y)[c];
                const int got = int(std::lround(t.at(x, y)[c] * 255.0f));
                worst = std::max(worst, std::abs(want - got));
            }
    return worst;
}

dds::Image ddsOf(const Picture& p, uint32_t format) {
    dds::Image img;
    img.allocate(dds::Type::Texture2D, format, p.width, p.height, 1, 1);
    if (format == dds::kA8R8G8B8) { // bytes written directly: B, G, R, A
        for (size_t i = 0; i < p.rgba.size(); i += 4) {
            img.data[i] = p.rgba[i + 2];
            img.data[i + 1] = p.rgba[i + 1];
            img.data[i + 2] = p.rgba[i];
            img.data[i + 3] = p.rgba[i + 3];
        }
    } else {
        // Every other format goes through pack from float texels, which also covers the DXT
        // compression.
        d3dxtex::pack(fixtures::texels(p), format, img.data.data(), dds::rowPitch(format, p.width),
                      dds::sliceSize(format, p.width, p.height));
    }
    return img;
}

// One loader row: file encodes a picture into file bytes, gray and a nonzero tolerance pick the
// pattern, opaque makes alpha expected as 255, target is the requested format, and tolerance is
// the largest allowed channel error in 1/255 steps.
struct LoaderCase {
    const char* name;
    std::function<std::vector<uint8_t>(const Picture&)> file;
    bool gray, opaque;
    uint32_t target;
    int tolerance;
};

TEST(D3DXTexCpu, LoaderTableReadsEveryFixtureBack) {
    using namespace fixtures;
    const LoaderCase cases[] = {
        {"tga24 bottom-left", [](const Picture& p) { return tga(p, 24, false, false); }, false, true,
         dds::kA8R8G8B8, 0},
        {"tga32 bottom-left", [](const Picture& p) { return tga(p, 32, false, false); }, false, false,
         dds::kA8R8G8B8, 0},
        {"tga32 top-left", [](const Picture& p) { return tga(p, 32, false, true); }, false, false,
         dds::kA8R8G8B8, 0},
        {"tga32 rle bottom-left", [](const Picture& p) { return tga(p, 32, true, false); }, false, false,
         dds::kA8R8G8B8, 0},
        {"tga24 rle top-left", [](const Picture& p) { return tga(p, 24, true, true); }, false, true,
         dds::kX8R8G8B8, 0},
        {"bmp24", [](const Picture& p) { return bmp(p, 24); }, false, true, dds::kA8R8G8B8, 0},
        {"bmp32", [](const Picture& p) { return bmp(p, 32); }, false, false, dds::kA8R8G8B8, 0},
        {"dds a8r8g8b8", [](const Picture& p) { return ddsFile(ddsOf(p, dds::kA8R8G8B8)); }, false, false,
         dds::kA8R8G8B8, 0},
        {"dds x8r8g8b8", [](const Picture& p) { return ddsFile(ddsOf(p, dds::kX8R8G8B8)); }, false, true,
         dds::kA8R8G8B8, 0},
        {"dds a16b16g16r16f", [](const Picture& p) { return ddsFile(ddsOf(p, dds::kA16B16G16R16F)); }, false,
         false, dds::kA8R8G8B8, 0},
        {"dds a32b32g32r32f", [](const Picture& p) { return ddsFile(ddsOf(p, dds::kA32B32G32R32F)); }, false,
         false, dds::kA16B16G16R16F, 0},
        {"dds l8", [](const Picture& p) { return ddsFile(ddsOf(p, dds::kL8)); }, true, true, dds::kA8R8G8B8,
         0},
        {"dds l16", [](const Picture& p) { return ddsFile(ddsOf(p, dds::kL16)); }, true, true, dds::kA8R8G8B8,
         0},
        {"dds dxt1", [](const Picture& p) { return ddsFile(ddsOf(p, dds::kDXT1)); }, true, true,
         dds::kA8R8G8B8, 8},
        {"dds dxt3", [](const Picture& p) { return ddsFile(ddsOf(p, dds::kDXT3)); }, false, false,
         dds::kA8R8G8B8, 8},
        {"dds dxt5", [](const Picture& p) { return ddsFile(ddsOf(p, dds::kDXT5)); }, false, false,
         dds::kA8R8G8B8, 8},
        {"bmp to dxt1", [](const Picture& p) { return bmp(p, 24); }, true, true, dds::kDXT1, 8},
        {"tga to dxt3", [](const Picture& p) { return tga(p, 32, false, false); }, false, false, dds::kDXT3,
         8},
    };
    for (const LoaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Odd sizes: row padding, partial DXT blocks.
        const Picture pic = fixtures::pattern(7, 5, c.gray, c.tolerance > 0);
        // The request size equals the picture size, so no resampling happens; any error comes from
        // decoding, conversion or compression.
        const dds::Image tex = load(c.file(pic), request2D(c.target, 7, 5));
        // An assertion inside the loop ends the whole test at the first row with a wrong format.
        ASSERT_EQ(tex.format, c.target);
        EXPECT_LE(maxError(levelTexels(tex, 0, 0), pic, c.opaque), c.tolerance);
    }
}

// Widening an 8-bit value v to 16 bits must give v*257, so 255 becomes 65535 and 128 becomes
// 32896; a plain shift by 8 would top out at 65280.
TEST(D3DXTexCpu, L16FromEightBitSourceKeepsFullRange) {
    const Picture pic = fixtures::pattern(4, 4, true);
    const dds::Image tex = load(fixtures::tga(pic, 24, false, false), request2D(dds::kL16, 4, 4));
    // 16 texels of two bytes each, read through memcpy; index 4*i is the red byte of the gray
    // picture.
    for (uint32_t i = 0; i < 16; ++i) {
        uint16_t v;
        std::memcpy(&v, tex.data.data() + 2 * i, 2);
        EXPECT_EQ(v, pic.rgba[4 * i] * 257);
    }
}

TEST(D3DXTexCpu, CubeFacesKeepTheirOrderAndMips) {
    dds::Image cube;
    // Six faces of 4x4 half-float texels with two levels each.
    ASSERT_TRUE(cube.allocate(dds::Type::Cube, dds::kA16B16G16R16F, 4, 4, 1, 2));
    for (uint32_t f = 0; f < 6; ++f)
        for (uint32_t l = 0; l < 2; ++l) {
            Texels t;
            t.width = t.height = 4 >> l;
            for (uint32_t i = 0; i < t.width * t.height; ++i)
                t.rgba.insert(t.rgba.end(), {float(f), 0.5f * float(l), 2.0f, 1.0f});
            d3dxtex::pack(t, cube.format, cube.level(f, l), dds::rowPitch(cube.format, t.width), 0);
        }
    // Three levels requested from a two-level file: the 1x1 level 2 has to be generated.
    BuildRequest req = request2D(dds::kA16B16G16R16F, 4, 4, 3);
    req.type = dds::Type::Cube;
    const dds::Image tex = load(fixtures::ddsFile(cube), req);
    for (uint32_t f = 0; f < 6; ++f) {
        // Levels 0 and 1 come from the file bit for bit; level 2 is generated.
        EXPECT_EQ(std::memcmp(tex.level(f, 0), cube.level(f, 0), tex.levelSize(0) + tex.levelSize(1)), 0);
        const Texels last = levelTexels(tex, f, 2);
        // Every texel of level 1 is equal, so the generated average is exact: red stays the face
        // number, green stays 0.5.
        EXPECT_EQ(last.at(0, 0)[0], float(f));
        EXPECT_EQ(last.at(0, 0)[1], 0.5f);
    }
    // A cube needs a cube file.
    dds::Image src, out;
    // A flat 2D file decodes, but building a cube from it is refused.
    const auto flat = fixtures::ddsFile(ddsOf(fixtures::pattern(4, 4), dds::kA8R8G8B8));
    ASSERT_TRUE(d3dxtex::decodeFile(flat.data(), flat.size(), &src, nullptr, nullptr));
    EXPECT_FALSE(d3dxtex::buildTexture(src, req, &out, nullptr));
}

TEST(D3DXTexCpu, VolumeSlicesConvertAndFilterInDepth) {
    dds::Image vol;
    // A 2x2x4 L8 volume with one level; each slice is 4 bytes.
    ASSERT_TRUE(vol.allocate(dds::Type::Volume, dds::kL8, 2, 2, 4, 1));
    for (uint32_t z = 0; z < 4; ++z)
        std::memset(vol.data.data() + 4 * z, int(z * 60), 4);
    // L16 with three levels: 2x2x4, then 1x1x2, then 1x1x1.
    BuildRequest req = request2D(dds::kL16, 2, 2, 3);
    req.type = dds::Type::Volume;
    req.depth = 4;
    const dds::Image tex = load(fixtures::ddsFile(vol), req);
    ASSERT_EQ(tex.levels, 3u);
    auto word = [&](uint32_t level, size_t i) {
        uint16_t v;
        std::memcpy(&v, tex.level(0, level) + 2 * i, 2);
        return v;
    };
    for (uint32_t z = 0; z < 4; ++z)
        EXPECT_EQ(word(0, 4 * z), z * 60 * 257);
    // Level 1 is 1x1x2: slices (0, 60) and (120, 180) averaged; level 2 averages those.
    EXPECT_EQ(word(1, 0), 30 * 257);
    EXPECT_EQ(word(1, 1), 150 * 257);
    EXPECT_EQ(word(2, 0), 90 * 257);
}

TEST(D3DXTexCpu, MipChainIsGeneratedWithABoxFilter) {
    Picture pic = fixtures::pattern(4, 4);
    // Converting into 32-bit floats keeps full precision, so the box averages can be checked to
    // 1e-6.
    const dds::Image tex = load(fixtures::bmp(pic, 32), request2D(dds::kA32B32G32R32F, 4, 4, 3));
    const Texels l1 = levelTexels(tex, 0, 1), l2 = levelTexels(tex, 0, 2);
    for (int c = 0; c < 4; ++c) {
        // Level 1 texel (0,0) is the mean of the top-left 2x2 square, in 0..1 units.
        const float avg =
            (pic.at(0, 0)[c] + pic.at(1, 0)[c] + pic.at(0, 1)[c] + pic.at(1, 1)[c]) / (4 * 255.0f);
        EXPECT_NEAR(l1.at(0, 0)[c], avg, 1e-6f);
        float all = 0;
        // Starting at c and stepping by 4 sums one channel over all 16 texels, whose mean is the
        // 1x1 level 2.
        for (size_t i = c; i < pic.rgba.size(); i += 4)
            all += pic.rgba[i];
        EXPECT_NEAR(l2.at(0, 0)[c], all / (16 * 255.0f), 1e-6f);
    }
}

TEST(D3DXTexCpu, ScalingFilters) {
    Texels row;
    row.width = 4, row.height = 1;
    for (float v : {0.0f, 0.2f, 0.4f, 0.8f})
        row.rgba.insert(row.rgba.end(), {v, v, v, 1.0f});
    auto red = [](const Texels& t) {
        std::vector<float> r;
        for (size_t i = 0; i < t.rgba.size(); i += 4)
            r.push_back(t.rgba[i]);
        return r;
    };
    using V = std::vector<float>;
    // Halving with a box averages pairs: (0+0.2)/2 = 0.1 and (0.4+0.8)/2 = 0.6.
    const V box = red(d3dxtex::resample(row, 2, 1, 1, d3dxtex::kFilterBox));
    EXPECT_NEAR(box[0], 0.1f, 1e-6f);
    EXPECT_NEAR(box[1], 0.6f, 1e-6f);
    // Halving with point sampling keeps the second texel of each pair, copied bit for bit, so
    // exact equality holds.
    EXPECT_EQ(red(d3dxtex::resample(row, 2, 1, 1, d3dxtex::kFilterPoint)), (V{0.2f, 0.8f}));
    // Output i samples source position (i+0.5)/2-0.5: i=1 gives 0.25, a quarter of the way from 0
    // to 0.2, so 0.05; i=6 gives 2.75, so 0.4+0.75*0.4 = 0.7; i=7 gives 3.25, held at 0.8.
    const V lin = red(d3dxtex::resample(row, 8, 1, 1, d3dxtex::kFilterLinear));
    EXPECT_NEAR(lin[0], 0.0f, 1e-6f); // clamped at the edge
    EXPECT_NEAR(lin[1], 0.05f, 1e-6f);
    EXPECT_NEAR(lin[6], 0.7f, 1e-6f);
    EXPECT_NEAR(lin[7], 0.8f, 1e-6f);
    // With no filter the texels are copied unscaled into the wider row, and the two extra texels
    // read as 0.
    EXPECT_EQ(red(d3dxtex::resample(row, 6, 1, 1, d3dxtex::kFilterNone)), (V{0, 0.2f, 0.4f, 0.8f, 0, 0}));
    // Box over a non-integer ratio weights partial coverage: 4 -> 3.
    const V third = red(d3dxtex::resample(row, 3, 1, 1, d3dxtex::kFilterBox));
    EXPECT_NEAR(third[0], 0.75f * 0.0f + 0.25f * 0.2f, 1e-6f);
    EXPECT_NEAR(third[1], 0.5f * 0.2f + 0.5f * 0.4f, 1e-6f);
}

TEST(D3DXTexCpu, SizeAndLevelArguments) {
    // D3DX_DEFAULT and 0 round up to the next power of two (287 to 512, 164 to 256, 256 stays),
    // D3DX_DEFAULT_NONPOW2 keeps the source size, and an explicit size is used as given.
    EXPECT_EQ(d3dxtex::resolveSize(D3DX_DEFAULT, 287), 512u);
    EXPECT_EQ(d3dxtex::resolveSize(0, 164), 256u);
    EXPECT_EQ(d3dxtex::resolveSize(D3DX_DEFAULT, 256), 256u);
    EXPECT_EQ(d3dxtex::resolveSize(D3DX_DEFAULT_NONPOW2, 287), 287u);
    EXPECT_EQ(d3dxtex::resolveSize(1, 287), 1u);
    // Third argument is the full chain length and second the file's count: DEFAULT and 0 take the
    // full chain, FROM_FILE takes the file's count, 20 is clamped to 10, and an explicit 1 is
    // kept.
    EXPECT_EQ(d3dxtex::resolveLevels(D3DX_DEFAULT, 1, 10), 10u);
    EXPECT_EQ(d3dxtex::resolveLevels(0, 1, 10), 10u);
    EXPECT_EQ(d3dxtex::resolveLevels(D3DX_FROM_FILE, 3, 10), 3u);
    EXPECT_EQ(d3dxtex::resolveLevels(20, 1, 10), 10u);
    EXPECT_EQ(d3dxtex::resolveLevels(1, 5, 10), 1u);
}

TEST(D3DXTexCpu, DefaultSizeScalesAPictureUpToPowersOfTwo) {
    // 287 x 164 (the logo's size) becomes 512 x 256; a flat picture stays flat.
    Picture pic;
    pic.width = 287, pic.height = 164;
    for (uint32_t i = 0; i < pic.width * pic.height; ++i)
        pic.rgba.insert(pic.rgba.end(), {10, 20, 30, 40});
    BuildRequest req = request2D(dds::kA8R8G8B8, d3dxtex::resolveSize(D3DX_DEFAULT, 287),
                                 d3dxtex::resolveSize(D3DX_DEFAULT, 164), 1);
    req.filter = d3dxtex::kFilterLinear;
    // A run-length encoded 32-bit TGA source.
    const dds::Image tex = load(fixtures::tga(pic, 32, true, false), req);
    ASSERT_EQ(tex.width, 512u);
    ASSERT_EQ(tex.height, 256u);
    // A8R8G8B8 texels are stored B, G, R, A, so byte 0 must stay blue 30 and byte 3 alpha 40 after
    // linear upscaling of a flat picture; both are folded into one value for a single check.
    for (size_t i = 0; i < tex.data.size(); i += 4)
        ASSERT_EQ(tex.data[i] | tex.data[i + 3] << 8, 30 | 40 << 8);
}

TEST(D3DXTexCpu, ColourKeyBecomesTransparentBlack) {
    Picture pic = fixtures::pattern(3, 1);
    const uint8_t* k = pic.at(2, 0);
    BuildRequest req = request2D(dds::kA8R8G8B8, 3, 1);
    // The key is packed as ARGB from the picture's R, G, B, A bytes, matching the target texel
    // layout.
    req.colorKey = uint32_t(k[3]) << 24 | k[0] << 16 | k[1] << 8 | k[2];
    const dds::Image tex = load(fixtures::tga(pic, 32, false, false), req);
    // Bytes 4..7 are texel 1 (blue, green, red, alpha), which must survive; bytes 8..11 are the
    // keyed texel 2 and must all be zero.
    EXPECT_EQ(tex.data[4], pic.at(1, 0)[2]);
    EXPECT_EQ(tex.data[7], pic.at(1, 0)[3]);
    for (int i = 8; i < 12; ++i)
        EXPECT_EQ(tex.data[i], 0);
}

TEST(D3DXTexCpu, RejectsUndecodableFiles) {
    const Picture pic = fixtures::pattern(4, 4);
    // Halving a run-length TGA leaves the pixel data ending early.
    std::vector<uint8_t> cutTga = fixtures::tga(pic, 32, true, false);
    cutTga.resize(cutTga.size() / 2);
    std::vector<uint8_t> hugeBmp = fixtures::bmp(pic, 24);
    // These bytes lie in the BMP width field; a width the file cannot hold must be refused, not
    // allocated.
    hugeBmp[18] = 0xff, hugeBmp[19] = 0xff, hugeBmp[20] = 0xff; // width 16M
    std::vector<uint8_t> jpegInBmp = fixtures::bmp(pic, 24);
    jpegInBmp[30] = 4; // BI_JPEG: stb would read the bytes as plain pixels
    // Also empty input, an unknown magic, and a DDS magic followed by too few bytes for a header.
    const std::vector<std::vector<uint8_t>> bad = {
        {}, {'x', 'y', 'z', 'w', 0, 0, 0, 0}, cutTga, hugeBmp, jpegInBmp, {'D', 'D', 'S', ' ', 1, 2, 3}};
    for (const auto& f : bad) {
        dds::Image out;
        std::string err;
        EXPECT_FALSE(d3dxtex::decodeFile(f.data(), f.size(), &out, nullptr, &err));
        // Every rejection also sets a message.
        EXPECT_FALSE(err.empty());
    }
}

TEST(D3DXTexCpu, BmpWriterOutputReadsBack) {
    const Picture pic = fixtures::pattern(3, 2); // 9-byte rows padded to 12 at 24 bits
    for (bool alpha : {false, true}) {
        std::vector<uint8_t> f;
        ASSERT_TRUE(d3dxtex::encodeBmp(fixtures::texels(pic), alpha, &f));
        // 54-byte header, then pixels: 3x2 at 32 bits is 6*4 = 24 bytes, and at 24 bits two rows
        // padded to 12 bytes are also 24.
        EXPECT_EQ(f.size(), 54u + (alpha ? 24 : 24));
        EXPECT_EQ(f[10], 54);              // pixel data offset
        EXPECT_EQ(f[28], alpha ? 32 : 24); // bits per pixel
        EXPECT_EQ(f[54], pic.at(0, 1)[2]); // first stored row is the bottom one, blue first
        dds::Image back;
        // ff starts at 99, so the check proves decodeFile wrote the format.
        uint32_t ff = 99;
        ASSERT_TRUE(d3dxtex::decodeFile(f.data(), f.size(), &back, &ff, nullptr));
        EXPECT_EQ(ff, uint32_t(d3dxtex::kBmp));
        // The 24-bit file has no alpha, so alpha is expected to be 255.
        EXPECT_EQ(maxError(levelTexels(back, 0, 0), pic, !alpha), 0);
    }
}

} // namespace

// Large DXT images are compressed on several threads: every block must come
// out as the single block compressed alone would (odd sizes, two slices).
TEST(D3DXTexCpu, LargeDxtImagesMatchBlockByBlockCompression) {
    // 262x261 texels over two slices, neither side a multiple of 4, so the last block column and
    // row are partial.
    Texels in;
    in.width = 262;
    in.height = 261;
    in.depth = 2;
    in.rgba.resize(size_t(4) * in.width * in.height * in.depth);
    uint32_t seed = 12345;
    for (size_t i = 0; i < in.rgba.size(); ++i) {
        // Linear congruential step; the seed's top byte adds up to 255/2048 of noise.
        seed = seed * 1664525u + 1013904223u;
        // Smooth gradients with some noise, so the cluster fit has work to do.
        in.rgba[i] = std::fmod(float(i % 997) / 997.0f + float(seed >> 24) / 2048.0f, 1.0f);
    }
    // Blocks are rounded up: (262+3)/4 = 66 and (261+3)/4 = 66.
    const uint32_t bw = (in.width + 3) / 4, bh = (in.height + 3) / 4;
    for (uint32_t format : {dds::kDXT1, dds::kDXT5}) {
        const size_t blockBytes = format == dds::kDXT1 ? 8 : 16;
        // DXT1 blocks are 8 bytes and DXT5 blocks 16, so a DXT1 row of blocks is 66*8 = 528 bytes.
        const size_t rowPitch = bw * blockBytes, slicePitch = rowPitch * bh;
        std::vector<uint8_t> whole(slicePitch * in.depth);
        ASSERT_TRUE(d3dxtex::pack(in, format, whole.data(), rowPitch, slicePitch));
        // Only every 7th block row and 5th block column are checked; bx reaches 65, so the
        // 2-texel-wide last column is among them.
        for (uint32_t z = 0; z < in.depth; ++z)
            for (uint32_t by = 0; by < bh; by += 7)
                for (uint32_t bx = 0; bx < bw; bx += 5) {
                    Texels block;
                    // Edge blocks get only the texels that exist, for example 262-260 = 2 columns
                    // in block 65.
                    block.width = std::min(4u, in.width - bx * 4);
                    block.height = std::min(4u, in.height - by * 4);
                    block.rgba.resize(size_t(4) * block.width * block.height);
                    for (uint32_t y = 0; y < block.height; ++y)
                        for (uint32_t x = 0; x < block.width; ++x)
                            std::memcpy(block.at(x, y), in.at(bx * 4 + x, by * 4 + y, z), 4 * sizeof(float));
                    std::vector<uint8_t> alone(blockBytes);
                    // Compressed alone with row and slice pitch of one block, then compared byte
                    // for byte with the same block in the full image.
                    ASSERT_TRUE(d3dxtex::pack(block, format, alone.data(), blockBytes, blockBytes));
                    ASSERT_EQ(0, std::memcmp(alone.data(),
                                             &whole[z * slicePitch + by * rowPitch + bx * blockBytes],
                                             blockBytes))
                        << "format " << format << " block " << bx << "," << by << "," << z;
                }
    }
}
