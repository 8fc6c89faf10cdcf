// Current-context tracking and the process-wide GL probe.
#include "d3d9_gl.h"

#include "d3d9_format.h"
#include "wsi/wsi_backends.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace d3d9 {
namespace {
// The context this layer last made current, used to skip redundant MakeCurrent calls.
wsi::Context* g_current = nullptr;
// Only incremented, by NextSerial.
uint64_t g_serial = 0;
wsi::Context* g_probe = nullptr; // only while Limits() runs
GlLimits g_limits;
// Set before probing starts, so a failed probe is not retried: every later Limits() returns
// nullptr.
bool g_probed = false;
bool g_probeOk = false;

// Walks the indexed extension list and compares whole names, so a name that is only a prefix of
// another does not match.
bool HasExtension(const char* name) {
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const char* ext = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, i));
        if (ext && strcmp(ext, name) == 0) return true;
    }
    return false;
}
} // namespace

bool Activate(wsi::Context* context) {
    // A null context never takes this shortcut and is always passed on to MakeCurrent.
    if (context == g_current && context) return true;
    // On failure the tracker keeps its old value.
    if (!wsi::MakeCurrent(context)) return false;
    g_current = context;
    return true;
}

uint64_t NextSerial() {
    // Pre-increment, so the first serial is 1 and 0 is never handed out.
    return ++g_serial;
}

void Forget(wsi::Context* context) {
    // Clears the tracker only when this context is the current one, so a later context created at
    // the same address is not wrongly taken as already current.
    if (g_current == context) g_current = nullptr;
}

const GlLimits* Limits() {
    if (g_probed) return g_probeOk ? &g_limits : nullptr;
    g_probed = true;
    std::string error;
    // The probe needs no window, so it is always a headless context (EGL
    // works beside an X11 display too); the GL driver is the same.
    g_probe = wsi::headless::CreateContext(nullptr, &error).release();
    if (!g_probe || !Activate(g_probe)) {
        fprintf(stderr, "Direct3D: no OpenGL 4.5 context: %s\n", error.c_str());
        return nullptr;
    }
    auto str = [](GLenum name) {
        const char* s = reinterpret_cast<const char*>(glGetString(name));
        return std::string(s ? s : "");
    };
    g_limits.renderer = str(GL_RENDERER);
    g_limits.vendor = str(GL_VENDOR);
    g_limits.version = str(GL_VERSION);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &g_limits.maxTextureSize);
    glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &g_limits.max3DTextureSize);
    GLint framebufferWidth = 0, framebufferHeight = 0, viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_FRAMEBUFFER_WIDTH, &framebufferWidth);
    glGetIntegerv(GL_MAX_FRAMEBUFFER_HEIGHT, &framebufferHeight);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    // The smallest of five limits, e.g. texture and framebuffer 16384 with viewport 32768 gives
    // 16384.
    g_limits.maxRenderSize =
        std::min({g_limits.maxTextureSize, framebufferWidth, framebufferHeight, viewport[0], viewport[1]});
    glGetIntegerv(GL_MAX_CUBE_MAP_TEXTURE_SIZE, &g_limits.maxCubeSize);
    glGetIntegerv(GL_MAX_DRAW_BUFFERS, &g_limits.maxDrawBuffers);
    glGetIntegerv(GL_MAX_SAMPLES, &g_limits.maxSamples);
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &g_limits.maxVertexAttribs);
    glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &g_limits.uboAlignment);
    g_limits.srgbDecode = HasExtension("GL_EXT_texture_sRGB_decode");
    g_limits.s3tc = HasExtension("GL_EXT_texture_compression_s3tc");
    // The sRGB DXT formats also require the base S3TC extension.
    g_limits.s3tcSrgb = g_limits.s3tc && (HasExtension("GL_EXT_texture_sRGB") ||
                                          HasExtension("GL_EXT_texture_compression_s3tc_srgb"));
    g_limits.anisotropic = HasExtension("GL_ARB_texture_filter_anisotropic") ||
                           HasExtension("GL_EXT_texture_filter_anisotropic");
    if (g_limits.anisotropic) {
        GLfloat maxAniso = 1.0f;
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maxAniso);
        // GL reports a float and the fraction is dropped, e.g. 16.0 becomes 16.
        g_limits.maxAnisotropy = (GLint)maxAniso;
    }
    // Runs while the probe context is still current and before g_probeOk is set, because it reads
    // GL directly.
    ProbeFormats(g_limits);
    g_probeOk = true;
    // Everything is known now; the probe context is not needed again (so no
    // later answer has to switch away from a device's context).
    Forget(g_probe);
    wsi::DestroyContext(g_probe);
    g_probe = nullptr;
    return &g_limits;
}

} // namespace d3d9
