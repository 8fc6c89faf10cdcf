// Every single-pass test and the sky dome on the headless device: it
// initialises with all twelve variants, draws the archive's object, and the
// picture shows it (the object covers the centre, the picture is neither black
// nor flat, and it differs from the plain diffuse picture). The pictures are
// written as PNG files into the build tree for inspection.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "d3d9_fixture.h"
#include "scripted_caps_device.h"
#include "shader_scene.h"
#include "tiles.h"

namespace {

constexpr UINT kWidth = 320, kHeight = 240;

struct Picture {
    std::vector<uint8_t> bgra; // kWidth x kHeight, 4 bytes a pixel
    const uint8_t* At(int x, int y) const { return &bgra[(size_t(y) * kWidth + x) * 4]; }
};

std::filesystem::path PictureDir() {
    return std::filesystem::path(GLIMMER_RUN_DIR) / ".." / "shader_pictures";
}

bool Differs(const uint8_t* p, D3DCOLOR c) {
    const int b = c & 0xFF, g = (c >> 8) & 0xFF, r = (c >> 16) & 0xFF;
    return std::abs(p[0] - b) + std::abs(p[1] - g) + std::abs(p[2] - r) > 12;
}

double Luminance(const uint8_t* p) {
    return 0.11 * p[0] + 0.59 * p[1] + 0.3 * p[2];
}

class SinglePassRender : public DeviceTest, public ::testing::WithParamInterface<DrawableTest> {
  protected:
    void SetUp() override {
        DeviceTest::SetUp();
        CreateDevice(kWidth, kHeight, D3DFMT_A8R8G8B8);
    }

