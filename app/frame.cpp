// One frame: sky box, light sphere and object (or the grid of fifteen objects)
// through the current test in the plain, HDR, NPR or shadow-map mode, then the
// on-screen text and the logo.
#include "benchmark_app.h"

#include "app_timer.h"
#include "debug_log.h"
#include "precision_values.h"
#include "profiles.h"
#include "scene_object.h"
#include "shaderbase.h"
#include "state_manager.h"
#include "text_font.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

// Back buffer target and depth surface while a mode draws off-screen.
IDirect3DSurface9* g_pSavedRenderTarget = nullptr;
// SaveTargets fills both pointers with references the program now holds, and RestoreTargets gives
// them back and clears them. While they are non-null, a mode is drawing off-screen.
IDirect3DSurface9* g_pSavedDepthStencil = nullptr;

namespace {
// The kind decides which world matrix is used (the marker matrix for the light sphere) and which
// light direction is set. kSky sets no light direction.
enum DrawKind { kSky, kSphere, kObject };

// This text is shown when the current test is unsupported or when the frame lacks a test, the
// camera or a scene object.
const char kNotSupportedTests[] = "shader not supported...Press <+> or <->";

// It takes seven values in the order DrawInteractiveText passes them: NPR target text, HDR word,
// shadow on/off, gamma path, gamma level, exposure and profile name.
const char kHelpFormat[] =
    "\nESC............exit\t\t\t    \nARROWS/MOUSE...move camera\t\t\t\t\n+/-............change "
    "shader\t\t\t\t\n"
    "P..............benchmark mode\t\t\t\t\nQ..............picture quality mode and MSE calculation\t\t\t\t\n"
    "L..............start/stop light motion\t\t\t\t\nN..............NPR RTs: %s\t\t\t\t\n"
    "H..............HDR: %s\t\t\t\t\nS..............Shadow Map: %s\t\t\t\t\n"
    "G..............gamma correction through: %s\t\t\t\t\n1/2............gamma level: %.2f\t\t\t\t\n"
    "3/4............HDR light level: %f\t\t\t\t\n"
    "F9 - F11......change precision (default, all fp16, all fp32)\t\t\t\t\n"
    "F5 - F8.......change shader version (2_0, 2_b, 2_a, 3_0): %s\t\t\t\t";

// It takes eighteen numbers: yaw, pitch, roll and x, y, z, first for the light, then for the
// object, then for the camera.
const char kPoseFormat[] =
    "\nLight Yaw:   %6.6f\t\t\t\t\t\nLight Pitch: %6.6f\t\t\t\t\t\nLight Roll:  %6.6f\t\t\t\t\t\n"
    "Light Pos:   %6.6f  %6.6f  %6.6f\t\t\t\t\t\nObject Yaw:   %6.6f\t\t\t\t\t\n"
    "Object Pitch: %6.6f\t\t\t\t\t\nObject Roll:  %6.6f\t\t\t\t\t\n"
    "Object Pos:   %6.6f  %6.6f  %6.6f\t\t\t\t\t\nCamera Yaw:   %6.6f\t\t\t\t\t\n"
    "Camera Pitch: %6.6f\t\t\t\t\t\nCamera Roll:  %6.6f\t\t\t\t\t\nCamera Pos:   %6.6f  %6.6f  %6.6f";

// It takes twelve %li values in pairs, filled from v[0] to v[11] of GetPrecisionValues, with one
// pair per line.
const char kPrecisionFormat[] =
    "\nESC............exit\t\t\t    \nARROWS/MOUSE...move camera\t\t\t\t\n+/-............change "
    "shader\t\t\t\t\n"
    "P..............benchmark mode\t\t\t\t\nQ..............picture quality mode and MSE calculation\t\t\t\t\n"
    "\npixel shader 1.1 full precision: s%lie%li\npixel shader 1.4 full precision: s%lie%li\n"
    "pixel shader 2.0 full precision: s%lie%li\npixel shader 2.0 partial precision: s%lie%li\n"
    "pixel shader 3.0 full precision: s%lie%li\npixel shader 3.0 partial precision: s%lie%li\n\t\t\t\t";

// This is the HDR entry of the help text. Any mode outside 1..3, 0 included, reads "off".
const char* HdrWord(INT mode) {
    switch (mode) {
    case 1:
        return "low quality";
    case 2:
        return "high quality with fp hw blending";
    case 3:
        return "high quality without fp hw blending";
    default:
        return "off";
    }
}

// A null test counts as unsupported, so callers can index test arrays without a separate null
// check.
bool Supported(shaderbase* t, IDirect3DDevice9* device) {
    return t && t->IsProfileSupported(device);
}
} // namespace

