// Per-frame cost of the framework around the application's hooks: one idle
// turn of the message loop with Render3DFrame (timer reads, the hooks, frame
// statistics, Present) against Present alone, and the frame statistics by
// themselves. The application's hooks do nothing, so what remains is the
// framework's own work plus the device's Present. Run headless
// (GLIMMER_WSI=headless) or on a display (GLIMMER_WSI=sdl).
#include <windows.h>

#include <benchmark/benchmark.h>

#include "app_framework.h"

#include <cstdlib>

namespace {

class EmptyApp : public AppFramework {};

EmptyApp* App() {
    static EmptyApp* app = [] {
        if (!getenv("GLIMMER_WSI")) setenv("GLIMMER_WSI", "headless", 1);
        auto* a = new EmptyApp;
        a->m_bAutoRun = true;
        a->m_bWindowed = false; // the first device change toggles: windowed
        a->m_dwStartWidth = 320;
        a->m_dwStartHeight = 240;
        if (FAILED(a->CreateApplication(nullptr))) abort();
        return a;
    }();
    return app;
}

void BM_LoopTurnWithFrame(benchmark::State& state) {
    EmptyApp* app = App();
    MSG msg;
    for (auto _ : state) {
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        app->Render3DFrame();
    }
}
BENCHMARK(BM_LoopTurnWithFrame)->MinTime(2.0);

void BM_PresentOnly(benchmark::State& state) {
    EmptyApp* app = App();
    for (auto _ : state)
        app->m_pd3dDevice->Present(nullptr, nullptr, nullptr, nullptr);
}
BENCHMARK(BM_PresentOnly)->MinTime(2.0);

void BM_UpdateFrameStats(benchmark::State& state) {
    EmptyApp* app = App();
    for (auto _ : state)
        app->UpdateFrameStats();
    benchmark::DoNotOptimize(app->m_szFrameStats[0]);
}
BENCHMARK(BM_UpdateFrameStats);

} // namespace

BENCHMARK_MAIN();
