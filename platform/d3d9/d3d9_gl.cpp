// Current-context tracking and the process-wide GL probe.
#include "d3d9_gl.h"

#include "wsi/wsi.h"

#include <cstring>

namespace d3d9 {
namespace {
wsi::Context* g_current = nullptr;
wsi::Context* g_probe = nullptr;
GlLimits g_limits;
bool g_probed = false;
bool g_probeOk = false;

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
    if (context == g_current && context) return true;
    if (!wsi::MakeCurrent(context)) return false;
    g_current = context;
    return true;
}

void Forget(wsi::Context* context) {
    if (g_current == context) g_current = nullptr;
}

const GlLimits* Limits() {
    if (g_probed) return g_probeOk ? &g_limits : nullptr;
    g_probed = true;
    std::string error;
    g_probe = wsi::CreateContext(nullptr, &error);
    if (!g_probe || !Activate(g_probe)) return nullptr;
    auto str = [](GLenum name) {
        const char* s = reinterpret_cast<const char*>(glGetString(name));
        return std::string(s ? s : "");
    };
    g_limits.renderer = str(GL_RENDERER);
    g_limits.vendor = str(GL_VENDOR);
    g_limits.version = str(GL_VERSION);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &g_limits.maxTextureSize);
    glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &g_limits.max3DTextureSize);
    glGetIntegerv(GL_MAX_CUBE_MAP_TEXTURE_SIZE, &g_limits.maxCubeSize);
    glGetIntegerv(GL_MAX_DRAW_BUFFERS, &g_limits.maxDrawBuffers);
    glGetIntegerv(GL_MAX_SAMPLES, &g_limits.maxSamples);
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &g_limits.maxVertexAttribs);
    glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &g_limits.uboAlignment);
    g_limits.srgbDecode = HasExtension("GL_EXT_texture_sRGB_decode");
    g_limits.s3tc = HasExtension("GL_EXT_texture_compression_s3tc");
    g_limits.s3tcSrgb = g_limits.s3tc && (HasExtension("GL_EXT_texture_sRGB") ||
                                          HasExtension("GL_EXT_texture_compression_s3tc_srgb"));
    g_limits.anisotropic = HasExtension("GL_ARB_texture_filter_anisotropic") ||
                           HasExtension("GL_EXT_texture_filter_anisotropic");
    if (g_limits.anisotropic) {
        GLfloat maxAniso = 1.0f;
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maxAniso);
        g_limits.maxAnisotropy = (GLint)maxAniso;
    }
    g_probeOk = true;
    return &g_limits;
}

wsi::Context* ProbeContext() {
    return g_probeOk ? g_probe : nullptr;
}

} // namespace d3d9
