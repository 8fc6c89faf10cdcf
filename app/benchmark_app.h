// BenchmarkApp: the one application object. Holds the settings, the tests, the
// scene, the shared resources and the benchmark state.
#pragma once

#include <windows.h>

#include "app_framework.h"
#include "display_modes.h"

// Number of benchmark step flags the command line and the sequencer use.
constexpr int kStepFlagCount = 27;

class BenchmarkApp : public AppFramework {
  public:
    BenchmarkApp();
    ~BenchmarkApp() override;

    // Command-line settings (letters s, p, x, y, f, r, g, l).
    LONG m_nArgShader = 1;
    LONG m_nArgPrecision = 0;
    LONG m_nArgWidth = 0;
    LONG m_nArgHeight = 0;
    LONG m_nArgMultiSample = 0;
    LONG m_nArgRunMode = 0;
    LONG m_nArgGamma = 0;
    BYTE m_abStepEnabled[kStepFlagCount] = {};

    // Profile, gamma and benchmark state.
    LONG m_nShaderProfile = 1;
    float m_fGamma = 2.0f;
    float m_fMouseScale = 0.25f;
    LONG m_nMouseDivisor = 3;
    float m_fInputInterval = 1.0f / 30.0f;
    LONG m_nBenchStep = -1;
    LONG m_nTestCount = 0;
    LONG m_nCurrentTest = 1;
    LONG m_nExtraStepTest = 1;
    bool m_bAnimateLight = true;
    bool m_bWarmupPass = false;
    LONG m_nBenchState = 0;
    bool m_bQualityRun = false;
    bool m_bUseDepthBuffer = true;
    DWORD m_dwMinDepthBits = 24;
    float m_fLightFar = 450.0f;
};
