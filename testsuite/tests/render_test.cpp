// Every single-pass test and the sky dome on the headless device: it
// initialises with all twelve variants, draws the archive's object, and the
// picture shows it (the object covers the centre, the picture is neither black
// nor flat, and it differs from the plain diffuse picture). The pictures are
// written as PNG files into the build tree for inspection.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app_timer.h"
#include "d3d9_fixture.h"
#include "scripted_caps_device.h"
#include "shader_scene.h"
#include "diffuse.h"
#include "phong.h"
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

// A picture reduced to 80 x 60 by box averaging, as RGB bytes: the stored
// regression pictures ("reference/<test>.ppm", binary PPM) are kept at this size.
constexpr UINT kRefWidth = 80, kRefHeight = 60;

std::vector<uint8_t> Reduce(const Picture& pic) {
    std::vector<uint8_t> rgb(kRefWidth * kRefHeight * 3);
    const UINT bx = kWidth / kRefWidth, by = kHeight / kRefHeight;
    for (UINT y = 0; y < kRefHeight; ++y)
        for (UINT x = 0; x < kRefWidth; ++x)
            for (int c = 0; c < 3; ++c) {
                unsigned sum = 0;
                for (UINT j = 0; j < by; ++j)
                    for (UINT i = 0; i < bx; ++i)
                        sum += pic.At(x * bx + i, y * by + j)[2 - c];
                rgb[(y * kRefWidth + x) * 3 + c] = uint8_t(sum / (bx * by));
            }
    return rgb;
}

std::filesystem::path ReferencePath(const std::string& name) {
    return std::filesystem::path(GLIMMER_SOURCE_DIR) / "testsuite" / "tests" / "reference" / (name + ".ppm");
}

bool ReadPpm(const std::filesystem::path& path, std::vector<uint8_t>* rgb) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    unsigned w = 0, h = 0, max = 0;
    if (!(in >> magic >> w >> h >> max) || magic != "P6" || w != kRefWidth || h != kRefHeight || max != 255)
        return false;
    in.get();
    rgb->resize(size_t(w) * h * 3);
    return bool(in.read(reinterpret_cast<char*>(rgb->data()), std::streamsize(rgb->size())));
}

void WritePpm(const std::filesystem::path& path, const std::vector<uint8_t>& rgb) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << kRefWidth << " " << kRefHeight << "\n255\n";
    out.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
}

