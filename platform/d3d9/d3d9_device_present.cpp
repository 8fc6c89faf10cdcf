// Present: the back buffer becomes the front buffer (resolved, no gamma), the
// gamma ramp is applied to what is shown (full-screen only, as on D3D9), the
// window gets it y-flipped, and at most three frames stay queued on the GPU.
#include "d3d9_device.h"

#include "wsi/wsi.h"

#include <cstring>
#include <thread>

namespace d3d9 {
namespace {

const char* const kGammaVs = R"(#version 450
out gl_PerVertex { vec4 gl_Position; };
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Looks every channel up in the 256-entry ramp; flip mirrors rows for a
// window whose first row is at the bottom.
const char* const kGammaPs = R"(#version 450
layout(binding = 0) uniform sampler2D image;
layout(binding = 1) uniform sampler1D ramp;
layout(location = 0) uniform int flipHeight;
layout(location = 0) out vec4 color;
void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    if (flipHeight > 0) p.y = flipHeight - 1 - p.y;
    vec4 c = clamp(texelFetch(image, p, 0), 0.0, 1.0);
    ivec3 i = ivec3(floor(c.rgb * 255.0 + 0.5));
    color = vec4(texelFetch(ramp, i.r, 0).r, texelFetch(ramp, i.g, 0).g, texelFetch(ramp, i.b, 0).b, 1.0);
}
)";

} // namespace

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

void Device::DrawGammaPass(GLuint sourceTexture, UINT width, UINT height, GLuint targetFbo, bool flipY) {
    if (!gammaPipeline_) {
        gammaProgramVs_ = CompileProgram(GL_VERTEX_SHADER, kGammaVs, "gamma vertex stage");
        gammaProgramPs_ = CompileProgram(GL_FRAGMENT_SHADER, kGammaPs, "gamma pixel stage");
        glCreateProgramPipelines(1, &gammaPipeline_);
        glUseProgramStages(gammaPipeline_, GL_VERTEX_SHADER_BIT, gammaProgramVs_);
        glUseProgramStages(gammaPipeline_, GL_FRAGMENT_SHADER_BIT, gammaProgramPs_);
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
    glProgramUniform1i(gammaProgramPs_, 0, flipY ? (GLint)height : 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, targetFbo);
    glBindProgramPipeline(gammaPipeline_);
    glBindVertexArray(emptyVao_);
    glBindTextureUnit(0, sourceTexture);
    glBindTextureUnit(1, gammaTexture_);
    glBindSampler(0, 0);
    glBindSampler(1, 0);
    glDisable(GL_BLEND);
    applied_.blend = false;
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_FRAMEBUFFER_SRGB);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glViewport(0, 0, (GLsizei)width, (GLsizei)height);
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
    const UINT w = params_.BackBufferWidth, h = params_.BackBufferHeight;
    RECT whole = {0, 0, (LONG)w, (LONG)h};
    BlitStorage(backBuffer_->storage(), 0, 0, whole, front_.get(), 0, 0, whole, GL_NEAREST);
    bool gamma = !gammaIdentity_ && !params_.Windowed;
    if (gamma) {
        GLuint fbo = 0;
        glCreateFramebuffers(1, &fbo);
        glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, shown_->texture(), 0);
        DrawGammaPass(front_->texture(), w, h, fbo, false);
        glDeleteFramebuffers(1, &fbo);
        shown_->GpuWrote(0, 0);
    }
    if (wsi::ActiveBackend() == wsi::Backend::Sdl) {
        int dw = 0, dh = 0;
        wsi::DrawableSize(context_, &dw, &dh);
        GLuint source = gamma ? shown_->texture() : front_->texture();
        glNamedFramebufferTexture(readFbo_, GL_COLOR_ATTACHMENT0, source, 0);
        glNamedFramebufferReadBuffer(readFbo_, GL_COLOR_ATTACHMENT0);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_FRAMEBUFFER_SRGB);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // Row 0 of the image is the top; the window's row 0 is its bottom.
        glBlitNamedFramebuffer(readFbo_, 0, 0, 0, (GLint)w, (GLint)h, 0, dh, dw, 0, GL_COLOR_BUFFER_BIT,
                               GL_LINEAR);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFbo_);
        framebufferSrgb_ = false;
        dirty_ |= kDirtyScissor | kDirtyFramebuffer;
        wsi::SwapBuffers(context_);
    }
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
    const uint8_t* src = front_->ReadLevel(0, 0);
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
    bool gamma = !gammaIdentity_ && !params_.Windowed;
    Storage* source = gamma ? shown_.get() : front_.get();
    *width = source->width();
    *height = source->height();
    const uint8_t* bytes = source->ReadLevel(0, 0);
    pixels->assign(bytes, bytes + (size_t)*width * *height * 4);
    for (size_t i = 3; i < pixels->size(); i += 4)
        (*pixels)[i] = 0xFF;
    return true;
}

} // namespace d3d9
