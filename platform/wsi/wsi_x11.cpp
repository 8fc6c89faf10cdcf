/*
 * Keeps X errors from GLX requests away from Xlib's previous handler and takes minimised X11
 * windows off the desktop. InstallGlxErrorHandler learns the server's GLX opcode over a
 * short-lived connection, then puts OnError in front of the handler already installed. OnError
 * keeps the first GLX error text under a mutex and passes every other error on. TakeGlxError hands
 * that text out and clears it.
 */
#include "wsi_x11.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace wsi::x11 {
namespace {

// Stays -1 until the server's GLX opcode is known; while it is -1, OnError passes every error on.
int g_glxOpcode = -1;
int (*g_previous)(Display*, XErrorEvent*) = nullptr;
std::mutex g_mutex;
std::string g_first;

// No protocol requests may be made here: only the event and Xlib's local
// error database are read.
int OnError(Display* display, XErrorEvent* e) {
    if (g_glxOpcode >= 0 && e->request_code == g_glxOpcode) {
        char text[160] = "";
        XGetErrorText(display, e->error_code, text, sizeof text);
        char line[256];
        snprintf(line, sizeof line, "the X server refused a GLX request (%s; GLX request %d)", text,
                 static_cast<int>(e->minor_code));
        std::lock_guard<std::mutex> lock(g_mutex);
        // Only the first GLX error is kept; later ones are dropped until TakeGlxError empties the
        // text.
        if (g_first.empty()) g_first = line;
        return 0;
    }
    return g_previous ? g_previous(display, e) : 0;
}

} // namespace

void InstallGlxErrorHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Extension opcodes belong to the server: any connection tells them.
        Display* probe = XOpenDisplay(nullptr);
        if (!probe) return;
        int opcode = 0, firstEvent = 0, firstError = 0;
        if (XQueryExtension(probe, "GLX", &opcode, &firstEvent, &firstError)) g_glxOpcode = opcode;
        XCloseDisplay(probe);
        if (g_glxOpcode < 0) return;
        // XSetErrorHandler returns the handler it replaces, and OnError calls that one for every
        // non-GLX error.
        g_previous = XSetErrorHandler(OnError);
    });
}

void WithdrawIconicWindow(SDL_Window* window) {
    if (!window || !(SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED)) return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    Display* display = info.info.x11.display;
    XWithdrawWindow(display, info.info.x11.window, DefaultScreen(display));
    XFlush(display);
}

std::string TakeGlxError() {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::string error;
    // Swapping leaves g_first empty, so the next GLX error is recorded again.
    error.swap(g_first);
    return error;
}

} // namespace wsi::x11