// Called before each DrawString in this file.
void BenchmarkApp::PrepareTextDraw() {
    // Glyph quads are pre-transformed: no vertex shader a test left behind may
    // run on them.
    if (m_pStateManager) m_pStateManager->SetVertexShader(nullptr);
}

// Replaces the frame with red text on opaque black and ends the scene, so BeginScene must already
// have succeeded. S_FALSE makes RenderFrame return at its hr check, so no overlay is drawn and
// EndScene is not called a second time.
HRESULT BenchmarkApp::NotSupportedScreen(const char* text) {
    m_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    PrepareTextDraw();
    if (m_pFontBig) m_pFontBig->DrawString(2, 0, 0xFFFF0000, text, 0);
    m_pd3dDevice->EndScene();
    return S_FALSE;
}

// The environment maps come from m_pCurEnvironmentMap and m_pCurDiffuseEnvironmentMap, so the test
// gets whatever RenderFrame or RenderHdr has last chosen.
void BenchmarkApp::BindSharedTextures(shaderbase* test) {
    if (!test) return;
    test->SetNoiseVolumeMap(m_NoiseMap);
    test->SetBaseMap(m_BaseMap);
    test->SetNormalMap(m_NormalMap);
    test->SetEnvironmentMaps(m_pCurEnvironmentMap, m_pCurDiffuseEnvironmentMap);
}

// The view matrix is re-read from the camera on every call, and the member matrices are
// overwritten. The light sphere gets direction (1,1,0) in NPR mode and the zero vector otherwise.
// The object gets the light sphere's world position, and the sky keeps whatever the test already
// had.
void BenchmarkApp::DrawObjectWith(MeshObject* object, shaderbase* test, int kind) {
    if (!object || !test) return;
    D3DXMATRIX m;
    if (kind == kSphere)
        object->GetMarkerWorldMatrix(&m);
    else
        object->GetWorldMatrix(&m);
    m_pCamera->GetViewMatrix(&m_matView);
    m_matWorld = m;
    if (kind == kSphere)
        test->SetLightDirection(g_nNprMode ? D3DXVECTOR3(1, 1, 0) : D3DXVECTOR3(0, 0, 0));
    else if (kind == kObject)
        test->SetLightDirection(*m_pLightSphere->GetWorldPosition());
    test->SetMatrices(m_pd3dDevice, m_matWorld, m_matView, m_matProj, *m_pCamera->GetPosition());
    object->DrawWith(m_pd3dDevice, test);
}

// The sky always uses m_pSkyTest. The light sphere uses sphereTest, and the object uses
// objectTest, either once or as the grid when the current test is the last one (m_nTestCount - 1)
// or beyond.
void BenchmarkApp::DrawScenePass(shaderbase* sphereTest, shaderbase* objectTest) {
    DrawObjectWith(m_pSkyBox, m_pSkyTest, kSky);
    DrawObjectWith(m_pLightSphere, sphereTest, kSphere);
    if (m_nCurrentTest >= m_nTestCount - 1) {
        // The grid: tests 1..15 on a 4 x 4 raster whose last cell stays empty.
        for (int r = 0; r <= 3; ++r) {
            for (int j = 1; j <= 4; ++j) {
                // k runs from 1 (r=0, j=1) up to 15; at r=3, j=4 it reaches 16 and the loop stops,
                // which leaves the last cell empty.
                const int k = j + 4 * r;
                if (k >= 16) break;
                BindSharedTextures(m_apTests[k]);
                // x steps through -1.5, -0.75, 0, 0.75 with r and y steps the same way with j. The
                // reverse translate must stay exactly paired with this one, or the object drifts
                // from frame to frame.
                const D3DXVECTOR3 offset(static_cast<float>((r - 2) * 0.75),
                                         static_cast<float>((j - 3) * 0.75), -3.0f);
                const D3DXVECTOR3 back(-offset.x, -offset.y, 3.0f);
                m_pObject->Translate(&offset);
                // In NPR mode every cell is drawn with the NPR test passed in; otherwise each cell
                // uses its own test.
                shaderbase* gridTest = g_nNprMode ? objectTest : m_apTests[k];
                DrawObjectWith(m_pObject, gridTest, kObject);
                m_pObject->Translate(&back);
            }
        }
    } else {
        DrawObjectWith(m_pObject, objectTest, kObject);
    }
}

