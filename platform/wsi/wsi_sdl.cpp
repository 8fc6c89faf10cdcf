// The sdl back end: SDL video start-up, a GL 4.5 core context on an SDL
// window, buffer swaps, swap interval, full-screen (a borderless window over the
// output, or a mode switch when asked for), and the displays SDL knows with
// their modes. Below the Win32 layer: it sees SDL windows only.
#include "wsi_backends.h"
#include "wsi_x11.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace wsi::sdl {

namespace {
std::string g_videoProblem;

// The display the environment names, for messages: ":0", "wayland-0", or none.
std::string NamedDisplay() {
    const char* x11 = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    std::string names;
    if (x11 && *x11) names = std::string("\"") + x11 + "\"";
    if (wayland && *wayland) names += (names.empty() ? "" : " / ") + std::string("\"") + wayland + "\"";
    return names;
}
} // namespace

bool VideoAvailable() {
    static const bool available = [] {
        // Keep the default signal behaviour (Ctrl+C ends the process) and let
        // closing the last window be an ordinary close request, not SDL_QUIT.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        // Windows need a real display. Left to itself SDL would go on to a
        // driver without one ("offscreen") when the named display is dead, and
        // the program would then draw where nobody sees it. A driver the user
        // names in SDL_VIDEODRIVER is taken as given.
        const char* userDriver = getenv("SDL_VIDEODRIVER");
        const bool userChose = userDriver && *userDriver;
        if (!userChose) {
            const char* x11 = getenv("DISPLAY");
            const char* wayland = getenv("WAYLAND_DISPLAY");
            std::string drivers;
            if (x11 && *x11) drivers = "x11";
            if (wayland && *wayland) drivers += drivers.empty() ? "wayland" : ",wayland";
            if (drivers.empty()) {
                g_videoProblem = "no display is named (DISPLAY and WAYLAND_DISPLAY are not set)";
                return false;
            }
            SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
        }
        if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            const std::string named = NamedDisplay();
            g_videoProblem = (named.empty() ? std::string("no display") : "the display " + named) +
                             " cannot be reached (window system: " + SDL_GetError() + ")";
            return false;
        }
        // A GL driver that refuses a context through GLX must give an error we
        // can report, not end the process inside Xlib.
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver && strcmp(driver, "x11") == 0) x11::InstallGlxErrorHandler();
        return true;
    }();
    return available;
}

std::string VideoProblem() {
    return VideoAvailable() ? std::string() : g_videoProblem;
}

