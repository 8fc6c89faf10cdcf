/*
 * Implements the application's framework and sequencer hooks. The constructor sets the window,
 * fonts, gamma and input objects; InitOnce creates the scene objects and starts keyboard and mouse
 * input. UpdateFrame starts unattended runs, then sends each frame either to UpdateInteractive or,
 * while a run is active, to RunBenchmarkFrame. SetShaderProfile asks every test whether it accepts
 * a profile code, falls back with a warning on refusal, and then switches all tests. The sequencer
 * hooks map step numbers to test objects through SequencerTest and, in unattended mode, print
 * progress and output paths before closing the window.
 */
#include "benchmark_app.h"

#include "app_timer.h"
#include "debug_log.h"
#include "gamma_ramp.h"
#include "input_activation.h"
#include "input_keyboard.h"
#include "input_mouse.h"
#include "precision_values.h"
#include "profiles.h"
#include "run_output.h"
#include "scene_object.h"
#include "shaderbase.h"
#include "startup.h"
#include "state_manager.h"
#include "text_font.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
// Start poses: camera, lit object and light sphere (yaw, pitch, roll, x, y, z).
const D3DXVECTOR3 kCameraStart(0.8f, -0.06f, -1.02f);
// The camera start angles are used both at InitOnce and at every run start, so each run begins
// from the same view.
constexpr float kCameraYaw = -6.19f, kCameraPitch = -0.15f, kCameraRoll = 0.03f;

// The lit object gets the same pose at start-up and at each run start.
void PoseObject(MeshObject* object) {
    object->SetPose(-0.03f, 1.03f, 11.15f, -1.0f, 0.1f, -0.6f);
}
// Only the yaw differs between callers: InitOnce passes -1.48 and StartBenchmarkRun passes
// 19.094219. The other five pose values are fixed.
void PoseLight(MeshObject* light, float yaw) {
    light->SetPose(yaw, 1.22f, 1.5f, -0.481543f, 0.803171f, 0.552044f);
}
} // namespace

BenchmarkApp::BenchmarkApp() {
    m_pszTitle = "Glimmerfen v2.1 - DirectX 9.0 HLSL Pixel Shader Benchmark";
    m_dwStartWidth = 1024;
    m_dwStartHeight = 768;
    // Every scene is depth tested: ask the framework for a depth buffer of at
    // least 24 bits (tests that draw off-screen keep and restore it).
    m_Enumerator.bUsesDepthBuffer = true;
    m_Enumerator.nMinDepthBits = 24;
    m_bPreferFullscreen = true;
    // Every scene is depth tested, and the off-screen modes save and restore the
    // back buffer's depth surface: the device needs one of at least 24 bits.
    m_Enumerator.bUsesDepthBuffer = true;
    m_Enumerator.nMinDepthBits = 24;
    m_pFont = new TextFont("Courier New", 12, TEXTFONT_BOLD);
    m_pFontSmall = new TextFont("Courier New", 9, TEXTFONT_BOLD);
    m_pFontBig = new TextFont("Courier New", 20, TEXTFONT_BOLD);
    g_bGammaDac = 1;
    g_bGammaFbw = 0;
    m_fGamma = 2.0f;
    // m_fGamma is set on the line before, so both ramps are built for a gamma of 2.0.
    BuildGammaRamps();
    m_pMouse = new MouseInput();
    m_pKeyboard = new KeyboardInput();
    g_nHdrMode = g_nNprMode = g_nShadowMode = 0;
    g_fExposure = 1.0f;
    m_bAutoRun = false;
    m_nShaderProfile = 1;
    // Seeds rand from the tick count, so each start gets a different sequence.
    srand(GetTickCount());
}

BenchmarkApp::~BenchmarkApp() {
    // The fonts are created in the constructor and freed only here.
    delete m_pFont;
    delete m_pFontSmall;
    delete m_pFontBig;
    m_pFont = m_pFontSmall = m_pFontBig = nullptr;
    // FinalCleanup normally deleted these already.
    delete m_pMouse;
    delete m_pKeyboard;
}

// ---- Framework hooks ----------------------------------------------------------------

HRESULT BenchmarkApp::AcceptDevice(const D3DCAPS9* pCaps, DWORD, D3DFORMAT adapterFormat, D3DFORMAT) {
    // Fills the HAL and reference feature sets and the no-suitable-HAL flag while judging the
    // device.
    return AcceptDeviceCapabilities(m_pDirect3D, pCaps, adapterFormat, m_HalFeatures, m_RefFeatures,
                                    m_bNoSuitableHal);
}

