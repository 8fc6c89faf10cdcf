// The application object on a headless device through the real framework:
// device objects with their log lines, a reset without leaks, and frames of the
// single-pass tests and of the grid, read back and saved as pictures; a failing
// hook of an off-screen mode leaves the device as it found it; every run step
// starts from the default device state and a quality step from the default settings.
#include "benchmark_app.h"
#include "display_modes.h"
#include "fur.h"
#include "scene_object.h"
#include "shaderbase.h"
#include "startup.h"
#include "state_manager.h"

#include "d3d9/d3d9_internal.h"
#include "d3d9_fixture.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {
// The program's run files (archive and effects) linked into the test's directory.
void LinkRunFiles(const fs::path& to) {
    for (const auto& entry : fs::directory_iterator(GLIMMER_RUN_DIR)) {
        const std::string name = entry.path().filename().string();
        if (name == "data.dat" || entry.path().extension() == ".fx" || entry.path().extension() == ".fxh")
            fs::copy_file(entry.path(), to / name);
    }
}

std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    std::istringstream in(ReadFileText("debug.log"));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Position of each wanted line in order after 'from'; -1 when one is missing.
long FindInOrder(const std::vector<std::string>& lines, size_t from, const std::vector<std::string>& wanted) {
    size_t at = from;
    for (const std::string& w : wanted) {
        while (at < lines.size() && lines[at] != w)
            ++at;
        if (at == lines.size()) return -1;
        ++at;
    }
    return static_cast<long>(at);
}

struct Frame {
    UINT width = 0, height = 0;
    std::vector<DWORD> pixels;
    DWORD At(UINT x, UINT y) const { return pixels[y * width + x]; }
};

class AppDevice : public ::testing::Test {
  protected:
    void SetUp() override {
        UseHeadless();
        LinkRunFiles(dir.path());
        app = new BenchmarkApp();
        app->m_nArgShader = 0; // ps_2_0, default precision
        app->m_nArgWidth = 1024;
        app->m_nArgHeight = 768;
        app->m_nArgGamma = 2;
        ValidateArguments(*app);
        ASSERT_TRUE(app->m_bAutoRun);
        ASSERT_EQ(app->CreateApplication(nullptr), S_OK);
        ASSERT_NE(app->m_pd3dDevice, nullptr);
    }
    void TearDown() override {
        if (app && app->m_hMainWnd) SendMessageA(app->m_hMainWnd, WM_CLOSE, 0, 0);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        delete app;
        for (const std::string& line : LogLines())
            EXPECT_EQ(line.find("memory leak"), std::string::npos) << line;
    }

    // One frame as the framework draws it, read back from the back buffer.
    Frame Render(const char* png = nullptr) {
        EXPECT_GE(app->RenderFrame(), S_OK);
        IDirect3DDevice9* d = app->m_pd3dDevice;
        IDirect3DSurface9* target = nullptr;
        d->GetRenderTarget(0, &target);
        D3DSURFACE_DESC desc;
        target->GetDesc(&desc);
        IDirect3DSurface9* copy = nullptr;
        d->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                                       nullptr);
        d->GetRenderTargetData(target, copy);
        Frame f;
        f.width = desc.Width;
        f.height = desc.Height;
        D3DLOCKED_RECT r;
        copy->LockRect(&r, nullptr, D3DLOCK_READONLY);
        for (UINT y = 0; y < desc.Height; ++y) {
            const DWORD* row =
                reinterpret_cast<const DWORD*>(static_cast<const BYTE*>(r.pBits) + y * r.Pitch);
            f.pixels.insert(f.pixels.end(), row, row + desc.Width);
        }
        copy->UnlockRect();
        if (png) {
            fs::path out = fs::path(GLIMMER_SOURCE_DIR) / "build" / "pictures";
            fs::create_directories(out);
            D3DXSaveSurfaceToFileA((out / png).string().c_str(), D3DXIFF_PNG, copy, nullptr, nullptr);
        }
        copy->Release();
        target->Release();
        d->Present(nullptr, nullptr, nullptr, nullptr);
        return f;
    }

    ScopedTempDir dir;
    BenchmarkApp* app = nullptr;
};

