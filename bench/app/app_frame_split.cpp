// Frame-time split of one test at a given back-buffer size on the headless
// device: each part of the frame is drawn on its own, followed by a read-back
// that waits for the GPU, and the read-back alone is subtracted. Every part is
// timed in several rounds and the median printed, as wall-clock milliseconds
// and as processor milliseconds of the whole process (llvmpipe's threads
// included), which a busy machine disturbs far less. The texts' row also
// gives the draw calls of one interactive text frame.
//
//   cd build/run && GLIMMER_WSI=headless ../bench/app/app_frame_split [test] [width] [height] [frames]
//   [rounds]
//
// GLIMMER_FRAME_PICTURE=<file.png> also saves one interactive frame (scene,
// texts and logo) there; GLIMMER_FRAME_CAMERA="yaw pitch" turns the camera
// first (radians, from the start pose), e.g. towards the sun.
#include "benchmark_app.h"
#include "scene_object.h"
#include "shaderbase.h"
#include "startup.h"

#include "d3d9/d3d9_internal.h"

#include <d3dx9.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <vector>

namespace {
double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct ReadBack {
    IDirect3DDevice9* device;
    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* copy = nullptr;
    explicit ReadBack(IDirect3DDevice9* d) : device(d) {
        device->GetRenderTarget(0, &target);
        D3DSURFACE_DESC desc;
        target->GetDesc(&desc);
        device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                                            nullptr);
    }
    ~ReadBack() {
        copy->Release();
        target->Release();
    }
    // Waits until every queued command has drawn.
    void Wait() { device->GetRenderTargetData(target, copy); }
};

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Milliseconds per repetition of body + wait: wall clock and process CPU.
struct Cost {
    double wall = 0, cpu = 0;
    Cost operator-(const Cost& o) const { return {wall - o.wall, cpu - o.cpu}; }
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

Cost Time(int frames, int rounds, ReadBack& rb, const std::function<void()>& body) {
    body();
    rb.Wait();
    std::vector<double> wall, cpu;
    for (int r = 0; r < rounds; ++r) {
        const double start = Seconds(), startCpu = ProcessCpuSeconds();
        for (int i = 0; i < frames; ++i) {
            body();
            rb.Wait();
        }
        wall.push_back((Seconds() - start) * 1000.0 / frames);
        cpu.push_back((ProcessCpuSeconds() - startCpu) * 1000.0 / frames);
    }
    return {Median(wall), Median(cpu)};
}
} // namespace

