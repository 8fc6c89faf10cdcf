// What the framework draws and opens through the desktop: the splash bitmap,
// the class background and the result files.
#include "app_framework.h"

#include <glimmer_files.h>

#include <cstdio>

HBRUSH FrameworkBackgroundBrush() {
    // The window is covered by the splash or by the device's frames; the
    // class needs no brush of its own.
    return nullptr;
}

void AppFramework::OpenResultFiles() {
    FILE* f = GlimmerFopenRead("glimmerfen_results.csv", "rt");
    if (!f) return;
    fclose(f);
    ShellExecuteA(nullptr, "open", "glimmerfen_results.csv", nullptr, nullptr, SW_SHOWNORMAL);
    ShellExecuteA(nullptr, "open", "glimmerfen_results.txt", nullptr, nullptr, SW_SHOWNORMAL);
}

// Bitmap 197 scaled to the client area (windowed) or to the output a full-screen
// window covers (the adapter's current display mode: the back buffer's size is
// not what is shown), copied to the window's client origin in the window's
// mapping mode.
void AppFramework::PaintSplash() {
    if (!m_hMainWnd) return;
    int width = 0, height = 0;
    D3DDISPLAYMODE output = {};
    if (m_bWindowed) {
        RECT rc;
        GetClientRect(m_hMainWnd, &rc);
        width = rc.right - rc.left;
        height = rc.bottom - rc.top;
    } else if (m_pDirect3D &&
               SUCCEEDED(m_pDirect3D->GetAdapterDisplayMode(m_Settings.AdapterOrdinal(), &output))) {
        width = static_cast<int>(output.Width);
        height = static_cast<int>(output.Height);
    }
    if (width <= 0 || height <= 0) return;
    HBITMAP bitmap = static_cast<HBITMAP>(
        LoadImageA(m_hInst, MAKEINTRESOURCE(IDB_SPLASH), IMAGE_BITMAP, width, height, 0));
    if (!bitmap) return;
    HDC windowDc = GetDC(m_hMainWnd);
    if (windowDc) {
        HDC memoryDc = CreateCompatibleDC(windowDc);
        if (memoryDc) {
            HGDIOBJ previous = SelectObject(memoryDc, bitmap);
            SetMapMode(memoryDc, GetMapMode(windowDc));
            BitBlt(windowDc, 0, 0, width, height, memoryDc, 0, 0, SRCCOPY);
            SelectObject(memoryDc, previous);
            DeleteDC(memoryDc);
        }
        ReleaseDC(m_hMainWnd, windowDc);
    }
    DeleteObject(bitmap);
}
