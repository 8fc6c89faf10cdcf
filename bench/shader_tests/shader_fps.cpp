// Frames per second of every single-pass test and the sky dome drawing the
// archive's object on the headless device, one test after another, and one
// picture of each as "<nn>_<name>.bmp" in an output folder (for the contact
// sheet tool).
//
//   bench_shader_fps [width height seconds out-dir [test,test...]]   (default 1024 768 3 shader_frames, all
//   tests)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "shader_scene.h"

int main(int argc, char** argv) {
    // Both sizes need argc > 2, so a width given alone is ignored and the defaults are used.
    const UINT width = argc > 2 ? UINT(atoi(argv[1])) : 1024, height = argc > 2 ? UINT(atoi(argv[2])) : 768;
    const double seconds = argc > 3 ? atof(argv[3]) : 3.0;
    // The path is resolved against the current directory before the scene is created;
    // create_directories accepts a folder that already exists.
    const std::filesystem::path out = std::filesystem::absolute(argc > 4 ? argv[4] : "shader_frames");
    std::filesystem::create_directories(out);

    // Overwrite flag 1: this tool always runs headless.
    setenv("GLIMMER_WSI", "headless", 1);
    ShaderScene scene;
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp = {};
    pp.BackBufferWidth = width;
    pp.BackBufferHeight = height;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    IDirect3DDevice9* device = nullptr;
    if (!d3d ||
        FAILED(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr,
                                 D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device)) ||
        !scene.Create(device, width, height)) {
        fprintf(stderr, "no headless device or scene\n");
        return 1;
    }
    printf("%-12s %8s %8s %9s\n", "test", "frames", "fps", "ms/frame");
    int n = 0;
    const char* only = argc > 5 ? argv[5] : nullptr;
    for (const DrawableTest& info : DrawableTests()) {
        // n counts every entry, including skipped ones, so a file's number keeps its place in the
        // full list.
        ++n;
        // Commas around both sides match whole names only: with "phong,wood" the search is for
        // ",wood," in ",phong,wood,".
        if (only && (std::string(",") + only + ",").find("," + info.name + ",") == std::string::npos)
            continue;
        std::unique_ptr<shaderbase> test(CreateDrawable(info, HeadlessFeatures()));
        // One test that fails to initialise or is unsupported ends the whole run with status 1.
        if (!test || !scene.InitTest(test.get()) || !test->m_bSupported) {
            fprintf(stderr, "%s: initialisation failed\n", info.name.c_str());
            return 1;
        }
        // A negative index marks the sky dome entry.
        const bool sky = info.index < 0;
        for (int i = 0; i < 5; ++i) { // GL programs compiled, caches warm
            scene.DrawFrame(test.get(), sky);
            device->Present(nullptr, nullptr, nullptr, nullptr);
        }
        IDirect3DSurface9* bb = nullptr;
        // The picture is saved after the warm-up and before the clock starts, so writing the file
        // is not timed.
        device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
        char name[64];
        snprintf(name, sizeof(name), "%02d_%s.bmp", n, info.name.c_str());
        D3DXSaveSurfaceToFileA((out / name).string().c_str(), D3DXIFF_BMP, bb, nullptr, nullptr);
        bb->Release();

        using clock = std::chrono::steady_clock;
        const auto start = clock::now();
        long frames = 0;
        double elapsed = 0;
        // A do-while loop draws at least one frame, so frames is never zero. For example, 200
        // frames in 3.004 s prints 66.58 fps and 15.02 ms.
        do {
            scene.DrawFrame(test.get(), sky);
            device->Present(nullptr, nullptr, nullptr, nullptr);
            ++frames;
            elapsed = std::chrono::duration<double>(clock::now() - start).count();
        } while (elapsed < seconds);
        printf("%-12s %8ld %8.2f %9.2f\n", info.name.c_str(), frames, frames / elapsed,
               1000.0 * elapsed / frames);
        fflush(stdout);
        // Each test is released before the next one is created.
        test->Release(device);
    }
    scene.Destroy();
    device->Release();
    d3d->Release();
    return 0;
}