// Distinct colours in a rectangle (coarse: the top 5 bits of each channel).
size_t Colours(const Frame& f, UINT x0, UINT y0, UINT x1, UINT y1) {
    std::vector<bool> seen(1 << 15);
    size_t n = 0;
    for (UINT y = y0; y < y1; ++y)
        for (UINT x = x0; x < x1; ++x) {
            DWORD c = f.At(x, y);
            DWORD key = ((c >> 19) & 0x1F) << 10 | ((c >> 11) & 0x1F) << 5 | ((c >> 3) & 0x1F);
            if (!seen[key]) {
                seen[key] = true;
                ++n;
            }
        }
    return n;
}

size_t Differing(const Frame& a, const Frame& b, UINT x0, UINT y0, UINT x1, UINT y1) {
    size_t n = 0;
    for (UINT y = y0; y < y1; ++y)
        for (UINT x = x0; x < x1; ++x)
            n += (a.At(x, y) & 0xFFFFFF) != (b.At(x, y) & 0xFFFFFF);
    return n;
}
} // namespace

TEST_F(AppDevice, DeviceObjectsAreLoggedAndARebuildLeaksNothing) {
    const std::vector<std::string> sequence = {"InitDeviceObjects",
                                               "m_sSharedDepthBuffer success",
                                               "InitShaders_HighPriorityObjects",
                                               "InitShaders_LowPriorityObjects",
                                               "InitSharedObjects",
                                               "m_pFont success",
                                               "m_pFontSmall success",
                                               "m_pFontBig success",
                                               "m_TmpMap success",
                                               "m_NormalMap success",
                                               "m_Logo success",
                                               "m_BaseMap success",
                                               "Shader Version: 1"};
    std::vector<std::string> lines = LogLines();
    long end = FindInOrder(lines, 0, sequence);
    ASSERT_GE(end, 0) << ReadFileText("debug.log");
    EXPECT_EQ(app->m_nTestCount, 19);
    EXPECT_EQ(app->m_nExtraStepTest, 8);
    EXPECT_TRUE(fs::exists("HAL_featureset.txt"));
    shaderbase* first = app->m_apTests[1];

    // A reset releases and re-creates everything; the same tests are reused.
    ASSERT_EQ(app->Reset3DEnvironment(), S_OK);
    lines = LogLines();
    long afterDelete = FindInOrder(lines, static_cast<size_t>(end), {"DeleteDeviceObjects"});
    ASSERT_GE(afterDelete, 0);
    EXPECT_GE(FindInOrder(lines, static_cast<size_t>(afterDelete), sequence), 0) << ReadFileText("debug.log");
    EXPECT_EQ(app->m_apTests[1], first);
    for (const std::string& line : lines)
        EXPECT_EQ(line.find("Error freeing object!"), std::string::npos) << line;
    // Frames still draw after the reset.
    app->m_nCurrentTest = 1;
    Frame f = Render();
    EXPECT_GT(Colours(f, 256, 192, 768, 576), 20u);
}

TEST_F(AppDevice, EverySinglePassTestDrawsTheObjectInFrontOfTheSky) {
    // The measured-pass state draws no text and no logo, so the picture is the scene alone.
    app->m_nBenchState = 1;
    // The sky alone: the object moved beyond the far plane for one frame.
    app->m_nCurrentTest = 1;
    const D3DXVECTOR3 away(1000, 1000, 1000), back(-1000, -1000, -1000);
    app->m_pObject->Translate(&away);
    Frame sky = Render("frame_sky.png");
    app->m_pObject->Translate(&back);
    EXPECT_GT(Colours(sky, 0, 0, sky.width, sky.height), 20u);

    for (LONG t = 1; t <= 17; ++t) {
        SCOPED_TRACE(t);
        app->m_nCurrentTest = t;
        shaderbase* test = app->m_apTests[t];
        char name[64];
        snprintf(name, sizeof name, "frame_test_%02ld.png", long(t));
        Frame f = Render(name);
        if (!test || !test->IsProfileSupported(app->m_pd3dDevice)) {
            // Not supported: a black screen with the message in red, nothing else.
            EXPECT_EQ(f.At(f.width / 2, f.height / 2) & 0xFFFFFF, 0u);
            continue;
        }
        // The object covers a large part of the middle, and the sky stays at the top left.
        EXPECT_GT(Differing(sky, f, 256, 192, 768, 576), 256u * 384u / 4) << "no object drawn";
        EXPECT_LT(Differing(sky, f, 0, 0, 64, 64), 64u * 64u / 10) << "sky changed";
    }
    app->m_nBenchState = 0;
}