int main(int argc, char** argv) {
    const LONG test = argc > 1 ? atol(argv[1]) : 2;
    const LONG width = argc > 2 ? atol(argv[2]) : 1024;
    const LONG height = argc > 3 ? atol(argv[3]) : 768;
    const int frames = argc > 4 ? atoi(argv[4]) : 40;
    const int rounds = argc > 5 ? std::max(1, atoi(argv[5])) : 5;

    static BenchmarkApp app;
    app.m_nArgShader = 0;
    app.m_nArgWidth = width;
    app.m_nArgHeight = height;
    app.m_nArgGamma = 2;
    ValidateArguments(app);
    if (FAILED(app.CreateApplication(nullptr)) || !app.m_pd3dDevice) {
        fprintf(stderr, "no device\n");
        return 1;
    }
    IDirect3DDevice9* d = app.m_pd3dDevice;
    app.m_nCurrentTest = test;
    shaderbase* t = app.m_apTests[test];
    if (!t || !t->IsProfileSupported(d)) {
        fprintf(stderr, "test %ld cannot run here\n", long(test));
        return 1;
    }
    app.BindSharedTextures(app.m_pSkyTest);
    app.BindSharedTextures(t);
    app.BindSharedTextures(app.m_apTests[app.m_nExtraStepTest]);
    ReadBack rb(d);

    auto clear = [&] { d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x80808080, 1.0f, 0); };
    const Cost readback = Time(frames, rounds, rb, [] {});
    const Cost cleared = Time(frames, rounds, rb, [&] {
        clear();
        d->BeginScene();
        d->EndScene();
    });
    const Cost sky = Time(frames, rounds, rb, [&] {
        clear();
        d->BeginScene();
        app.DrawObjectWith(app.m_pSkyBox, app.m_pSkyTest, 0);
        d->EndScene();
    });
    const Cost sphere = Time(frames, rounds, rb, [&] {
        clear();
        d->BeginScene();
        app.DrawObjectWith(app.m_pLightSphere, app.m_apTests[app.m_nExtraStepTest], 1);
        d->EndScene();
    });
    const Cost object = Time(frames, rounds, rb, [&] {
        clear();
        d->BeginScene();
        app.DrawObjectWith(app.m_pObject, t, 2);
        d->EndScene();
    });
    app.m_nBenchState = 1; // measured pass: the frame without texts
    const Cost frame = Time(frames, rounds, rb, [&] { app.RenderFrame(); });
    app.m_nBenchState = 0; // interactive: texts and logo
    const Cost withText = Time(frames, rounds, rb, [&] { app.RenderFrame(); });
    // The texts and the logo alone on a cleared target, without the scene.
    const Cost textAlone = Time(frames, rounds, rb, [&] {
        clear();
        d->BeginScene();
        app.DrawInteractiveText();
        app.DrawLogo();
        d->EndScene();
    });
    const Cost textsOnly = Time(frames, rounds, rb, [&] {
        clear();
        d->BeginScene();
        app.DrawInteractiveText();
        d->EndScene();
    });
    const Cost logoOnly = Time(frames, rounds, rb, [&] {
        clear();
        d->BeginScene();
        app.DrawLogo();
        d->EndScene();
    });
    const Cost present = Time(frames, rounds, rb, [&] { d->Present(nullptr, nullptr, nullptr, nullptr); });

    // Draw calls of one interactive text frame (texts and logo).
    const uint64_t drawsBefore = d3d9::GlimmerDrawCalls(d);
    clear();
    d->BeginScene();
    app.DrawInteractiveText();
    app.DrawLogo();
    d->EndScene();
    const uint64_t textDraws = d3d9::GlimmerDrawCalls(d) - drawsBefore;

    printf("test %ld (%s) at %ldx%ld, median of %d rounds of %d frames, ms per frame (wall / cpu):\n",
           long(test), t->GetDescription(), long(width), long(height), rounds, frames);
    auto row = [](const char* name, Cost c) { printf("  %-30s %8.3f %8.3f\n", name, c.wall, c.cpu); };
    row("read-back (subtracted below)", readback);
    row("clear", cleared - readback);
    row("sky box", sky - cleared);
    row("light sphere", sphere - cleared);
    row("object", object - cleared);
    row("whole frame, no text", frame - readback);
    row("texts and logo", withText - frame);
    row("texts and logo alone", textAlone - cleared);
    row("  texts alone", textsOnly - cleared);
    row("  logo alone", logoOnly - cleared);
    row("Present", present - readback);
    printf("  draw calls of texts and logo   %8llu\n", static_cast<unsigned long long>(textDraws));

    if (const char* picture = getenv("GLIMMER_FRAME_PICTURE")) {
        if (const char* turn = getenv("GLIMMER_FRAME_CAMERA")) {
            float yaw = 0, pitch = 0;
            if (sscanf(turn, "%f %f", &yaw, &pitch) == 2) {
                const D3DXVECTOR3 at = *app.m_pCamera->GetPosition();
                app.m_pCamera->SetPose(app.m_pCamera->GetYaw() + yaw, app.m_pCamera->GetPitch() + pitch,
                                       app.m_pCamera->GetRoll(), at.x, at.y, at.z);
            }
        }
        app.RenderFrame();
        IDirect3DSurface9* target = nullptr;
        d->GetRenderTarget(0, &target);
        const bool saved =
            target && SUCCEEDED(D3DXSaveSurfaceToFileA(picture, D3DXIFF_PNG, target, nullptr, nullptr));
        if (target) target->Release();
        printf("  frame picture %s: %s\n", picture, saved ? "saved" : "NOT saved");
    }
    SendMessageA(app.m_hMainWnd, WM_CLOSE, 0, 0);
    return 0;
}
