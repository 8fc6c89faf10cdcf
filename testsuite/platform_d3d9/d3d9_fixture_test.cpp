// The shared test support itself: a failed read-back or a pixel outside the
// target fails the test that asked instead of crashing it, and a temporary
// directory that cannot be made is an error instead of an empty path.
#include "d3d9_fixture.h"
#include "temp_dir.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

class FixtureSelfTest : public DeviceTest {
  protected:
    void SetUp() override {
        DeviceTest::SetUp();
        current = this;
    }
    static DWORD PixelOf(int x, int y) { return current->Pixel(x, y); }
    static size_t ReadBackSize(IDirect3DSurface9* s) { return current->ReadBack(s).size(); }
    static FixtureSelfTest* current;
};
FixtureSelfTest* FixtureSelfTest::current = nullptr;

} // namespace

TEST_F(FixtureSelfTest, FailedReadBackAndOutsidePixelsFailTheTest) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0);
    EXPECT_EQ(PixelOf(3, 5), 0xFF102030u);

    static DWORD value = 1;
    EXPECT_NONFATAL_FAILURE(value = PixelOf(64, 0), "outside");
    EXPECT_EQ(value, 0u);
    EXPECT_NONFATAL_FAILURE(value = PixelOf(100000, -7), "outside");

    // A depth-stencil surface cannot be read back.
    static IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(device->GetDepthStencilSurface(&depth), D3D_OK);
    static size_t size = 1;
    EXPECT_NONFATAL_FAILURE(size = ReadBackSize(depth), "read-back");
    EXPECT_EQ(size, 0u);
    depth->Release();
}

TEST(TempDir, FailedMkdtempIsAnError) {
    const char* old = getenv("TMPDIR");
    const std::string saved = old ? old : "";
    setenv("TMPDIR", "/proc", 1); // a directory nobody can create entries in
    EXPECT_THROW(ScopedTempDir dir(false), std::system_error);
    if (old)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
}