TEST_F(AppDevice, TextAndLogoAreReallyDrawn) {
    app->m_nCurrentTest = 2;
    app->m_nBenchState = 1; // measured pass: neither text nor logo
    Frame bare = Render();
    app->m_nBenchState = 0; // interactive: statistics, help, pose and logo
    Frame text = Render("frame_interactive.png");
    // Statistics lines at the top, help text below, logo at the lower right.
    EXPECT_GT(Differing(bare, text, 0, 0, 400, 40), 200u);
    EXPECT_GT(Differing(bare, text, 0, 60, 400, 300), 500u);
    EXPECT_GT(Differing(bare, text, 800, 650, 1024, 768), 2000u);
    // The scene in the middle is the same in both.
    EXPECT_LT(Differing(bare, text, 450, 300, 600, 400), 200u);

    // All the texts of a frame: one draw call per font (statistics and
    // current test in the large font, help and pose in the small one), and
    // one for the logo.
    IDirect3DDevice9* d = app->m_pd3dDevice;
    d->BeginScene();
    const uint64_t before = d3d9::GlimmerDrawCalls(d);
    app->DrawInteractiveText();
    EXPECT_EQ(d3d9::GlimmerDrawCalls(d) - before, 2u);
    app->DrawLogo();
    EXPECT_EQ(d3d9::GlimmerDrawCalls(d) - before, 3u);
    d->EndScene();
}

TEST_F(AppDevice, GridStepDrawsFifteenObjectsAndKeepsThePose) {
    app->m_nBenchState = 1;
    app->m_nCurrentTest = 1;
    Frame single = Render();
    D3DXVECTOR3 before = *app->m_pObject->GetPosition();
    app->m_nCurrentTest = 18;
    Frame grid = Render("frame_grid.png");
    D3DXVECTOR3 after = *app->m_pObject->GetPosition();
    EXPECT_FLOAT_EQ(before.x, after.x);
    EXPECT_FLOAT_EQ(before.y, after.y);
    EXPECT_FLOAT_EQ(before.z, after.z);
    EXPECT_GT(Differing(single, grid, 0, 0, grid.width, grid.height), grid.width * grid.height / 10);
}

TEST_F(AppDevice, TheBackBufferHasADepthBufferOfAtLeast24Bits) {
    // Without one the objects are drawn unsorted and tests that draw off-screen
    // cannot keep and restore the frame's depth buffer.
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(app->m_pd3dDevice->GetDepthStencilSurface(&depth), D3D_OK);
    D3DSURFACE_DESC desc = {};
    depth->GetDesc(&desc);
    depth->Release();
    EXPECT_TRUE(desc.Format == D3DFMT_D24X8 || desc.Format == D3DFMT_D24S8 || desc.Format == D3DFMT_D24X4S4 ||
                desc.Format == D3DFMT_D32)
        << desc.Format;
}

TEST_F(AppDevice, TheSpotLightConeFallsOnTheObject) {
    // The object sits away from the world origin: a spot aimed at the origin
    // left it in the dark apart from the ambient term.
    app->m_nBenchState = 1;
    app->m_nCurrentTest = 4;
    const D3DXVECTOR3 away(1000, 1000, 1000), back(-1000, -1000, -1000);
    app->m_pObject->Translate(&away);
    Frame sky = Render();
    app->m_pObject->Translate(&back);
    Frame f = Render("frame_spot.png");
    app->m_nBenchState = 0;
    size_t object = 0, lit = 0;
    for (UINT y = 0; y < f.height; ++y)
        for (UINT x = 0; x < f.width; ++x) {
            const DWORD c = f.At(x, y) & 0xFFFFFF;
            if (c == (sky.At(x, y) & 0xFFFFFF)) continue;
            ++object;
            // The blue diffuse colour, well above the ambient floor (about 0x30).
            lit += (c & 0xFF) > 0x70;
        }
    ASSERT_GT(object, size_t(f.width) * f.height / 4);
    // The cone covers a clear patch of the object (an unaimed spot lit about 0.4%).
    EXPECT_GT(lit, object / 40) << "no lit spot on the object";
}

