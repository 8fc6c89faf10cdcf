/*
 * Round-trips dds::Image values through dds::encode and dds::decode and checks the bytes in
 * between. A patterned image is allocated, encoded, decoded and compared field by field. Other
 * tests read header words at fixed byte offsets of the encoded file, or patch them with putWord to
 * mimic other writers or broken files, and expect decode to accept them or refuse them with a
 * message. The expected sizes in the parameter table are sums of texel or block counts over each
 * mip chain, so a change in level sizing first shows up as a size mismatch.
 */
#include "dds_codec.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Reads the 32-bit word at a byte offset in host byte order; memcpy avoids an unaligned load.
// There is no bounds check, so off + 4 must not exceed the file size.
uint32_t word(const std::vector<uint8_t>& f, size_t off) {
    uint32_t v;
    std::memcpy(&v, f.data() + off, 4);
    return v;
}

// Overwrites four bytes in place; the file keeps its size.
void putWord(std::vector<uint8_t>& f, size_t off, uint32_t v) {
    std::memcpy(f.data() + off, &v, 4);
}

// An allocation failure is recorded, but the image is still returned, so the caller's size checks
// fail as well. The fill mixes in i >> 8 so that equal offsets in different 256-byte spans differ:
// byte 0 is 0, byte 1 is 7 and byte 256 is 1. This catches levels or faces written at shifted
// offsets.
dds::Image patterned(dds::Type type, uint32_t format, uint32_t w, uint32_t h, uint32_t d, uint32_t levels) {
    dds::Image img;
    EXPECT_TRUE(img.allocate(type, format, w, h, d, levels));
    for (size_t i = 0; i < img.data.size(); ++i)
        img.data[i] = uint8_t(i * 7 + (i >> 8));
    return img;
}

struct RoundTrip {
    dds::Type type;
    uint32_t format;
    uint32_t w, h, d, levels;
    size_t bytes; // expected size of all pixel data
};

class DdsRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(DdsRoundTrip, EncodesAndDecodesBitExactly) {
    const RoundTrip& c = GetParam();
    dds::Image img = patterned(c.type, c.format, c.w, c.h, c.d, c.levels);
    EXPECT_EQ(img.data.size(), c.bytes);
    std::vector<uint8_t> file;
    std::string err;
    ASSERT_TRUE(dds::encode(img, &file, &err)) << err;
    // The file is the pixel data after a 128-byte prefix: the 4-byte magic plus the header whose
    // size word reads 124.
    EXPECT_EQ(file.size(), 128 + c.bytes);
    dds::Image back;
    ASSERT_TRUE(dds::decode(file.data(), file.size(), &back, &err)) << err;
    EXPECT_EQ(back.type, c.type);
    EXPECT_EQ(back.format, c.format);
    EXPECT_EQ(back.width, c.w);
    EXPECT_EQ(back.height, c.h);
    EXPECT_EQ(back.depth, c.d);
    EXPECT_EQ(back.levels, c.levels);
    EXPECT_EQ(back.data, img.data);
}

