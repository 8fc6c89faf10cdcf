// The NPR and shadow-map tests on the headless device: the filter and jitter
// tables, the light matrices and the screen quads; one NPR frame with one and
// with two render targets (hatching strokes and dark outlines, both modes
// alike); one shadow-map frame per variant (an occluder between the light and
// the object darkens part of the object); the stored pictures; the partner
// rules (npr borrows hdr's scene copy, shadowmap_fc runs on shadowmap's
// targets and releases none of them). Pictures are written as PNG files into
// the build tree for inspection.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "d3d9_fixture.h"
#include "diffuse.h"
#include "display_modes.h"
#include "hdr.h"
#include "multipass_a_frames.h"
#include "npr.h"
#include "rt_pool.h"
#include "shader_scene.h"
#include "shadowmap.h"

namespace fs = std::filesystem;

namespace {

constexpr UINT kWidth = 320, kHeight = 240;
// Distance of the light from the object's centre: the maps keep depths
// within a few units of the light.
constexpr float kLightDistance = 2.5f;
// ShaderScene::kBackground in memory order.
constexpr uint8_t kBackgroundBgra[4] = {0x40, 0x30, 0x20, 0xFF};

fs::path PictureDir() {
    return fs::path(GLIMMER_RUN_DIR) / ".." / "multipass_b_pictures";
}

void SavePicture(IDirect3DSurface9* surface, const std::string& name) {
    fs::create_directories(PictureDir());
    D3DXSaveSurfaceToFileA((PictureDir() / (name + ".png")).string().c_str(), D3DXIFF_PNG, surface, nullptr,
                           nullptr);
}

double Luma(const uint8_t* p) {
    return 0.11 * p[0] + 0.59 * p[1] + 0.3 * p[2];
}

double Now() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ---------------------------------------------------------------------------
// Tables, matrices and quads (no drawing).

TEST(MultipassBTables, FilterTapsForTheBackBuffer) {
    D3DXVECTOR4 taps[9];
    npr::BuildFilterTaps(1024, 768, taps);
    const float dx = 0.0009765625f, dy = static_cast<float>(1.0 / 768);
    const float expected[9][2] = {{0, 0},   {0, dy},   {-dx, 0},   {0, -dy}, {dx, 0},
                                  {dx, dy}, {-dx, dy}, {-dx, -dy}, {dx, -dy}};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(taps[i].x, expected[i][0]) << "tap " << i;
        EXPECT_EQ(taps[i].y, expected[i][1]) << "tap " << i;
        EXPECT_EQ(taps[i].z, 0.0f);
        EXPECT_EQ(taps[i].w, 0.0f);
    }
    EXPECT_FLOAT_EQ(taps[5].y, 0.0013020834f);
}

TEST(MultipassBTables, JitterDecoding) {
    struct Case {
        BYTE c;
        float offset;
    };
    for (const Case k : {Case{0, -0.00390625f}, Case{255, 0.00390625f}, Case{128, 0.0000153186f},
                         Case{127, -0.0000153186f}, Case{64, -0.00194547f}})
        EXPECT_NEAR(JitterOffset(k.c), k.offset, 1e-8) << int(k.c);

    // Texel (0, 0) of each slice, bytes in memory order blue, green, red, alpha.
    constexpr UINT kPitch = 64;
    std::vector<BYTE> volume(16 * kPitch, 0x99);
    for (int i = 0; i < 16; ++i) {
        BYTE* t = &volume[i * kPitch];
        t[0] = BYTE(i * 16);
        t[1] = 255;
        t[2] = 0;
        t[3] = BYTE(255 - i);
    }
    D3DXVECTOR4 taps[16];
    shadowmap::DecodeJitter(volume.data(), kPitch, taps);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(taps[i].x, JitterOffset(BYTE(i * 16))) << i;
        EXPECT_EQ(taps[i].y, 0.00390625f) << i;
        EXPECT_EQ(taps[i].z, -0.00390625f) << i;
        EXPECT_EQ(taps[i].w, JitterOffset(BYTE(255 - i))) << i;
    }
}

