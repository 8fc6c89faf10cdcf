// The window system's events into the DirectInput devices: SDL key events
// (translated to DIK codes), relative motion, wheel notches (120 units each,
// as the wheel reports them), buttons and focus loss. The feed observes SDL
// events as the message pump takes them, so events injected into the X server
// reach the devices exactly like a user's.
#include "dinput_internal.h"

#include "win32/win32_window_internal.h"

#include <mutex>

namespace dinput {
namespace {

HWND TopOf(Uint32 windowId) {
    auto w = win32::LookupSdl(windowId);
    return w ? w->handle : nullptr;
}

void Observe(const SDL_Event& e) {
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        HWND top = TopOf(e.key.windowID);
        BYTE dik = win32::KeyFromScancode(e.key.keysym.scancode).dik;
        // Auto-repeat is no change of the key's state: DirectInput reports none.
        if (top && dik && !e.key.repeat) DeliverKey(top, dik, e.type == SDL_KEYDOWN, e.key.timestamp);
        break;
    }
    case SDL_MOUSEMOTION:
        if (HWND top = TopOf(e.motion.windowID))
            DeliverMotion(top, e.motion.xrel, e.motion.yrel, e.motion.timestamp);
        break;
    case SDL_MOUSEWHEEL:
        if (HWND top = TopOf(e.wheel.windowID)) {
            int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
            if (notches) DeliverWheel(top, notches * 120, e.wheel.timestamp);
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        HWND top = TopOf(e.button.windowID);
        int button = -1;
        switch (e.button.button) {
        case SDL_BUTTON_LEFT:
            button = 0;
            break;
        case SDL_BUTTON_RIGHT:
            button = 1;
            break;
        case SDL_BUTTON_MIDDLE:
            button = 2;
            break;
        case SDL_BUTTON_X1:
            button = 3;
            break;
        case SDL_BUTTON_X2:
            button = 4;
            break;
        default:
            break;
        }
        if (top && button >= 0) DeliverButton(top, button, e.type == SDL_MOUSEBUTTONDOWN, e.button.timestamp);
        break;
    }
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            if (HWND top = TopOf(e.window.windowID)) DeliverFocusLost(top);
        break;
    default:
        break;
    }
}

} // namespace

void EnsureFeed() {
    static std::once_flag once;
    std::call_once(once, [] {
        win32::AddSdlEventObserver(Observe);
        win32::SetDeactivationObserver(DeliverFocusLost);
    });
}

} // namespace dinput