using dds::Type;
// Worked sizes: a 3x3 L16 chain holds 9 + 1 texels at 2 bytes, which is 20 bytes. The 4x4x4 volume
// chain holds 64 + 8 + 1 texels at 4 bytes, which is 292 bytes, because depth halves along with
// width and height.
INSTANTIATE_TEST_SUITE_P(Formats, DdsRoundTrip,
                         ::testing::Values(
                             // 2D, full chains of odd sizes: 5x3 -> 2x1 -> 1x1.
                             RoundTrip{Type::Texture2D, dds::kA8R8G8B8, 5, 3, 1, 3, (15 + 2 + 1) * 4},
                             RoundTrip{Type::Texture2D, dds::kX8R8G8B8, 4, 4, 1, 1, 64},
                             RoundTrip{Type::Texture2D, dds::kL8, 8, 2, 1, 4, 16 + 4 + 2 + 1},
                             RoundTrip{Type::Texture2D, dds::kL16, 3, 3, 1, 2, (9 + 1) * 2},
                             RoundTrip{Type::Texture2D, dds::kA16B16G16R16F, 2, 2, 1, 2, (4 + 1) * 8},
                             RoundTrip{Type::Texture2D, dds::kA32B32G32R32F, 4, 1, 1, 3, (4 + 2 + 1) * 16},
                             RoundTrip{Type::Texture2D, dds::kR32F, 2, 2, 1, 1, 16},
                             // DXT: a 6x6 level is 2x2 blocks; the 3x3 and 1x1 levels are one block each.
                             RoundTrip{Type::Texture2D, dds::kDXT1, 6, 6, 1, 3, (4 + 1 + 1) * 8},
                             RoundTrip{Type::Texture2D, dds::kDXT3, 8, 8, 1, 4, (4 + 1 + 1 + 1) * 16},
                             RoundTrip{Type::Texture2D, dds::kDXT5, 4, 4, 1, 1, 16},
                             // Cube maps: six faces, each with its own chain.
                             RoundTrip{Type::Cube, dds::kA16B16G16R16F, 4, 4, 1, 3, 6 * (16 + 4 + 1) * 8},
                             RoundTrip{Type::Cube, dds::kDXT1, 8, 8, 1, 2, 6 * (4 + 1) * 8},
                             // Volumes: each level holds its (halved) slices.
                             RoundTrip{Type::Volume, dds::kA8R8G8B8, 4, 4, 4, 3, (64 + 8 + 1) * 4},
                             RoundTrip{Type::Volume, dds::kL16, 2, 2, 8, 1, 32 * 2}));

TEST(DdsCodec, WritesTheHeaderCommonReadersExpect) {
    dds::Image img = patterned(Type::Cube, dds::kA8R8G8B8, 8, 8, 1, 4);
    std::vector<uint8_t> f;
    ASSERT_TRUE(dds::encode(img, &f));
    EXPECT_EQ(std::memcmp(f.data(), "DDS ", 4), 0);
    EXPECT_EQ(word(f, 4), 124u);
    // Flags are compared as a whole, so any added or dropped bit fails. Pitch is one row of the
    // top level: 8 texels at 4 bytes is 32.
    EXPECT_EQ(word(f, 8), 0x1u | 0x2 | 0x4 | 0x8 | 0x1000 | 0x20000); // caps|height|width|pitch|pf|mipcount
    EXPECT_EQ(word(f, 12), 8u);                                       // height
    EXPECT_EQ(word(f, 16), 8u);                                       // width
    EXPECT_EQ(word(f, 20), 32u);                                      // pitch
    EXPECT_EQ(word(f, 28), 4u);                                       // mip count
    EXPECT_EQ(word(f, 76), 32u);                                      // pixel format size
    EXPECT_EQ(word(f, 80), 0x41u);                                    // RGB | alpha pixels
    EXPECT_EQ(word(f, 88), 32u);
    EXPECT_EQ(word(f, 92), 0xff0000u);
    EXPECT_EQ(word(f, 104), 0xff000000u);
    EXPECT_EQ(word(f, 108), 0x1000u | 0x8 | 0x400000); // texture | complex | mipmap
    EXPECT_EQ(word(f, 112), 0xFE00u);                  // cube map, all faces

    // f is reused, and the checks below read the volume's header. Word 24 holds the depth, and
    // caps2 is 0x200000 in place of the cube bits 0xFE00.
    dds::Image vol = patterned(Type::Volume, dds::kDXT5, 4, 4, 2, 1);
    ASSERT_TRUE(dds::encode(vol, &f));
    EXPECT_EQ(word(f, 8) & 0x880000u, 0x880000u); // linear size and depth
    EXPECT_EQ(word(f, 20), 16u);                  // one 4x4 DXT5 block
    EXPECT_EQ(word(f, 24), 2u);
    EXPECT_EQ(word(f, 84), dds::makeFourCC('D', 'X', 'T', '5'));
    EXPECT_EQ(word(f, 112), 0x200000u);
}

