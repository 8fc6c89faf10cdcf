// The multi-pass tests on the headless device: the HDR tap tables and screen
// quads, one frame of each HDR mode (the bloom spreads beyond the object, the
// exposure changes the brightness, the picture matches its stored reference),
// the precision probe (s23e8 on this 32-bit pipeline, s10e5 when the probe
// rounds to 16 bits, and a probe that never fails still ends), fur with its
// fins and shells, and bump self-shadowing against plain bump mapping.
// Pictures are written as PNG files into the build tree for inspection.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "app_timer.h"
#include "archive.h"
#include "archive_password.h"
#include "bumpselfshadow.h"
#include "d3d9_fixture.h"
#include "diffuse.h"
#include "display_modes.h"
#include "envmap.h"
#include "fur.h"
#include "hdr.h"
#include "multipass_a_frames.h"
#include "precision.h"
#include "rt_pool.h"
#include "shader_scene.h"

namespace fs = std::filesystem;

namespace {

constexpr UINT kWidth = 320, kHeight = 240;

fs::path PictureDir() {
    return fs::path(GLIMMER_RUN_DIR) / ".." / "multipass_a_pictures";
}

void SavePicture(IDirect3DSurface9* surface, const std::string& name) {
    fs::create_directories(PictureDir());
    D3DXSaveSurfaceToFileA((PictureDir() / (name + ".png")).string().c_str(), D3DXIFF_PNG, surface, nullptr,
                           nullptr);
}

double Luma(const uint8_t* p) {
    return 0.11 * p[0] + 0.59 * p[1] + 0.3 * p[2];
}

double MeanLuma(const std::vector<uint8_t>& bgra) {
    double sum = 0;
    for (size_t i = 0; i < bgra.size(); i += 4)
        sum += Luma(&bgra[i]);
    return sum / double(bgra.size() / 4);
}

// ---------------------------------------------------------------------------
// Tap tables and quads (no drawing).

TEST(HdrTables, TapsAndOffsets) {
    hdr test{FeatureSet{}};
    test.BuildTapTables(1024, 768);
    const double w5 = 204, h5 = 153;
    struct Case {
        const char* what;
        const D3DXVECTOR4& tap;
        double x, y, z, w;
    };
    const Case cases[] = {
        // 5 x 5 point taps: x outer, y inner; corner and centre weights.
        {"point corner", test.m_avTapsPoint[0], -2 / w5, -2 / h5, 0.002969, 1 / h5},
        {"point centre", test.m_avTapsPoint[12], 0, 0, 0.162103, 1 / h5},
        {"point (-2, -1)", test.m_avTapsPoint[1], -2 / w5, -1 / h5, 0.013306, 1 / h5},
        {"point last", test.m_avTapsPoint[25], 1 / 1024.0, 1 / 768.0, 1 / w5, 1 / h5},
        // The 13-tap diamond in loop order.
        {"diamond axis 2", test.m_avTaps13Point[0], -2 / w5, 0, 0.024882, 1 / h5},
        {"diamond diagonal", test.m_avTaps13Point[1], -1 / w5, -1 / h5, 0.067638, 1 / h5},
        {"diamond next to centre", test.m_avTaps13Point[2], -1 / w5, 0, 0.111515, 1 / h5},
        {"diamond centre", test.m_avTaps13Point[6], 0, 0, 0.183858, 1 / h5},
        {"diamond last", test.m_avTaps13Point[13], 1 / 1024.0, 1 / 768.0, 1 / w5, 1 / h5},
        // Bilinear: y outer, x inner over the positions -1.182426, 0.377541, 2.
        {"bilinear 0", test.m_avTapsBilinear[0], -1.182426 / w5, -1.182426 / h5, 0.089216, 1 / h5},
        {"bilinear 1", test.m_avTapsBilinear[1], 0.377541 / w5, -1.182426 / h5, 0.193199, 1 / h5},
        {"bilinear 2", test.m_avTapsBilinear[2], 2 / w5, -1.182426 / h5, 0.016275, 1 / h5},
        {"bilinear centre", test.m_avTapsBilinear[4], 0.377541 / w5, 0.377541 / h5, 0.418378, 1 / h5},
        {"bilinear 5", test.m_avTapsBilinear[5], 2 / w5, 0.377541 / h5, 0.035244, 1 / h5},
        {"bilinear 8", test.m_avTapsBilinear[8], 2 / w5, 2 / h5, 0.002969, 1 / h5},
        {"bilinear last", test.m_avTapsBilinear[9], 1 / 1024.0, 1 / 768.0, 1 / w5, 1 / h5},
        // Down-sampling offsets: only x and y set.
        {"64_16 first", test.m_avTaps64_16[0], -0.5 / 64, -0.5 / 64, 0, 0},
        {"64_16 row 1 col 3", test.m_avTaps64_16[7], 2.5 / 64, 0.5 / 64, 0, 0},
        {"16_4 last", test.m_avTaps16_4[15], 2.5 / 16, 2.5 / 16, 0, 0},
        {"4_1 first", test.m_avTaps4_1[0], -0.375, -0.375, 0, 0},
        {"4_1 last", test.m_avTaps4_1[3], -0.125, -0.125, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(c.tap.x, c.x, 1e-6) << c.what;
        EXPECT_NEAR(c.tap.y, c.y, 1e-6) << c.what;
        EXPECT_NEAR(c.tap.z, c.z, 2e-6) << c.what;
        EXPECT_NEAR(c.tap.w, c.w, 1e-6) << c.what;
    }
    // Each weight table adds up to 1 over its taps.
    struct Sum {
        const D3DXVECTOR4* taps;
        int n;
    };
    for (const Sum& s :
         {Sum{test.m_avTapsPoint, 25}, Sum{test.m_avTaps13Point, 13}, Sum{test.m_avTapsBilinear, 9}}) {
        double sum = 0;
        for (int i = 0; i < s.n; ++i)
            sum += s.taps[i].z;
        EXPECT_NEAR(sum, 1.0, 1e-5) << s.n << " taps";
    }
}

TEST(HdrTables, ScreenQuads) {
    struct Case {
        float w, h;
    };
    for (const Case c : {Case{1024, 768}, Case{204, 153}, Case{160, 120}}) {
        QuadVertex q[4];
        BuildScreenQuad(c.w, c.h, q);
        const QuadVertex expected[4] = {{-0.5f, -0.5f, 0, 1, 0, 0},
                                        {c.w - 0.5f, -0.5f, 0, 1, 1, 0},
                                        {-0.5f, c.h - 0.5f, 0, 1, 0, 1},
                                        {c.w - 0.5f, c.h - 0.5f, 0, 1, 1, 1}};
        EXPECT_EQ(memcmp(q, expected, sizeof q), 0) << c.w << " x " << c.h;
    }
}

// ---------------------------------------------------------------------------
// Drawing fixtures.

class MultipassTest : public DeviceTest {
  protected:
    void SetUp() override {
        DeviceTest::SetUp();
        CreateDevice(kWidth, kHeight, D3DFMT_A8R8G8B8);
        ASSERT_TRUE(scene.Create(device, kWidth, kHeight));
    }
    void TearDown() override {
        scene.Destroy();
        DeviceTest::TearDown();
    }
    std::vector<uint8_t> Picture(const std::string& name) {
        IDirect3DSurface9* bb = BackBuffer();
        std::vector<uint8_t> bgra = ReadBack(bb);
        SavePicture(bb, name);
        bb->Release();
        return bgra;
    }
    // Texels of a half-float target whose red exceeds a value.
    int CountAbove(IDirect3DSurface9* surface, float value) {
        const std::vector<uint8_t> bytes = ReadBack(surface);
        int n = 0;
        for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
            uint16_t h;
            memcpy(&h, &bytes[i], 2);
            n += HalfToFloat(h) > value;
        }
        return n;
    }
    ShaderScene scene;
};

// ---------------------------------------------------------------------------
// HDR frames.

struct HdrCase {
    const char* name;
    int mode;           // 1 hdr, 2 hdr_linear_fb, 3 hdr_linear_ps
    bool floatBlending; // the device's half-float blending flag as the tests see it
};

class HdrFrame : public MultipassTest, public ::testing::WithParamInterface<HdrCase> {};

TEST_P(HdrFrame, BloomSpreadsAndExposureScales) {
    const HdrCase& c = GetParam();
    FeatureSet features = HeadlessFeatures();
    features.RT_A16B16G16R16F_Blending = c.floatBlending;
    MultipassFrames frames(scene, features);
    ASSERT_TRUE(frames.LoadHdrEnvironment());
    ASSERT_TRUE(frames.InitHdr());
    shaderbase* h = frames.hdrTests[c.mode];
    ASSERT_TRUE(h->m_bSupported) << c.name;
    if (c.mode == 1) {
        // No shadow-map partner here: hdr owns its scene copy; without
        // float blending the composite reads the integer copy.
        hdr* owner = static_cast<hdr*>(h);
        EXPECT_FALSE(owner->m_bSharedSceneCopy);
        EXPECT_NE(owner->m_cSceneCopy, nullptr);
        EXPECT_EQ(owner->m_nSmallWidth, 64);
        EXPECT_EQ(owner->m_nSmallHeight, 48);
        EXPECT_EQ(owner->m_Stages.CompositeSource(), c.floatBlending ? owner->m_cBlurA : owner->m_cComposite);
    }

    // The plain frame: sky and object with the ordinary environment maps.
    ASSERT_TRUE(frames.DrawPlain(true));
    const std::vector<uint8_t> plain = Picture(std::string("hdr_plain"));

    // The bright pass of the second scene (the sun of the half-float sky)
    // and, after the six blur iterations, the bloom: texels above zero.
    hdr* owner = static_cast<hdr*>(frames.hdrTests[1]);
    int brightTexels = 0;
    auto countBright = [&]() {
        ASSERT_TRUE(h->Downsample(device));
        brightTexels = CountAbove(owner->m_sBlurA, 1e-4f);
    };
    g_fExposure = 1.0f;
    ASSERT_TRUE(frames.DrawHdr(h, true, nullptr, countBright));
    const int bloomTexels = CountAbove(owner->m_sBlurA, 1e-4f);
    const std::vector<uint8_t> bloom = Picture(std::string(c.name));
    g_fExposure = 2.0f;
    ASSERT_TRUE(frames.DrawHdr(h, true));
    const std::vector<uint8_t> bright = Picture(std::string(c.name) + "_exposure2");
    g_fExposure = 1.0f;

    // The blur spreads the bright areas: many more texels carry bloom than
    // passed the bright pass, and the frame gets brighter than the plain one
    // there.
    EXPECT_GT(brightTexels, 10) << "nothing above the bright-pass threshold";
    EXPECT_GT(bloomTexels, brightTexels * 2) << "the blur does not spread";
    printf("bright-pass texels %d, bloom texels %d of %d\n", brightTexels, bloomTexels,
           owner->m_nSmallWidth * owner->m_nSmallHeight);
    int glowing = 0;
    for (size_t i = 0; i < plain.size(); i += 4)
        glowing += Luma(&bloom[i]) > Luma(&plain[i]) + 6.0;
    // About 1400 pixels of this scene glow with the linear-colour sky; a frame
    // without bloom has none.
    EXPECT_GT(glowing, 1000) << "little bloom in the frame";
    EXPECT_LT(glowing, int(kWidth * kHeight)) << "everything glows";

    // Exposure 2 brightens the frame clearly.
    EXPECT_GT(MeanLuma(bright), MeanLuma(bloom) * 1.4);

    EXPECT_TRUE(MatchesReference(bloom, kWidth, kHeight, c.name));
    frames.ReleaseHdr();
}

INSTANTIATE_TEST_SUITE_P(Modes, HdrFrame,
                         ::testing::Values(HdrCase{"hdr", 1, true}, HdrCase{"hdr_no_fp_blending", 1, false},
                                           HdrCase{"hdr_linear_fb", 2, true},
                                           HdrCase{"hdr_linear_ps", 3, true}),
                         [](const ::testing::TestParamInfo<HdrCase>& info) { return info.param.name; });

TEST_F(MultipassTest, HdrLinearTestsNeedTheirFeatures) {
    // Without half-float blending hdr_linear_fb stays unsupported; hdr and
    // hdr_linear_ps still run. The frame of an unsupported test draws nothing
    // and fails nothing.
    FeatureSet features = HeadlessFeatures();
    features.RT_A16B16G16R16F_Blending = 0;
    MultipassFrames frames(scene, features);
    ASSERT_TRUE(frames.InitHdr());
    EXPECT_TRUE(frames.hdrTests[1]->m_bSupported);
    EXPECT_FALSE(frames.hdrTests[2]->m_bSupported);
    EXPECT_TRUE(frames.hdrTests[3]->m_bSupported);
    for (auto hook : {&shaderbase::AfterFirstScene, &shaderbase::BeforeSecondScene, &shaderbase::FilterPass1,
                      &shaderbase::FilterPass2, &shaderbase::FinalPass})
        EXPECT_TRUE((frames.hdrTests[2]->*hook)(device));
    frames.ReleaseHdr();
}

// ---------------------------------------------------------------------------
// Precision.

class PrecisionTest : public MultipassTest {
  protected:
    std::unique_ptr<precision> Make() {
        auto test = std::make_unique<precision>(HeadlessFeatures());
        return test;
    }
    static void Clear() {
        for (LONG* v : {&g_nPrecS11, &g_nPrecE11, &g_nPrecS14, &g_nPrecE14, &g_nPrecS20, &g_nPrecE20,
                        &g_nPrecS20pp, &g_nPrecE20pp, &g_nPrecS30, &g_nPrecE30, &g_nPrecS30pp, &g_nPrecE30pp})
            *v = 0;
    }
    // Measures once; returns the twelve widths in report order.
    std::vector<int> Measure(precision* test) {
        Clear();
        EXPECT_TRUE(scene.InitTest(test));
        EXPECT_TRUE(test->m_bSupported);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF808080, 1.0f, 0);
        device->BeginScene();
        test->Render(device, scene.object.pMesh, nullptr);
        device->EndScene();
        EXPECT_TRUE(test->Release(device));
        return {g_nPrecS11,   g_nPrecE11,   g_nPrecS14, g_nPrecE14, g_nPrecS20,   g_nPrecE20,
                g_nPrecS20pp, g_nPrecE20pp, g_nPrecS30, g_nPrecE30, g_nPrecS30pp, g_nPrecE30pp};
    }
};

