/*
 * Reads pixels back from the X server as packed RGB, finds where a window with a given name sits
 * on screen, and moves pictures to and from PNG files through stb. Each capture or lookup opens
 * its own display connection and closes it before returning, so calls share no state. A caller
 * typically gets a rectangle from FindWindowRect, passes it to CaptureScreen and hands the result
 * to SavePng. An empty picture (width 0) marks failure in CaptureScreen and LoadPng, and SavePng
 * refuses it.
 */
#include "x11_capture.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <cstring>

X11Picture CaptureScreen(int x, int y, int width, int height) {
    X11Picture out;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return out;
    Window root = DefaultRootWindow(display);
    XImage* image = XGetImage(display, root, x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image) {
        out.width = width;
        out.height = height;
        // Three bytes per pixel, rows stored top first in the order XGetImage returns them.
        out.rgb.resize(static_cast<size_t>(width) * height * 3);
        for (int row = 0; row < height; ++row)
            for (int col = 0; col < width; ++col) {
                unsigned long p = XGetPixel(image, col, row);
                uint8_t* d = &out.rgb[(static_cast<size_t>(row) * width + col) * 3];
                // Each channel is masked and then shifted by a fixed amount, so with the usual
                // 0xFF0000/0xFF00/0xFF masks a pixel 0x00336699 gives 0x33, 0x66, 0x99.
                d[0] = static_cast<uint8_t>((p & image->red_mask) >> 16);
                d[1] = static_cast<uint8_t>((p & image->green_mask) >> 8);
                d[2] = static_cast<uint8_t>(p & image->blue_mask);
            }
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return out;
}

namespace {

// Depth-first search from w through every descendant, not only direct children of root; the first
// window whose name equals title exactly and is viewable wins, and the search stops there.
bool Search(Display* display, Window w, const std::string& title, Window* found) {
    char* name = nullptr;
    if (XFetchName(display, w, &name) && name) {
        bool match = title == name;
        XFree(name);
        XWindowAttributes attributes;
        if (match && XGetWindowAttributes(display, w, &attributes) && attributes.map_state == IsViewable) {
            *found = w;
            return true;
        }
    }
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    // A window whose tree cannot be queried ends this branch without a match; siblings are still
    // tried by the caller's loop.
    if (!XQueryTree(display, w, &root, &parent, &children, &count)) return false;
    bool ok = false;
    for (unsigned i = 0; i < count && !ok; ++i)
        ok = Search(display, children[i], title, found);
    if (children) XFree(children);
    return ok;
}

} // namespace

bool FindWindowRect(const std::string& title, int* x, int* y, int* width, int* height) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    Window found = 0;
    // The window is located on its own before its geometry is read, so a missing title leaves the
    // outputs untouched.
    bool ok = Search(display, DefaultRootWindow(display), title, &found);
    if (ok) {
        XWindowAttributes a;
        Window child;
        ok = XGetWindowAttributes(display, found, &a) &&
             XTranslateCoordinates(display, found, DefaultRootWindow(display), 0, 0, x, y, &child);
        *width = a.width;
        *height = a.height;
    }
    XCloseDisplay(display);
    return ok;
}

bool SavePng(const X11Picture& p, const std::string& path) {
    // The row stride is width * 3 because the buffer is tightly packed RGB.
    return p.width > 0 && stbi_write_png(path.c_str(), p.width, p.height, 3, p.rgb.data(), p.width * 3) != 0;
}

X11Picture LoadPng(const std::string& path) {
    X11Picture out;
    int channels = 0;
    // Asking for 3 channels makes stb convert grey or RGBA files to RGB, so rgb always holds width
    // * height * 3 bytes whatever the file stores.
    unsigned char* data = stbi_load(path.c_str(), &out.width, &out.height, &channels, 3);
    // A fresh picture is returned so that no partly filled width or height survives a failed load.
    if (!data) return X11Picture{};
    out.rgb.assign(data, data + static_cast<size_t>(out.width) * out.height * 3);
    stbi_image_free(data);
    return out;
}
