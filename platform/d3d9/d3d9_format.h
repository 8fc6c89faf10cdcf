// The one format table: every D3DFORMAT the layer knows, with its GL storage,
// upload/read-back layout (D3D memory order), swizzle, sizes and what it can be
// used for. CheckDeviceFormat, resource creation, Lock and read-back all use it.
#pragma once

#include "d3d9_gl.h"

#include <cstddef>

namespace d3d9 {

enum FormatCaps : uint32_t {
    kFmtTexture = 1u << 0,      // 2D textures and offscreen surfaces
    kFmtCube = 1u << 1,         // cube textures
    kFmtVolume = 1u << 2,       // volume textures
    kFmtRenderTarget = 1u << 3, // colour render target
    kFmtDepthStencil = 1u << 4, // depth-stencil surface (and shadow-map texture)
    kFmtFilter = 1u << 5,       // linear filtering
    kFmtBlend = 1u << 6,        // blending when a render target
    kFmtSrgb = 1u << 7,         // sRGB read and write (when GL has the sRGB storage)
    kFmtVertexTexture = 1u << 8,
    kFmtBackBuffer = 1u << 9, // back-buffer / display format
};

struct FormatInfo {
    D3DFORMAT format;
    const char* name;
    GLenum internalFormat;
    GLenum srgbInternalFormat; // 0: no sRGB storage
    GLenum uploadFormat;       // for uncompressed: format and type of D3D memory layout
    GLenum uploadType;
    GLint swizzle[4];
    uint8_t bytesPerBlock; // bytes per pixel, or per 4x4 block when compressed
    bool compressed;
    bool depth;
    bool stencil;
    bool alphaIsOne; // X formats: alpha reads as 1 and is never written
    uint32_t caps;
};

// nullptr for formats the layer does not support.
const FormatInfo* FindFormat(D3DFORMAT format);

// D3D memory layout of one level / slice.
UINT RowPitch(const FormatInfo& info, UINT width);
UINT RowCount(const FormatInfo& info, UINT height); // rows of blocks for compressed formats
UINT SliceSize(const FormatInfo& info, UINT width, UINT height);

// Asks GL about every format of the table (with a context current); called once.
void ProbeFormats(const GlLimits& limits);

// GL-confirmed caps of a format (the table's caps minus what the driver lacks).
uint32_t SupportedCaps(const FormatInfo& info);

// Multisample counts GL offers for a format as a render target (ascending).
int SampleCounts(const FormatInfo& info, GLint* counts, int maxCounts);

// Size in bytes of a level chain for the memory budget.
size_t ResourceBytes(const FormatInfo& info, UINT width, UINT height, UINT depth, UINT levels, UINT faces);

} // namespace d3d9