TEST_F(PrecisionTest, MeasuresThe32BitPipeline) {
    auto test = Make();
    const std::vector<int> widths = Measure(test.get());
    const char* names[] = {"1.1", "1.4", "2.0", "2.0 pp", "3.0", "3.0 pp"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(widths[2 * i], 23) << names[i] << " significand";
        EXPECT_EQ(widths[2 * i + 1], 8) << names[i] << " exponent";
    }
    // The measurement leaves the frame cleared to black and the device on the back buffer.
    const std::vector<uint8_t> pic = Picture("precision");
    EXPECT_EQ(MeanLuma(pic), 0.0);
    EXPECT_STREQ(test->GetDescription(), "");
}

TEST_F(PrecisionTest, CountsFollowThePipelineWidth) {
    // The probe rounding every result to 16 bits is a pipeline of s10e5.
    auto test = Make();
    const D3DXMACRO defines[] = {{"PROBE_ROUNDS_TO_HALF", "1"}, {nullptr, nullptr}};
    test->m_pProbeDefines = defines;
    const std::vector<int> widths = Measure(test.get());
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(widths[2 * i], 10) << i;
        EXPECT_EQ(widths[2 * i + 1], 5) << i;
    }
}

TEST_F(PrecisionTest, AProbeThatNeverFailsEnds) {
    // A pipeline that always reports exact arithmetic must not hang the
    // measurement: each loop stops at its bound.
    // The working directory links the real effect file: replace the link, not its target.
    fs::remove("hlsl_precision.fx");
    std::ofstream("hlsl_precision.fx", std::ios::trunc) << R"(
string PrecisionShader_desc = "Precision";
texture tHighPrecRenderTarget;
texture tHighPrecRenderTarget2;
float4 values;
half4 Exact(float2 uv : TEXCOORD0) : COLOR { return half4(1, 0, 0, 1); }
#define T(name, profile) technique name { \
    pass P0 { VertexShader = NULL; PixelShader = compile profile Exact(); ZEnable = false; } \
    pass P1 { VertexShader = NULL; PixelShader = compile profile Exact(); ZEnable = false; } }
