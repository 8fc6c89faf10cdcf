// Time from the start of main() to the first presented frame of a small
// application on the framework (windowed 320 x 240, unattended, one quad per
// frame), and how it splits: CreateApplication (Direct3D object, enumeration,
// window, settings, probe and real device) and the first frame. One
// measurement per process: run it several times; a run with an empty
// MESA_SHADER_CACHE_DIR is the cold start.
#include <windows.h>

#include "app_framework.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

double Now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

class FirstFrameApp : public AppFramework {
  public:
    HRESULT UpdateFrame() override {
        // The frame before this one has been presented.
        if (++frames == 2) {
            firstPresented = Now();
            PostMessageA(m_hMainWnd, WM_CLOSE, 0, 0);
        }
        return S_OK;
    }
    HRESULT RenderFrame() override {
        m_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF305080, 1.0f, 0);
        struct Vertex {
            float x, y, z, rhw;
            D3DCOLOR colour;
        };
        const Vertex quad[4] = {{80, 60, 0.5f, 1, 0xFFFFD020},
                                {240, 60, 0.5f, 1, 0xFFFFD020},
                                {80, 180, 0.5f, 1, 0xFF20D0FF},
                                {240, 180, 0.5f, 1, 0xFF20D0FF}};
        if (SUCCEEDED(m_pd3dDevice->BeginScene())) {
            m_pd3dDevice->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
            m_pd3dDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
            m_pd3dDevice->EndScene();
        }
        return S_OK;
    }
    int frames = 0;
    double firstPresented = 0;
};

} // namespace

int main() {
    const double start = Now();
    if (!getenv("GLIMMER_WSI")) setenv("GLIMMER_WSI", "headless", 1);
    FirstFrameApp app;
    app.m_bAutoRun = true;
    app.m_bWindowed = false; // the first device change toggles: windowed
    app.m_dwStartWidth = 320;
    app.m_dwStartHeight = 240;
    app.m_Enumerator.bUsesDepthBuffer = true;
    if (FAILED(app.CreateApplication(nullptr))) {
        fprintf(stderr, "CreateApplication failed\n");
        return 1;
    }
    const double created = Now();
    app.RunMessageLoop();
    if (app.firstPresented == 0) {
        fprintf(stderr, "no frame was presented\n");
        return 1;
    }
    printf("back end %s: main -> CreateApplication done %.1f ms, -> first presented frame %.1f ms\n",
           getenv("GLIMMER_WSI"), (created - start) * 1000.0, (app.firstPresented - start) * 1000.0);
    return 0;
}