TEST(MultipassBTables, LightTextureAdjustment) {
    const D3DXMATRIX t = ShadowTextureAdjustment(512, 512);
    const float expected[4][4] = {
        {0.5f, 0, 0, 0}, {0, -0.5f, 0, 0}, {0, 0, 1, 0}, {0.5009765625f, 0.5009765625f, 0, 1}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(t(r, c), expected[r][c]) << r << "," << c;

    // Clip-space corners land on the map's texel centres, y flipped.
    struct Case {
        float x, y, u, v;
    };
    for (const Case k : {Case{-1, 1, 0.0009765625f, 0.0009765625f}, Case{1, -1, 1.0009765625f, 1.0009765625f},
                         Case{0, 0, 0.5009765625f, 0.5009765625f}}) {
        D3DXVECTOR4 in(k.x, k.y, 0.25f, 1.0f), out;
        D3DXVec4Transform(&out, &in, &t);
        EXPECT_FLOAT_EQ(out.x, k.u);
        EXPECT_FLOAT_EQ(out.y, k.v);
        EXPECT_FLOAT_EQ(out.z, 0.25f);
        EXPECT_FLOAT_EQ(out.w, 1.0f);
    }
}

// ---------------------------------------------------------------------------
// Drawing fixture.

class MultipassBTest : public DeviceTest {
  protected:
    void SetUp() override {
        DeviceTest::SetUp();
        if (const char* w = getenv("GLIMMER_MULTIPASS_B_SIZE")) // e.g. 1024x768 for the pass split
            sscanf(w, "%ux%u", &width, &height);
        CreateDevice(width, height, D3DFMT_A8R8G8B8);
        ASSERT_TRUE(scene.Create(device, width, height));
        ASSERT_TRUE(SUCCEEDED(device->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                                    D3DPOOL_DEFAULT, &sharedRT, nullptr)));
        sharedRT->GetSurfaceLevel(0, &sharedRTSurface);
        ASSERT_TRUE(SUCCEEDED(device->CreateDepthStencilSurface(
            width, height, D3DFMT_D24X8, D3DMULTISAMPLE_NONE, 0, FALSE, &sharedDepth, nullptr)));
    }
    void TearDown() override {
        SafeRelease(sharedRTSurface);
        SafeRelease(sharedRT);
        SafeRelease(sharedDepth);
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
    void Bind(shaderbase* t) {
        t->SetBaseMap(scene.shared.pBaseMap);
        t->SetNormalMap(scene.shared.pNormalMap);
        t->SetNoiseVolumeMap(scene.shared.pNoiseMap);
        t->SetEnvironmentMaps(scene.shared.pEnvironmentMap, scene.shared.pDiffuseEnvironmentMap);
        t->SetSharedRenderTarget(sharedRT, sharedRTSurface);
        t->SetSharedDepthBuffer(sharedDepth);
    }
    bool Begin() {
        scene.stateManager->DirtyCachedValues();
        scene.stateManager->SetRenderState(D3DRS_SRGBWRITEENABLE, FALSE);
        scene.stateManager->SetRenderState(D3DRS_ZENABLE, TRUE);
        return SUCCEEDED(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER,
                                       ShaderScene::kBackground, 1.0f, 0)) &&
               SUCCEEDED(device->BeginScene()) && SUCCEEDED(device->GetRenderTarget(0, &savedTarget)) &&
               SUCCEEDED(device->GetDepthStencilSurface(&savedDepth));
    }
    void Restore() {
        device->SetRenderTarget(0, savedTarget);
        device->SetDepthStencilSurface(savedDepth);
        SafeRelease(savedTarget);
        SafeRelease(savedDepth);
    }
    // The laps of one frame, each ended with the device's work finished.
    void Lap(const char* stage) {
        if (!timing) return;
        FinishDeviceWork(device);
        const double t = Now();
        printf("  %-28s %8.2f ms\n", stage, t - lapStart);
        lapStart = t;
    }

    UINT width = kWidth, height = kHeight;
    ShaderScene scene;
    IDirect3DTexture9* sharedRT = nullptr;
    IDirect3DSurface9* sharedRTSurface = nullptr;
    IDirect3DSurface9* sharedDepth = nullptr;
    IDirect3DSurface9 *savedTarget = nullptr, *savedDepth = nullptr;
    bool timing = getenv("GLIMMER_MULTIPASS_B_SIZE") != nullptr;
    double lapStart = 0;
};