// Every allocation uses nothrow, and any failure returns E_FAIL. Objects already made stay in
// their members, where FinalCleanup deletes them.
HRESULT BenchmarkApp::InitOnce() {
    m_pCamera = new (std::nothrow) SceneObject(kCameraYaw, kCameraPitch, kCameraRoll, kCameraStart);
    if (!m_pCamera) return E_FAIL;
    m_pObject = new (std::nothrow) MeshObject("object.x");
    if (!m_pObject) return E_FAIL;
    PoseObject(m_pObject);
    m_pLightSphere = new (std::nothrow) MeshObject("sphere.x");
    if (!m_pLightSphere) return E_FAIL;
    PoseLight(m_pLightSphere, -1.48f);
    m_pSkyBox = new (std::nothrow) MeshObject("skybox.x");
    if (!m_pSkyBox) return E_FAIL;

    if (!m_pKeyboard || !m_pMouse) return E_FAIL;
    if (!m_pKeyboard->Init(m_hMainWnd, m_hInst)) return E_FAIL;
    // The mouse is set up with the keyboard's DirectInput object, so the keyboard must initialise
    // first.
    if (!m_pMouse->Init(m_pKeyboard->GetDirectInput(), m_hMainWnd)) return E_FAIL;

    // The test pointers start empty; InitDeviceObjects fills them later for each device.
    for (shaderbase*& t : m_apTests)
        t = nullptr;
    m_pSkyTest = m_pNprTest = m_pNprTest2 = m_pShadowTest = m_pShadowFcTest = nullptr;
    for (shaderbase*& t : m_apHdrTests)
        t = nullptr;
    return S_OK;
}

LRESULT BenchmarkApp::HandleMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // The context-menu message is swallowed before the framework sees it.
    if (uMsg == WM_CONTEXTMENU) return 0;
    LRESULT result = AppFramework::HandleMessage(hWnd, uMsg, wParam, lParam);
    HandleInputActivation(m_pKeyboard, m_pMouse, m_hMainWnd, m_hInst, uMsg, wParam, m_bRunning);
    // Any application activation change, whether gained or lost, aborts a running benchmark.
    if (uMsg == WM_ACTIVATEAPP) AbortRun();
    return result;
}

// ---- Gamma ------------------------------------------------------------------------------

void BenchmarkApp::BuildGammaRamps() {
    // Both ramps are built from the current m_fGamma, and ApplyGammaRamp picks one of them.
    BuildGammaRampPair(m_fGamma, &m_GammaRampDac, &m_GammaRampFbw);
}

void BenchmarkApp::ApplyGammaRamp() {
    if (!m_pd3dDevice) return;
    // A nonzero g_bGammaDac selects the DAC ramp, otherwise the FBW ramp; nothing happens without
    // a device.
    m_pd3dDevice->SetGammaRamp(0, D3DSGR_CALIBRATE, g_bGammaDac ? &m_GammaRampDac : &m_GammaRampFbw);
}

// ---- Profiles ---------------------------------------------------------------------------

const char* BenchmarkApp::GetProfileDisplayName() const {
    return ProfileDisplayName(m_nShaderProfile);
}

// Rendering is paused while the profile changes. The tests in slots 1 to count-1, HDR modes 1 to
// 3, NPR and both shadow tests are asked about the code. Slot 0 and the sky test are not asked,
// but they are still switched below.
void BenchmarkApp::SetShaderProfile(LONG code, bool warn) {
    Pause(true);
    // On refusal, the restored value is the old m_nArgShader, written back into both fields.
    const LONG previous = m_nArgShader;
    m_nArgShader = m_nShaderProfile = code;

    int refused = 0;
    auto ask = [&](shaderbase* t) {
        // Only an explicit E_FAIL counts as a refusal.
        if (t && t->CheckProfile(static_cast<DWORD>(code), m_pd3dDevice) == E_FAIL) ++refused;
    };
    for (LONG i = 1; i < m_nTestCount; ++i)
        ask(m_apTests[i]);
    for (int m = 1; m <= 3; ++m)
        ask(m_apHdrTests[m]);
    ask(m_pNprTest);
    ask(m_pShadowTest);
    ask(m_pShadowFcTest);

    // With warn false, as at device start-up, refusals are ignored and the code is kept.
    if (refused > 0 && warn && IsProfileCode(code)) {
        ShowNoticeFrame(ProfileWarning(code));
        Beep(500, 1000);
        // The thread blocks for 4 seconds so the notice frame stays visible.
        Sleep(4000);
        m_nArgShader = m_nShaderProfile = previous;
    }

    // Read after the possible revert, so the tests get the profile that was finally kept.
    const DWORD current = static_cast<DWORD>(m_nShaderProfile);
    for (shaderbase* t : {m_pShadowTest, m_pShadowFcTest, m_apHdrTests[1], m_apHdrTests[2], m_apHdrTests[3],
                          m_pNprTest, m_pSkyTest})
        if (t) t->SelectProfile(current);
    for (LONG i = 0; i < m_nTestCount; ++i)
        if (m_apTests[i]) m_apTests[i]->SelectProfile(current);
    Pause(false);
}

