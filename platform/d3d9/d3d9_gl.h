// Shared pieces of the Direct3D 9 layer: GL loading, the current-context
// tracker and small helpers. Internal to platform/d3d9.
#pragma once

#include <d3d9.h>
#include <epoxy/gl.h>

#include <string>

namespace wsi {
struct Context;
}

namespace d3d9 {

// Makes context current unless it already is. Every entry point of a device
// calls this first, so several devices (and the capability probe) can live in
// one process.
bool Activate(wsi::Context* context);
// Forgets context as current (before it is destroyed).
void Forget(wsi::Context* context);

// The GL limits and per-format answers every adapter reports; read once from a
// probe context on first use. Returns nullptr when no GL 4.5 context can be made.
struct GlLimits {
    std::string renderer;
    std::string vendor;
    std::string version;
    GLint maxTextureSize = 0;
    // Largest width and height a render target can have: texture, framebuffer
    // and viewport limits together (back buffers and display modes above it are refused).
    GLint maxRenderSize = 0;
    GLint max3DTextureSize = 0;
    GLint maxCubeSize = 0;
    GLint maxDrawBuffers = 0;
    GLint maxSamples = 0;
    GLint maxAnisotropy = 1;
    GLint maxVertexAttribs = 0;
    GLint uboAlignment = 256;
    bool srgbDecode = false; // GL_EXT_texture_sRGB_decode
    bool s3tc = false;       // GL_EXT_texture_compression_s3tc
    bool s3tcSrgb = false;   // sRGB DXT formats
    bool anisotropic = false;
};
const GlLimits* Limits();

// A process-wide serial number for GL objects the device caches bindings of:
// GL reuses the names of deleted objects, serials are never reused.
uint64_t NextSerial();

} // namespace d3d9