T(PrecisionShader30, ps_3_0) T(PrecisionShader20, ps_2_0) T(PrecisionShader14, ps_1_4) T(PrecisionShader11, ps_1_1)
)";
    auto test = Make();
    const std::vector<int> widths = Measure(test.get());
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(widths[2 * i], kPrecisionSignificandLimit - 1) << i;
        EXPECT_EQ(widths[2 * i + 1], kPrecisionExponentLimit + 2) << i;
    }
}

// ---------------------------------------------------------------------------
// Fur and bump self-shadowing.

TEST_F(MultipassTest, FurGrowsBeyondTheSkin) {
    ASSERT_NE(scene.object.pFins, nullptr);
    fur test(HeadlessFeatures());
    ASSERT_TRUE(scene.InitTest(&test));
    ASSERT_TRUE(test.m_bSupported);
    EXPECT_STREQ(test.GetDescription(), "Fur");

    // Without fins nothing is drawn, but the fur time still advances.
    ID3DXMesh* fins = scene.object.pFins;
    scene.object.pFins = nullptr;
    const float before = g_fFurTime;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(scene.DrawFrame(&test));
    scene.object.pFins = fins;
    EXPECT_GT(g_fFurTime, before);
    const std::vector<uint8_t> bare = Picture("fur_without_fins");

    // A fixed fur time and a still clock for the stored picture; the same
    // frame drawn again must give the same picture (no state left behind by
    // the blended passes).
    g_fFurTime = 1000.0f;
    AppTimer(TIMER_START); // a clock that never ran does not stop
    AppTimer(TIMER_STOP);
    AppTimer(TIMER_GETELAPSEDTIME);
    ASSERT_TRUE(scene.DrawFrame(&test));
    const std::vector<uint8_t> furry = Picture("fur");
    {
        ASSERT_TRUE(scene.DrawFrame(&test));
        const std::vector<uint8_t> again = Picture("fur_again");
        size_t changed = 0;
        for (size_t i = 0; i < again.size(); ++i)
            changed += std::abs(int(again[i]) - int(furry[i])) > 2;
        EXPECT_EQ(changed, 0u) << "the second frame differs";
    }
    AppTimer(TIMER_START);

    diffuse plain(HeadlessFeatures());
    ASSERT_TRUE(scene.InitTest(&plain));
    ASSERT_TRUE(scene.DrawFrame(&plain));
    const std::vector<uint8_t> skin = Picture("fur_reference_diffuse");

    auto covered = [](const std::vector<uint8_t>& bgra) {
        const D3DCOLOR bg = ShaderScene::kBackground;
        int n = 0;
        for (size_t i = 0; i < bgra.size(); i += 4)
            n += std::abs(bgra[i] - int(bg & 0xFF)) + std::abs(bgra[i + 1] - int((bg >> 8) & 0xFF)) +
                     std::abs(bgra[i + 2] - int((bg >> 16) & 0xFF)) >
                 12;
        return n;
    };
    EXPECT_EQ(covered(bare), 0);
    EXPECT_GT(covered(furry), covered(skin) * 105 / 100) << "the shells stay inside the silhouette";
    EXPECT_TRUE(MatchesReference(furry, kWidth, kHeight, "fur"));
    EXPECT_TRUE(plain.Release(device));
    EXPECT_TRUE(test.Release(device));
}