class SinglePassRender : public DeviceTest, public ::testing::WithParamInterface<DrawableTest> {
  protected:
    void SetUp() override {
        DeviceTest::SetUp();
        CreateDevice(kWidth, kHeight, D3DFMT_X8R8G8B8);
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
        IDirect3DSurface9* bb = BackBuffer();
        // The clock stands still, so animated tests (fur) draw the same picture each frame.
        AppTimer(TIMER_START); // a clock that never ran does not stop
        AppTimer(TIMER_STOP);
        AppTimer(TIMER_GETELAPSEDTIME);
        test->SelectProfile(1);
        EXPECT_TRUE(scene.DrawFrame(test.get(), sky));
        const std::vector<uint8_t> first = ReadBack(bb);
        for (DWORD code : kEffectTableCodes) {
            test->SelectProfile(code);
            EXPECT_TRUE(scene.DrawFrame(test.get(), sky)) << code;
        }
        test->SelectProfile(1);
        EXPECT_TRUE(scene.DrawFrame(test.get(), sky));
        pic.bgra = ReadBack(bb);
        // State left by earlier frames and variants must not change the picture.
        size_t changed = 0;
        for (size_t i = 0; i < pic.bgra.size() && i < first.size(); ++i)
            changed += std::abs(int(pic.bgra[i]) - int(first[i])) > 2;
        EXPECT_LT(changed, pic.bgra.size() / 1000) << "the picture changes from frame to frame";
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

    // The stored picture of the test guards against regressions; the
    // analytic tests are checked against their formulas instead.
    // GLIMMER_UPDATE_SHADER_REFERENCES=1 rewrites the stored pictures.
    if (info.name != "diffuse" && info.name != "phong") {
        const std::vector<uint8_t> reduced = Reduce(pic);
        const std::filesystem::path ref = ReferencePath(info.name);
        if (getenv("GLIMMER_UPDATE_SHADER_REFERENCES")) WritePpm(ref, reduced);
        std::vector<uint8_t> stored;
        ASSERT_TRUE(ReadPpm(ref, &stored)) << ref << " missing; run with GLIMMER_UPDATE_SHADER_REFERENCES=1";
        double total = 0;
        int far = 0;
        for (size_t i = 0; i < stored.size(); ++i) {
            const int d = std::abs(int(stored[i]) - int(reduced[i]));
            total += d;
            far += d > 40;
        }
        EXPECT_LT(total / stored.size(), 3.0) << "differs from " << ref;
        EXPECT_LT(far, int(stored.size() / 100)) << "differs from " << ref;
    }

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

// The analytic models on a unit sphere: pixels well inside the silhouette are
// compared with the same formula evaluated on the CPU (material constants read
// from the effect), for the Lambert test and the directional Phong test.
TEST_F(SinglePassRender, LambertAndPhongMatchTheirFormulasOnASphere) {
    ShaderScene scene;
    ASSERT_TRUE(scene.Create(device, kWidth, kHeight));
    MeshObject sphere("sphere.x");
    ASSERT_TRUE(sphere.Load(device, false, 1.0f));
    const D3DXVECTOR3 eye(0.0f, 0.0f, -3.0f), at(0.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f);
    D3DXMATRIX world, view, proj;
    D3DXMatrixIdentity(&world);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    const float fov = D3DX_PI / 4.0f, aspect = float(kWidth) / float(kHeight);
    D3DXMatrixPerspectiveFovLH(&proj, fov, aspect, 0.1f, 100.0f);

    diffuse lambert(HeadlessFeatures());
    phong directional(HeadlessFeatures());
    for (shaderbase* test : {static_cast<shaderbase*>(&lambert), static_cast<shaderbase*>(&directional)}) {
        SCOPED_TRACE(test == &lambert ? "diffuse" : "phong");
        ASSERT_TRUE(scene.InitTest(test));
        test->SetMatrices(device, world, view, proj, eye);
        scene.stateManager->SetRenderState(D3DRS_SRGBWRITEENABLE, TRUE);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        sphere.DrawWith(device, test);
        ASSERT_EQ(device->EndScene(), D3D_OK);
        IDirect3DSurface9* bb = BackBuffer();
        const std::vector<uint8_t> pixels = ReadBack(bb);
        bb->Release();

        D3DXVECTOR4 diffuseColor, ambient, specular(0, 0, 0, 0);
        float power = 1.0f;
        ID3DXEffect* fx = test->m_pEffect;
        ASSERT_EQ(fx->GetVector("DiffuseColor", &diffuseColor), D3D_OK);
        ASSERT_EQ(fx->GetVector("AmbientColor", &ambient), D3D_OK);
        const bool withSpecular = test == &directional;
        if (withSpecular) {
            ASSERT_EQ(fx->GetVector("SpecularColor", &specular), D3D_OK);
            ASSERT_EQ(fx->GetFloat("SpecularPower", &power), D3D_OK);
        }
        D3DXVECTOR3 light(-test->m_vLightDir.x, -test->m_vLightDir.y, -test->m_vLightDir.z);
        D3DXVec3Normalize(&light, &light);

        int compared = 0, off = 0;
        float brightestExpected = -1.0f, brightestGot = -1.0f;
        D3DXVECTOR2 expectedAt(0, 0), gotAt(0, 0);
        for (UINT py = 4; py < kHeight; py += 8)
            for (UINT px = 4; px < kWidth; px += 8) {
                // The eye ray through the pixel centre, hitting the unit sphere.
                const float x = ((px + 0.5f) / kWidth * 2.0f - 1.0f) * std::tan(fov / 2) * aspect;
                const float y = (1.0f - (py + 0.5f) / kHeight * 2.0f) * std::tan(fov / 2);
                D3DXVECTOR3 dir(x, y, 1.0f);
                D3DXVec3Normalize(&dir, &dir);
                const float b = D3DXVec3Dot(&eye, &dir), c = D3DXVec3Dot(&eye, &eye) - 1.0f;
                if (b * b - c <= 0.0f) continue;
                const D3DXVECTOR3 p = eye + dir * (-b - std::sqrt(b * b - c));
                if (-p.z < 0.6f) continue; // away from the silhouette
                const D3DXVECTOR3 n = p;
                float expected[3];
                const float ndotl = std::clamp(D3DXVec3Dot(&n, &light), 0.0f, 1.0f);
                D3DXVECTOR3 v = eye - p;
                D3DXVec3Normalize(&v, &v);
                const D3DXVECTOR3 r = n * (2.0f * D3DXVec3Dot(&v, &n)) - v;
                const float spec =
                    withSpecular ? std::pow(std::clamp(D3DXVec3Dot(&r, &light), 0.0f, 1.0f), power) : 0.0f;
                const float* dc = &diffuseColor.x;
                const float* ac = &ambient.x;
                const float* sc = &specular.x;
                for (int k = 0; k < 3; ++k) {
                    // Linear result, written gamma-encoded (sRGB) as the scene draws.
                    const float linear = std::clamp(dc[k] * ndotl + sc[k] * spec + ac[k], 0.0f, 1.0f);
                    const float encoded = linear <= 0.0031308f
                                              ? 12.92f * linear
                                              : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
                    expected[k] = encoded * 255.0f;
                }
                const uint8_t* q = &pixels[(size_t(py) * kWidth + px) * 4];
                const float got[3] = {float(q[2]), float(q[1]), float(q[0])}; // r, g, b
                ++compared;
                bool bad = false;
                for (int k = 0; k < 3; ++k)
                    bad |= std::abs(got[k] - expected[k]) > 8.0f;
                // The highlight (power 32) magnifies the faceting of the mesh's
                // normals: it is compared by its position below.
                if (spec > 0.02f)
                    --compared;
                else
                    off += bad;
                const float expectedSum = expected[0] + expected[1] + expected[2],
                            gotSum = got[0] + got[1] + got[2];
                if (expectedSum > brightestExpected) {
                    brightestExpected = expectedSum;
                    expectedAt = D3DXVECTOR2(float(px), float(py));
                }
                if (gotSum > brightestGot) {
                    brightestGot = gotSum;
                    gotAt = D3DXVECTOR2(float(px), float(py));
                }
            }
        EXPECT_GT(compared, 100);
        const D3DXVECTOR2 shift = gotAt - expectedAt;
        EXPECT_LE(std::hypot(shift.x, shift.y), 16.0f) << "the brightest point is elsewhere";
        EXPECT_LE(off, compared / 50) << off << " of " << compared << " pixels differ from the formula";
        EXPECT_TRUE(test->Release(device));
    }
    sphere.Release();
}

INSTANTIATE_TEST_SUITE_P(Tests, SinglePassRender, ::testing::ValuesIn(DrawableTests()),
                         [](const ::testing::TestParamInfo<DrawableTest>& info) { return info.param.name; });

} // namespace