// Same steps as DrawObjectWith, but SetMatricesEx also gets the world matrix again, the light
// sphere's view matrix and the given light projection. It takes the light sphere's world position
// where DrawObjectWith passes the camera position.
void BenchmarkApp::DrawShadowObject(MeshObject* object, shaderbase* test, int kind,
                                    const D3DXMATRIX& lightProj) {
    if (!object || !test) return;
    D3DXMATRIX m, lightView;
    if (kind == kSphere)
        object->GetMarkerWorldMatrix(&m);
    else
        object->GetWorldMatrix(&m);
    m_matWorld = m;
    m_pLightSphere->GetLightViewMatrix(&lightView);
    m_pCamera->GetViewMatrix(&m_matView);
    if (kind == kSphere)
        test->SetLightDirection(g_nNprMode ? D3DXVECTOR3(1, 1, 0) : D3DXVECTOR3(0, 0, 0));
    else if (kind == kObject)
        test->SetLightDirection(*m_pLightSphere->GetWorldPosition());
    test->SetMatricesEx(m_pd3dDevice, m_matWorld, m_matView, m_matProj, m_matWorld, lightView, lightProj,
                        *m_pLightSphere->GetWorldPosition());
    object->DrawWith(m_pd3dDevice, test);
}

// Draws every object, the sky included, with the one shadow test. It uses the same grid layout as
// DrawScenePass, with m_matLightOrthoWide for the grid cells and m_matLightOrtho for everything
// else.
void BenchmarkApp::DrawShadowPass(shaderbase* test) {
    DrawShadowObject(m_pSkyBox, test, kSky, m_matLightOrtho);
    DrawShadowObject(m_pLightSphere, test, kSphere, m_matLightOrtho);
    if (m_nCurrentTest >= m_nTestCount - 1) {
        for (int r = 0; r <= 3; ++r) {
            for (int j = 1; j <= 4; ++j) {
                const int k = j + 4 * r;
                if (k >= 16) break;
                BindSharedTextures(m_apTests[k]);
                const D3DXVECTOR3 offset(static_cast<float>((r - 2) * 0.75),
                                         static_cast<float>((j - 3) * 0.75), -3.0f);
                const D3DXVECTOR3 back(-offset.x, -offset.y, 3.0f);
                m_pObject->Translate(&offset);
                DrawShadowObject(m_pObject, test, kObject, m_matLightOrthoWide);
                m_pObject->Translate(&back);
            }
        }
    } else {
        DrawShadowObject(m_pObject, test, kObject, m_matLightOrtho);
    }
}

// Each Get call adds a reference that stays held until RestoreTargets. If the second call fails,
// RestoreTargets sets back and releases the surface the first call obtained.
HRESULT BenchmarkApp::SaveTargets() {
    if (SUCCEEDED(m_pd3dDevice->GetRenderTarget(0, &g_pSavedRenderTarget)) &&
        SUCCEEDED(m_pd3dDevice->GetDepthStencilSurface(&g_pSavedDepthStencil)))
        return S_OK;
    // Give back whichever surface was obtained so nothing stays held.
    RestoreTargets();
    return E_FAIL;
}

// Clearing each pointer after its release makes a second call do nothing. AbortMode relies on this
// when FinalPass fails after the targets were already restored.
void BenchmarkApp::RestoreTargets() {
    if (g_pSavedRenderTarget) {
        m_pd3dDevice->SetRenderTarget(0, g_pSavedRenderTarget);
        g_pSavedRenderTarget->Release();
        g_pSavedRenderTarget = nullptr;
    }
    if (g_pSavedDepthStencil) {
        m_pd3dDevice->SetDepthStencilSurface(g_pSavedDepthStencil);
        g_pSavedDepthStencil->Release();
        g_pSavedDepthStencil = nullptr;
    }
}

// A stage hook of the mode's test failed: draw to the back buffer again, give
// back the saved surfaces and close the scene, so that the failed frame holds
// nothing when the error ends the run. The frame still fails.
HRESULT BenchmarkApp::AbortMode(const char* mode, const char* hook) {
    // This writes a log line such as "HDR mode: FinalPass failed".
    DebugLog("%s mode: %s failed\n", mode, hook);
    RestoreTargets();
    m_pd3dDevice->EndScene();
    return E_FAIL;
}

