// Dispatch of the window-system interface to the back end chosen for the
// process: GLIMMER_WSI=headless|sdl forces one, otherwise sdl when a display is
// reachable and headless when not.
#include "wsi_backends.h"

#include <epoxy/gl.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

// The sdl back end lives in wsi_sdl.cpp. It is referenced weakly so that a
// build without it still links; choosing it then falls back to headless.
namespace wsi::sdl {
__attribute__((weak)) UINT AdapterCount();
__attribute__((weak)) std::vector<DisplayMode> AdapterModes(UINT adapter);
__attribute__((weak)) DisplayMode CurrentMode(UINT adapter);
__attribute__((weak)) std::unique_ptr<Context> CreateContext(HWND hwnd, std::string* error);
} // namespace wsi::sdl

namespace wsi {
namespace {

bool SdlBackendLinked() {
    return &sdl::AdapterCount != nullptr && &sdl::AdapterModes != nullptr && &sdl::CurrentMode != nullptr &&
           &sdl::CreateContext != nullptr;
}

Backend ChooseBackend() {
    const char* forced = getenv("GLIMMER_WSI");
    if (forced && strcmp(forced, "headless") == 0) return Backend::Headless;
    bool wantSdl = false;
    if (forced && strcmp(forced, "sdl") == 0)
        wantSdl = true;
    else {
        const char* x11 = getenv("DISPLAY");
        const char* wayland = getenv("WAYLAND_DISPLAY");
        wantSdl = (x11 && *x11) || (wayland && *wayland);
    }
    return wantSdl && SdlBackendLinked() ? Backend::Sdl : Backend::Headless;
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

Context* CreateContext(HWND hwnd, std::string* error) {
    std::unique_ptr<Context> context = ActiveBackend() == Backend::Sdl ? sdl::CreateContext(hwnd, error)
                                                                       : headless::CreateContext(hwnd, error);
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

bool SetFullscreen(Context* context, bool fullscreen, const DisplayMode& mode) {
    return context && context->SetFullscreen(fullscreen, mode);
}

std::string RendererString() {
    return g_renderer;
}
std::string VendorString() {
    return g_vendor;
}

} // namespace wsi
