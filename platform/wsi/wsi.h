// Window-system interface: the seam between the Direct3D stand-in and the two
// back ends. "sdl" renders into an SDL2 window with a GL 4.5 core context;
// "headless" uses an EGL surfaceless GL 4.5 core context and a virtual adapter.
// Internal to platform/: program code never includes this.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace wsi {

enum class Backend { Headless, Sdl };

// Chosen once per process: GLIMMER_WSI=headless|sdl forces one; otherwise sdl
// when a display is reachable (DISPLAY or WAYLAND_DISPLAY), else headless.
Backend ActiveBackend();

struct DisplayMode {
    UINT width;
    UINT height;
    UINT refreshRate; // Hz
};

// Adapters and their modes. The headless back end has one virtual adapter with
// the usual modes 640x480 ... 1920x1080 at 60 Hz; the sdl back end reports the
// displays SDL knows.
UINT AdapterCount();
std::vector<DisplayMode> AdapterModes(UINT adapter);
DisplayMode CurrentMode(UINT adapter);

// A GL 4.5 core context. With the sdl back end it draws into the SDL window
// behind hwnd (created by the Win32 window layer); with the headless back end
// hwnd only names the owner and there is no default framebuffer to show.
struct Context;
Context* CreateContext(HWND hwnd, std::string* error);
void DestroyContext(Context* context);
bool MakeCurrent(Context* context);
// Shows the default framebuffer (sdl) or does nothing (headless).
void SwapBuffers(Context* context);
// Size of the default framebuffer in pixels (the window's client area; headless: 0 x 0).
void DrawableSize(Context* context, int* width, int* height);
void SetSwapInterval(Context* context, int interval);
// Switches the window of hwnd to a full-screen mode (sdl) or records it (headless).
bool SetFullscreen(Context* context, bool fullscreen, const DisplayMode& mode);
// GL_RENDERER / GL_VENDOR of the driver in use ("" before the first context).
std::string RendererString();
std::string VendorString();

} // namespace wsi
