// Present: the back buffer becomes the front buffer by exchanging the two
// images (no pixel is copied; D3DSWAPEFFECT_COPY alone copies), a window gets
// the front buffer in one pass that scales it to the window with its aspect
// kept (black bars), flips it and applies the gamma ramp, as a display's DAC
// would; at most three frames stay queued on the GPU. Headless nothing is
// shown, so Present does no GPU work at all. The front buffer never carries the
// ramp: read-backs and saved pictures are the frames as drawn.
#include "d3d9_device.h"
#include "d3d9_internal.h"

#include "wsi/wsi.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

namespace d3d9 {
namespace {

const char* const kShowVs = R"(#version 450
out gl_PerVertex { vec4 gl_Position; };
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The picture covers `area` (x, y, width, height in window pixels, origin at
// the window's bottom left). Row 0 of the image is its top. At 1:1 every pixel
// is fetched as stored; otherwise the image is filtered bilinearly. The ramp
// (when not the identity) looks every channel up as the display's DAC does.
const char* const kShowPs = R"(#version 450
layout(binding = 0) uniform sampler2D image;
layout(binding = 1) uniform sampler1D ramp;
layout(location = 0) uniform vec4 area;
layout(location = 1) uniform int applyRamp;
layout(location = 2) uniform int exact;
layout(location = 0) out vec4 color;
void main() {
    vec2 p = gl_FragCoord.xy - area.xy;
    vec3 c;
    if (exact != 0) {
        ivec2 texel = ivec2(p);
        c = texelFetch(image, ivec2(texel.x, int(area.w) - 1 - texel.y), 0).rgb;
    } else {
        vec2 uv = p / area.zw;
        c = texture(image, vec2(uv.x, 1.0 - uv.y)).rgb;
    }
    c = clamp(c, 0.0, 1.0);
    if (applyRamp != 0) {
        ivec3 i = ivec3(floor(c * 255.0 + 0.5));
        c = vec3(texelFetch(ramp, i.r, 0).r, texelFetch(ramp, i.g, 0).g, texelFetch(ramp, i.b, 0).b);
    }
    color = vec4(c, 1.0);
}
)";

} // namespace

PictureArea FitPicture(UINT width, UINT height, int outWidth, int outHeight) {
    PictureArea a{0, 0, outWidth, outHeight};
    if (width == 0 || height == 0 || outWidth <= 0 || outHeight <= 0) return a;
    // The larger scale that fits both ways; the other way gets bars.
    const double scale = std::min((double)outWidth / width, (double)outHeight / height);
    a.width = std::clamp((int)std::lround(width * scale), 1, outWidth);
    a.height = std::clamp((int)std::lround(height * scale), 1, outHeight);
    a.x = (outWidth - a.width) / 2;
    a.y = (outHeight - a.height) / 2;
    return a;
}

void Device::SetGammaRamp(UINT iSwapChain, DWORD, const D3DGAMMARAMP* pRamp) {
    if (iSwapChain != 0 || !pRamp) return;
    // No calibrator is installed, so D3DSGR_CALIBRATE uses the ramp as given.
    gamma_ = *pRamp;
    gammaIdentity_ = true;
    for (int i = 0; i < 256 && gammaIdentity_; ++i) {
        WORD v = (WORD)(i * 257);
        gammaIdentity_ = gamma_.red[i] == v && gamma_.green[i] == v && gamma_.blue[i] == v;
    }
    gammaDirty_ = true;
}

void Device::GetGammaRamp(UINT iSwapChain, D3DGAMMARAMP* pRamp) {
    if (iSwapChain == 0 && pRamp) *pRamp = gamma_;
}

Storage* Device::PresentedImage() {
    if (front_->samples() <= 1) return front_.get();
    // A multisampled front buffer is resolved once per presented frame, and
    // only when someone looks at it.
    if (!resolved_) {
        resolved_ = std::make_unique<Storage>(this, D3DRTYPE_SURFACE, front_->format(), D3DUSAGE_RENDERTARGET,
                                              D3DPOOL_DEFAULT, front_->width(), front_->height(), 1, 1, 1);
        if (FAILED(resolved_->Create())) {
            resolved_.reset();
            return nullptr;
        }
        frontResolved_ = false;
    }
    if (!frontResolved_) {
        RECT whole = {0, 0, (LONG)front_->width(), (LONG)front_->height()};
        if (!BlitStorage(front_.get(), 0, 0, whole, resolved_.get(), 0, 0, whole, GL_NEAREST)) return nullptr;
        frontResolved_ = true;
    }
    return resolved_.get();
}

void Device::ShowFrontBuffer() {
    int dw = 0, dh = 0;
    wsi::DrawableSize(context_, &dw, &dh);
    Storage* image = PresentedImage();
    if (dw <= 0 || dh <= 0 || !image) return;
    if (!showPipeline_) {
        showProgramVs_ = CompileProgram(GL_VERTEX_SHADER, kShowVs, "present vertex stage");
        showProgramPs_ = CompileProgram(GL_FRAGMENT_SHADER, kShowPs, "present pixel stage");
        glCreateProgramPipelines(1, &showPipeline_);
        glUseProgramStages(showPipeline_, GL_VERTEX_SHADER_BIT, showProgramVs_);
        glUseProgramStages(showPipeline_, GL_FRAGMENT_SHADER_BIT, showProgramPs_);
        glCreateSamplers(1, &showSampler_);
        glSamplerParameteri(showSampler_, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glSamplerParameteri(showSampler_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glSamplerParameteri(showSampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glSamplerParameteri(showSampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    if (gammaDirty_) {
        uint16_t table[256 * 4];
        for (int i = 0; i < 256; ++i) {
            table[i * 4 + 0] = gamma_.red[i];
            table[i * 4 + 1] = gamma_.green[i];
            table[i * 4 + 2] = gamma_.blue[i];
            table[i * 4 + 3] = 0xFFFF;
        }
        glTextureSubImage1D(gammaTexture_, 0, 0, 256, GL_RGBA, GL_UNSIGNED_SHORT, table);
        gammaDirty_ = false;
    }
    const UINT w = image->width(), h = image->height();
    const PictureArea a = FitPicture(w, h, dw, dh);
    const bool exact = (UINT)a.width == w && (UINT)a.height == h;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_BLEND);
    applied_.blend = false;
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_FRAMEBUFFER_SRGB);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (a.width != dw || a.height != dh) {
        const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        glClearNamedFramebufferfv(0, GL_COLOR, 0, black);
    }
    glProgramUniform4f(showProgramPs_, 0, (float)a.x, (float)a.y, (float)a.width, (float)a.height);
    glProgramUniform1i(showProgramPs_, 1, gammaIdentity_ ? 0 : 1);
    glProgramUniform1i(showProgramPs_, 2, exact ? 1 : 0);
    glBindProgramPipeline(showPipeline_);
    glBindVertexArray(emptyVao_);
    glBindTextureUnit(0, image->texture());
    glBindTextureUnit(1, gammaTexture_);
    glBindSampler(0, showSampler_);
    glBindSampler(1, 0);
    glViewport(a.x, a.y, a.width, a.height);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    // Everything touched above is re-applied by the next draw of the device.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFbo_);
    glBindProgramPipeline(pipeline_);
    framebufferSrgb_ = false;
    boundVao_ = 0;
    activeDecl_ = nullptr;
    boundTexture_[0] = boundTexture_[1] = ~0ull;
    boundSampler_[0] = boundSampler_[1] = ~0u;
    dirtyTextures_ |= 3;
    dirtySamplers_ |= 3;
    dirty_ |= kDirtyBlend | kDirtyDepth | kDirtyStencil | kDirtyRaster | kDirtyScissor | kDirtyColorMask |
              kDirtyViewport | kDirtyFramebuffer;
    wsi::SwapBuffers(context_);
}

void Device::PacePresent() {
    // Without a display to wait for, a synchronised present waits for the next
    // refresh of the virtual mode.
    if (params_.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE) return;
    if (wsi::ActiveBackend() != wsi::Backend::Headless) return;
    UINT rate = params_.FullScreen_RefreshRateInHz ? params_.FullScreen_RefreshRateInHz
                                                   : wsi::CurrentMode(adapter_).refreshRate;
    if (rate == 0) rate = 60;
    UINT interval = params_.PresentationInterval == D3DPRESENT_INTERVAL_TWO     ? 2
                    : params_.PresentationInterval == D3DPRESENT_INTERVAL_THREE ? 3
                    : params_.PresentationInterval == D3DPRESENT_INTERVAL_FOUR  ? 4
                                                                                : 1;
    auto period = std::chrono::nanoseconds(1000000000LL * interval / rate);
    auto now = std::chrono::steady_clock::now();
    if (nextVblank_ <= now) nextVblank_ = now + period;
    std::this_thread::sleep_until(nextVblank_);
    nextVblank_ += period;
}

HRESULT Device::Present(const RECT* pSourceRect, const RECT* pDestRect, HWND, const RGNDATA* pDirtyRegion) {
    if (!Activate() || inScene_) return D3DERR_INVALIDCALL;
    if ((pSourceRect || pDestRect || pDirtyRegion) && params_.SwapEffect != D3DSWAPEFFECT_COPY)
        return D3DERR_INVALIDCALL;
    Storage* back = backBuffer_->storage();
    if (params_.SwapEffect == D3DSWAPEFFECT_COPY) {
        // The back buffer keeps its contents: the one case that copies.
        RECT whole = {0, 0, (LONG)back->width(), (LONG)back->height()};
        BlitStorage(back, 0, 0, whole, front_.get(), 0, 0, whole, GL_NEAREST);
    } else {
        // DISCARD and FLIP leave the back buffer's contents undefined after
        // Present: the images simply change places.
        back->SwapContents(*front_);
        dirty_ |= kDirtyFramebuffer;
    }
    frontResolved_ = false;
    if (wsi::ActiveBackend() == wsi::Backend::Sdl && contextWindow_) ShowFrontBuffer();
    presented_ = true;
    framesInFlight_.push_back(glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0));
    glFlush();
    while (framesInFlight_.size() > 3) {
        GLsync oldest = framesInFlight_.front();
        framesInFlight_.pop_front();
        if (glClientWaitSync(oldest, GL_SYNC_FLUSH_COMMANDS_BIT, 0) == GL_TIMEOUT_EXPIRED) {
            ++presentWaits_;
            glClientWaitSync(oldest, GL_SYNC_FLUSH_COMMANDS_BIT, 10ull * 1000 * 1000 * 1000);
        }
        glDeleteSync(oldest);
    }
    PacePresent();
    return D3D_OK;
}

HRESULT Device::GetFrontBufferData(UINT iSwapChain, IDirect3DSurface9* pDestSurface) {
    SurfaceImpl* dst = AsSurface(pDestSurface);
    if (iSwapChain != 0 || !dst || !Activate()) return D3DERR_INVALIDCALL;
    Storage* d = dst->storage();
    if (!d->cpuOnly() || d->format()->format != D3DFMT_A8R8G8B8) return D3DERR_INVALIDCALL;
    const UINT w = front_->width(), h = front_->height();
    if (dst->width() < w || dst->height() < h) return D3DERR_INVALIDCALL;
    // The front buffer as the program drew it: the gamma ramp only changes what the display shows.
    Storage* image = PresentedImage();
    if (!image) return D3DERR_OUTOFVIDEOMEMORY;
    const uint8_t* src = image->ReadLevel(0, 0);
    std::vector<uint8_t> level(d->LevelBytes(dst->level()), 0);
    UINT dstPitch = dst->width() * 4;
    for (UINT y = 0; y < h; ++y) {
        uint8_t* row = level.data() + (size_t)y * dstPitch;
        memcpy(row, src + (size_t)y * w * 4, (size_t)w * 4);
        for (UINT x = 0; x < w; ++x)
            row[x * 4 + 3] = 0xFF;
    }
    d->WriteLevel(dst->face(), dst->level(), level.data());
    return D3D_OK;
}

bool Device::ReadPresented(std::vector<uint8_t>* pixels, UINT* width, UINT* height) {
    if (!presented_ || !Activate()) return false;
    Storage* image = PresentedImage();
    if (!image) return false;
    *width = image->width();
    *height = image->height();
    const uint8_t* bytes = image->ReadLevel(0, 0);
    pixels->assign(bytes, bytes + (size_t)*width * *height * 4);
    // The ramp as the display applies it (the same table look-up as the pass
    // that shows a window), so that it can be checked without a display.
    for (size_t i = 0; i < pixels->size(); i += 4) {
        uint8_t* p = pixels->data() + i; // B, G, R, A
        p[0] = (uint8_t)((gamma_.blue[p[0]] + 128u) / 257u);
        p[1] = (uint8_t)((gamma_.green[p[1]] + 128u) / 257u);
        p[2] = (uint8_t)((gamma_.red[p[2]] + 128u) / 257u);
        p[3] = 0xFF;
    }
    return true;
}

} // namespace d3d9
