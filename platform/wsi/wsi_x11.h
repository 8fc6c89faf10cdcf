// The few Xlib calls of the sdl back end on an X display (kept apart from the
// other files: Xlib's names clash with windows.h). Internal to platform/wsi.
//
// Errors of GL (GLX) requests: Xlib's default handler ends the process (exit
// status 1, "X Error of failed request") when a driver refuses a context; the
// handler below records them instead, and the back end reports a failed
// context. Other errors keep their previous handling.
#pragma once

#include <string>

struct SDL_Window;

namespace wsi::x11 {

// Takes a minimised (iconic) window off the desktop altogether, as hiding a
// shown one does: the window manager forgets it until it is shown again, so
// nobody can restore it meanwhile. Nothing for windows of another driver.
void WithdrawIconicWindow(SDL_Window* window);

// Installs the handler once, on top of whatever handler is in place (SDL's).
// Does nothing when no X display can be opened.
void InstallGlxErrorHandler();
// The first GLX error recorded since the last call, as text ("" for none).
std::string TakeGlxError();

} // namespace wsi::x11
