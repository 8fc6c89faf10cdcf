// Dispatch of the window-system interface to the back end chosen for the
// process: GLIMMER_WSI=headless|sdl forces one, otherwise sdl when a display is
// reachable and headless when not.
#include "wsi_backends.h"

#include <epoxy/gl.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace wsi {
namespace {

DisplayCheck g_displayCheck = DisplayCheck::Usable;

// A display the environment names but nobody can reach (a stale DISPLAY in a
// remote shell, a stopped X server) is not a reason to fail: unattended work
// goes on headless, and the program says why there are no windows.
Backend ChooseBackend() {
    const char* forced = getenv("GLIMMER_WSI");
    if (forced && strcmp(forced, "headless") == 0) return Backend::Headless;
    if (forced && strcmp(forced, "sdl") == 0) {
        if (!sdl::VideoAvailable()) g_displayCheck = DisplayCheck::UnreachableForced;
        return Backend::Sdl;
    }
    const char* x11 = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    if (!(x11 && *x11) && !(wayland && *wayland)) return Backend::Headless;
    if (sdl::VideoAvailable()) return Backend::Sdl;
    g_displayCheck = DisplayCheck::UnreachableHeadless;
    return Backend::Headless;
}

std::string g_renderer;
std::string g_vendor;

} // namespace

Backend ActiveBackend() {
    static const Backend backend = ChooseBackend();
    return backend;
}

UINT AdapterCount() {
    return ActiveBackend() == Backend::Sdl ? sdl::AdapterCount() : headless::AdapterCount();
}

std::vector<DisplayMode> AdapterModes(UINT adapter) {
    return ActiveBackend() == Backend::Sdl ? sdl::AdapterModes(adapter) : headless::AdapterModes(adapter);
}

DisplayMode CurrentMode(UINT adapter) {
    return ActiveBackend() == Backend::Sdl ? sdl::CurrentMode(adapter) : headless::CurrentMode(adapter);
}

bool VideoAvailable() {
    return ActiveBackend() == Backend::Sdl && sdl::VideoAvailable();
}

DisplayCheck CheckDisplay(std::string* problem) {
    ActiveBackend();
    if (problem) *problem = g_displayCheck == DisplayCheck::Usable ? std::string() : sdl::VideoProblem();
    return g_displayCheck;
}

void PrepareWindowAttributes() {
    if (ActiveBackend() == Backend::Sdl) sdl::PrepareWindowAttributes();
}

Context* CreateContext(SDL_Window* window, std::string* error) {
    std::unique_ptr<Context> context = ActiveBackend() == Backend::Sdl
                                           ? sdl::CreateContext(window, error)
                                           : headless::CreateContext(window, error);
    return context.release();
}

void DestroyContext(Context* context) {
    delete context;
}

bool MakeCurrent(Context* context) {
    if (!context || !context->MakeCurrent()) return false;
    if (g_renderer.empty()) {
        const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        const char* vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
        g_renderer = renderer ? renderer : "";
        g_vendor = vendor ? vendor : "";
    }
    return true;
}

void DetachWindow(Context* context) {
    if (context) context->DetachWindow();
}

void SwapBuffers(Context* context) {
    if (context) context->SwapBuffers();
}

void DrawableSize(Context* context, int* width, int* height) {
    if (context)
        context->DrawableSize(width, height);
    else
        *width = *height = 0;
}

void SetSwapInterval(Context* context, int interval) {
    if (context) context->SetSwapInterval(interval);
}

bool SetFullscreen(Context* context, bool fullscreen, const DisplayMode& mode, DisplayMode* actual) {
    DisplayMode ignored;
    return context && context->SetFullscreen(fullscreen, mode, actual ? actual : &ignored);
}

bool ModeSwitchRequested() {
    static const bool requested = [] {
        const char* value = getenv("GLIMMER_MODE_SWITCH");
        return value && strcmp(value, "1") == 0;
    }();
    return requested;
}

std::string RendererString() {
    return g_renderer;
}
std::string VendorString() {
    return g_vendor;
}

} // namespace wsi