// ---------------------------------------------------------------------------
// NPR.

class NprFrame : public MultipassBTest {
  protected:
    // Both phases, with hdr as partner when given.
    bool InitNpr(npr& test, shaderbase* partner) {
        StartRT_DSList();
        if (!test.InitHighPriority(device, scene.stateManager, width, height, partner)) return false;
        if (FAILED(EndRT_DSList(device))) return false;
        return test.AcquireSurfaces(partner) && test.Init(device, scene.stateManager, width, height, partner);
    }
    // One frame as the application draws it: the object with the NPR test,
    // the edge passes, the composite onto the back buffer.
    bool Draw(npr& test, bool twoTargets) {
        g_bNprTwoTargets = twoTargets;
        Bind(&test);
        lapStart = Now();
        if (!Begin() || !test.BeforeScene(device)) return false;
        test.SetLightDirection(D3DXVECTOR3(-1.2f, 1.6f, -1.4f));
        test.SetMatrices(device, scene.world, scene.view, scene.proj, scene.eye);
        scene.object.DrawWith(device, &test);
        Lap(twoTargets ? "object, 2 targets" : "object, 1 target 2 passes");
        if (!test.AfterScene(device)) return false;
        Lap("find + filter edges");
        Restore();
        if (!test.FinalPass(device)) return false;
        Lap("composite");
        g_bNprTwoTargets = 0;
        return SUCCEEDED(device->EndScene());
    }
};

TEST_F(NprFrame, HatchingAndOutlinesWithOneAndTwoTargets) {
    npr test(HeadlessFeatures());
    ASSERT_TRUE(InitNpr(test, nullptr));
    ASSERT_TRUE(test.m_bSupported);
    EXPECT_FALSE(test.m_bSharedSceneCopy);
    ASSERT_NE(test.m_cFilteredEdges, nullptr);

    ASSERT_TRUE(Draw(test, false));
    const std::vector<uint8_t> one = Picture("npr_1rt");
    // Object pixels: those with a normal in the normal/depth target.
    const std::vector<uint8_t> normals = ReadBack(test.m_sNormTexID);
    const std::vector<uint8_t> edges = ReadBack(test.m_sFilteredEdges);
    SavePicture(sharedRTSurface, "npr_1rt_colour");
    SavePicture(test.m_sFilteredEdges, "npr_1rt_edges");
    ASSERT_TRUE(Draw(test, true));
    const std::vector<uint8_t> two = Picture("npr_2rt");

    size_t object = 0, strokes = 0, ink = 0, uninked = 0, dark = 0, paper = 0, differ = 0;
    for (size_t p = 0; p < size_t(width) * height; ++p) {
        uint16_t depth;
        memcpy(&depth, &normals[p * 8 + 6], 2);
        const bool inside = HalfToFloat(depth) > 0.0f;
        const double l = Luma(&one[p * 4]);
        if (inside && p % width + 1 < width) {
            ++object;
            // Strokes: sharp light/dark steps between horizontal neighbours.
            strokes += std::abs(l - Luma(&one[(p + 1) * 4])) > 40.0;
            dark += l < 90.0;
            paper += l > 170.0;
        }
        // Outlines: strong filtered edges drawn in near-black ink.
        // Outlines: the filtered edge strength e blends in near-black ink, so
        // no pixel is brighter than (1 - e) of white.
        const int e = edges[p * 4 + 2];
        if (e > 200) ++ink;
        if (e > 64 && l > (255 - e) + 12.0) ++uninked;
        differ += std::abs(l - Luma(&two[p * 4])) > 24.0;
    }
    printf("object %zu px: stroke steps %zu, dark %zu, paper %zu; ink %zu; 1 RT vs 2 RTs differ %zu\n",
           object, strokes, dark, paper, ink, differ);
    ASSERT_GT(object, size_t(width) * height / 10) << "the object is missing from the normal/depth target";
    EXPECT_GT(strokes, object / 20) << "no hatching strokes";
    EXPECT_GT(dark, object / 20) << "no dark tones";
    EXPECT_GT(paper, object / 20) << "no light tones";
    EXPECT_GT(ink, size_t(width + height)) << "no outline";
    EXPECT_LT(ink, object) << "everything is an edge";
    EXPECT_EQ(uninked, 0u) << "edges drawn without ink";
    EXPECT_LT(differ, size_t(width) * height / 200) << "one and two render targets draw different pictures";
    EXPECT_TRUE(MatchesReference(one, width, height, "npr"));
    EXPECT_TRUE(test.Release(device));
}

