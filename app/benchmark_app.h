// BenchmarkApp: the one application object. Holds the settings, the tests, the
// scene, the shared resources and the benchmark state.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>
#include <windows.h>

#include "app_framework.h"
#include "capability.h"
#include "device_objects.h"
#include "display_modes.h"
#include "sequencer.h"

class shaderbase;
class SceneObject;
class MeshObject;
class KeyboardInput;
class MouseInput;

// Number of benchmark step flags the command line and the sequencer use.
constexpr int kStepFlagCount = kStepCount;
// Test slots of the application.
constexpr int kAppTestSlots = 26;

class BenchmarkApp : public AppFramework, public BenchSequencer, public SharedDeviceObjects {
  public:
    BenchmarkApp();
    ~BenchmarkApp() override;

    // ---- Framework hooks ------------------------------------------------------
    HRESULT AcceptDevice(const D3DCAPS9* pCaps, DWORD dwBehavior, D3DFORMAT adapterFormat,
                         D3DFORMAT backBufferFormat) override;
    HRESULT InitOnce() override;
    HRESULT InitDeviceObjects() override;
    HRESULT UpdateFrame() override;
    HRESULT RenderFrame() override;
    HRESULT DeleteDeviceObjects() override;
    HRESULT FinalCleanup() override;
    LRESULT HandleMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

    // ---- Device objects ---------------------------------------------------------
    HRESULT InitShaders_HighPriorityObjects();
    HRESULT InitShaders_LowPriorityObjects();

    // ---- Gamma --------------------------------------------------------------------
    void BuildGammaRamps();
    void ApplyGammaRamp();

    // ---- Profiles -------------------------------------------------------------------
    const char* GetProfileDisplayName() const;
    void SetShaderProfile(LONG code, bool warn);
    void ShowNoticeFrame(const char* text);
    void SelectProfileFamily(int family);
    void SelectPrecision(int precision);

    // ---- Runs, report, controls, picture quality ------------------------------------
    HRESULT StartBenchmarkRun(bool quality);
    void WriteReport();
    HRESULT UpdateInteractive();
    void SavePicture(int n);
    void RunQualityCheck();

    // ---- Frame ----------------------------------------------------------------------
    void DrawLogo();
    // A short notice drawn over the interactive frames for the given time (Print Screen).
    void ShowScreenNotice(const char* text, float seconds);
    void DrawScreenNotice();
    // The interactive statistics, help and pose texts (frame.cpp).
    void DrawInteractiveText();
    // Frame parts: the four shared textures bound to a test, and one object drawn
    // with a test (kind 0 sky box, 1 light sphere, 2 the lit object).
    void BindSharedTextures(shaderbase* test);
    void DrawObjectWith(MeshObject* object, shaderbase* test, int kind);

    // ---- Command-line settings (letters s, p, x, y, f, r, g, l) ------------------
    LONG m_nArgShader = 1;
    LONG m_nArgPrecision = 0;
    LONG m_nArgWidth = 0;
    LONG m_nArgHeight = 0;
    LONG m_nArgMultiSample = 0;
    LONG m_nArgRunMode = 0;
    LONG m_nArgGamma = 0;

    // ---- Tests ---------------------------------------------------------------------
    shaderbase* m_apTests[kAppTestSlots] = {};
    shaderbase* m_pSkyTest = nullptr;
    shaderbase* m_apHdrTests[4] = {}; // by HDR mode 1..3
    shaderbase* m_pNprTest = nullptr;
    shaderbase* m_pNprTest2 = nullptr; // the same object, for the second NPR mode
    shaderbase* m_pShadowTest = nullptr;
    shaderbase* m_pShadowFcTest = nullptr;

    // ---- Scene ---------------------------------------------------------------------
    SceneObject* m_pCamera = nullptr;
    MeshObject* m_pObject = nullptr;
    MeshObject* m_pLightSphere = nullptr;
    MeshObject* m_pSkyBox = nullptr;
    D3DXMATRIX m_matWorld;
    D3DXMATRIX m_matView;

    // ---- Input ---------------------------------------------------------------------
    KeyboardInput* m_pKeyboard = nullptr;
    MouseInput* m_pMouse = nullptr;
    float m_fMouseScale = 0.25f;
    LONG m_nMouseDivisor = 3;
    float m_fInputInterval = 1.0f / 30.0f;
    bool m_bAnimateLight = true;
    bool m_bInputEnabled = true;

    // ---- Features, profile, gamma --------------------------------------------------
    FeatureSet m_HalFeatures;
    FeatureSet m_RefFeatures;
    FeatureSet* m_pFeatures = nullptr;
    LONG m_nShaderProfile = 1;
    float m_fGamma = 2.0f;
    D3DGAMMARAMP m_GammaRampDac = {};
    D3DGAMMARAMP m_GammaRampFbw = {};

    // ---- Depth-buffer request handed to the framework ------------------------------
    bool m_bUseDepthBuffer = true;
    DWORD m_dwMinDepthBits = 24;

    // ---- Frame text ----------------------------------------------------------------
    char m_szText[2048] = {};
    char m_szNotice[128] = {};   // the notice on screen ("" = none)
    float m_fNoticeUntil = 0.0f; // absolute time at which it goes

    // True once the time variables were read at the first UpdateFrame.
    bool m_bTimeStarted = false;

  protected:
    // Sequencer hooks.
    float SeqNow() override;
    bool SeqSupported(int test) override;
    const char* SeqDescription(int test) override;
    const char* SeqProfileName(int test) override;
    bool SeqHasMrts() override;
    void SeqSetInputEnabled(bool enabled) override;
    void SeqApplyGamma() override { ApplyGammaRamp(); }
    void SeqWriteReport() override { WriteReport(); }
    void SeqQualityCheck() override { RunQualityCheck(); }
    void SeqRunEnded() override;
    void SeqStepMeasured(int slot) override;

  private:
    shaderbase* SequencerTest(int test) const;
    // Width of the name column of the progress lines: the longest name a step can show.
    int ProgressNameWidth();
    HRESULT BuildDeviceObjects();
    void ReportArchiveProblem();
    const FeatureSet& DeviceFeatures() const;
    // Frame parts (frame.cpp).
    HRESULT NotSupportedScreen(const char* text);
    void PrepareTextDraw();
    void DrawScenePass(shaderbase* sphereTest, shaderbase* objectTest);
    void DrawShadowPass(shaderbase* test);
    void DrawShadowObject(MeshObject* object, shaderbase* test, int kind, const D3DXMATRIX& lightProj);
    HRESULT SaveTargets();
    void RestoreTargets();
    HRESULT AbortMode(const char* mode, const char* hook);
    HRESULT RenderPlain();
    HRESULT RenderHdr();
    HRESULT RenderNpr();
    HRESULT RenderShadow();
};