    // Initialises the test, draws every variant once, and returns the picture
    // of the default variant (also written as PNG).
    Picture Draw(ShaderScene& scene, const DrawableTest& info) {
        Picture pic;
        const bool sky = info.index < 0;
        std::unique_ptr<shaderbase> test(CreateDrawable(info, HeadlessFeatures()));
        EXPECT_NE(test, nullptr);
        if (!test) return pic;
        EXPECT_TRUE(scene.InitTest(test.get()));
        EXPECT_TRUE(test->m_bSupported);
        for (int i = 0; i < kEffectVariantCount; ++i)
            EXPECT_NE(test->m_apEffects[i], nullptr) << "variant " << i;
        if (!sky) {
            EXPECT_STRNE(test->GetDescription(), "");
        }
        for (DWORD code : kEffectTableCodes) {
            test->SelectProfile(code);
            EXPECT_TRUE(scene.DrawFrame(test.get(), sky)) << code;
        }
        test->SelectProfile(1);
        EXPECT_TRUE(scene.DrawFrame(test.get(), sky));
        IDirect3DSurface9* bb = BackBuffer();
        pic.bgra = ReadBack(bb);
        std::filesystem::create_directories(PictureDir());
        D3DXSaveSurfaceToFileA((PictureDir() / (info.name + ".png")).string().c_str(), D3DXIFF_PNG, bb,
                               nullptr, nullptr);
        bb->Release();
        EXPECT_TRUE(test->Release(device));
        return pic;
    }
};

TEST_P(SinglePassRender, DrawsTheObject) {
    const DrawableTest& info = GetParam();
    const bool sky = info.index < 0;
    ShaderScene scene;
    ASSERT_TRUE(scene.Create(device, kWidth, kHeight));
    const Picture pic = Draw(scene, info);
    ASSERT_EQ(pic.bgra.size(), size_t(kWidth) * kHeight * 4);

    // The object covers most of the centre (the knot has holes); the sky box
    // covers everything.
    int covered = 0, black = 0;
    const int cx = kWidth / 2, cy = kHeight / 2;
    for (int y = cy - 20; y < cy + 20; ++y)
        for (int x = cx - 20; x < cx + 20; ++x) {
            const uint8_t* p = pic.At(x, y);
            if (Differs(p, ShaderScene::kBackground)) ++covered;
            if (p[0] + p[1] + p[2] < 9) ++black;
        }
    EXPECT_GT(covered, sky ? 1599 : 800) << "the object does not cover the centre";
    EXPECT_LT(black, 400) << "the centre is black";

    // The shading varies across the drawn pixels.
    double sum = 0, sum2 = 0;
    int drawn = 0;
    for (int y = 0; y < int(kHeight); ++y)
        for (int x = 0; x < int(kWidth); ++x) {
            const uint8_t* p = pic.At(x, y);
            if (!Differs(p, ShaderScene::kBackground)) continue;
            sum += Luminance(p);
            sum2 += Luminance(p) * Luminance(p);
            ++drawn;
        }
    ASSERT_GT(drawn, 0);
    const double mean = sum / drawn, sd = std::sqrt(std::max(0.0, sum2 / drawn - mean * mean));
    EXPECT_GT(sd, 4.0) << "flat picture, mean " << mean;
    EXPECT_GT(mean, 20.0) << "dark picture";

    // Not the plain diffuse picture.
    if (info.name != "diffuse" && !sky) {
        const Picture diffusePic = Draw(scene, DrawableTest{"diffuse", 1});
        ASSERT_EQ(diffusePic.bgra.size(), pic.bgra.size());
        double diff = 0;
        for (size_t i = 0; i < pic.bgra.size(); i += 4)
            for (int c = 0; c < 3; ++c)
                diff += std::abs(int(pic.bgra[i + c]) - int(diffusePic.bgra[i + c]));
        EXPECT_GT(diff / (kWidth * kHeight), 2.0) << "looks like the diffuse picture";
    }
}

// tiles keeps the device's targets before it switches to its own; when that
// query fails it draws nothing and leaves the targets as they were.
TEST_F(SinglePassRender, TilesWithoutRenderTargetQueryDrawsNothing) {
    ScriptedCapsDevice scripted(device);
    ShaderScene scene;
    ASSERT_TRUE(scene.Create(&scripted, kWidth, kHeight));
    tiles t(HeadlessFeatures());
    ASSERT_TRUE(scene.InitTest(&t));
    ASSERT_TRUE(t.m_bSupported);
    // With a working query the object is drawn.
    auto drawn = [&](D3DCOLOR background) {
        IDirect3DSurface9* bb = BackBuffer();
        const std::vector<uint8_t> bytes = ReadBack(bb);
        bb->Release();
        int n = 0;
        for (size_t i = 0; i + 3 < bytes.size(); i += 4)
            n += Differs(&bytes[i], background);
        return n;
    };
    ASSERT_TRUE(scene.DrawFrame(&t));
    EXPECT_GT(drawn(ShaderScene::kBackground), 5000);

    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030, 1.0f, 0), D3D_OK);
    IDirect3DSurface9 *targetBefore = nullptr, *depthBefore = nullptr;
    device->GetRenderTarget(0, &targetBefore);
    device->GetDepthStencilSurface(&depthBefore);

    scripted.m_bFailGetRenderTarget = true;
    device->BeginScene();
    t.Render(&scripted, scene.object.pMesh, nullptr);
    device->EndScene();
    scripted.m_bFailGetRenderTarget = false;

    IDirect3DSurface9 *targetAfter = nullptr, *depthAfter = nullptr;
    device->GetRenderTarget(0, &targetAfter);
    device->GetDepthStencilSurface(&depthAfter);
    EXPECT_EQ(targetAfter, targetBefore);
    EXPECT_EQ(depthAfter, depthBefore);
    for (IDirect3DSurface9* s : {targetBefore, depthBefore, targetAfter, depthAfter})
        if (s) s->Release();
    EXPECT_EQ(drawn(0xFF102030), 0);
    t.Release(&scripted);
}

INSTANTIATE_TEST_SUITE_P(Tests, SinglePassRender, ::testing::ValuesIn(DrawableTests()),
                         [](const ::testing::TestParamInfo<DrawableTest>& info) { return info.param.name; });

} // namespace