// sRGB writes follow g_bGammaFbw here. The light sphere is drawn with the extra-step test and the
// object with the current test.
HRESULT BenchmarkApp::RenderPlain() {
    shaderbase* current = m_apTests[m_nCurrentTest];
    if (!Supported(current, m_pd3dDevice)) return NotSupportedScreen(kNotSupportedTests);
    m_pStateManager->SetRenderState(D3DRS_SRGBWRITEENABLE, g_bGammaFbw);
    DrawScenePass(m_apTests[m_nExtraStepTest], current);
    return S_OK;
}

// The first scene pass runs with the DXT environment maps and the second with the 16F maps. The
// two filter passes follow, and only after the back buffer is restored does FinalPass draw into
// it. sRGB writes stay off, as RenderFrame set them, until that restore, so only FinalPass writes
// with g_bGammaFbw.
HRESULT BenchmarkApp::RenderHdr() {
    shaderbase* h = m_apHdrTests[g_nHdrMode];
    shaderbase* current = m_apTests[m_nCurrentTest];
    shaderbase* extra = m_apTests[m_nExtraStepTest];
    if (!Supported(current, m_pd3dDevice) || !Supported(h, m_pd3dDevice))
        return NotSupportedScreen("shader not supported...Press <H>");
    // The current map pointers are updated for later BindSharedTextures calls. The three tests in
    // use also get the maps directly, because RenderFrame already bound them earlier in this
    // frame.
    auto setEnvironment = [&](IDirect3DCubeTexture9* env, IDirect3DCubeTexture9* diffuse) {
        m_pCurEnvironmentMap = env;
        m_pCurDiffuseEnvironmentMap = diffuse;
        for (shaderbase* t : {m_pSkyTest, extra, current})
            if (t) t->SetEnvironmentMaps(env, diffuse);
    };
    setEnvironment(m_EnvironmentMapDXT, m_DiffuseEnvironmentMapDXT);
    if (FAILED(SaveTargets())) return AbortMode("HDR", "saving the render target");
    if (!h->BeforeScene(m_pd3dDevice)) return AbortMode("HDR", "BeforeScene");
    DrawScenePass(extra, current);
    if (!h->AfterFirstScene(m_pd3dDevice)) return AbortMode("HDR", "AfterFirstScene");
    setEnvironment(m_EnvironmentMap16F, m_DiffuseEnvironmentMap16F);
    if (!h->BeforeSecondScene(m_pd3dDevice)) return AbortMode("HDR", "BeforeSecondScene");
    DrawScenePass(extra, current);
    if (!h->FilterPass1(m_pd3dDevice)) return AbortMode("HDR", "FilterPass1");
    if (!h->FilterPass2(m_pd3dDevice)) return AbortMode("HDR", "FilterPass2");
    RestoreTargets();
    m_pStateManager->SetRenderState(D3DRS_SRGBWRITEENABLE, g_bGammaFbw);
    if (!h->FinalPass(m_pd3dDevice)) return AbortMode("HDR", "FinalPass");
    return S_OK;
}

// g_bNprTwoTargets is reset on every frame and set again only once mode 2 has passed its checks,
// so an unsupported frame shows "1 RT, two passes". The NPR test draws both the light sphere and
// the object, the grid included. The current test is only checked for support.
HRESULT BenchmarkApp::RenderNpr() {
    shaderbase* n = g_nNprMode == 2 ? m_pNprTest2 : m_pNprTest;
    g_bNprTwoTargets = 0;
    const char text[] = "shader not supported...Press <N>";
    if (g_nNprMode == 2 && !DeviceFeatures().MRTs) return NotSupportedScreen(text);
    if (!Supported(m_apTests[m_nCurrentTest], m_pd3dDevice) || !Supported(n, m_pd3dDevice))
        return NotSupportedScreen(text);
    if (g_nNprMode == 2) g_bNprTwoTargets = 1;
    if (FAILED(SaveTargets())) return AbortMode("NPR", "saving the render target");
    if (!n->BeforeScene(m_pd3dDevice)) return AbortMode("NPR", "BeforeScene");
    DrawScenePass(n, n);
    if (!n->AfterScene(m_pd3dDevice)) return AbortMode("NPR", "AfterScene");
    RestoreTargets();
    m_pStateManager->SetRenderState(D3DRS_SRGBWRITEENABLE, g_bGammaFbw);
    if (!n->FinalPass(m_pd3dDevice)) return AbortMode("NPR", "FinalPass");
    return S_OK;
}