TEST_F(NprFrame, BorrowsTheHdrSceneCopy) {
    // With hdr running, npr queues only its two own targets and writes its
    // filtered edges into hdr's scene copy, which its Release leaves alone.
    hdr partner(HeadlessFeatures());
    npr test(HeadlessFeatures());
    StartRT_DSList();
    ASSERT_TRUE(partner.InitHighPriority(device, scene.stateManager, width, height, nullptr));
    const size_t before = g_DeferredRT_DSList.size();
    partner.m_dwProfile = 1; // as after its Init: profile ps_2_0 selected
    ASSERT_TRUE(test.InitHighPriority(device, scene.stateManager, width, height, &partner));
    ASSERT_EQ(g_DeferredRT_DSList.size(), before + 2);
    EXPECT_EQ(g_DeferredRT_DSList[before]->Format, D3DFMT_A16B16G16R16F);
    EXPECT_EQ(g_DeferredRT_DSList[before + 1]->Format, D3DFMT_R32F);
    ASSERT_TRUE(SUCCEEDED(EndRT_DSList(device)));
    ASSERT_TRUE(partner.AcquireSurfaces(nullptr) &&
                partner.Init(device, scene.stateManager, width, height, nullptr));
    ASSERT_TRUE(test.AcquireSurfaces(&partner) &&
                test.Init(device, scene.stateManager, width, height, &partner));
    EXPECT_TRUE(test.m_bSharedSceneCopy);
    EXPECT_EQ(test.m_cFilteredEdges, partner.m_cSceneCopy);
    ASSERT_TRUE(Draw(test, true));
    EXPECT_TRUE(test.Release(device));
    // The copy is still alive and usable by its owner.
    D3DSURFACE_DESC desc;
    EXPECT_TRUE(SUCCEEDED(partner.m_sSceneCopy->GetDesc(&desc)));
    EXPECT_EQ(desc.Width, width);
    EXPECT_TRUE(partner.Release(device));

    // Without a usable partner npr queues its own back-buffer-format target first.
    npr alone(HeadlessFeatures());
    StartRT_DSList();
    ASSERT_TRUE(alone.InitHighPriority(device, scene.stateManager, width, height, nullptr));
    ASSERT_EQ(g_DeferredRT_DSList.size(), 3u);
    EXPECT_EQ(g_DeferredRT_DSList[0]->Format, D3DFMT_A8R8G8B8);
    StartRT_DSList();
}

TEST_F(NprFrame, NullMeshAndLightSphereColour) {
    npr test(HeadlessFeatures());
    ASSERT_TRUE(InitNpr(test, nullptr));
    // The light sphere's direction in NPR mode gives base_color (1, 1, 0, 0).
    test.SetLightDirection(D3DXVECTOR3(1, 1, 0));
    test.SetMatrices(device, scene.world, scene.view, scene.proj, scene.eye);
    D3DXVECTOR4 base;
    ASSERT_TRUE(SUCCEEDED(test.m_pEffect->GetVector("base_color", &base)));
    EXPECT_EQ(base, D3DXVECTOR4(1, 1, 0, 0));
    test.SetLightDirection(D3DXVECTOR3(-0.5f, 2.0f, -3.0f));
    test.SetMatrices(device, scene.world, scene.view, scene.proj, scene.eye);
    ASSERT_TRUE(SUCCEEDED(test.m_pEffect->GetVector("base_color", &base)));
    EXPECT_EQ(base, D3DXVECTOR4(0.5f, 2.0f, 3.0f, 0));
    // A null mesh draws nothing and fails nothing, in both modes.
    for (int two : {0, 1}) {
        g_bNprTwoTargets = two;
        test.Render(device, nullptr, nullptr);
    }
    g_bNprTwoTargets = 0;
    EXPECT_TRUE(test.Release(device));
}

