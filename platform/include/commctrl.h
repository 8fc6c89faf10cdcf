// Common controls used by the program: the animation control, which plays an
// uncompressed AVI clip (24-bit DIB frames) in its window.
#pragma once

#include <windows.h>

#define ANIMATE_CLASSA "SysAnimate32"
#define ANIMATE_CLASS ANIMATE_CLASSA

// Animation control styles.
#define ACS_CENTER 0x0001
#define ACS_TRANSPARENT 0x0002
#define ACS_AUTOPLAY 0x0004
#define ACS_TIMER 0x0008

// Animation control messages. ACM_OPEN: lParam names the clip file (wParam
// the instance; NULL for a file), a NULL name closes the clip; TRUE when it
// could be read. ACM_PLAY: wParam repeat count (-1 endless), lParam
// MAKELONG(first frame, last frame), 0xFFFF meaning the clip's last frame.
#define ACM_OPENA (WM_USER + 100)
#define ACM_PLAY (WM_USER + 101)
#define ACM_STOP (WM_USER + 102)
#define ACM_ISPLAYING (WM_USER + 104)
#define ACM_OPEN ACM_OPENA

// Animation control notifications (WM_COMMAND high word).
#define ACN_START 1
#define ACN_STOP 2

// Registers the common control classes (the dialog manager does it as well).
void InitCommonControls();
