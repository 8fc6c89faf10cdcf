// Reads what the X server shows (the root window or a part of it) and saves it
// as a PNG: a screenshot as the user sees it, for windowed tests.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <string>
#include <vector>

struct X11Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb; // top row first
    const uint8_t* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// The pixels of a screen rectangle; an empty picture when the display or the
// rectangle cannot be read.
X11Picture CaptureScreen(int x, int y, int width, int height);
// The screen rectangle of the top-level X window with this title (false when none).
bool FindWindowRect(const std::string& title, int* x, int* y, int* width, int* height);
bool SavePng(const X11Picture& picture, const std::string& path);
X11Picture LoadPng(const std::string& path);
