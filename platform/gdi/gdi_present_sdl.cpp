// Shows a window's client image (what window DCs drew, such as the splash) in
// its SDL window: the image is copied into the window's back buffer with a GL
// context of its own and the buffers are swapped. The GL context that was
// current before (the Direct3D device's) is current again afterwards, so the
// device keeps drawing undisturbed; its next Present replaces the image.
#include "gdi_internal.h"

#include "win32/win32_window_internal.h"
#include "wsi/wsi.h"

#include <epoxy/gl.h>

#include <map>

namespace gdi {
namespace {

std::map<HWND, SDL_GLContext>& Contexts() {
    static std::map<HWND, SDL_GLContext> contexts;
    return contexts;
}

// Contexts of windows that are gone.
void Sweep() {
    for (auto it = Contexts().begin(); it != Contexts().end();) {
        if (IsWindow(it->first)) {
            ++it;
            continue;
        }
        SDL_GL_DeleteContext(it->second);
        it = Contexts().erase(it);
    }
}

} // namespace

void PresentToSdlWindow(HWND hwnd, const uint32_t* pixels, int width, int height) {
    if (!win32::UseSdl() || width <= 0 || height <= 0) return;
    SDL_Window* window = win32::SdlWindowOf(hwnd);
    if (!window) return;
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext previous = SDL_GL_GetCurrentContext();
    Sweep();
    SDL_GLContext& context = Contexts()[hwnd];
    if (!context) {
        wsi::PrepareWindowAttributes();
        context = SDL_GL_CreateContext(window);
        if (!context) {
            Contexts().erase(hwnd);
            OutputDebugStringA("window image: no GL context for the window\n");
            if (previous) SDL_GL_MakeCurrent(previousWindow, previous);
            return;
        }
    }
    if (SDL_GL_MakeCurrent(window, context) == 0) {
        int drawableW = 0, drawableH = 0;
        SDL_GL_GetDrawableSize(window, &drawableW, &drawableH);
        GLuint texture = 0, framebuffer = 0;
        glCreateTextures(GL_TEXTURE_2D, 1, &texture);
        glTextureStorage2D(texture, 1, GL_RGBA8, width, height);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glTextureSubImage2D(texture, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
        glCreateFramebuffers(1, &framebuffer);
        glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, texture, 0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_FRAMEBUFFER_SRGB);
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // Image row 0 is the top of the client area; GL counts rows from the bottom.
        glBlitNamedFramebuffer(framebuffer, 0, 0, 0, width, height, 0, drawableH, width, drawableH - height,
                               GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &texture);
        SDL_GL_SwapWindow(window);
    }
    if (previous)
        SDL_GL_MakeCurrent(previousWindow, previous);
    else
        SDL_GL_MakeCurrent(window, nullptr);
}

} // namespace gdi