TEST(DdsCodec, ReadsFilesOfOtherWriters) {
    // A header without the mip-count flag has one level whatever the count says,
    // and 8-bit luminance written as a one-channel RGB format reads as L8.
    dds::Image img = patterned(Type::Texture2D, dds::kL8, 4, 4, 1, 1);
    std::vector<uint8_t> f;
    ASSERT_TRUE(dds::encode(img, &f));
    // Clears the mip-count flag, sets the count word to 3 and sets the pixel-format flags to 0x40
    // alone. Everything else stays as encode wrote it.
    putWord(f, 8, word(f, 8) & ~0x20000u);
    putWord(f, 28, 3);
    putWord(f, 80, 0x40);
    dds::Image back;
    ASSERT_TRUE(dds::decode(f.data(), f.size(), &back));
    EXPECT_EQ(back.levels, 1u);
    EXPECT_EQ(back.format, uint32_t(dds::kL8));
    // Trailing bytes after the pixel data are ignored.
    f.resize(f.size() + 10, 0xAB);
    ASSERT_TRUE(dds::decode(f.data(), f.size(), &back));
    // back is filled again; comparing it with img shows that the 10 extra bytes did not reach the
    // pixel data.
    EXPECT_EQ(back.data, img.data);
}

TEST(DdsCodec, RejectsBrokenFiles) {
    dds::Image img = patterned(Type::Cube, dds::kA8R8G8B8, 4, 4, 1, 3);
    std::vector<uint8_t> good;
    ASSERT_TRUE(dds::encode(img, &good));
    struct Case {
        const char* what;
        size_t off; // word to patch, or 0 to truncate instead
        uint32_t value;
        size_t keep;
        size_t off2 = 0; // optional second word to patch
        uint32_t value2 = 0;
    };
    // Worked cases: a 4x4 image has a full chain of 4, 2, 1, which is three levels, so a count of
    // 4 goes beyond it. Removing bit 0x8000 from 0xFE00 leaves the cube bit 0x200 and five face
    // bits, 0x7C00. With flag 0x4, the format comes from the FourCC word at 84.
    const Case cases[] = {
        {"bad magic", 0, 0x20534444u + 1, 0},
        {"header size", 4, 100, 0},
        {"zero width", 16, 0, 0},
        {"huge height", 12, 0x80000000u, 0},
        {"five faces", 112, 0x200u | 0x7C00, 0},
        {"mip count beyond chain", 28, 4, 0},
        {"unknown fourcc", 80, 0x4, 0, 84, dds::makeFourCC('A', 'B', 'C', 'D')},
        {"extended header", 80, 0x4, 0, 84, dds::makeFourCC('D', 'X', '1', '0')},
        {"pixel format size", 76, 0, 0},
        {"truncated data", 0, 0, good.size() - 1},
        {"truncated header", 0, 0, 100},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> f = good;
        // The branch tests keep, not off, so a case with off 0 and keep 0 patches the magic word
        // instead of truncating.
        if (c.keep)
            f.resize(c.keep);
        else {
            putWord(f, c.off, c.value);
            if (c.off2) putWord(f, c.off2, c.value2);
        }
        dds::Image out;
        std::string err;
        EXPECT_FALSE(dds::decode(f.data(), f.size(), &out, &err)) << c.what;
        // Each refusal must also come with a message, not only a false result.
        EXPECT_FALSE(err.empty()) << c.what;
    }
    // A null buffer with zero size and no output image must return false, not crash.
    EXPECT_FALSE(dds::decode(nullptr, 0, nullptr));
}

TEST(DdsCodec, EncodeRefusesInconsistentImages) {
    dds::Image img = patterned(Type::Texture2D, dds::kA8R8G8B8, 4, 4, 1, 1);
    // The data is now one byte short of the 4x4 texels at 4 bytes, 64 bytes, that the header
    // describes.
    img.data.pop_back();
    std::vector<uint8_t> f;
    EXPECT_FALSE(dds::encode(img, &f));
    dds::Image bad;
    // A cube needs square faces, so 4x2 is refused.
    EXPECT_FALSE(bad.allocate(Type::Cube, dds::kA8R8G8B8, 4, 2, 1, 1));
    EXPECT_FALSE(bad.allocate(Type::Texture2D, 12345, 4, 4, 1, 1));
    // A 4x4 chain has only 3 levels.
    EXPECT_FALSE(bad.allocate(Type::Texture2D, dds::kA8R8G8B8, 4, 4, 1, 4));
    // 1024 halves ten times to reach 1, giving 11 levels. For 3x5x9 the largest side sets the
    // count: 9, 4, 2, 1 is 4 levels.
    EXPECT_EQ(dds::fullChainLevels(1024, 1, 1), 11u);
    EXPECT_EQ(dds::fullChainLevels(3, 5, 9), 4u);
}

} // namespace