// Mode 1 picks m_pShadowTest, and any other non-zero mode picks m_pShadowFcTest. The scene is
// drawn once normally, then once between BeginShadowPass and EndShadowPass, then once more with
// the shadow test before AfterScene.
HRESULT BenchmarkApp::RenderShadow() {
    shaderbase* t = g_nShadowMode == 1 ? m_pShadowTest : m_pShadowFcTest;
    if (!Supported(m_apTests[m_nCurrentTest], m_pd3dDevice) || !Supported(t, m_pd3dDevice))
        return NotSupportedScreen("shader not supported...Press <S>");
    if (FAILED(SaveTargets())) return AbortMode("shadow map", "saving the render target");
    if (!t->BeforeScene(m_pd3dDevice)) return AbortMode("shadow map", "BeforeScene");
    DrawScenePass(m_apTests[m_nExtraStepTest], m_apTests[m_nCurrentTest]);
    if (!t->AfterFirstScene(m_pd3dDevice)) return AbortMode("shadow map", "AfterFirstScene");
    if (!t->BeginShadowPass(m_pd3dDevice)) return AbortMode("shadow map", "BeginShadowPass");
    DrawShadowPass(t);
    if (!t->EndShadowPass(m_pd3dDevice)) return AbortMode("shadow map", "EndShadowPass");
    DrawShadowPass(t);
    if (!t->AfterScene(m_pd3dDevice)) return AbortMode("shadow map", "AfterScene");
    RestoreTargets();
    m_pStateManager->SetRenderState(D3DRS_SRGBWRITEENABLE, g_bGammaFbw);
    if (!t->FinalPass(m_pd3dDevice)) return AbortMode("shadow map", "FinalPass");
    return S_OK;
}

// Without a device or state manager nothing is drawn and S_OK is returned. Each frame starts with
// sRGB writes off, depth on and all eight texture stages empty, then clears to grey. When HDR is
// off, the DXT environment maps become current. The six post-process tests get the shared render
// target and depth buffer again on every frame.
HRESULT BenchmarkApp::RenderFrame() {
    IDirect3DDevice9* device = m_pd3dDevice;
    if (!device || !m_pStateManager) return S_OK;
    m_pStateManager->SetRenderState(D3DRS_SRGBWRITEENABLE, FALSE);
    m_pStateManager->SetRenderState(D3DRS_ZENABLE, TRUE);
    for (DWORD stage = 0; stage < 8; ++stage)
        m_pStateManager->SetTexture(stage, nullptr);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x80808080, 1.0f, 0);
    HRESULT hr = device->BeginScene();
    if (FAILED(hr)) return hr;

    if (g_nHdrMode == 0) {
        m_pCurEnvironmentMap = m_EnvironmentMapDXT;
        m_pCurDiffuseEnvironmentMap = m_DiffuseEnvironmentMapDXT;
    }
    for (shaderbase* t :
         {m_apHdrTests[1], m_apHdrTests[2], m_apHdrTests[3], m_pShadowTest, m_pShadowFcTest, m_pNprTest}) {
        if (!t) continue;
        t->SetSharedRenderTarget(m_cSharedRenderTarget, m_sSharedRenderTarget);
        t->SetSharedDepthBuffer(m_sSharedDepthBuffer);
    }
    BindSharedTextures(m_pSkyTest);
    // The indices are checked against kAppTestSlots before m_apTests is indexed with them.
    const bool validIndices = m_nCurrentTest >= 0 && m_nCurrentTest < kAppTestSlots &&
                              m_nExtraStepTest >= 0 && m_nExtraStepTest < kAppTestSlots;
    if (!validIndices || !m_apTests[m_nExtraStepTest] || !m_apTests[m_nCurrentTest] || !m_pCamera ||
        !m_pObject || !m_pLightSphere || !m_pSkyBox)
        return NotSupportedScreen(kNotSupportedTests);
    BindSharedTextures(m_apTests[m_nExtraStepTest]);
    BindSharedTextures(m_apTests[m_nCurrentTest]);

    // Only one mode runs, with HDR taking priority over NPR and NPR over shadow maps.
    if (g_nHdrMode)
        hr = RenderHdr();
    else if (g_nNprMode)
        hr = RenderNpr();
    else if (g_nShadowMode)
        hr = RenderShadow();
    else
        hr = RenderPlain();
    // S_FALSE from a not-supported screen and E_FAIL from AbortMode both end up here, and both
    // have already ended the scene.
    if (hr != S_OK) return hr;

    // Interactive frames get text, notice and logo. A warm-up frame throws the scene away and
    // shows only its message. A quality run from step 1 on presents the frame itself and saves it;
    // for example, step 1 is saved as picture 2. It returns early because the scene is already
    // ended. Any other benchmark frame is only counted.
    if (!m_bWarmupPass && m_nBenchState == 0) {
        DrawInteractiveText();
        DrawScreenNotice();
        DrawLogo();
    } else if (m_bWarmupPass) {
        device->EndScene();
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        device->BeginScene();
        PrepareTextDraw();
        if (m_pFontBig) m_pFontBig->DrawString(2, 0, 0xFFFF0000, "Warming Caches...", 0);
    } else if (m_bQualityRun && m_nBenchStep >= 1) {
        DrawLogo();
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
        SavePicture(static_cast<int>(m_nBenchStep + 1));
        return S_OK;
    } else {
        g_nFrameCount += 1;
    }
    device->EndScene();
    return S_OK;
}

