#include "benchmark_app.h"

#include <cstdlib>

BenchmarkApp::BenchmarkApp() {
    m_pszTitle = "Glimmerfen v2.1 - DirectX 9.0 HLSL Pixel Shader Benchmark";
    m_bPreferFullscreen = true;
    m_dwStartWidth = 1024;
    m_dwStartHeight = 768;
    m_bAutoRun = false;
    g_bGammaDac = 1;
    g_bGammaFbw = 0;
    g_nHdrMode = g_nNprMode = g_nShadowMode = 0;
    srand(GetTickCount());
}

BenchmarkApp::~BenchmarkApp() = default;
