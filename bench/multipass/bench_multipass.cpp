// Frame rate of the multi-pass steps at 1024 x 768 on the headless device, and
// the split of an HDR frame between its passes. Each step draws the sky box
// and the object the way the benchmark frame does; every frame ends with the
// device's work finished (a one-pixel read-back) and Present.
//
//   bench_multipass [seconds per step]    (default 3)
#include <d3d9.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "bumpselfshadow.h"
#include "display_modes.h"
#include "fur.h"
#include "hdr.h"
#include "multipass_a_frames.h"
#include "precision.h"
#include "shader_scene.h"

namespace {

// Back-buffer size of the device made in main; the header line and the step table print these same
// numbers.
constexpr UINT kWidth = 1024, kHeight = 768;

// Monotonic time in seconds, so clock adjustments cannot stretch or shorten a measured step.
double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Frames per second of a frame function run for about `seconds`.
double Fps(IDirect3DDevice9* device, double seconds, const std::function<bool()>& frame) {
    // This call and its finish run before the clock starts, so first-use costs stay out of the
    // figure.
    frame(); // warm: shader compilation and first uploads
    FinishDeviceWork(device);
    int frames = 0;
    const double start = Seconds();
    double now = start;
    // The time is checked only after a whole frame, so a step runs at least `seconds` and may
    // overshoot by one frame.
    while (now - start < seconds) {
        // One failed frame abandons the step; main reads any negative result as failure.
        if (!frame()) return -1.0;
        FinishDeviceWork(device);
        // Each counted frame pays for finishing the device's work and for Present.
        device->Present(nullptr, nullptr, nullptr, nullptr);
        ++frames;
        now = Seconds();
    }
    // Divides by the time actually elapsed, not by `seconds`: for example, 250 frames in 3.01 s
    // gives 83.06 fps.
    return frames / (now - start);
}

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? atof(argv[1]) : 3.0;
    // Overwrite flag 0, so a GLIMMER_WSI value already in the environment is kept.
    setenv("GLIMMER_WSI", "headless", 0);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS params = {};
    params.BackBufferWidth = kWidth;
    params.BackBufferHeight = kHeight;
    params.BackBufferFormat = D3DFMT_A8R8G8B8;
    params.BackBufferCount = 1;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.Windowed = TRUE;
    params.EnableAutoDepthStencil = TRUE;
    params.AutoDepthStencilFormat = D3DFMT_D24S8;
    // Immediate presentation, so Present does not wait on a refresh interval and cap the frame
    // rate.
    params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    IDirect3DDevice9* device = nullptr;
    if (!d3d || FAILED(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr,
                                         D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &device))) {
        fprintf(stderr, "no device\n");
        return 1;
    }
    int status = 0;
    {
        ShaderScene scene;
        MultipassFrames frames(scene, HeadlessFeatures());
        // Short-circuit order: the HDR environment is loaded before InitHdr, and nothing after a
        // failure runs.
        if (!scene.Create(device, kWidth, kHeight) || !frames.LoadHdrEnvironment() || !frames.InitHdr()) {
            fprintf(stderr, "scene or HDR tests failed to initialise\n");
            return 1;
        }
        fur furTest(HeadlessFeatures());
        bumpselfshadow bumpTest(HeadlessFeatures());
        precision precisionTest(HeadlessFeatures());
        if (!scene.InitTest(&furTest) || !scene.InitTest(&bumpTest) || !scene.InitTest(&precisionTest)) {
            fprintf(stderr, "fur, bump self-shadowing or precision failed to initialise\n");
            return 1;
        }
        g_fExposure = 1.0f;

        printf("step (1024 x 768, headless)            fps     ms/frame\n");
        struct Step {
            const char* name;
            std::function<bool()> frame;
        };
        // Steps run in table order, and each lambda holds references to the locals. hdrTests
        // entries 1 to 3 are used, which matches names[0] being empty below.
        const Step steps[] = {
            {"plain envmap (reference)", [&] { return frames.DrawPlain(true); }},
            {"hdr (low quality)", [&] { return frames.DrawHdr(frames.hdrTests[1], true); }},
            {"hdr_linear_fb (fp blending)", [&] { return frames.DrawHdr(frames.hdrTests[2], true); }},
            {"hdr_linear_ps (no fp blending)", [&] { return frames.DrawHdr(frames.hdrTests[3], true); }},
            {"fur", [&] { return frames.DrawPlain(true, &furTest); }},
            {"bumpselfshadow", [&] { return frames.DrawPlain(true, &bumpTest); }},
            {"precision (one measurement)",
             [&] {
                 // This step brackets a single Render call itself, without DrawPlain, and only
                 // EndScene decides whether it succeeded.
                 device->BeginScene();
                 precisionTest.Render(device, scene.object.pMesh, nullptr);
                 return SUCCEEDED(device->EndScene());
             }},
        };
        // A failed step prints "failed" and sets the exit status, and the remaining steps still
        // run.
        for (const Step& s : steps) {
            const double fps = Fps(device, seconds, s.frame);
            if (fps < 0) {
                printf("%-36s failed\n", s.name);
                status = 1;
                continue;
            }
            // ms/frame is 1000 / fps, so 60 fps prints 16.67.
            printf("%-36s %7.2f %9.2f\n", s.name, fps, 1000.0 / fps);
        }
        printf("precision: 1.1 s%de%d, 1.4 s%de%d, 2.0 s%de%d, 2.0 pp s%de%d, 3.0 s%de%d, 3.0 pp s%de%d\n",
               g_nPrecS11, g_nPrecE11, g_nPrecS14, g_nPrecE14, g_nPrecS20, g_nPrecE20, g_nPrecS20pp,
               g_nPrecE20pp, g_nPrecS30, g_nPrecE30, g_nPrecS30pp, g_nPrecE30pp);

        // Where an HDR frame's time goes: each stage ends with the device's
        // work finished, averaged over 20 frames.
        const char* const names[4] = {"", "hdr", "hdr_linear_fb", "hdr_linear_ps"};
        printf("\nHDR frame split, ms        first scene  capture  second scene(1/5)  luminance+blur  "
               "filter2  composite\n");
        for (int m = 1; m <= 3; ++m) {
            HdrStageTimes t;
            const int n = 20;
            // One untimed frame first, then 20 frames that add into t; each column is its total
            // divided by n.
            frames.DrawHdr(frames.hdrTests[m], true);
            for (int i = 0; i < n; ++i)
                if (!frames.DrawHdr(frames.hdrTests[m], true, &t)) status = 1;
            printf("%-26s %11.2f %8.2f %18.2f %15.2f %8.2f %10.2f\n", names[m], t.firstScene / n,
                   t.capture / n, t.secondScene / n, t.luminanceAndBlur / n, t.filterPass2 / n,
                   t.composite / n);
        }
        // The tests are released while the device is still alive, before this scope closes.
        furTest.Release(device);
        bumpTest.Release(device);
        precisionTest.Release(device);
    }
    device->Release();
    d3d->Release();
    // The result is 0 only if every step and every HDR split frame succeeded.
    return status;
}