// On test 0 the scene is cleared to black and the precision table replaces the help and pose text.
// The header lines sit at y 0, 20 and 40 and the block below them at 60. The shader number is
// 1-based: test index 4 of 17 reads "current shader: 5 (17)".
void BenchmarkApp::DrawInteractiveText() {
    if (!m_pFont || !m_pFontSmall) return;
    if (m_nCurrentTest == 0) m_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    PrepareTextDraw();
    m_pFont->DrawString(2, 0, 0xFFFFFFFF, m_szFrameStats, 0);
    m_pFont->DrawString(2, 20, 0xFFFFFFFF, m_szDeviceDesc, 0);
    snprintf(m_szText, sizeof m_szText, "current shader: %li (%li)\n", long(m_nCurrentTest + 1),
             long(m_nTestCount));
    m_pFont->DrawString(2, 40, 0xFFFF0000, m_szText, 0);
    if (m_nCurrentTest == 0) {
        LONG v[12];
        GetPrecisionValues(v);
        snprintf(m_szText, sizeof m_szText, kPrecisionFormat, long(v[0]), long(v[1]), long(v[2]), long(v[3]),
                 long(v[4]), long(v[5]), long(v[6]), long(v[7]), long(v[8]), long(v[9]), long(v[10]),
                 long(v[11]));
        m_pFontSmall->DrawString(2, 60, 0xFFFF8080, m_szText, 0);
        return;
    }
    snprintf(m_szText, sizeof m_szText, kHelpFormat,
             g_bNprTwoTargets ? "2 RT's, one pass" : "1 RT, two passes", HdrWord(g_nHdrMode),
             g_nShadowMode ? "on" : "off", g_bGammaDac ? "DAC" : "frame buffer write", double(m_fGamma),
             double(g_fExposure), GetProfileDisplayName());
    m_pFontSmall->DrawString(2, 60, 0xFFFF8080, m_szText, 0);
    const D3DXVECTOR3 light = *m_pLightSphere->GetPosition();
    const D3DXVECTOR3 object = *m_pObject->GetPosition();
    const D3DXVECTOR3 camera = *m_pCamera->GetPosition();
    snprintf(m_szText, sizeof m_szText, kPoseFormat, double(m_pLightSphere->GetYaw()),
             double(m_pLightSphere->GetPitch()), double(m_pLightSphere->GetRoll()), double(light.x),
             double(light.y), double(light.z), double(m_pObject->GetYaw()), double(m_pObject->GetPitch()),
             double(m_pObject->GetRoll()), double(object.x), double(object.y), double(object.z),
             double(m_pCamera->GetYaw()), double(m_pCamera->GetPitch()), double(m_pCamera->GetRoll()),
             double(camera.x), double(camera.y), double(camera.z));
    // The pose block starts 360 pixels above the bottom edge, which is y=408 on a 768-line back
    // buffer.
    m_pFontSmall->DrawString(2, static_cast<float>(m_BackBufferDesc.Height) - 360.0f, 0xFF8080FF, m_szText,
                             0);
}