namespace {
// Stands in for a mode's test and passes every call on to it, except that the
// named stage hook fails.
class FailingHook : public shaderbase {
  public:
    FailingHook(shaderbase* real, std::string hook)
        : shaderbase(real->m_Features), m_pReal(real), m_strHook(std::move(hook)) {
        m_bSupported = real->m_bSupported;
        m_dwProfile = real->m_dwProfile;
    }
    bool SetMatricesEx(IDirect3DDevice9* d, D3DXMATRIX w, D3DXMATRIX v, D3DXMATRIX p, D3DXMATRIX w2,
                       D3DXMATRIX lv, D3DXMATRIX lp, D3DXVECTOR3 pos) override {
        return m_pReal->SetMatricesEx(d, w, v, p, w2, lv, lp, pos);
    }
    bool SetMatrices(IDirect3DDevice9* d, D3DXMATRIX w, D3DXMATRIX v, D3DXMATRIX p,
                     D3DXVECTOR3 eye) override {
        return m_pReal->SetMatrices(d, w, v, p, eye);
    }
    bool Init(IDirect3DDevice9*, ID3DXEffectStateManager*, UINT, UINT, shaderbase*) override { return true; }
    bool Release(IDirect3DDevice9*) override { return true; }
    void Render(IDirect3DDevice9* d, ID3DXMesh* mesh, void* extra) override {
        m_pReal->Render(d, mesh, extra);
    }
    void GetHandles() override {}
    const char* GetDescription() override { return m_pReal->GetDescription(); }
    bool BeforeScene(IDirect3DDevice9* d) override {
        return Hook("BeforeScene", &shaderbase::BeforeScene, d);
    }
    bool AfterFirstScene(IDirect3DDevice9* d) override {
        return Hook("AfterFirstScene", &shaderbase::AfterFirstScene, d);
    }
    bool BeforeSecondScene(IDirect3DDevice9* d) override {
        return Hook("BeforeSecondScene", &shaderbase::BeforeSecondScene, d);
    }
    bool FilterPass1(IDirect3DDevice9* d) override {
        return Hook("FilterPass1", &shaderbase::FilterPass1, d);
    }
    bool FilterPass2(IDirect3DDevice9* d) override {
        return Hook("FilterPass2", &shaderbase::FilterPass2, d);
    }
    bool AfterScene(IDirect3DDevice9* d) override { return Hook("AfterScene", &shaderbase::AfterScene, d); }
    bool BeginShadowPass(IDirect3DDevice9* d) override {
        return Hook("BeginShadowPass", &shaderbase::BeginShadowPass, d);
    }
    bool EndShadowPass(IDirect3DDevice9* d) override {
        return Hook("EndShadowPass", &shaderbase::EndShadowPass, d);
    }
    bool FinalPass(IDirect3DDevice9* d) override { return Hook("FinalPass", &shaderbase::FinalPass, d); }

  private:
    bool Hook(const char* name, bool (shaderbase::*hook)(IDirect3DDevice9*), IDirect3DDevice9* d) {
        return m_strHook != name && (m_pReal->*hook)(d);
    }
    shaderbase* m_pReal;
    std::string m_strHook;
};
} // namespace

extern IDirect3DSurface9* g_pSavedRenderTarget;
extern IDirect3DSurface9* g_pSavedDepthStencil;

