// Normal maps from height textures on the headless device.

#include "normal_map.h"

#include "d3d9_fixture.h"
#include "temp_dir.h"

#include <d3dx9.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

class NormalMap : public DeviceTest {
  protected:
    // A 4 x 4 height texture as the callers load it (dynamic, A8R8G8B8,
    // default pool) with texel (x, y) = fill(x, y) as 0xAARRGGBB.
    IDirect3DTexture9* Height(const std::function<DWORD(int, int)>& fill) {
        IDirect3DTexture9* t = nullptr;
        EXPECT_EQ(
            device->CreateTexture(4, 4, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t, nullptr),
            D3D_OK);
        D3DLOCKED_RECT lr;
        EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                reinterpret_cast<DWORD*>(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch)[x] = fill(x, y);
        t->UnlockRect(0);
        return t;
    }
    static DWORD Texel(IDirect3DTexture9* t, int x, int y) {
        D3DLOCKED_RECT lr;
        EXPECT_EQ(t->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        const DWORD v = reinterpret_cast<const DWORD*>(static_cast<const BYTE*>(lr.pBits) + y * lr.Pitch)[x];
        t->UnlockRect(0);
        return v;
    }
    ScopedTempDir dir;
};

} // namespace

// Heights in the blue byte; red and green hold noise that must not matter.
// Columns rise by 10 (a +10 step, and -30 from the last column back to the
// first); rows likewise in the second case.
TEST_F(NormalMap, FlatStepAndWrapAround) {
    struct Case {
        const char* name;
        std::function<DWORD(int, int)> fill;
        DWORD expect[4][4]; // 0x00RRGGBB by row, alpha checked separately
    };
    const DWORD flat = 0x8080FF, stepX = 0x6780FC, wrapX = 0xC180EC, stepY = 0x8098FC, wrapY = 0x803EEC;
    const Case cases[] = {
        {"flat",
         [](int x, int y) { return DWORD((x * 16 + y) << 24 | (x * 37 % 256) << 16 | (y * 91) << 8 | 50); },
         {{flat, flat, flat, flat},
          {flat, flat, flat, flat},
          {flat, flat, flat, flat},
          {flat, flat, flat, flat}}},
        {"columns",
         [](int x, int y) { return DWORD((x * 16 + y) << 24 | (y * 77) << 16 | (x * 13) << 8 | x * 10); },
         {{stepX, stepX, stepX, wrapX},
          {stepX, stepX, stepX, wrapX},
          {stepX, stepX, stepX, wrapX},
          {stepX, stepX, stepX, wrapX}}},
        {"rows",
         [](int x, int y) { return DWORD((x * 16 + y) << 24 | (x * 5) << 16 | (y * 99) << 8 | y * 10); },
         {{stepY, stepY, stepY, stepY},
          {stepY, stepY, stepY, stepY},
          {stepY, stepY, stepY, stepY},
          {wrapY, wrapY, wrapY, wrapY}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IDirect3DTexture9* height = Height(c.fill);
        IDirect3DTexture9* normal = CreateNormalMapFromHeight(device, height, 0.02f);
        ASSERT_NE(normal, nullptr);
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            EXPECT_NE(entry.path().filename().string().rfind("tmp", 0), 0u) << "left over: " << entry.path();
        D3DSURFACE_DESC desc;
        ASSERT_EQ(normal->GetLevelDesc(0, &desc), D3D_OK);
        EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
        EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
        EXPECT_EQ(desc.Usage, 0u);
        EXPECT_EQ(normal->GetLevelCount(), 3u);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const DWORD got = Texel(normal, x, y);
                EXPECT_EQ(got & 0xFFFFFF, c.expect[y][x])
                    << std::hex << "at " << x << "," << y << " got " << got;
                EXPECT_EQ(got >> 24, c.fill(x, y) >> 24) << "alpha at " << x << "," << y;
            }
        // The height texture is left as it was.
        EXPECT_EQ(Texel(height, 1, 2), c.fill(1, 2));
        normal->Release();
        height->Release();
    }
}
