// Icons of the program's resources: the group's nearest image, decoded upright
// with its alpha, scaled to the asked size; errors for what is not there.
#include <windows.h>

#include "win32/win32_window_internal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// Writes each value little-endian in the given number of bytes: {40, 4} gives 28 00 00 00 and
// {0x1234, 2} gives 34 12.
std::vector<BYTE> Le(std::initializer_list<std::pair<uint32_t, int>> fields) {
    std::vector<BYTE> out;
    for (auto [value, bytes] : fields)
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<BYTE>(value >> (8 * i)));
    return out;
}

// A 2 x 2 32-bit icon: red, green on top; blue, transparent white below.
const std::vector<BYTE>& IconImage() {
    static const std::vector<BYTE> image = [] {
        // A 40-byte BITMAPINFOHEADER: width 2, height 4 because an icon's height counts the colour
        // rows and the mask rows together, one plane, 32 bits per pixel, then zeros.
        std::vector<BYTE> d =
            Le({{40, 4}, {2, 4}, {4, 4}, {1, 2}, {32, 2}, {0, 4}, {0, 4}, {0, 4}, {0, 4}, {0, 4}, {0, 4}});
        const BYTE bottom[] = {0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}; // BGRA, stored first
        const BYTE top[] = {0, 0, 0xFF, 0xFF, 0, 0xFF, 0, 0xFF};
        // Colour rows follow bottom row first, 8 bytes for each 2-pixel row.
        d.insert(d.end(), bottom, bottom + 8);
        d.insert(d.end(), top, top + 8);
        const BYTE mask[] = {0x40, 0, 0, 0, 0, 0, 0, 0}; // AND mask rows, bottom first
        // Each mask row is padded to 4 bytes, so the two rows take 8.
        d.insert(d.end(), mask, mask + 8);
        return d;
    }();
    return image;
}

const std::vector<BYTE>& IconGroup() {
    // A group directory: reserved 0, type 1, one entry; the entry gives 2 x 2, no palette, 1
    // plane, 32 bits, the image's size in bytes, and id 4001, which names the image registered
    // below.
    static const std::vector<BYTE> group = Le({{0, 2},
                                               {1, 2},
                                               {1, 2},
                                               {2, 1},
                                               {2, 1},
                                               {0, 1},
                                               {0, 1},
                                               {1, 2},
                                               {32, 2},
                                               {static_cast<uint32_t>(IconImage().size()), 4},
                                               {4001, 2}});
    return group;
}

class ResourceIcons : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        setenv("GLIMMER_WSI", "headless", 1);
        // Types 14 and 3 are the group-icon and icon resource types; group 4000 points at image
        // 4001.
        static const GlimmerResource table[] = {
            {nullptr, 14, nullptr, 4000, IconGroup().data(), static_cast<DWORD>(IconGroup().size())},
            {nullptr, 3, nullptr, 4001, IconImage().data(), static_cast<DWORD>(IconImage().size())},
        };
        GlimmerRegisterResources(table, 2);
    }
    // Every load in this suite passes this same module handle.
    static HINSTANCE Module() { return reinterpret_cast<HINSTANCE>(0x400000); }
};

// Packs the bytes in memory order R, G, B, A, so expectations equal RGBA pixels whatever the host
// byte order.
uint32_t Rgba(BYTE r, BYTE g, BYTE b, BYTE a) {
    uint32_t v;
    BYTE bytes[4] = {r, g, b, a};
    memcpy(&v, bytes, 4);
    return v;
}

TEST_F(ResourceIcons, DecodedUprightWithAlphaAndScaled) {
    HICON icon = static_cast<HICON>(LoadImageA(Module(), MAKEINTRESOURCEA(4000), IMAGE_ICON, 2, 2, 0));
    ASSERT_NE(icon, nullptr);
    const win32::IconPixels* p = win32::IconPixelsOf(icon);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->width, 2);
    // Upright: red and green come first although they were stored second, and the white pixel
    // keeps its zero alpha.
    EXPECT_EQ(p->rgba, (std::vector<uint32_t>{Rgba(255, 0, 0, 255), Rgba(0, 255, 0, 255),
                                              Rgba(0, 0, 255, 255), Rgba(255, 255, 255, 0)}));
    // After DestroyIcon the handle has no pixels any more.
    EXPECT_TRUE(DestroyIcon(icon));
    EXPECT_EQ(win32::IconPixelsOf(icon), nullptr);

    // The program asks for 96 x 96: the nearest image, scaled.
    HICON big = static_cast<HICON>(LoadImageA(Module(), MAKEINTRESOURCEA(4000), IMAGE_ICON, 96, 96, 0));
    ASSERT_NE(big, nullptr);
    p = win32::IconPixelsOf(big);
    ASSERT_EQ(p->width, 96);
    ASSERT_EQ(p->height, 96);
    // Only a 2 x 2 image exists, so it is scaled up and the corners keep the source corners:
    // top-left red, bottom-left blue, bottom-right transparent white.
    EXPECT_EQ(p->rgba[0], Rgba(255, 0, 0, 255));
    EXPECT_EQ(p->rgba[95 * 96 + 95], Rgba(255, 255, 255, 0));
    EXPECT_EQ(p->rgba[95 * 96 + 0], Rgba(0, 0, 255, 255));
    DestroyIcon(big);
}

TEST_F(ResourceIcons, MissingOrForeignImagesFail) {
    // 4999 is not registered.
    EXPECT_EQ(LoadImageA(Module(), MAKEINTRESOURCEA(4999), IMAGE_ICON, 32, 32, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    // 4000 is an icon group, so asking for it as a bitmap or a cursor fails.
    EXPECT_EQ(LoadImageA(Module(), MAKEINTRESOURCEA(4000), IMAGE_BITMAP, 0, 0, 0), nullptr);
    EXPECT_EQ(LoadCursorA(Module(), MAKEINTRESOURCEA(4000)), nullptr);
    // A null module looks only among system icons.
    EXPECT_EQ(LoadIconA(nullptr, MAKEINTRESOURCEA(4000)), nullptr); // not a system icon
    EXPECT_NE(LoadIconA(nullptr, IDI_APPLICATION), nullptr);
}

} // namespace