// Draws one frame outside the normal render path: red text at the top left with sRGB writes off.
// It clears again after Present so the next frame starts blank.
void BenchmarkApp::ShowNoticeFrame(const char* text) {
    if (!m_pd3dDevice) return;
    m_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00000000, 1.0f, 0);
    if (m_pStateManager) m_pStateManager->SetRenderState(D3DRS_SRGBWRITEENABLE, FALSE);
    m_pd3dDevice->BeginScene();
    PrepareTextDraw();
    if (m_pFontSmall) m_pFontSmall->DrawString(2, 0, 0xFFFF0000, text, 0);
    m_pd3dDevice->EndScene();
    m_pd3dDevice->Present(nullptr, nullptr, nullptr, nullptr);
    m_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00000000, 1.0f, 0);
}

void BenchmarkApp::SelectProfileFamily(int family) {
    // The family index becomes a profile code, and refusals are warned about.
    SetShaderProfile(ProfileFamilyCode(family), true);
}

void BenchmarkApp::SelectPrecision(int precision) {
    // The requested precision is combined with the current code; a default-precision request also
    // logs that code first.
    const LONG cur = m_nShaderProfile;
    if (precision == kPrecisionDefault)
        DebugLog(
            "version: %d\n%d-GLIMMERFEN_PS30\n%d-GLIMMERFEN_PS2b\n%d-GLIMMERFEN_PS2a\n%d-GLIMMERFEN_PS20\n",
            int(cur), int(cur & 1023), int(cur & 127), int(cur & 15), int(cur & 1));
    SetShaderProfile(ProfilePrecisionCode(cur, precision), true);
}

// ---- Runs -------------------------------------------------------------------------------

HRESULT BenchmarkApp::StartBenchmarkRun(bool quality) {
    // The camera is replaced by a fresh object in its start pose. If allocation fails, m_pCamera
    // stays null and no run is requested.
    delete m_pCamera;
    m_pCamera = new (std::nothrow) SceneObject(kCameraYaw, kCameraPitch, kCameraRoll, kCameraStart);
    if (!m_pCamera) return E_FAIL;
    if (m_pObject) PoseObject(m_pObject);
    if (m_pLightSphere) PoseLight(m_pLightSphere, 19.094219f);
    RequestRun(quality);
    return S_OK;
}

HRESULT BenchmarkApp::UpdateFrame() {
    if (!m_pd3dDevice) return S_OK;
    // The first call with a device sets the input step start, so the first pace measures from
    // here.
    if (!m_bTimeStarted) {
        g_fStepStart = AppTimer(TIMER_GETABSOLUTETIME);
        m_bTimeStarted = true;
    }
    // Unattended mode 0 starts a benchmark run while m_nBenchState is 0; mode 1 starts a quality
    // run while m_bQualityRun is false.
    if (m_bAutoRun && m_nArgRunMode == 0 && m_nBenchState == 0) {
        if (FAILED(StartBenchmarkRun(false))) return E_FAIL;
    }
    if (m_bAutoRun && m_nArgRunMode == 1 && !m_bQualityRun) {
        if (FAILED(StartBenchmarkRun(true))) return E_FAIL;
    }
    if (!RunActive()) return UpdateInteractive();
    return RunBenchmarkFrame();
}

// ---- Sequencer hooks --------------------------------------------------------------------