TEST_F(MultipassTest, SelfShadowDarkensTheBumps) {
    bumpselfshadow shadowed(HeadlessFeatures());
    bump plain(HeadlessFeatures());
    ASSERT_TRUE(scene.InitTest(&shadowed));
    ASSERT_TRUE(scene.InitTest(&plain));
    for (int i = 0; i < kHorizonMapCount; ++i) {
        EXPECT_NE(shadowed.m_apHorizonMaps[i], nullptr);
        EXPECT_NE(shadowed.m_apBasisMaps[i], nullptr);
    }
    ASSERT_TRUE(scene.DrawFrame(&shadowed));
    const std::vector<uint8_t> withShadow = Picture("bumpselfshadow");
    ASSERT_TRUE(scene.DrawFrame(&plain));
    const std::vector<uint8_t> without = Picture("bump");

    int darker = 0, lighter = 0;
    for (size_t i = 0; i < withShadow.size(); i += 4) {
        const double d = Luma(&withShadow[i]) - Luma(&without[i]);
        darker += d < -10.0;
        lighter += d > 10.0;
    }
    EXPECT_GT(darker, 300) << "no self-shadowed texels";
    EXPECT_GT(darker, lighter * 2);
    EXPECT_TRUE(MatchesReference(withShadow, kWidth, kHeight, "bumpselfshadow"));
    EXPECT_TRUE(shadowed.Release(device));
    EXPECT_TRUE(plain.Release(device));
    EXPECT_EQ(shadowed.m_apHorizonMaps[0], nullptr);
}

} // namespace