// ---------------------------------------------------------------------------
// Shadow maps.

class ShadowFrame : public MultipassBTest {
  protected:
    void SetUp() override {
        MultipassBTest::SetUp();
        D3DXVECTOR3 from = lightDir * kLightDistance, at(0, 0, 0), up(0, 1, 0);
        D3DXMatrixLookAtLH(&lightView, &from, &at, &up);
        D3DXMatrixOrthoLH(&lightOrtho, 4.2f, 4.0f, -0.25f, 450.0f);
        // The occluder: the object at half size, between the object and the light.
        D3DXMATRIX s, t;
        D3DXMatrixScaling(&s, 0.5f, 0.5f, 0.5f);
        D3DXMatrixTranslation(&t, lightDir.x * 1.6f, lightDir.y * 1.6f, lightDir.z * 1.6f);
        occluderWorld = scene.world * s * t;
    }
    bool InitBoth(shadowmap& owner, shadowmap_fc& fc) {
        StartRT_DSList();
        if (!owner.InitHighPriority(device, scene.stateManager, width, height, nullptr) ||
            !fc.InitHighPriority(device, scene.stateManager, width, height, &owner))
            return false;
        if (FAILED(EndRT_DSList(device))) return false;
        return owner.AcquireSurfaces(nullptr) &&
               owner.Init(device, scene.stateManager, width, height, nullptr) && fc.AcquireSurfaces(&owner) &&
               fc.Init(device, scene.stateManager, width, height, &owner);
    }
    void DrawWithLight(ShadowMapTest& t, const D3DXMATRIX& world) {
        // As the light sphere gives them: its world position is the negated
        // light position.
        t.SetLightDirection(-lightDir * kLightDistance);
        t.SetMatricesEx(device, world, scene.view, scene.proj, world, lightView, lightOrtho,
                        -lightDir * kLightDistance);
        scene.object.DrawWith(device, &t);
    }
    // One frame as the application draws it; with an occluder that only the
    // light sees (it is drawn in the shadow pass alone).
    bool Draw(ShadowMapTest& t, diffuse& plain, bool occluder) {
        Bind(&t);
        Bind(&plain);
        lapStart = Now();
        if (!Begin() || !t.BeforeScene(device)) return false;
        plain.SetLightDirection(-lightDir * kLightDistance);
        plain.SetMatrices(device, scene.world, scene.view, scene.proj, scene.eye);
        scene.object.DrawWith(device, &plain);
        Lap("scene pass");
        if (!t.AfterFirstScene(device)) return false;
        Lap("scene copy");
        if (!t.BeginShadowPass(device)) return false;
        DrawWithLight(t, scene.world);
        if (occluder) DrawWithLight(t, occluderWorld);
        Lap("shadow pass (2 maps)");
        if (!t.EndShadowPass(device)) return false;
        Lap("combine maps");
        DrawWithLight(t, scene.world);
        Lap("lit pass (jitter taps)");
        if (!t.AfterScene(device)) return false;
        Restore();
        if (!t.FinalPass(device)) return false;
        Lap("composite");
        return SUCCEEDED(device->EndScene());
    }
    D3DXVECTOR3 lightDir{-0.48f, 0.70f, -0.53f};
    D3DXMATRIX lightView, lightOrtho, occluderWorld;
};