void PrepareWindowAttributes() {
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

namespace {

// A GLX error recorded on the way (Xlib would have ended the process for it).
std::string WithGlxError() {
    const std::string glx = x11::TakeGlxError();
    return glx.empty() ? std::string() : "; " + glx;
}

bool VideoReady(std::string* error) {
    if (VideoAvailable()) return true;
    if (error) *error = "no window system: " + VideoProblem();
    return false;
}

// A context draws into the SDL window it was made for, or, when it was made
// without one (to ask the driver about its limits before any window exists),
// into a hidden 1 x 1 window of its own.
class SdlContext final : public Context {
  public:
    SdlContext(SDL_Window* window, bool own, SDL_GLContext gl) : window_(window), own_(own), gl_(gl) {}
    ~SdlContext() override {
        if (SDL_GL_GetCurrentContext() == gl_) SDL_GL_MakeCurrent(nullptr, nullptr);
        SDL_GL_DeleteContext(gl_);
        if (own_ && window_) SDL_DestroyWindow(window_);
    }

    bool MakeCurrent() override { return window_ && SDL_GL_MakeCurrent(window_, gl_) == 0; }

    void DetachWindow() override {
        if (own_) return;
        PrepareWindowAttributes();
        window_ = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        own_ = true;
        if (!window_) fprintf(stderr, "window system: no hidden window for a context (%s)\n", SDL_GetError());
    }

    void SwapBuffers() override {
        if (window_) SDL_GL_SwapWindow(window_);
    }

    void DrawableSize(int* width, int* height) override {
        *width = *height = 0;
        if (window_) SDL_GL_GetDrawableSize(window_, width, height);
    }

    void SetSwapInterval(int interval) override {
        if (!MakeCurrent()) return;
        // Adaptive sync (-1) falls back to plain sync where it is not offered.
        if (SDL_GL_SetSwapInterval(interval) != 0 && interval < 0) SDL_GL_SetSwapInterval(1);
    }

    bool SetFullscreen(bool fullscreen, const DisplayMode& mode, DisplayMode* actual) override {
        const int display = std::max(0, SDL_GetWindowDisplayIndex(window_));
        *actual = CurrentMode(static_cast<UINT>(display));
        // A hidden window of the context's own shows nothing: any size will do.
        if (own_) return true;
        if (!fullscreen)
            return !(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) ||
                   SDL_SetWindowFullscreen(window_, 0) == 0;
        if (ModeSwitchRequested()) {
            // A size the display does not offer (the video-memory probe's, say)
            // simply gets the borderless window; a refused switch is worth a line.
            const Switch result = SwitchMode(display, mode, actual);
            if (result == Switch::Done) return true;
            if (result == Switch::Refused)
                fprintf(stderr,
                        "window system: GLIMMER_MODE_SWITCH: the display refused %ux%u; a borderless window "
                        "covers it instead\n",
                        mode.width, mode.height);
        }
        const Uint32 flags = SDL_GetWindowFlags(window_);
        const bool desktop = (flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
        if (!desktop && SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
            fprintf(stderr, "window system: no full-screen window (%s)\n", SDL_GetError());
            return false;
        }
        *actual = CurrentMode(static_cast<UINT>(display));
        return true;
    }

  private:
    enum class Switch { Done, NotOffered, Refused };
    // A real mode switch to exactly the mode asked for; the window is left
    // windowed when the display does not offer the mode or does not take it.
    Switch SwitchMode(int display, const DisplayMode& mode, DisplayMode* actual) {
        SDL_DisplayMode want{SDL_PIXELFORMAT_UNKNOWN, static_cast<int>(mode.width),
                             static_cast<int>(mode.height), static_cast<int>(mode.refreshRate), nullptr};
        SDL_DisplayMode closest;
        if (!SDL_GetClosestDisplayMode(display, &want, &closest)) return Switch::NotOffered;
        if (closest.w != want.w || closest.h != want.h ||
            (want.refresh_rate != 0 && closest.refresh_rate != want.refresh_rate))
            return Switch::NotOffered;
        if (SDL_SetWindowDisplayMode(window_, &closest) != 0 ||
            SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN) != 0) {
            SDL_SetWindowFullscreen(window_, 0);
            return Switch::Refused;
        }
        // What the window system really did: the display must run the mode.
        SDL_DisplayMode now;
        if (SDL_GetCurrentDisplayMode(display, &now) != 0 || now.w != want.w || now.h != want.h) {
            SDL_SetWindowFullscreen(window_, 0);
            return Switch::Refused;
        }
        *actual = DisplayMode{static_cast<UINT>(now.w), static_cast<UINT>(now.h),
                              static_cast<UINT>(now.refresh_rate)};
        return Switch::Done;
    }

    SDL_Window* window_;
    bool own_;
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

std::unique_ptr<Context> CreateContext(SDL_Window* target, std::string* error) {
    if (!VideoReady(error)) return nullptr;
    PrepareWindowAttributes();
    SDL_Window* own = nullptr;
    SDL_Window* window = target;
    if (!window) {
        own = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!own) {
            if (error)
                *error = std::string("SDL_CreateWindow (hidden, for a context without window) failed: ") +
                         SDL_GetError() + WithGlxError();
            return nullptr;
        }
        window = own;
    }
    SDL_GLContext gl = SDL_GL_CreateContext(window);
    if (!gl) {
        if (error)
            *error =
                std::string("SDL_GL_CreateContext (GL 4.5 core) failed: ") + SDL_GetError() + WithGlxError();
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
        if (error) *error = "the driver gave no GL 4.5 core context" + WithGlxError();
        return nullptr;
    }
    x11::TakeGlxError(); // an earlier refusal (SDL's first look at the driver) did not matter
    return std::make_unique<SdlContext>(window, own != nullptr, gl);
}

} // namespace wsi::sdl
