// The message loop's cost per frame. The program's loop peeks once per frame
// when no message waits; with the sdl back end that turn also drains SDL's
// events. Run headless (GLIMMER_WSI=headless) or on a display (GLIMMER_WSI=sdl,
// DISPLAY set): one visible window exists in both cases.
#include <windows.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER) return static_cast<LRESULT>(wParam + 1);
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

HWND Window() {
    static HWND hwnd = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = "GlimmerBenchWindow";
        RegisterClassA(&wc);
        HWND h = CreateWindowExA(0, "GlimmerBenchWindow", "bench", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                 CW_USEDEFAULT, 336, 239, nullptr, nullptr, nullptr, nullptr);
        ShowWindow(h, SW_SHOWNORMAL);
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&m);
        return h;
    }();
    return hwnd;
}

// One idle turn of the main loop: nothing waits.
void BM_PeekIdle(benchmark::State& state) {
    Window();
    MSG m;
    for (auto _ : state) {
        BOOL got = PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
        if (got) DispatchMessageA(&m);
        benchmark::DoNotOptimize(got);
    }
}
BENCHMARK(BM_PeekIdle);

// Post, take with PM_REMOVE, translate and dispatch to the window procedure.
void BM_PostPeekDispatch(benchmark::State& state) {
    HWND h = Window();
    MSG m;
    for (auto _ : state) {
        PostMessageA(h, WM_USER, 1, 0);
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            benchmark::DoNotOptimize(DispatchMessageA(&m));
        }
    }
}
BENCHMARK(BM_PostPeekDispatch);

void BM_SendMessage(benchmark::State& state) {
    HWND h = Window();
    for (auto _ : state)
        benchmark::DoNotOptimize(SendMessageA(h, WM_USER, 1, 0));
}
BENCHMARK(BM_SendMessage);

} // namespace

int main(int argc, char** argv) {
    const char* wsi = getenv("GLIMMER_WSI");
    printf("window system: %s\n", wsi ? wsi : "(chosen by DISPLAY)");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
