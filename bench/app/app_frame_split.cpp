// Frame-time split of one test at a given back-buffer size on the headless
// device: each part of the frame is drawn on its own, followed by a read-back
// that waits for the GPU, and the read-back alone is subtracted.
//
//   cd build/run && GLIMMER_WSI=headless ../bench/app/app_frame_split [test] [width] [height] [frames]
#include "benchmark_app.h"
#include "scene_object.h"
#include "shaderbase.h"
#include "startup.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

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

// Milliseconds per repetition of body + wait.
double Time(int frames, ReadBack& rb, const std::function<void()>& body) {
    body();
    rb.Wait();
    const double start = Seconds();
    for (int i = 0; i < frames; ++i) {
        body();
        rb.Wait();
    }
    return (Seconds() - start) * 1000.0 / frames;
}
} // namespace

int main(int argc, char** argv) {
    const LONG test = argc > 1 ? atol(argv[1]) : 2;
    const LONG width = argc > 2 ? atol(argv[2]) : 1024;
    const LONG height = argc > 3 ? atol(argv[3]) : 768;
    const int frames = argc > 4 ? atoi(argv[4]) : 40;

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
    const double readback = Time(frames, rb, [] {});
    const double cleared = Time(frames, rb, [&] {
        clear();
        d->BeginScene();
        d->EndScene();
    });
    const double sky = Time(frames, rb, [&] {
        clear();
        d->BeginScene();
        app.DrawObjectWith(app.m_pSkyBox, app.m_pSkyTest, 0);
        d->EndScene();
    });
    const double sphere = Time(frames, rb, [&] {
        clear();
        d->BeginScene();
        app.DrawObjectWith(app.m_pLightSphere, app.m_apTests[app.m_nExtraStepTest], 1);
        d->EndScene();
    });
    const double object = Time(frames, rb, [&] {
        clear();
        d->BeginScene();
        app.DrawObjectWith(app.m_pObject, t, 2);
        d->EndScene();
    });
    app.m_nBenchState = 1; // measured pass: the frame without texts
    const double frame = Time(frames, rb, [&] { app.RenderFrame(); });
    app.m_nBenchState = 0; // interactive: texts and logo
    const double withText = Time(frames, rb, [&] { app.RenderFrame(); });
    // The texts and the logo alone on a cleared target, without the scene.
    const double textAlone = Time(frames, rb, [&] {
        clear();
        d->BeginScene();
        app.DrawInteractiveText();
        app.DrawLogo();
        d->EndScene();
    });
    const double present = Time(frames, rb, [&] { d->Present(nullptr, nullptr, nullptr, nullptr); });

    printf("test %ld (%s) at %ldx%ld, %d frames each, ms per frame:\n", long(test), t->GetDescription(),
           long(width), long(height), frames);
    printf("  read-back (subtracted below)  %8.3f\n", readback);
    printf("  clear                         %8.3f\n", cleared - readback);
    printf("  sky box                       %8.3f\n", sky - cleared);
    printf("  light sphere                  %8.3f\n", sphere - cleared);
    printf("  object                        %8.3f\n", object - cleared);
    printf("  whole frame, no text          %8.3f\n", frame - readback);
    printf("  texts and logo                %8.3f\n", withText - frame);
    printf("  texts and logo alone          %8.3f\n", textAlone - cleared);
    printf("  Present                       %8.3f\n", present - readback);
    SendMessageA(app.m_hMainWnd, WM_CLOSE, 0, 0);
    return 0;
}