TEST_F(ShadowFrame, AnOccluderDarkensTheObject) {
    shadowmap owner(HeadlessFeatures());
    shadowmap_fc fc(HeadlessFeatures());
    diffuse plain(HeadlessFeatures());
    ASSERT_TRUE(scene.InitTest(&plain));
    ASSERT_TRUE(InitBoth(owner, fc));
    ASSERT_TRUE(owner.m_bSupported);
    ASSERT_TRUE(fc.m_bSupported) << "the headless device runs ps_3_0";

    // Fixed values the effect receives.
    float halfTexel = 0;
    ASSERT_TRUE(SUCCEEDED(owner.m_pEffect->GetFloat("HALF_TEXEL_SIZE", &halfTexel)));
    EXPECT_EQ(halfTexel, 0.0009765625f);
    D3DXVECTOR4 taps[16];
    ASSERT_TRUE(SUCCEEDED(fc.m_pEffect->GetVectorArray("FilterTaps16", taps, 16)));
    EXPECT_EQ(memcmp(taps, owner.m_avFilterTaps16, sizeof taps), 0) << "shadowmap_fc has other taps";
    int spread = 0;
    for (const D3DXVECTOR4& t : owner.m_avFilterTaps16)
        for (float v : {t.x, t.y, t.z, t.w}) {
            EXPECT_LE(std::abs(v), 0.00390625f);
            spread += std::abs(v) > 0.001f;
        }
    EXPECT_GT(spread, 16) << "the jitter volume gives no real offsets";

    // The last row of matWorldViewProjAdj_Light: identity matrices leave
    // the adjustment itself.
    D3DXMATRIX identity, adjusted;
    D3DXMatrixIdentity(&identity);
    owner.SetMatricesEx(device, identity, identity, identity, identity, identity, identity,
                        D3DXVECTOR3(0, 0, 0));
    ASSERT_TRUE(SUCCEEDED(owner.m_pEffect->GetMatrix("matWorldViewProjAdj_Light", &adjusted)));
    EXPECT_EQ(adjusted(3, 0), 0.5009765625f);
    EXPECT_EQ(adjusted(3, 1), 0.5009765625f);
    EXPECT_EQ(adjusted(3, 2), 0.0f);
    EXPECT_EQ(adjusted(3, 3), 1.0f);

    struct Variant {
        const char* name;
        ShadowMapTest* test;
    };
    for (const Variant v : {Variant{"shadowmap", &owner}, Variant{"shadowmap_fc", &fc}}) {
        if (timing) printf("%s at %ux%u:\n", v.name, width, height);
        ASSERT_TRUE(Draw(*v.test, plain, false)) << v.name;
        const std::vector<uint8_t> open = Picture(std::string(v.name) + "_no_occluder");
        // The plain scene pass as copied, for comparison.
        const std::vector<uint8_t> copy = ReadBack(owner.m_sSceneCopy);
        ASSERT_TRUE(Draw(*v.test, plain, true)) << v.name;
        const std::vector<uint8_t> shaded = Picture(v.name);

        size_t object = 0, darker = 0, selfShadow = 0, lit = 0;
        for (size_t p = 0; p < size_t(width) * height; ++p) {
            const double c = Luma(&copy[p * 4]), a = Luma(&open[p * 4]), b = Luma(&shaded[p * 4]);
            if (std::abs(c - Luma(kBackgroundBgra)) < 3) continue;
            ++object;
            darker += b < a * 0.7;
            selfShadow += a < c * 0.7;
            lit += a > c * 0.9;
        }
        printf("%s: object %zu px, darkened by the occluder %zu, self-shadowed %zu, fully lit %zu\n", v.name,
               object, darker, selfShadow, lit);
        ASSERT_GT(object, size_t(width) * height / 10);
        EXPECT_GT(darker, object / 20) << v.name << ": the occluder casts no shadow";
        EXPECT_LT(darker, object * 9 / 10) << v.name << ": everything is shadowed";
        EXPECT_GT(lit, object / 5) << v.name << ": nothing stays lit";
        EXPECT_TRUE(MatchesReference(shaded, width, height, v.name));
    }

    // shadowmap_fc owns none of the targets: releasing it leaves them to shadowmap.
    IDirect3DTexture9* map = owner.m_cShadowMap;
    EXPECT_EQ(fc.m_cShadowMap, map);
    EXPECT_TRUE(fc.Release(device));
    D3DSURFACE_DESC desc;
    EXPECT_TRUE(SUCCEEDED(map->GetLevelDesc(0, &desc)));
    EXPECT_EQ(desc.Format, D3DFMT_R32F);
    EXPECT_TRUE(owner.Release(device));
    EXPECT_EQ(owner.m_cShadowMap, nullptr);
    plain.Release(device);
}

