// The sdl window-system back end: a GL 4.5 core context on the SDL window of a
// Win32 window, buffer swaps, swap interval, full-screen switching, and the
// displays SDL knows with their modes.
#include "wsi_backends.h"

#include "win32/win32_window_internal.h"

#include <SDL.h>

#include <algorithm>

// Lives here, with the back end, so that every program that makes a window
// links the sdl back end too (the dispatcher only refers to it weakly).
namespace win32 {
void SetGlAttributes() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    // The Direct3D layer renders into framebuffer objects and blits the result:
    // the window itself needs neither depth, stencil nor samples.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
}
} // namespace win32

namespace wsi::sdl {
namespace {

bool VideoReady(std::string* error) {
    if (win32::UseSdl()) return true;
    if (error) *error = "no SDL video: set DISPLAY (or GLIMMER_WSI=sdl) and make sure a display is reachable";
    return false;
}

// A context draws into the SDL window of its Win32 window, or, when it was made
// without one (to ask the driver about its limits before any window exists),
// into a hidden 1 x 1 window of its own.
class SdlContext final : public Context {
  public:
    SdlContext(HWND hwnd, SDL_Window* own, SDL_GLContext gl) : hwnd_(hwnd), own_(own), gl_(gl) {}
    ~SdlContext() override {
        if (SDL_GL_GetCurrentContext() == gl_) SDL_GL_MakeCurrent(nullptr, nullptr);
        SDL_GL_DeleteContext(gl_);
        if (own_) SDL_DestroyWindow(own_);
    }

    bool MakeCurrent() override {
        SDL_Window* window = Window();
        return window && SDL_GL_MakeCurrent(window, gl_) == 0;
    }

    void SwapBuffers() override {
        if (SDL_Window* window = Window()) SDL_GL_SwapWindow(window);
    }

    void DrawableSize(int* width, int* height) override {
        *width = *height = 0;
        if (SDL_Window* window = Window()) SDL_GL_GetDrawableSize(window, width, height);
    }

    void SetSwapInterval(int interval) override {
        if (!MakeCurrent()) return;
        // Adaptive sync (-1) falls back to plain sync where it is not offered.
        if (SDL_GL_SetSwapInterval(interval) != 0 && interval < 0) SDL_GL_SetSwapInterval(1);
    }

    bool SetFullscreen(bool fullscreen, const DisplayMode& mode) override {
        SDL_Window* window = own_ ? nullptr : Window();
        if (!window) return false;
        bool isFullscreen = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
        if (fullscreen) {
            int display = std::max(0, SDL_GetWindowDisplayIndex(window));
            SDL_DisplayMode want{SDL_PIXELFORMAT_UNKNOWN, static_cast<int>(mode.width),
                                 static_cast<int>(mode.height), static_cast<int>(mode.refreshRate), nullptr};
            SDL_DisplayMode closest;
            if (!SDL_GetClosestDisplayMode(display, &want, &closest)) return false;
            if (SDL_SetWindowDisplayMode(window, &closest) != 0) return false;
            if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) != 0) return false;
        } else if (!isFullscreen) {
            return true; // windowed already: the window keeps its place and size
        } else if (SDL_SetWindowFullscreen(window, 0) != 0) {
            return false;
        }
        // The Win32 window takes the new size now, as Windows resizes the
        // device window during the switch; later SDL events only confirm it.
        win32::SyncFromSdl(hwnd_, win32::SyncKind::State);
        return true;
    }

  private:
    SDL_Window* Window() const { return own_ ? own_ : win32::SdlWindowOf(hwnd_); }

    HWND hwnd_;
    SDL_Window* own_;
    SDL_GLContext gl_;
};

} // namespace

UINT AdapterCount() {
    if (!VideoReady(nullptr)) return 0;
    return static_cast<UINT>(std::max(0, SDL_GetNumVideoDisplays()));
}

std::vector<DisplayMode> AdapterModes(UINT adapter) {
    std::vector<DisplayMode> modes;
    if (adapter >= AdapterCount()) return modes;
    int n = SDL_GetNumDisplayModes(static_cast<int>(adapter));
    for (int i = 0; i < n; ++i) {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(static_cast<int>(adapter), i, &m) != 0) continue;
        DisplayMode d{static_cast<UINT>(m.w), static_cast<UINT>(m.h), static_cast<UINT>(m.refresh_rate)};
        bool seen = std::any_of(modes.begin(), modes.end(), [&](const DisplayMode& o) {
            return o.width == d.width && o.height == d.height && o.refreshRate == d.refreshRate;
        });
        if (!seen) modes.push_back(d);
    }
    std::sort(modes.begin(), modes.end(), [](const DisplayMode& a, const DisplayMode& b) {
        if (a.width != b.width) return a.width < b.width;
        if (a.height != b.height) return a.height < b.height;
        return a.refreshRate < b.refreshRate;
    });
    return modes;
}

DisplayMode CurrentMode(UINT adapter) {
    SDL_DisplayMode m;
    if (adapter >= AdapterCount() || SDL_GetCurrentDisplayMode(static_cast<int>(adapter), &m) != 0)
        return DisplayMode{0, 0, 0};
    return DisplayMode{static_cast<UINT>(m.w), static_cast<UINT>(m.h), static_cast<UINT>(m.refresh_rate)};
}

std::unique_ptr<Context> CreateContext(HWND hwnd, std::string* error) {
    if (!VideoReady(error)) return nullptr;
    win32::SetGlAttributes();
    SDL_Window* own = nullptr;
    SDL_Window* window;
    if (hwnd) {
        window = win32::SdlWindowOf(hwnd);
        if (!window) {
            if (error)
                *error = "the window has no SDL window behind it (not a top-level window of this process)";
            return nullptr;
        }
    } else {
        own = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!own) {
            if (error)
                *error = std::string("SDL_CreateWindow (hidden, for a context without window) failed: ") +
                         SDL_GetError();
            return nullptr;
        }
        window = own;
    }
    SDL_GLContext gl = SDL_GL_CreateContext(window);
    if (!gl) {
        if (error) *error = std::string("SDL_GL_CreateContext (GL 4.5 core) failed: ") + SDL_GetError();
        if (own) SDL_DestroyWindow(own);
        return nullptr;
    }
    // Ask the context itself what it is (the attributes above are only a request).
    using GetIntegerv = void (*)(unsigned, int*);
    auto getInteger = reinterpret_cast<GetIntegerv>(SDL_GL_GetProcAddress("glGetIntegerv"));
    int major = 0, minor = 0, profile = 0;
    if (getInteger) {
        getInteger(0x821B, &major);   // GL_MAJOR_VERSION
        getInteger(0x821C, &minor);   // GL_MINOR_VERSION
        getInteger(0x9126, &profile); // GL_CONTEXT_PROFILE_MASK
    }
    if (major * 10 + minor < 45 || !(profile & 0x1)) { // GL_CONTEXT_CORE_PROFILE_BIT
        SDL_GL_DeleteContext(gl);
        if (own) SDL_DestroyWindow(own);
        if (error) *error = "the driver gave no GL 4.5 core context";
        return nullptr;
    }
    return std::make_unique<SdlContext>(hwnd, own, gl);
}

} // namespace wsi::sdl
