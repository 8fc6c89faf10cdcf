// The two window-system back ends behind wsi.h. wsi.cpp picks one and forwards.
#pragma once

#include "wsi.h"

#include <memory>

namespace wsi {

// A GL 4.5 core context of one back end.
struct Context {
    virtual ~Context() = default;
    virtual bool MakeCurrent() = 0;
    virtual void SwapBuffers() = 0;
    virtual void DrawableSize(int* width, int* height) = 0;
    virtual void SetSwapInterval(int interval) = 0;
    virtual void DetachWindow() {}
    virtual bool SetFullscreen(bool fullscreen, const DisplayMode& mode, DisplayMode* actual) = 0;
};

namespace headless {
UINT AdapterCount();
std::vector<DisplayMode> AdapterModes(UINT adapter);
DisplayMode CurrentMode(UINT adapter);
std::unique_ptr<Context> CreateContext(SDL_Window* window, std::string* error);
} // namespace headless

namespace sdl {
UINT AdapterCount();
std::vector<DisplayMode> AdapterModes(UINT adapter);
DisplayMode CurrentMode(UINT adapter);
bool VideoAvailable();
// Why VideoAvailable is false: the display and SDL's reason ("" when it is true).
std::string VideoProblem();
void PrepareWindowAttributes();
std::unique_ptr<Context> CreateContext(SDL_Window* window, std::string* error);
} // namespace sdl

} // namespace wsi