// A failing stage hook of an off-screen mode fails the frame, but the back
// buffer and its depth surface are current again, nothing stays held and the
// scene is closed; the next frame draws the same picture as before the failure.
TEST_F(AppDevice, FailingModeHookRestoresTargetsAndEndsTheScene) {
    struct Case {
        int hdr, npr, shadow;
        const char* hook;
        const char* logLine;
    };
    const Case cases[] = {
        {1, 0, 0, "BeforeSecondScene", "HDR mode: BeforeSecondScene failed"},
        {1, 0, 0, "FilterPass1", "HDR mode: FilterPass1 failed"},
        {3, 0, 0, "FinalPass", "HDR mode: FinalPass failed"},
        {0, 1, 0, "AfterScene", "NPR mode: AfterScene failed"},
        {0, 0, 1, "BeginShadowPass", "shadow map mode: BeginShadowPass failed"},
        {0, 0, 2, "EndShadowPass", "shadow map mode: EndShadowPass failed"},
    };
    IDirect3DDevice9* d = app->m_pd3dDevice;
    IDirect3DSurface9 *backBuffer = nullptr, *depth = nullptr;
    ASSERT_EQ(d->GetRenderTarget(0, &backBuffer), D3D_OK);
    ASSERT_EQ(d->GetDepthStencilSurface(&depth), D3D_OK);
    app->m_nBenchState = 1;
    app->m_nCurrentTest = app->m_nExtraStepTest;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logLine);
        g_nHdrMode = c.hdr;
        g_nNprMode = c.npr;
        g_nShadowMode = c.shadow;
        shaderbase*& slot = c.hdr           ? app->m_apHdrTests[c.hdr]
                            : c.npr         ? app->m_pNprTest
                            : c.shadow == 1 ? app->m_pShadowTest
                                            : app->m_pShadowFcTest;
        ASSERT_NE(slot, nullptr);
        ASSERT_TRUE(slot->IsProfileSupported(d));
        const Frame good = Render();

        shaderbase* real = slot;
        FailingHook failing(real, c.hook);
        slot = &failing;
        const HRESULT hr = app->RenderFrame();
        slot = real;
        EXPECT_EQ(hr, E_FAIL);
        EXPECT_NE(ReadFileText("debug.log").find(c.logLine), std::string::npos);
        EXPECT_EQ(g_pSavedRenderTarget, nullptr);
        EXPECT_EQ(g_pSavedDepthStencil, nullptr);
        IDirect3DSurface9 *target = nullptr, *nowDepth = nullptr;
        EXPECT_EQ(d->GetRenderTarget(0, &target), D3D_OK);
        EXPECT_EQ(d->GetDepthStencilSurface(&nowDepth), D3D_OK);
        EXPECT_EQ(target, backBuffer);
        EXPECT_EQ(nowDepth, depth);
        if (target) target->Release();
        if (nowDepth) nowDepth->Release();
        EXPECT_EQ(d->BeginScene(), D3D_OK) << "the failed frame left the scene open";
        d->EndScene();

        const Frame again = Render();
        EXPECT_LT(Differing(good, again, 0, 0, good.width, good.height), good.width * good.height / 1000);
    }
    g_nHdrMode = g_nNprMode = g_nShadowMode = 0;
    app->m_nBenchState = 0;
    backBuffer->Release();
    depth->Release();
}

// A run step draws from the program's default device state whatever the step
// before left: a sampler that still decodes sRGB (as the car-paint test leaves
// it) changed the normal-mapped step's picture. A quality run's captured frame
// also starts from the default exposure and the run's start poses, and holds
// the fur's animation time at its start.
TEST_F(AppDevice, EveryRunStepStartsFromTheDefaultState) {
    IDirect3DDevice9* d = app->m_pd3dDevice;
    app->m_nBenchState = 1;
    app->m_nBenchStep = 9;
    app->m_nCurrentTest = 9;
    Frame clean = Render("frame_step10_clean.png");

    for (DWORD s = 0; s < 16; ++s)
        app->m_pStateManager->SetSamplerState(s, D3DSAMP_SRGBTEXTURE, TRUE);
    app->m_nBenchStep = 8;
    app->m_nCurrentTest = 8;
    Render();
    for (DWORD s = 0; s < 16; ++s)
        app->m_pStateManager->SetSamplerState(s, D3DSAMP_SRGBTEXTURE, TRUE);
    app->m_nBenchStep = 9;
    app->m_nCurrentTest = 9;
    Frame after = Render("frame_step10_after_leak.png");
    EXPECT_EQ(Differing(clean, after, 0, 0, clean.width, clean.height), 0u);

    // What a user changed by hand before pressing Q.
    ASSERT_EQ(app->StartBenchmarkRun(true), S_OK);
    const D3DXVECTOR3 start = *app->m_pCamera->GetPosition();
    const float startYaw = app->m_pLightSphere->GetYaw();
    g_fExposure = 4.0f;
    app->m_pCamera->SetPose(0.5f, 0.0f, 0.0f, 3.0f, 2.0f, 1.0f);
    app->m_pLightSphere->SetPose(1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    g_fFurTime = 1234.0f;
    app->m_nBenchState = 1;
    app->m_nBenchStep = 21;
    app->m_nCurrentTest = app->m_nExtraStepTest;
    app->RenderFrame();
    EXPECT_FLOAT_EQ(g_fExposure, 1.0f);
    EXPECT_FLOAT_EQ(app->m_pLightSphere->GetYaw(), startYaw);
    const D3DXVECTOR3 camera = *app->m_pCamera->GetPosition();
    EXPECT_FLOAT_EQ(camera.x, start.x);
    EXPECT_FLOAT_EQ(camera.y, start.y);
    EXPECT_FLOAT_EQ(camera.z, start.z);
    EXPECT_FLOAT_EQ(g_fFurTime, 0.0f);
    DWORD srgb = 1;
    d->GetSamplerState(2, D3DSAMP_SRGBTEXTURE, &srgb);
    EXPECT_EQ(srgb, 0u);
    app->AbortRun();
}
