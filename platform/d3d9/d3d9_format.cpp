// The format table and the GL capability answers behind CheckDeviceFormat.
#include "d3d9_format.h"

#include <algorithm>
#include <map>
#include <vector>

namespace d3d9 {
namespace {

// Expands to the braced initializer of FormatInfo::swizzle, giving for each of red, green, blue
// and alpha the GL source it reads.
#define SW(r, g, b, a)                                                                                       \
    { r, g, b, a }
// Identity swizzle: every channel reads its own stored component.
#define RGBA SW(GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA)
// Alpha reads as constant one; used by the rows with no stored alpha, such as the X formats and
// R5G6B5.
#define RGB1 SW(GL_RED, GL_GREEN, GL_BLUE, GL_ONE)

// Caps of a colour format that can be sampled (2D, cube, volume, filtered) but not rendered to;
// the luminance, A8, bump and DXT rows use only these.
constexpr uint32_t kColorTex = kFmtTexture | kFmtCube | kFmtVolume | kFmtFilter;
// Sampled formats that can also be colour render targets with blending; the float rows add
// kFmtVertexTexture on top.
constexpr uint32_t kColorRT = kColorTex | kFmtRenderTarget | kFmtBlend;

// Rows follow FormatInfo's field order. The caps here are only what the layer allows; ProbeFormats
// removes what the driver lacks. Compressed rows have upload format and type 0, and rows with
// srgbInternalFormat 0 lose kFmtSrgb in the probe.
const FormatInfo kFormats[] = {
    {D3DFMT_A8R8G8B8, "A8R8G8B8", GL_RGBA8, GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, RGBA, 4,
     false, false, false, false, kColorRT | kFmtSrgb | kFmtBackBuffer},
    {D3DFMT_X8R8G8B8, "X8R8G8B8", GL_RGBA8, GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, RGB1, 4,
     false, false, false, true, kColorRT | kFmtSrgb | kFmtBackBuffer},
    {D3DFMT_A8B8G8R8, "A8B8G8R8", GL_RGBA8, GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, RGBA, 4, false, false,
     false, false, kColorRT | kFmtSrgb},
    {D3DFMT_X8B8G8R8, "X8B8G8R8", GL_RGBA8, GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, RGB1, 4, false, false,
     false, true, kColorRT | kFmtSrgb},
    {D3DFMT_R5G6B5, "R5G6B5", GL_RGB565, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, RGB1, 2, false, false, false,
     false, kColorRT},
    {D3DFMT_X1R5G5B5, "X1R5G5B5", GL_RGB5_A1, 0, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, RGB1, 2, false,
     false, false, true, kColorRT},
    {D3DFMT_A1R5G5B5, "A1R5G5B5", GL_RGB5_A1, 0, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, RGBA, 2, false,
     false, false, false, kColorRT},
    {D3DFMT_A4R4G4B4, "A4R4G4B4", GL_RGBA4, 0, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, RGBA, 2, false, false,
     false, false, kColorRT},
    {D3DFMT_X4R4G4B4, "X4R4G4B4", GL_RGBA4, 0, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, RGB1, 2, false, false,
     false, true, kColorRT},
    {D3DFMT_A2R10G10B10, "A2R10G10B10", GL_RGB10_A2, 0, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV, RGBA, 4,
     false, false, false, false, kColorRT},
    {D3DFMT_A2B10G10R10, "A2B10G10R10", GL_RGB10_A2, 0, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, RGBA, 4,
     false, false, false, false, kColorRT},
    {D3DFMT_G16R16, "G16R16", GL_RG16, 0, GL_RG, GL_UNSIGNED_SHORT, SW(GL_RED, GL_GREEN, GL_ONE, GL_ONE), 4,
     false, false, false, false, kColorRT},
    {D3DFMT_A16B16G16R16, "A16B16G16R16", GL_RGBA16, 0, GL_RGBA, GL_UNSIGNED_SHORT, RGBA, 8, false, false,
     false, false, kColorRT},
    {D3DFMT_A8, "A8", GL_R8, 0, GL_RED, GL_UNSIGNED_BYTE, SW(GL_ZERO, GL_ZERO, GL_ZERO, GL_RED), 1, false,
     false, false, false, kColorTex},
    {D3DFMT_L8, "L8", GL_R8, 0, GL_RED, GL_UNSIGNED_BYTE, SW(GL_RED, GL_RED, GL_RED, GL_ONE), 1, false, false,
     false, false, kColorTex},
    {D3DFMT_A8L8, "A8L8", GL_RG8, 0, GL_RG, GL_UNSIGNED_BYTE, SW(GL_RED, GL_RED, GL_RED, GL_GREEN), 2, false,
     false, false, false, kColorTex},
    {D3DFMT_L16, "L16", GL_R16, 0, GL_RED, GL_UNSIGNED_SHORT, SW(GL_RED, GL_RED, GL_RED, GL_ONE), 2, false,
     false, false, false, kColorTex},
    {D3DFMT_V8U8, "V8U8", GL_RG8_SNORM, 0, GL_RG, GL_BYTE, SW(GL_RED, GL_GREEN, GL_ONE, GL_ONE), 2, false,
     false, false, false, kColorTex},
    {D3DFMT_V16U16, "V16U16", GL_RG16_SNORM, 0, GL_RG, GL_SHORT, SW(GL_RED, GL_GREEN, GL_ONE, GL_ONE), 4,
     false, false, false, false, kColorTex},
    {D3DFMT_Q8W8V8U8, "Q8W8V8U8", GL_RGBA8_SNORM, 0, GL_RGBA, GL_BYTE, RGBA, 4, false, false, false, false,
     kColorTex},
    {D3DFMT_R16F, "R16F", GL_R16F, 0, GL_RED, GL_HALF_FLOAT, SW(GL_RED, GL_ONE, GL_ONE, GL_ONE), 2, false,
     false, false, false, kColorRT | kFmtVertexTexture},
    {D3DFMT_G16R16F, "G16R16F", GL_RG16F, 0, GL_RG, GL_HALF_FLOAT, SW(GL_RED, GL_GREEN, GL_ONE, GL_ONE), 4,
     false, false, false, false, kColorRT | kFmtVertexTexture},
    {D3DFMT_A16B16G16R16F, "A16B16G16R16F", GL_RGBA16F, 0, GL_RGBA, GL_HALF_FLOAT, RGBA, 8, false, false,
     false, false, kColorRT | kFmtVertexTexture},
    {D3DFMT_R32F, "R32F", GL_R32F, 0, GL_RED, GL_FLOAT, SW(GL_RED, GL_ONE, GL_ONE, GL_ONE), 4, false, false,
     false, false, kColorRT | kFmtVertexTexture},
    {D3DFMT_G32R32F, "G32R32F", GL_RG32F, 0, GL_RG, GL_FLOAT, SW(GL_RED, GL_GREEN, GL_ONE, GL_ONE), 8, false,
     false, false, false, kColorRT | kFmtVertexTexture},
    {D3DFMT_A32B32G32R32F, "A32B32G32R32F", GL_RGBA32F, 0, GL_RGBA, GL_FLOAT, RGBA, 16, false, false, false,
     false, kColorRT | kFmtVertexTexture},
    {D3DFMT_DXT1, "DXT1", GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT, 0, 0,
     RGBA, 8, true, false, false, false, kColorTex | kFmtSrgb},
    {D3DFMT_DXT2, "DXT2", GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, 0, 0,
     RGBA, 16, true, false, false, false, kColorTex | kFmtSrgb},
    {D3DFMT_DXT3, "DXT3", GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, 0, 0,
     RGBA, 16, true, false, false, false, kColorTex | kFmtSrgb},
    {D3DFMT_DXT4, "DXT4", GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, 0, 0,
     RGBA, 16, true, false, false, false, kColorTex | kFmtSrgb},
    {D3DFMT_DXT5, "DXT5", GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, 0, 0,
     RGBA, 16, true, false, false, false, kColorTex | kFmtSrgb},
    {D3DFMT_D16, "D16", GL_DEPTH_COMPONENT16, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, RGBA, 2, false, true,
     false, false, kFmtDepthStencil},
    {D3DFMT_D24X8, "D24X8", GL_DEPTH_COMPONENT24, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, RGBA, 4, false,
     true, false, false, kFmtDepthStencil},
    {D3DFMT_D24S8, "D24S8", GL_DEPTH24_STENCIL8, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, RGBA, 4, false,
     true, true, false, kFmtDepthStencil},
    {D3DFMT_D32, "D32", GL_DEPTH_COMPONENT32, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, RGBA, 4, false, true,
     false, false, kFmtDepthStencil},
    {D3DFMT_D32F_LOCKABLE, "D32F_LOCKABLE", GL_DEPTH_COMPONENT32F, 0, GL_DEPTH_COMPONENT, GL_FLOAT, RGBA, 4,
     false, true, false, false, kFmtDepthStencil},
};

} // namespace

const FormatInfo* FindFormat(D3DFORMAT format) {
    // Linear search that returns the first row whose format matches; the table has a few dozen
    // rows.
    for (const FormatInfo& info : kFormats)
        if (info.format == format) return &info;
    return nullptr;
}

UINT RowPitch(const FormatInfo& info, UINT width) {
    // Compressed rows are stored in 4x4 blocks, so the width is rounded up to whole blocks and
    // never below one: DXT5 at width 5 gives 2 blocks of 16 bytes, 32 bytes.
    if (info.compressed) return std::max(1u, (width + 3) / 4) * info.bytesPerBlock;
    // Uncompressed: one bytesPerBlock per pixel, e.g. R5G6B5 at width 10 gives 20 bytes.
    return width * info.bytesPerBlock;
}

UINT RowCount(const FormatInfo& info, UINT height) {
    // Counts block rows for compressed formats, e.g. height 5 gives 2; a height of 0 still gives
    // one block row.
    return info.compressed ? std::max(1u, (height + 3) / 4) : height;
}

UINT SliceSize(const FormatInfo& info, UINT width, UINT height) {
    return RowPitch(info, width) * RowCount(info, height);
}

// Sums every level of a chain; with DXT1, width 6, height 5, depth 1 and 3 levels the slices are
// 32, 8 and 8 bytes, 48 in all, then multiplied by faces.
size_t ResourceBytes(const FormatInfo& info, UINT width, UINT height, UINT depth, UINT levels, UINT faces) {
    size_t total = 0;
    // A levels of 0 is counted as one level.
    for (UINT level = 0; level < std::max(1u, levels); ++level) {
        // Each dimension halves per level but never drops below 1, so small mips still cost one
        // pixel or one block.
        UINT w = std::max(1u, width >> level), h = std::max(1u, height >> level),
             d = std::max(1u, depth >> level);
        // The product is widened to size_t so that deep volumes do not wrap in UINT arithmetic.
        total += (size_t)SliceSize(info, w, h) * d;
    }
    // A faces of 0 is counted as one face; cube textures pass 6.
    return total * std::max(1u, faces);
}

namespace {
// What the probe learnt about one format; kept so that later questions need no GL context.
struct Probed {
    uint32_t caps = 0;
    // Filled only for formats that remain render targets or depth-stencil after probing.
    std::vector<GLint> samples; // ascending
};
// Keyed by D3DFORMAT and filled by ProbeFormats; every lookup misses before Limits() has run
// successfully.
std::map<D3DFORMAT, Probed> g_probed;
} // namespace

// Runs once, with the probe context current: asks GL about every format of the
// table so that later answers need no context of their own.
void ProbeFormats(const GlLimits& limits) {
    for (const FormatInfo& info : kFormats) {
        // Asks for a single value; if GL writes nothing, the result stays GL_NONE, which the
        // checks below treat as "not supported".
        auto query = [&](GLenum target, GLenum pname) {
            GLint value = GL_NONE;
            glGetInternalformativ(target, info.internalFormat, pname, 1, &value);
            return value;
        };
        Probed p;
        uint32_t caps = info.caps;
        // Without the S3TC extension the DXT rows are dropped outright, before GL is asked about
        // their storage.
        if (info.compressed && !limits.s3tc) caps = 0;
        // A driver that rejects the internal format clears every cap, so the format is refused for
        // all uses.
        if (query(GL_TEXTURE_2D, GL_INTERNALFORMAT_SUPPORTED) != GL_TRUE) caps = 0;
        // FRAMEBUFFER_RENDERABLE answers full, caveat or none support; only none strips the
        // render-target cap, and blending goes with it because it applies only to a render target.
        if ((caps & kFmtRenderTarget) && query(GL_TEXTURE_2D, GL_FRAMEBUFFER_RENDERABLE) == GL_NONE)
            caps &= ~(kFmtRenderTarget | kFmtBlend);
        // Runs after the render-target check, so blending is queried only for formats still
        // renderable.
        if ((caps & kFmtBlend) && query(GL_TEXTURE_2D, GL_FRAMEBUFFER_BLEND) == GL_NONE) caps &= ~kFmtBlend;
        if ((caps & kFmtFilter) && query(GL_TEXTURE_2D, GL_FILTER) == GL_NONE) caps &= ~kFmtFilter;
        // sRGB needs a row with sRGB storage and, for DXT rows, the sRGB S3TC extension as well.
        if ((caps & kFmtSrgb) && (!info.srgbInternalFormat || (info.compressed && !limits.s3tcSrgb)))
            caps &= ~kFmtSrgb;
        // Compressed formats lose volume support however the driver answers.
        if ((caps & kFmtVolume) && info.compressed) caps &= ~kFmtVolume;
        p.caps = caps;
        // Multisample counts matter only for surfaces that can be rendered to, so sampled-only
        // formats keep an empty list.
        if (caps & (kFmtRenderTarget | kFmtDepthStencil)) {
            GLint n = 0;
            // The number of counts is asked first so that the vector can be sized before the
            // counts themselves are read.
            glGetInternalformativ(GL_RENDERBUFFER, info.internalFormat, GL_NUM_SAMPLE_COUNTS, 1, &n);
            if (n > 0) {
                p.samples.resize((size_t)n);
                glGetInternalformativ(GL_RENDERBUFFER, info.internalFormat, GL_SAMPLES, n, p.samples.data());
                // GL reports the counts in descending order; sorting makes them ascending, as
                // SampleCounts' callers expect.
                std::sort(p.samples.begin(), p.samples.end());
            }
        }
        // Every row gets an entry, including those left with caps 0.
        g_probed[info.format] = p;
    }
}

uint32_t SupportedCaps(const FormatInfo& info) {
    // Calling Limits() runs the probe on first use, so g_probed is filled before the lookup; if no
    // GL context can be made, every format reports no caps.
    if (!Limits()) return 0;
    auto it = g_probed.find(info.format);
    // A format missing from the table yields 0.
    return it != g_probed.end() ? it->second.caps : 0;
}

int SampleCounts(const FormatInfo& info, GLint* counts, int maxCounts) {
    // Like SupportedCaps, this triggers the probe on first use and reports nothing when it failed.
    if (!Limits()) return 0;
    auto it = g_probed.find(info.format);
    if (it == g_probed.end()) return 0;
    // Copies at most maxCounts; because the list is ascending, a short buffer keeps the lowest
    // counts and drops the highest.
    int n = std::min((int)it->second.samples.size(), maxCounts);
    for (int i = 0; i < n; ++i)
        counts[i] = it->second.samples[(size_t)i];
    // The number of entries written to counts, 0 when the format has none.
    return n;
}

} // namespace d3d9
