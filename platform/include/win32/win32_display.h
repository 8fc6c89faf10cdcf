// Whether the display the environment names can be used. Not part of the
// Windows API: the Linux stand-in chooses between a window system and headless
// work, and the program says what became of a display that cannot be reached.
#pragma once

#include "win32_types.h"

// The display the environment names (DISPLAY, WAYLAND_DISPLAY, or
// GLIMMER_WSI=sdl) and whether it can be used. GLIMMER_DISPLAY_USABLE also
// means that none is named (no windows by choice). For the other two, problem
// receives which display could not be reached and why.
#define GLIMMER_DISPLAY_USABLE 0
#define GLIMMER_DISPLAY_UNREACHABLE_HEADLESS 1 // windows are headless instead
#define GLIMMER_DISPLAY_UNREACHABLE_FORCED 2   // GLIMMER_WSI=sdl: no windows at all
int GlimmerDisplayCheck(char* problem, DWORD size);