TEST_F(ShadowFrame, FirstObjectClearsTheMapsAndNullMeshIsIgnored) {
    shadowmap owner(HeadlessFeatures());
    shadowmap_fc fc(HeadlessFeatures());
    ASSERT_TRUE(InitBoth(owner, fc));
    ASSERT_TRUE(SUCCEEDED(device->BeginScene()));
    ASSERT_TRUE(owner.BeginShadowPass(device));
    EXPECT_TRUE(owner.m_bClearPending);
    EXPECT_FALSE(owner.m_bLitPass);
    // A null mesh does not even select the technique.
    owner.m_pEffect->SetTechnique(owner.m_hCompositeTech);
    owner.Render(device, nullptr, nullptr);
    EXPECT_EQ(owner.m_pEffect->GetCurrentTechnique(), owner.m_hCompositeTech);
    EXPECT_TRUE(owner.m_bClearPending);
    // The first object clears; the second draws over the first.
    // Texels of the first map holding a surface (the clear value is 1).
    auto covered = [&]() {
        const std::vector<uint8_t> bytes = ReadBack(owner.m_sShadowMap);
        size_t n = 0;
        for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
            float d;
            memcpy(&d, &bytes[i], 4);
            n += d < 1.0f;
        }
        return n;
    };
    DrawWithLight(owner, scene.world);
    EXPECT_FALSE(owner.m_bClearPending);
    const size_t one = covered();
    DrawWithLight(owner, occluderWorld);
    EXPECT_FALSE(owner.m_bClearPending);
    const size_t both = covered();
    ASSERT_TRUE(owner.EndShadowPass(device));
    EXPECT_TRUE(owner.m_bLitPass);
    // The second object adds to the map instead of clearing it.
    EXPECT_GT(one, 2000u);
    EXPECT_GT(both, one + 500);
    device->EndScene();
    fc.Release(device);
    owner.Release(device);
}

TEST_F(ShadowFrame, FlowControlVariantNeedsPixelShader3) {
    // On a device without ps_3_0 shadowmap_fc stays unsupported and queues
    // nothing, while shadowmap runs.
    FeatureSet features = HeadlessFeatures();
    features.PS_30 = 0;
    shadowmap owner(features);
    shadowmap_fc fc(features);
    StartRT_DSList();
    ASSERT_TRUE(owner.InitHighPriority(device, scene.stateManager, width, height, nullptr));
    const size_t queued = g_DeferredRT_DSList.size();
    EXPECT_EQ(queued, 7u);
    ASSERT_TRUE(fc.InitHighPriority(device, scene.stateManager, width, height, &owner));
    EXPECT_EQ(g_DeferredRT_DSList.size(), queued);
    ASSERT_TRUE(SUCCEEDED(EndRT_DSList(device)));
    ASSERT_TRUE(owner.AcquireSurfaces(nullptr) &&
                owner.Init(device, scene.stateManager, width, height, nullptr));
    ASSERT_TRUE(fc.AcquireSurfaces(&owner) && fc.Init(device, scene.stateManager, width, height, &owner));
    EXPECT_TRUE(owner.m_bSupported);
    EXPECT_FALSE(fc.m_bSupported);
    for (auto hook : {&shaderbase::BeforeScene, &shaderbase::AfterFirstScene, &shaderbase::BeginShadowPass,
                      &shaderbase::EndShadowPass, &shaderbase::AfterScene, &shaderbase::FinalPass})
        EXPECT_TRUE((fc.*hook)(device));
    EXPECT_TRUE(fc.Release(device));
    EXPECT_TRUE(owner.Release(device));
}

} // namespace
