// DirectInput stand-in internals: the devices and the feed that hands them the
// window system's key, motion, wheel, button and focus events. Internal to
// platform/ (tests use the Deliver functions to feed devices without SDL).
#pragma once

#include <dinput.h>

namespace dinput {

// Every event names the top-level window it arrived at; a foreground device
// only takes events of its own window. timeMs is the event's time stamp.
void DeliverKey(HWND top, BYTE dik, bool down, DWORD timeMs);
void DeliverMotion(HWND top, int dx, int dy, DWORD timeMs);
void DeliverWheel(HWND top, int dz, DWORD timeMs);
// button: 0 left, 1 right, 2 middle, 3 and 4 the side buttons.
void DeliverButton(HWND top, int button, bool down, DWORD timeMs);
// The window stopped being the foreground window: its foreground devices lose
// acquisition (DIERR_INPUTLOST once, then DIERR_NOTACQUIRED).
void DeliverFocusLost(HWND top);

// Starts listening to the window system (once per process; nothing without a display).
void EnsureFeed();

} // namespace dinput
