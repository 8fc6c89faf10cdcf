// The lifecycle scenarios of the framework with the small application: create,
// first device, frames, a resize with reset, a same-size resize without one,
// and the close, with the order of the application's hooks and the exact
// debug.log lines; and a device still referenced at the close. Shared by the
// headless and the Xvfb test executables.
#pragma once

#include <gtest/gtest.h>

#include "lifecycle_app.h"
#include "temp_dir.h"

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <sstream>

inline std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    std::istringstream in(ReadFileText("debug.log"));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// An unattended run of the application in a temporary directory.
class FrameworkLifecycleBase : public ::testing::Test {
  protected:
    void SetUp() override {
        app.m_bAutoRun = true;
        // The first device change toggles the mode; starting from "full screen"
        // makes this run windowed, so that it can be resized.
        app.m_bWindowed = false;
        app.m_dwStartWidth = 320;
        app.m_dwStartHeight = 240;
    }
    void CreateFramesResizeResetClose();
    void DeviceStillReferencedIsReportedAndReleasedOnce();
    ScopedTempDir dir;
    LifecycleApp app;
};

// The splash bitmap, scaled to the client area, is what the window shows
// while no frame is drawn: the window's GDI image has the client size and is
// no flat fill. Kept as PNG for a look.
inline void CheckSplash(const std::filesystem::path& png) {
    RECT rc;
    GetClientRect(g_pApp->m_hMainWnd, &rc);
    std::vector<DWORD> pixels(static_cast<size_t>(rc.right) * rc.bottom);
    int w = 0, h = 0;
    ASSERT_TRUE(GlimmerWindowImage(g_pApp->m_hMainWnd, &w, &h, pixels.data(), pixels.size()));
    ASSERT_EQ(w, rc.right);
    ASSERT_EQ(h, rc.bottom);
    size_t differing = 0;
    for (DWORD p : pixels)
        differing += (p & 0xFFFFFF) != (pixels[0] & 0xFFFFFF);
    EXPECT_GT(differing, pixels.size() / 4) << "the splash is a picture, not a fill";
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(g_pApp->m_pd3dDevice->CreateOffscreenPlainSurface(w, h, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                                &surface, nullptr),
              D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(surface->LockRect(&lr, nullptr, 0), D3D_OK);
    for (int y = 0; y < h; ++y)
        memcpy(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch, &pixels[static_cast<size_t>(y) * w], w * 4u);
    surface->UnlockRect();
    D3DXSaveSurfaceToFileA(png.string().c_str(), D3DXIFF_PNG, surface, nullptr, nullptr);
    surface->Release();
}

inline void FrameworkLifecycleBase::CreateFramesResizeResetClose() {
    const char* wsi = getenv("GLIMMER_WSI");
    const std::string picture = (dir.path().parent_path() /
                                 (std::string("glimmer-lifecycle-frame-") + (wsi ? wsi : "default") + ".png"))
                                    .string();
    app.picturePath = picture;
    RECT before = {};
    app.script[3] = [&] {
        // A drag of the frame: the size changes inside the size-move loop.
        HWND h = app.m_hMainWnd;
        SendMessageA(h, WM_ENTERSIZEMOVE, 0, 0);
        GetWindowRect(h, &before);
        SetWindowPos(h, nullptr, 0, 0, before.right - before.left + 40, before.bottom - before.top + 30,
                     SWP_NOMOVE | SWP_NOZORDER);
        PostMessageA(h, WM_EXITSIZEMOVE, 0, 0);
    };
    app.script[5] = [&] {
        // A drag that ends at the same size: no reset.
        SendMessageA(app.m_hMainWnd, WM_ENTERSIZEMOVE, 0, 0);
        PostMessageA(app.m_hMainWnd, WM_EXITSIZEMOVE, 0, 0);
    };
    app.sampleFrame = 7;
    // The run is over: it closes its window as a completed unattended run does.
    app.script[8] = [&] {
        app.m_bRunCompleted = true;
        PostMessageA(app.m_hMainWnd, WM_CLOSE, 0, 0);
    };

    ASSERT_EQ(app.CreateApplication(nullptr), S_OK);
    EXPECT_TRUE(app.m_bRunning);
    EXPECT_TRUE(app.m_bWindowed);
    EXPECT_EQ(app.m_BackBufferDesc.Width, 320u);
    EXPECT_EQ(app.m_BackBufferDesc.Height, 240u);
    CheckSplash(dir.path().parent_path() /
                (std::string("glimmer-lifecycle-splash-") + (wsi ? wsi : "default") + ".png"));
    EXPECT_EQ(app.RunMessageLoop(), 0);

    EXPECT_EQ(app.hooks, (std::vector<std::string>{"InitOnce", "InitDeviceObjects", "frames x3",
                                                   "DeleteDeviceObjects", "InitDeviceObjects", "frames x5",
                                                   "DeleteDeviceObjects", "FinalCleanup"}));
    EXPECT_EQ(app.sampledWidth, 360u) << "frames after the reset have the new size";
    EXPECT_EQ(app.cornerPixel, app.sampledClear | 0xFF000000u) << "the clear colour of that frame";
    EXPECT_NE(app.centrePixel, app.cornerPixel) << "the quad is drawn";
    EXPECT_TRUE(std::filesystem::exists(picture));
    EXPECT_EQ(app.m_hMainWnd, nullptr);
    EXPECT_EQ(app.m_pDirect3D, nullptr);
    EXPECT_EQ(app.m_pd3dDevice, nullptr);
    EXPECT_FALSE(app.m_bFatalError);

    const std::vector<std::string> expected = {
        "fsaa: 0",
        "Cleanup3DEnvironment",
        "m_pd3dDevice == NULL",
        "Initialize3DEnvironment",
        "Cleanup3DEnvironment",
        "m_pd3dDevice == NULL",
        "createDevice 0",
        "createDevice 0",
        "device settings: adapter 0 D3DDEVTYPE_HAL, windowed, adapter format X8R8G8B8, 320x240 at 0 Hz, back "
        "buffer X8R8G8B8, depth/stencil D24X8, D3DMULTISAMPLE_NONE quality 0, PURE_HARDWARE_VP, "
        "D3DPRESENT_INTERVAL_IMMEDIATE",
        "device objects init 0",
        "Reset3DEnvironment",
        "WM_CLOSE received.",
        "Cleanup3DEnvironment",
        "m_pd3dDevice == NULL",
        "Cleanup3DEnvironment done.",
        "D3D released.",
        "FinalCleanup done.",
        "DestroyWindow done.",
        "PostQuitMessage done.",
    };
    EXPECT_EQ(LogLines(), expected);
}

// A device the application still holds when the framework releases it: the
// leak is logged and reported fatally, and the framework drops its pointer
// without a second release (the application's reference is the last one).
inline void FrameworkLifecycleBase::DeviceStillReferencedIsReportedAndReleasedOnce() {
    app.leakDeviceReference = true;
    app.script[2] = [&] { PostMessageA(app.m_hMainWnd, WM_CLOSE, 0, 0); };
    ASSERT_EQ(app.CreateApplication(nullptr), S_OK);
    EXPECT_EQ(app.RunMessageLoop(), 0);
    EXPECT_TRUE(app.m_bFatalError);
    EXPECT_EQ(app.m_pd3dDevice, nullptr);
    ASSERT_NE(app.leaked, nullptr);
    EXPECT_EQ(app.leaked->Release(), 0u);

    std::vector<std::string> lines = LogLines();
    const std::vector<std::string> tail = {
        "WM_CLOSE received.",   "Cleanup3DEnvironment",       "D3D memory leak!!!", "Cleanup3DEnvironment",
        "m_pd3dDevice == NULL", "Cleanup3DEnvironment done.", "D3D released.",      "FinalCleanup done.",
        "DestroyWindow done.",  "PostQuitMessage done.",
    };
    ASSERT_GE(lines.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(tail.size()), lines.end()), tail);
    // FinalCleanup ran once although the fatal report asked to close again.
    EXPECT_EQ(std::count(app.hooks.begin(), app.hooks.end(), "FinalCleanup"), 1);
}
