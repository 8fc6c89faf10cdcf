// The Direct3D device presenting into a window of the layer on the Xvfb display,
// checked with what the X server shows, including after a resize by another
// client and the device reset the program does on WM_SIZE.
#include "recorder.h"
#include "xdotool.h"

#include <d3d9.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>

// Xlib last: its macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// Reads a pixel of an X window as the server shows it (0xRRGGBB).
unsigned long ShownPixel(Display* display, Window window, int x, int y) {
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0xFFFFFFFFul;
    unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFFul;
    XDestroyImage(image);
    return pixel;
}

bool PumpUntil(const std::function<bool()>& done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&m);
        if (done()) return true;
        usleep(5000);
    }
    return done();
}

TEST(SdlPresent, DeviceFrameAppearsInTheWindowUprightAndFollowsAResize) {
    ASSERT_TRUE(getenv("DISPLAY")) << "needs the xvfb fixture's DISPLAY";
    Display* x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);

    RECT r{0, 0, 160, 120};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    HWND hwnd = CreateWindowExA(0, RecordingClass(), "glimmer-present", WS_OVERLAPPEDWINDOW, 30, 40,
                                r.right - r.left, r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(hwnd);
    ShowWindow(hwnd, SW_SHOWNORMAL);
    std::string xidText = Xdotool({"search", "--sync", "--name", "^glimmer-present$"});
    Window xid = std::stoul(xidText);

    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 160;
    pp.BackBufferHeight = 120;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    pp.hDeviceWindow = hwnd;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, hwnd, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                &pp, &device),
              D3D_OK);

    // Blue below, red in the top half: the top of the back buffer is the top of the window.
    auto frame = [&](LONG w, LONG h) {
        D3DRECT top{0, 0, w, h / 2};
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 0, 255), 1.0f, 0), D3D_OK);
        ASSERT_EQ(device->Clear(1, &top, D3DCLEAR_TARGET, D3DCOLOR_XRGB(255, 0, 0), 1.0f, 0), D3D_OK);
        ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    };
    frame(160, 120);
    EXPECT_TRUE(PumpUntil([&] { return ShownPixel(x, xid, 80, 10) == 0xFF0000ul; }))
        << std::hex << ShownPixel(x, xid, 80, 10);
    EXPECT_EQ(ShownPixel(x, xid, 80, 110), 0x0000FFul);

    // Another client resizes the window; the program resets its device to the
    // new client size when the drag ends.
    Log().clear();
    Xdotool({"windowsize", xidText, "240", "200"});
    ASSERT_TRUE(PumpUntil([&] { return !Received(hwnd, WM_EXITSIZEMOVE).empty(); }));
    RECT client;
    GetClientRect(hwnd, &client);
    ASSERT_EQ(client.right, 240);
    ASSERT_EQ(client.bottom, 200);
    pp.BackBufferWidth = client.right;
    pp.BackBufferHeight = client.bottom;
    ASSERT_EQ(device->Reset(&pp), D3D_OK);
    frame(240, 200);
    EXPECT_TRUE(PumpUntil([&] { return ShownPixel(x, xid, 230, 190) == 0x0000FFul; }))
        << std::hex << ShownPixel(x, xid, 230, 190);
    EXPECT_EQ(ShownPixel(x, xid, 230, 90), 0xFF0000ul);

    EXPECT_EQ(device->Release(), 0u);
    d3d->Release();
    DestroyWindow(hwnd);
    XCloseDisplay(x);
}

} // namespace