shaderbase* BenchmarkApp::SequencerTest(int test) const {
    // Special step numbers return their own test objects, with the HDR steps mapped to
    // m_apHdrTests slots 1 to 3. Any other number is a plain test slot, and the result is null
    // outside 0..kAppTestSlots-1.
    switch (test) {
    case kSeqShadow:
        return m_pShadowTest;
    case kSeqShadowFc:
        return m_pShadowFcTest;
    case kSeqHdr:
        return m_apHdrTests[1];
    case kSeqHdrLinearFb:
        return m_apHdrTests[2];
    case kSeqHdrLinearPs:
        return m_apHdrTests[3];
    case kSeqNpr:
        return m_pNprTest;
    default:
        return test >= 0 && test < kAppTestSlots ? m_apTests[test] : nullptr;
    }
}

const FeatureSet& BenchmarkApp::DeviceFeatures() const {
    // The reference device's feature set is used when m_bRefDevice is set.
    return m_bRefDevice ? m_RefFeatures : m_HalFeatures;
}

float BenchmarkApp::SeqNow() {
    return AppTimer(TIMER_GETABSOLUTETIME);
}

bool BenchmarkApp::SeqSupported(int test) {
    shaderbase* t = SequencerTest(test);
    return t && t->IsProfileSupported(m_pd3dDevice);
}

const char* BenchmarkApp::SeqDescription(int test) {
    shaderbase* t = SequencerTest(test);
    // A missing test gives an empty string, so callers such as ProgressNameWidth can take its
    // length.
    return t ? t->GetDescription() : "";
}

const char* BenchmarkApp::SeqProfileName(int test) {
    shaderbase* t = SequencerTest(test);
    return t ? t->GetProfileName(m_pd3dDevice) : "";
}

bool BenchmarkApp::SeqHasMrts() {
    return DeviceFeatures().MRTs != 0;
}

void BenchmarkApp::SeqSetInputEnabled(bool enabled) {
    // Acquire or release only on a change: a run disables input on every frame.
    if (enabled == m_bInputEnabled) return;
    m_bInputEnabled = enabled;
    if (m_pMouse) m_pMouse->SetAcquire(enabled);
    if (m_pKeyboard) m_pKeyboard->SetAcquire(enabled);
}

// Only supported steps count, and NPR is measured with both of its suffixes. The width is capped
// at one less than the size of BenchResult::name, leaving room for the terminator.
int BenchmarkApp::ProgressNameWidth() {
    // Every name a step of the run can print, the NPR steps with their longer suffix.
    int width = 0;
    auto consider = [&](int test, const char* suffix) {
        if (!SeqSupported(test)) return;
        const int length = static_cast<int>(strlen(SeqDescription(test)) + (suffix ? strlen(suffix) : 0));
        if (length > width) width = length;
    };
    // Bounded by both the test count and the slot count.
    for (int test = 0; test < m_nTestCount && test < kAppTestSlots; ++test)
        consider(test, nullptr);
    for (int test : {kSeqShadow, kSeqShadowFc, kSeqHdr, kSeqHdrLinearFb, kSeqHdrLinearPs})
        consider(test, nullptr);
    consider(kSeqNpr, " using 1 RT and 2 Passes");
    consider(kSeqNpr, " using 2 RTs and 1 Pass");
    return width < static_cast<int>(sizeof(BenchResult::name))
               ? width
               : static_cast<int>(sizeof(BenchResult::name)) - 1;
}

void BenchmarkApp::SeqStepMeasured(int slot) {
    if (!m_bAutoRun) return;
    // Only the first step's line carries precision values; the other lines pass zeros.
    LONG precision[12] = {};
    if (slot == 0) GetPrecisionValues(precision);
    const std::string line = FormatStepProgress(slot, g_aResults[slot], ProgressNameWidth(), precision);
    fwrite(line.data(), 1, line.size(), stdout);
    fflush(stdout);
}

void BenchmarkApp::SeqRunEnded() {
    if (!m_bAutoRun) return;
    char cwd[1024] = ".";
    GetCurrentDirectoryA(sizeof cwd, cwd);
    // Quality mode points to the pictures and mse.txt; other modes point to the two results files.
    if (m_nArgRunMode == 1) {
        printf("pictures: %s/pic_2.bmp ... pic_26.bmp\nvalues:   %s/mse.txt\n", cwd, cwd);
    } else {
        printf("results:  %s/glimmerfen_results.txt\n          %s/glimmerfen_results.csv\n", cwd, cwd);
    }
    fflush(stdout);
    // Closing the window ends the program once an unattended run is done.
    PostMessageA(m_hMainWnd, WM_CLOSE, 0, 0);
}