// The text is truncated to fit m_szNotice, and the deadline is the absolute time plus the given
// number of seconds.
void BenchmarkApp::ShowScreenNotice(const char* text, float seconds) {
    snprintf(m_szNotice, sizeof m_szNotice, "%s", text);
    m_fNoticeUntil = AppTimer(TIMER_GETABSOLUTETIME) + seconds;
}

void BenchmarkApp::DrawScreenNotice() {
    if (!m_szNotice[0] || !m_pFontBig) return;
    // An expired notice empties itself, so later frames return at the first test without reading
    // the timer.
    if (AppTimer(TIMER_GETABSOLUTETIME) > m_fNoticeUntil) {
        m_szNotice[0] = '\0';
        return;
    }
    // Centred in the lower half, on a dark band so that it reads on any scene.
    std::vector<TextFont::GlyphVertex> quads;
    std::vector<UINT> batches;
    // Laying out at the origin makes the largest glyph-vertex x and y the text's width and height.
    m_pFontBig->LayoutText(0, 0, 0, m_szNotice, &quads, &batches);
    float width = 0, height = 0;
    for (const TextFont::GlyphVertex& v : quads) {
        width = std::max(width, v.x);
        height = std::max(height, v.y);
    }
    // For example, on 1024x768 with text 300 wide and 40 high, x=362 and y=556, so the band runs
    // from (350,550) to (674,602).
    const float x = std::floor((static_cast<float>(m_BackBufferDesc.Width) - width) * 0.5f);
    const float y = std::floor(static_cast<float>(m_BackBufferDesc.Height) * 0.75f - height * 0.5f);
    const D3DRECT band = {static_cast<LONG>(x) - 12, static_cast<LONG>(y) - 6,
                          static_cast<LONG>(x + width) + 12, static_cast<LONG>(y + height) + 6};
    m_pd3dDevice->Clear(1, &band, D3DCLEAR_TARGET, 0xFF202020, 1.0f, 0);
    PrepareTextDraw();
    m_pFontBig->DrawString(x, y, 0xFFFFFF40, m_szNotice, 0);
}

// Draws a pre-transformed quad with the fixed function pipeline and alpha blending. Afterwards
// blending, alpha test and stage 0 are set back to non-blending values, so later draws do not
// inherit the logo's states.
void BenchmarkApp::DrawLogo() {
    StateManagerBase* sm = m_pStateManager;
    if (!sm || !m_pd3dDevice) return;
    sm->SetPixelShader(nullptr);
    sm->SetVertexShader(nullptr);
    sm->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
    sm->SetTexture(0, m_Logo);
    sm->SetRenderState(D3DRS_ZENABLE, TRUE);
    sm->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    sm->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    sm->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    sm->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    sm->SetRenderState(D3DRS_ALPHAREF, 0);
    sm->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    sm->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    sm->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    sm->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    sm->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    sm->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    sm->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    sm->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    sm->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    sm->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    sm->SetSamplerState(0, D3DSAMP_SRGBTEXTURE, 1);
    sm->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    sm->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    sm->SetSamplerState(0, D3DSAMP_ADDRESSW, D3DTADDRESS_CLAMP);
    sm->SetSamplerState(0, D3DSAMP_MAXANISOTROPY, 1);
    sm->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    sm->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);

    const float w = static_cast<float>(m_BackBufferDesc.Width),
                h = static_cast<float>(m_BackBufferDesc.Height);
    // The quad fills the bottom-right corner from (w/1.3, h/1.2) to (w, h); on 1024x768 it starts
    // near (787.7, 640). Each vertex is x, y, z, rhw, u, v, which makes the 24-byte stride passed
    // below and matches XYZRHW|TEX1.
    const float v[4][6] = {{w / 1.3f, h / 1.2f, 0, 1, 0, 0},
                           {w, h / 1.2f, 0, 1, 1, 0},
                           {w, h, 0, 1, 1, 1},
                           {w / 1.3f, h, 0, 1, 0, 1}};
    m_pd3dDevice->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, 24);

    sm->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    sm->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    sm->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    sm->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    sm->SetRenderState(D3DRS_ALPHAREF, 0);
    sm->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS);
    sm->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
    sm->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    sm->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    sm->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    sm->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    sm->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    sm->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    sm->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}
