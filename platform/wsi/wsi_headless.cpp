// Headless back end: an EGL surfaceless GL 4.5 core context on Mesa (falling
// back to the first EGL device), one virtual adapter, no window and no input.
// The virtual output shows nothing, so a full-screen device of any size is
// accepted; the mode list names the usual sizes (the Direct3D layer leaves out
// those beyond what the GL driver can render).
#include "wsi_backends.h"

#include <epoxy/egl.h>

#include <cstdio>

namespace wsi::headless {
namespace {

// Every virtual mode runs at 60 Hz. The 31 entries go up by width, then height, from 320x200 to
// 16384x16384, and AdapterModes hands out a copy of the whole list.
const DisplayMode kModes[] = {
    {320, 200, 60},     {320, 240, 60},   {640, 400, 60},   {640, 480, 60},   {800, 600, 60},
    {1024, 768, 60},    {1152, 864, 60},  {1280, 720, 60},  {1280, 800, 60},  {1280, 960, 60},
    {1280, 1024, 60},   {1366, 768, 60},  {1440, 900, 60},  {1600, 900, 60},  {1600, 1200, 60},
    {1680, 1050, 60},   {1920, 1080, 60}, {1920, 1200, 60}, {2048, 1536, 60}, {2560, 1080, 60},
    {2560, 1440, 60},   {2560, 1600, 60}, {3440, 1440, 60}, {3840, 2160, 60}, {3840, 2400, 60},
    {4096, 2160, 60},   {5120, 2880, 60}, {7680, 4320, 60}, {8192, 8192, 60}, {15360, 8640, 60},
    {16384, 16384, 60},
};

// The display is opened once per process and kept: EGL displays are shared by
// every context and terminating one under a live context is not allowed.
EGLDisplay OpenDisplay(std::string* error) {
    // These statics make the first call decide for the whole process. Later calls return the same
    // display, or EGL_NO_DISPLAY with the stored failure text, and never try again.
    static EGLDisplay display = EGL_NO_DISPLAY;
    static bool tried = false;
    static std::string failure;
    if (tried) {
        if (display == EGL_NO_DISPLAY && error) *error = failure;
        return display;
    }
    tried = true;
    // Platform-display extensions are client extensions, so they are listed by querying
    // EGL_NO_DISPLAY before any display exists. A null answer counts as an empty list.
    const char* clientExts = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    std::string exts = clientExts ? clientExts : "";
    auto has = [&exts](const char* name) { return exts.find(name) != std::string::npos; };
    EGLDisplay candidate = EGL_NO_DISPLAY;
    if (has("EGL_MESA_platform_surfaceless"))
        candidate = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    // A surfaceless display that will not initialise is dropped, which lets the device path below
    // be tried.
    if (candidate != EGL_NO_DISPLAY && !eglInitialize(candidate, &major, &minor)) candidate = EGL_NO_DISPLAY;
    if (candidate == EGL_NO_DISPLAY && has("EGL_EXT_platform_device") && has("EGL_EXT_device_enumeration")) {
        // At most eight devices are listed and only the first is opened; if it fails to
        // initialise, nothing else is tried.
        EGLDeviceEXT devices[8];
        EGLint count = 0;
        if (eglQueryDevicesEXT(8, devices, &count) && count > 0) {
            candidate = eglGetPlatformDisplayEXT(EGL_PLATFORM_DEVICE_EXT, devices[0], nullptr);
            if (candidate != EGL_NO_DISPLAY && !eglInitialize(candidate, &major, &minor))
                candidate = EGL_NO_DISPLAY;
        }
    }
    if (candidate == EGL_NO_DISPLAY) {
        failure = "no EGL display (neither surfaceless nor device platform)";
        if (error) *error = failure;
        return EGL_NO_DISPLAY;
    }
    display = candidate;
    return display;
}

// Holds the process-wide display, which it does not own, and owns one EGL context, which the
// destructor frees.
struct HeadlessContext : Context {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;

    ~HeadlessContext() override {
        if (context != EGL_NO_CONTEXT) {
            // eglGetCurrentContext is per thread, so the context is unbound first only when it is
            // current on the destroying thread.
            if (eglGetCurrentContext() == context)
                eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(display, context);
        }
    }
    bool MakeCurrent() override {
        // Binds with no draw or read surface, so all rendering has to go into framebuffer objects.
        return eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_TRUE;
    }
    void SwapBuffers() override {}
    void DrawableSize(int* width, int* height) override {
        *width = 0;
        *height = 0;
    }
    void SetSwapInterval(int) override {}
    // Nothing is shown: the output stays as it is for every size.
    bool SetFullscreen(bool, const DisplayMode&, DisplayMode* actual) override {
        *actual = CurrentMode(0);
        // True for any request; *actual receives the virtual output, 1920x1080 at 60 Hz, whatever
        // mode was asked for.
        return true;
    }
};

} // namespace

UINT AdapterCount() {
    return 1;
}

std::vector<DisplayMode> AdapterModes(UINT adapter) {
    // Only adapter 0 exists; any other index gets an empty list here and a 0 x 0 mode from
    // CurrentMode.
    if (adapter != 0) return {};
    return std::vector<DisplayMode>(std::begin(kModes), std::end(kModes));
}

DisplayMode CurrentMode(UINT adapter) {
    if (adapter != 0) return {0, 0, 0};
    return {1920, 1080, 60};
}

std::unique_ptr<Context> CreateContext(SDL_Window*, std::string* error) {
    // The window argument is ignored. When the display fails, *error receives OpenDisplay's stored
    // text.
    EGLDisplay display = OpenDisplay(error);
    if (display == EGL_NO_DISPLAY) return nullptr;
    // eglBindAPI applies to the calling thread and sets the API of contexts made afterwards, so
    // desktop OpenGL must be bound before eglCreateContext.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        if (error) *error = "eglBindAPI(EGL_OPENGL_API) failed";
        return nullptr;
    }
    const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configCount = 0;
    const char* displayExts = eglQueryString(display, EGL_EXTENSIONS);
    // With EGL_KHR_no_config_context the context is made with EGL_NO_CONFIG_KHR and no config is
    // chosen. Otherwise the first config that can render desktop OpenGL is taken.
    bool noConfig =
        displayExts && std::string(displayExts).find("EGL_KHR_no_config_context") != std::string::npos;
    if (!noConfig &&
        (!eglChooseConfig(display, configAttribs, &config, 1, &configCount) || configCount == 0)) {
        if (error) *error = "no EGL config for desktop OpenGL";
        return nullptr;
    }
    const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION,
                                     4,
                                     EGL_CONTEXT_MINOR_VERSION,
                                     5,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                     EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                     EGL_NONE};
    EGLContext context =
        eglCreateContext(display, noConfig ? EGL_NO_CONFIG_KHR : config, EGL_NO_CONTEXT, contextAttribs);
    if (context == EGL_NO_CONTEXT) {
        char text[96];
        snprintf(text, sizeof text, "eglCreateContext (OpenGL 4.5 core) failed: 0x%x",
                 (unsigned)eglGetError());
        if (error) *error = text;
        return nullptr;
    }
    // The new object owns the context and destroys it; the display stays with OpenDisplay.
    auto result = std::make_unique<HeadlessContext>();
    result->display = display;
    result->context = context;
    return result;
}

} // namespace wsi::headless
