// Window-system interface: the seam between the Direct3D stand-in and the two
// back ends. "sdl" renders into an SDL2 window with a GL 4.5 core context;
// "headless" uses an EGL surfaceless GL 4.5 core context and a virtual adapter.
// Internal to platform/: program code never includes this.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct SDL_Window;

// The window system is the lowest layer of the platform: it knows SDL windows
// and GL contexts, never the Win32 window objects built on top of it.
namespace wsi {

enum class Backend { Headless, Sdl };

// Chosen once per process: GLIMMER_WSI=headless|sdl forces one; otherwise sdl
// when a display is named (DISPLAY or WAYLAND_DISPLAY) and can be reached,
// else headless.
Backend ActiveBackend();

// What became of a display the environment names (DISPLAY, WAYLAND_DISPLAY or
// GLIMMER_WSI=sdl). Usable also covers "no display named" (headless by choice).
enum class DisplayCheck {
    Usable,
    UnreachableHeadless, // named by DISPLAY / WAYLAND_DISPLAY, unreachable: headless instead
    UnreachableForced,   // GLIMMER_WSI=sdl, but no display can be reached: no windows at all
};
// Makes the back-end choice if not made yet; *problem (when given) receives
// which display could not be reached and why ("" when usable).
DisplayCheck CheckDisplay(std::string* problem);

// True when the sdl back end is chosen and SDL's video subsystem started (the
// first call starts it). False for headless and when SDL video is unavailable.
bool VideoAvailable();
// GL framebuffer attributes every SDL window must be made with (X11 picks the
// visual when the window is created). Call before SDL_CreateWindow.
void PrepareWindowAttributes();

struct DisplayMode {
    UINT width;
    UINT height;
    UINT refreshRate; // Hz
};

// Adapters and their modes. The headless back end has one virtual adapter whose
// output is 1920x1080 at 60 Hz and which lists the usual sizes from 320x200 to
// 16384x16384 (a full-screen device of any size up to what the GL driver can
// render is accepted, listed or not); the sdl back end reports the displays SDL
// knows.
UINT AdapterCount();
std::vector<DisplayMode> AdapterModes(UINT adapter);
DisplayMode CurrentMode(UINT adapter);

// A GL 4.5 core context. With the sdl back end it draws into the given SDL
// window (null: a hidden 1 x 1 window of its own); with the headless back end
// the window is ignored and there is no default framebuffer to show.
struct Context;
Context* CreateContext(SDL_Window* window, std::string* error);
void DestroyContext(Context* context);
bool MakeCurrent(Context* context);
// The context's window is about to go or gone: it draws into a hidden window of
// its own from now on (sdl; headless has no window).
void DetachWindow(Context* context);
// Shows the default framebuffer (sdl) or does nothing (headless).
void SwapBuffers(Context* context);
// Size of the default framebuffer in pixels (the window's client area; headless: 0 x 0).
void DrawableSize(Context* context, int* width, int* height);
void SetSwapInterval(Context* context, int interval);
// Full-screen is a borderless window covering the whole output of the
// window's display, whatever size the device renders at: Present scales the
// image to the output with its aspect kept. The display's mode is switched only
// when GLIMMER_MODE_SWITCH=1 asks for it and the display offers the mode
// exactly; otherwise, or when the switch fails, the borderless window is used.
// fullscreen false makes the window an ordinary window again. Headless there
// is no window: every size is accepted. False only when the window system
// refused both. *actual (when given) receives the output's mode.
bool SetFullscreen(Context* context, bool fullscreen, const DisplayMode& mode, DisplayMode* actual = nullptr);
// True when GLIMMER_MODE_SWITCH=1 asks full-screen devices to switch the
// display's mode where the display offers the size.
bool ModeSwitchRequested();
// GL_RENDERER / GL_VENDOR of the driver in use ("" before the first context).
std::string RendererString();
std::string VendorString();

} // namespace wsi
