// A window DC's drawing shown in the SDL window on the Xvfb display (what the
// splash uses), before a device exists and between the frames of one: the
// device keeps rendering afterwards.
#include <windows.h>

#include <d3d9.h>

#include "xdotool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <unistd.h>

// Xlib last: its macros would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// Reads one pixel of the X window as the server shows it, keeping the low 24 bits; on failure it
// returns 0xFFFFFFFF, which no masked pixel can equal, so a poll keeps waiting.
unsigned long ShownPixel(Display* display, Window window, int x, int y) {
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0xFFFFFFFFul;
    unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFFul;
    XDestroyImage(image);
    return pixel;
}

// Dispatches every queued message, then tests done, retrying every 5 ms for up to 5 seconds;
// returns false on timeout so the caller's EXPECT can print what was shown.
bool PumpUntil(const std::function<bool()>& done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&m);
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        usleep(5000);
    }
}

// Paints the client area red above and blue below through a window DC.
void PaintThroughWindowDc(HWND hwnd, int w, int h) {
    BITMAPINFO bi{};
    // Top-down, so the first w * (h / 2) pixels are the upper half: for 160 x 120, rows 0..59 red
    // and rows 60..119 blue.
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    DWORD* bits = nullptr;
    HDC window = GetDC(hwnd);
    HDC memory = CreateCompatibleDC(window);
    HBITMAP dib = CreateDIBSection(memory, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
    ASSERT_NE(dib, nullptr);
    // In a 32-bit DIB pixel 0x00FF0000 is red and 0x000000FF is blue.
    for (int i = 0; i < w * h; ++i)
        bits[i] = i < w * (h / 2) ? 0x00FF0000 : 0x000000FF;
    HGDIOBJ old = SelectObject(memory, dib);
    ASSERT_TRUE(StretchBlt(window, 0, 0, w, h, memory, 0, 0, w, h, SRCCOPY));
    // The DIB is selected out before it is deleted; the window DC is released last, after the
    // copy.
    SelectObject(memory, old);
    DeleteObject(dib);
    DeleteDC(memory);
    ReleaseDC(hwnd, window);
}

TEST(GdiOnXvfb, WindowDcDrawingIsShownAndTheDeviceKeepsDrawing) {
    ASSERT_TRUE(getenv("DISPLAY")) << "needs the xvfb fixture's DISPLAY";
    Display* x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "gdi-xvfb";
    RegisterClassA(&wc);
    RECT r{0, 0, 160, 120};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    // The title is what xdotool searches for below, anchored at both ends.
    HWND hwnd = CreateWindowExA(0, "gdi-xvfb", "glimmer-gdi-splash", WS_OVERLAPPEDWINDOW, 30, 40,
                                r.right - r.left, r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
    ShowWindow(hwnd, SW_SHOWNORMAL);
    // --sync makes xdotool wait until the window exists; its output is the X window id.
    Window xid = std::stoul(Xdotool({"search", "--sync", "--name", "^glimmer-gdi-splash$"}));

    PaintThroughWindowDc(hwnd, 160, 120);
    // Row 10 lies in the red half and row 110 in the blue half of the 120-row client area.
    EXPECT_TRUE(PumpUntil([&] {
        return ShownPixel(x, xid, 80, 10) == 0xFF0000ul && ShownPixel(x, xid, 80, 110) == 0x0000FFul;
    })) << std::hex
        << ShownPixel(x, xid, 80, 10) << " " << ShownPixel(x, xid, 80, 110);

    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS pp{};
    // The back buffer matches the 160 x 120 client area.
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
    // One device frame: the whole back buffer cleared to green, then presented.
    auto green = [&] {
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 255, 0), 1.0f, 0), D3D_OK);
        ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    };
    green();
    // Samples the centre pixel (80, 60).
    EXPECT_TRUE(PumpUntil([&] { return ShownPixel(x, xid, 80, 60) == 0x00FF00ul; }));

    // The splash between frames, then the device's next frame over it.
    PaintThroughWindowDc(hwnd, 160, 120);
    // The window DC image must be shown between device frames.
    EXPECT_TRUE(PumpUntil([&] { return ShownPixel(x, xid, 80, 10) == 0xFF0000ul; }));
    green();
    // A new device frame must then replace it again.
    EXPECT_TRUE(PumpUntil([&] { return ShownPixel(x, xid, 80, 10) == 0x00FF00ul; }))
        << "the device draws on after the window image was shown";

    // Release must return 0, so nothing else still holds the device.
    EXPECT_EQ(device->Release(), 0u);
    d3d->Release();
    DestroyWindow(hwnd);
    XCloseDisplay(x);
}

} // namespace
