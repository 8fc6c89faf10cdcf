// Device creation, reset and lifetime; presentation parameters and the swap
// chain; the texture-memory budget; cursor and scene bookkeeping.
#include "d3d9_device.h"

#include "d3d9_object.h"
#include "win32/win32_window_internal.h"
#include "wsi/wsi.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace d3d9 {
namespace {

// Render states hold float values as their bit patterns in a DWORD. memcpy copies the four bytes
// without aliasing problems, so 1.0f becomes 0x3F800000.
DWORD FloatBits(float f) {
    DWORD d;
    memcpy(&d, &f, 4);
    return d;
}

// Texture memory the device reports: GLIMMER_VIDEO_MEMORY_MB when set, else
// half the machine's memory (a software renderer keeps textures there), capped
// so the 32-bit figure stays meaningful.
size_t VideoMemoryBudget() {
    // Only values from 1 to 4095 are taken. Zero, negative or unparsable text falls back to the
    // memory-based figure.
    if (const char* env = getenv("GLIMMER_VIDEO_MEMORY_MB")) {
        long mb = strtol(env, nullptr, 10);
        // Example: "300" gives 300 << 20 = 314572800 bytes.
        if (mb > 0 && mb < 4096) return (size_t)mb << 20;
    }
    long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
    // If sysconf fails, 512 MiB is used as the half.
    size_t half = (pages > 0 && pageSize > 0) ? (size_t)pages * (size_t)pageSize / 2 : (size_t)512 << 20;
    // Example: a 16 GiB machine gives a half of 8 GiB, which is capped to 2048 MiB.
    return std::min(half, (size_t)2048 << 20);
}

} // namespace

// ---------------------------------------------------------------------------
// StreamBuffer

void StreamBuffer::Init(GLsizeiptr size) {
    size_ = size;
    serial_ = NextSerial();
    glCreateBuffers(1, &buffer_);
    // The store is allocated with no contents. Write fills it piece by piece.
    glNamedBufferData(buffer_, size_, nullptr, GL_STREAM_DRAW);
}

void StreamBuffer::Destroy() {
    if (buffer_) glDeleteBuffers(1, &buffer_);
    buffer_ = 0;
}

GLintptr StreamBuffer::Write(const void* data, GLsizeiptr bytes, GLsizeiptr align) {
    if (bytes > size_) {
        // Grow to fit; the old store stays valid for queued draws.
        size_ = bytes * 2;
        glNamedBufferData(buffer_, size_, nullptr, GL_STREAM_DRAW);
        head_ = 0;
        // generation_ goes up each time the store is re-specified, marking that earlier offsets
        // belonged to the previous store.
        ++generation_;
    }
    // Rounds head_ up to a multiple of align, which must be positive. With head_ 300 and align 256
    // the offset is 512.
    GLsizeiptr offset = (head_ + align - 1) / align * align;
    if (offset + bytes > size_) {
        // When the data does not fit after head_, the store is re-specified at the same size and
        // writing starts again at 0, instead of overwriting a range queued draws may still read.
        glNamedBufferData(buffer_, size_, nullptr, GL_STREAM_DRAW);
        offset = 0;
        ++generation_;
    }
    glNamedBufferSubData(buffer_, offset, bytes, data);
    // The next write starts right after this one. Alignment is applied on that next call.
    head_ = offset + bytes;
    return offset;
}

// ---------------------------------------------------------------------------
// Lifetime

Device::Device(Direct3D* d3d, UINT adapter, D3DDEVTYPE type, HWND focus, DWORD flags)
    : d3d_(d3d), adapter_(adapter), type_(type), focus_(focus), flags_(flags) {
    d3d_->AddRef();
    memoryTotal_ = VideoMemoryBudget();
    for (int i = 0; i < 256; ++i) {
        // An identity ramp: i * 257 spreads 0..255 over 0..65535, so 128 becomes 32896 and 255
        // becomes 65535.
        gamma_.red[i] = gamma_.green[i] = gamma_.blue[i] = (WORD)(i * 257);
    }
}

Device::~Device() {
    destroying_ = true;
    // GL objects are freed only if the context can be made current. Otherwise only the context
    // itself is destroyed.
    if (context_ && Activate()) {
        UnbindAll();
        // The declarations built for FVF codes are released through their internal references
        // before the map is emptied.
        for (auto& entry : fvfDeclarations_)
            entry.second->ReleaseInternal();
        fvfDeclarations_.clear();
        DestroySwapChain();
        DestroyGlObjects();
    }
    if (context_) {
        Forget(context_);
        wsi::DestroyContext(context_);
    }
    d3d_->Release();
}

HRESULT Device::Init(D3DPRESENT_PARAMETERS* params) {
    std::string error;
    // With the sdl back end the context draws into the SDL window behind the
    // device window; without a window it makes a hidden one of its own.
    HWND window = params->hDeviceWindow ? params->hDeviceWindow : focus_;
    SDL_Window* sdlWindow = nullptr;
    // An SDL window is required only when video is available. Headless, sdlWindow stays null.
    if (window && wsi::VideoAvailable()) {
        sdlWindow = win32::SdlWindowOf(window);
        if (!sdlWindow) {
            fprintf(stderr, "Direct3D device: the window has no SDL window behind it (not a top-level window "
                            "of this process)\n");
            return D3DERR_NOTAVAILABLE;
        }
    }
    context_ = wsi::CreateContext(sdlWindow, &error);
    // contextWindow_ is set only for an SDL-backed window, so the IsWindow check in Activate
    // applies only to those.
    if (sdlWindow) contextWindow_ = window;
    if (!context_) {
        fprintf(stderr, "Direct3D device: %s\n", error.c_str());
        return D3DERR_NOTAVAILABLE;
    }
    // Each GL call below needs the new context current.
    if (!Activate()) return D3DERR_NOTAVAILABLE;
    CreateGlObjects();
    HRESULT hr = CreateSwapChain(*params);
    // On success the caller's parameters are overwritten with the completed ones, such as a zero
    // width replaced by the drawable width.
    if (FAILED(hr)) return hr;
    *params = params_;
    // ResetState comes after the swap chain because it reads params_ for ZENABLE, the viewport and
    // the scissor.
    ResetState();
    return D3D_OK;
}

bool Device::Activate() {
    // A device may outlive its window (released after DestroyWindow): its
    // context then moves to a hidden window so that it can still be made
    // current, for the last draws and for releasing its GL objects.
    if (contextWindow_ && !IsWindow(contextWindow_)) {
        contextWindow_ = nullptr;
        Forget(context_);
        wsi::DetachWindow(context_);
    }
    return d3d9::Activate(context_);
}

HRESULT Device::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    // Only IUnknown and IDirect3DDevice9 are answered. Every other IID clears ppv.
    if (riid == IID_IUnknown || riid == IID_IDirect3DDevice9) {
        AddRef();
        *ppv = static_cast<IDirect3DDevice9*>(this);
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG Device::AddRef() {
    return ++refs_;
}

ULONG Device::Release() {
    // A Release with the count already at 0 returns 0 and neither decrements nor deletes.
    if (refs_ == 0) return 0;
    ULONG refs = --refs_;
    if (refs == 0 && !destroying_) delete this;
    return refs;
}

void Device::CreateGlObjects() {
    // Depth maps to 0..1 as in Direct3D, and the window origin is set to the upper left.
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    glFrontFace(GL_CW);
    // Rows are packed with no padding, so a 5-pixel row of 3-byte texels is 15 bytes rather than
    // 16.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glCreateFramebuffers(1, &drawFbo_);
    glCreateFramebuffers(1, &readFbo_);
    glCreateFramebuffers(1, &blitFbo_);
    glCreateProgramPipelines(1, &pipeline_);
    glBindProgramPipeline(pipeline_);
    // With program 0 in use, the separable programs attached to pipeline_ take effect, because a
    // bound program would override the pipeline.
    glUseProgram(0);
    glCreateVertexArrays(1, &emptyVao_);
    GLint alignment = 256;
    glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &alignment);
    // Falls back to 256 if the query returns zero or a negative value.
    uboAlignment_ = alignment > 0 ? alignment : 256;
    // Initial stream sizes: 4 MiB of vertices, 1 MiB of indices and 4 MiB of uniforms. Write grows
    // each one as needed.
    vertexStream_.Init(4 << 20);
    indexStream_.Init(1 << 20);
    uniformStream_.Init(4 << 20);
    glCreateTextures(GL_TEXTURE_1D, 1, &gammaTexture_);
    // One texel per gamma ramp entry (256), with 16-bit channels to hold the WORD ramp values.
    // Nearest filtering and edge clamping keep lookups exact.
    glTextureStorage1D(gammaTexture_, 1, GL_RGBA16, 256);
    glTextureParameteri(gammaTexture_, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTextureParameteri(gammaTexture_, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTextureParameteri(gammaTexture_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
}

void Device::DestroyGlObjects() {
    // Fences for frames still in flight are deleted before the objects those frames used.
    for (GLsync sync : framesInFlight_)
        glDeleteSync(sync);
    framesInFlight_.clear();
    for (auto& entry : samplers_)
        glDeleteSamplers(1, &entry.second);
    samplers_.clear();
    for (auto& entry : fixedPrograms_)
        glDeleteProgram(entry.second);
    fixedPrograms_.clear();
    // These are created later, and only on demand, so each is deleted only if it is non-zero.
    if (showProgramVs_) glDeleteProgram(showProgramVs_);
    if (showProgramPs_) glDeleteProgram(showProgramPs_);
    if (showPipeline_) glDeleteProgramPipelines(1, &showPipeline_);
    if (showSampler_) glDeleteSamplers(1, &showSampler_);
    glDeleteTextures(1, &gammaTexture_);
    vertexStream_.Destroy();
    indexStream_.Destroy();
    uniformStream_.Destroy();
    glDeleteVertexArrays(1, &emptyVao_);
    glDeleteProgramPipelines(1, &pipeline_);
    glDeleteFramebuffers(1, &drawFbo_);
    glDeleteFramebuffers(1, &readFbo_);
    glDeleteFramebuffers(1, &blitFbo_);
}

void Device::UnbindAll() {
    // Used by both the destructor and Reset, so no binding keeps a resource alive past either one.
    for (auto& rt : renderTargets_)
        rt.Reset(nullptr);
    depthStencil_.Reset(nullptr);
    for (auto& t : textures_)
        t.Reset(nullptr);
    for (auto& s : streams_)
        s.Reset(nullptr);
    indices_.Reset(nullptr);
    declaration_.Reset(nullptr);
    vertexShader_.Reset(nullptr);
    pixelShader_.Reset(nullptr);
    // The raw activeDecl_ pointer is cleared along with the declaration binding.
    activeDecl_ = nullptr;
}

// ---------------------------------------------------------------------------
// Swap chain

HRESULT Device::CreateSwapChain(const D3DPRESENT_PARAMETERS& requested) {
    D3DPRESENT_PARAMETERS p = requested;
    // Zero back buffers means one. More than three is refused.
    if (p.BackBufferCount == 0) p.BackBufferCount = 1;
    if (p.BackBufferCount > 3) return D3DERR_INVALIDCALL;
    // Only swap effects from DISCARD to COPY in the enum (DISCARD, FLIP, COPY) are accepted.
    if (p.SwapEffect < D3DSWAPEFFECT_DISCARD || p.SwapEffect > D3DSWAPEFFECT_COPY) return D3DERR_INVALIDCALL;
    if (p.Windowed) {
        if (p.BackBufferFormat == D3DFMT_UNKNOWN) p.BackBufferFormat = D3DFMT_X8R8G8B8;
        // Example: 0 by 0 with a 1280 by 720 drawable gives 1280 by 720. With no drawable it gives
        // 640 by 480. A zero in only one dimension fills just that one.
        if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0) {
            int w = 0, h = 0;
            wsi::DrawableSize(context_, &w, &h);
            if (p.BackBufferWidth == 0) p.BackBufferWidth = w > 0 ? (UINT)w : 640;
            if (p.BackBufferHeight == 0) p.BackBufferHeight = h > 0 ? (UINT)h : 480;
        }
    } else if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0) {
        return D3DERR_INVALIDCALL;
    }
    const FormatInfo* format = FindFormat(p.BackBufferFormat);
    if (!format || !(format->caps & kFmtBackBuffer)) return D3DERR_INVALIDCALL;
    UINT samples = 1;
    if (!Direct3D::SampleCount(p.BackBufferFormat, p.MultiSampleType, p.MultiSampleQuality, &samples))
        return D3DERR_INVALIDCALL;
    // Multisampled back buffers are allowed only with DISCARD.
    if (samples > 1 && p.SwapEffect != D3DSWAPEFFECT_DISCARD) return D3DERR_INVALIDCALL;
    const FormatInfo* depthFormat = nullptr;
    if (p.EnableAutoDepthStencil) {
        depthFormat = FindFormat(p.AutoDepthStencilFormat);
        // The depth format must exist, carry depth, and be supported as a depth-stencil target.
        if (!depthFormat || !depthFormat->depth || !(SupportedCaps(*depthFormat) & kFmtDepthStencil))
            return D3DERR_INVALIDCALL;
    }
    const UINT w = p.BackBufferWidth, h = p.BackBufferHeight;
    // A back buffer beyond what the GL driver can render is refused before
    // anything is made.
    const GlLimits* limits = Limits();
    // With no GL limits at all, the call is refused too.
    if (!limits || w > (UINT)limits->maxRenderSize || h > (UINT)limits->maxRenderSize)
        return D3DERR_INVALIDCALL;

    // The whole swap chain (back buffer, its depth buffer, the front buffer)
    // must fit the texture memory before any of it is made.
    const size_t colourBytes = ResourceBytes(*format, w, h, 1, 1, 1) * samples;
    const size_t depthBytes = depthFormat ? ResourceBytes(*depthFormat, w, h, 1, 1, 1) * samples : 0;
    // Twice the colour size because the front buffer has the back buffer's shape. Example: for 10
    // MB of colour and 5 MB of depth, 25 MB must be free.
    if (2 * colourBytes + depthBytes > memoryTotal_ - memoryUsed_) return D3DERR_OUTOFVIDEOMEMORY;

    // The display first. Full-screen covers the output with the device window;
    // the back buffer keeps its size and Present scales it to the output.
    if (!p.Windowed) {
        wsi::DisplayMode mode = {w, h, p.FullScreen_RefreshRateInHz};
        wsi::DisplayMode actual = {};
        if (!wsi::SetFullscreen(context_, true, mode, &actual)) {
            fprintf(stderr, "Direct3D device: the window cannot cover the display full-screen\n");
            return D3DERR_NOTAVAILABLE;
        }
    } else {
        // Windowed mode leaves full-screen and restores the adapter's current mode.
        wsi::SetFullscreen(context_, false, wsi::CurrentMode(adapter_));
    }
    // The Win32 window takes the new size now, as Windows resizes the device
    // window during the switch; later window-system events only confirm it.
    HWND deviceWindow = p.hDeviceWindow ? p.hDeviceWindow : focus_;
    if (deviceWindow && wsi::VideoAvailable() && win32::SdlWindowOf(deviceWindow))
        win32::SyncFromSdl(deviceWindow, win32::SyncKind::State);

    auto* back = new Storage(this, D3DRTYPE_SURFACE, format, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, w, h, 1,
                             1, samples);
    HRESULT hr = back->Create();
    if (FAILED(hr)) {
        // The storage is not wrapped yet, so it is deleted directly. Once wrapped, it lives
        // through the surface's internal reference.
        delete back;
        return hr;
    }
    backBuffer_ = new SurfaceImpl(this, back, 0, true);
    backBuffer_->AddInternal();
    if (depthFormat) {
        auto* depth = new Storage(this, D3DRTYPE_SURFACE, depthFormat, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT,
                                  w, h, 1, 1, samples);
        hr = depth->Create();
        if (FAILED(hr)) {
            delete depth;
            return hr;
        }
        autoDepth_ = new SurfaceImpl(this, depth, 0, true);
        autoDepth_->AddInternal();
    }
    // The front buffer has the back buffer's shape, so that Present can
    // exchange the two images instead of copying one into the other.
    front_ = std::make_unique<Storage>(this, D3DRTYPE_SURFACE, format, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT,
                                       w, h, 1, 1, samples);
    if (FAILED(hr = front_->Create())) return hr;
    // A new chain has nothing presented and no resolved front image yet.
    presented_ = false;
    frontResolved_ = false;
    params_ = p;

    // Only IMMEDIATE turns off waiting for vsync. ONE, and any other interval, maps to 1.
    wsi::SetSwapInterval(context_, p.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);

    // Render target 0 and the depth buffer point at the new surfaces. With no auto depth buffer,
    // autoDepth_ is null and depth is unbound.
    renderTargets_[0].Reset(backBuffer_);
    depthStencil_.Reset(autoDepth_);
    return D3D_OK;
}

void Device::DestroySwapChain() {
    front_.reset();
    resolved_.reset();
    if (backBuffer_) backBuffer_->ReleaseInternal();
    if (autoDepth_) autoDepth_->ReleaseInternal();
    // The pointers are cleared, so a second call releases nothing more.
    backBuffer_ = nullptr;
    autoDepth_ = nullptr;
}

void Device::ResetState() {
    DWORD* rs = renderStates_;
    // Every state is zeroed first. Only states with a non-zero default are set below.
    memset(renderStates_, 0, sizeof renderStates_);
    rs[D3DRS_ZENABLE] = params_.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRS_ZWRITEENABLE] = TRUE;
    rs[D3DRS_LASTPIXEL] = TRUE;
    rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    // Float states are stored as bit patterns through FloatBits.
    rs[D3DRS_FOGEND] = FloatBits(1.0f);
    rs[D3DRS_FOGDENSITY] = FloatBits(1.0f);
    rs[D3DRS_STENCILFAIL] = rs[D3DRS_STENCILZFAIL] = rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_STENCILMASK] = rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFF;
    rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
    rs[D3DRS_CLIPPING] = TRUE;
    rs[D3DRS_LIGHTING] = TRUE;
    rs[D3DRS_COLORVERTEX] = TRUE;
    rs[D3DRS_LOCALVIEWER] = TRUE;
    rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    rs[D3DRS_POINTSIZE] = FloatBits(1.0f);
    rs[D3DRS_POINTSIZE_MIN] = FloatBits(1.0f);
    rs[D3DRS_POINTSCALE_A] = FloatBits(1.0f);
    rs[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
    rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFF;
    rs[D3DRS_POINTSIZE_MAX] = FloatBits(64.0f);
    // 0x0F enables all four channels on each of the four render targets.
    rs[D3DRS_COLORWRITEENABLE] = rs[D3DRS_COLORWRITEENABLE1] = rs[D3DRS_COLORWRITEENABLE2] =
        rs[D3DRS_COLORWRITEENABLE3] = 0x0F;
    rs[D3DRS_BLENDOP] = rs[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;
    rs[D3DRS_POSITIONDEGREE] = D3DDEGREE_CUBIC;
    rs[D3DRS_NORMALDEGREE] = D3DDEGREE_LINEAR;
    rs[D3DRS_MINTESSELLATIONLEVEL] = rs[D3DRS_MAXTESSELLATIONLEVEL] = FloatBits(1.0f);
    rs[D3DRS_ADAPTIVETESS_Z] = FloatBits(1.0f);
    rs[D3DRS_CCW_STENCILFAIL] = rs[D3DRS_CCW_STENCILZFAIL] = rs[D3DRS_CCW_STENCILPASS] = D3DSTENCILOP_KEEP;
    rs[D3DRS_CCW_STENCILFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_BLENDFACTOR] = 0xFFFFFFFF;
    rs[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;

    // Every sampler starts as wrap addressing with point filtering, no mipmapping and anisotropy
    // 1.
    for (auto& s : samplerStates_) {
        memset(s, 0, sizeof s);
        s[D3DSAMP_ADDRESSU] = s[D3DSAMP_ADDRESSV] = s[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        s[D3DSAMP_MAGFILTER] = s[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        s[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        s[D3DSAMP_MAXANISOTROPY] = 1;
    }
    for (int stage = 0; stage < kTextureStages; ++stage) {
        DWORD* t = stageStates_[stage];
        memset(t, 0, sizeof stageStates_[stage]);
        // Only stage 0 is active: colour is texture times current, alpha is the texture's alpha.
        // Every later stage is disabled.
        t[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        t[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        t[D3DTSS_COLORARG1] = t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        t[D3DTSS_COLORARG2] = t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        // Stage i reads texture coordinate set i.
        t[D3DTSS_TEXCOORDINDEX] = (DWORD)stage;
        t[D3DTSS_COLORARG0] = t[D3DTSS_ALPHAARG0] = t[D3DTSS_RESULTARG] = D3DTA_CURRENT;
        t[D3DTSS_CONSTANT] = 0xFFFFFFFF;
    }
    memset(vsConstF_, 0, sizeof vsConstF_);
    memset(psConstF_, 0, sizeof psConstF_);
    memset(vsConstI_, 0, sizeof vsConstI_);
    memset(psConstI_, 0, sizeof psConstI_);
    memset(vsConstB_, 0, sizeof vsConstB_);
    memset(psConstB_, 0, sizeof psConstB_);
    transforms_.clear();
    lights_.clear();
    lightEnabled_.clear();
    material_ = {};
    fvf_ = 0;
    for (UINT& o : streamOffset_)
        o = 0;
    for (UINT& s : streamStride_)
        s = 0;
    // The viewport covers the whole back buffer with depth from 0 to 1, and the scissor matches
    // it.
    viewport_ = {0, 0, params_.BackBufferWidth, params_.BackBufferHeight, 0.0f, 1.0f};
    scissor_ = {0, 0, (LONG)params_.BackBufferWidth, (LONG)params_.BackBufferHeight};
    dirty_ = kDirtyAll;
    // Sets the low kSamplerSlots bits. With 3 slots the mask would be 0b111, marking every slot
    // dirty.
    dirtySamplers_ = dirtyTextures_ = (1u << kSamplerSlots) - 1;
    // Everything is sent afresh after a reset.
    glState_.ForgetAll();
}

HRESULT Device::Reset(D3DPRESENT_PARAMETERS* params) {
    // Fails when params is null or the context cannot be made current.
    if (!params || !Activate()) return D3DERR_INVALIDCALL;
    UnbindAll();
    // Bindings are already dropped at this point, but reset is refused while defaultPoolObjects_
    // counts any remaining default-pool objects.
    if (defaultPoolObjects_ > 0) return D3DERR_INVALIDCALL;
    // Fences of frames on the old chain are deleted before the chain is destroyed.
    for (GLsync sync : framesInFlight_)
        glDeleteSync(sync);
    framesInFlight_.clear();
    DestroySwapChain();
    HRESULT hr = CreateSwapChain(*params);
    if (FAILED(hr)) return hr;
    *params = params_;
    // A reset ends any open scene, so BeginScene is accepted again.
    inScene_ = false;
    ResetState();
    return D3D_OK;
}

HRESULT Device::TestCooperativeLevel() {
    // A GL context is never lost the way a D3D9 device is.
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Budget and simple queries

bool Device::Reserve(size_t bytes) {
    // Compared against the remaining amount rather than memoryUsed_ + bytes. Because Reserve and
    // Unreserve keep memoryUsed_ at or below memoryTotal_, the subtraction does not wrap.
    if (bytes > memoryTotal_ - memoryUsed_) return false;
    memoryUsed_ += bytes;
    return true;
}

void Device::Unreserve(size_t bytes) {
    // Clamped so over-release stops at 0: 10 used minus 15 released leaves 0.
    memoryUsed_ -= std::min(bytes, memoryUsed_);
}

UINT Device::GetAvailableTextureMem() {
    // Reported in whole megabytes, as drivers do.
    size_t free = memoryTotal_ - memoryUsed_;
    // Masking the low 20 bits rounds down to whole MiB, so 5.5 MiB free reports 5 MiB.
    return (UINT)(free & ~(size_t)0xFFFFF);
}

HRESULT Device::EvictManagedResources() {
    // MANAGED resources live in GL storage that the driver pages itself; their
    // CPU copies are kept, so there is nothing to write back before eviction.
    return D3D_OK;
}

HRESULT Device::GetDirect3D(IDirect3D9** ppD3D9) {
    if (!ppD3D9) return D3DERR_INVALIDCALL;
    // The caller receives its own reference.
    d3d_->AddRef();
    *ppD3D9 = d3d_;
    return D3D_OK;
}

HRESULT Device::GetDeviceCaps(D3DCAPS9* pCaps) {
    if (!pCaps) return D3DERR_INVALIDCALL;
    FillCaps(adapter_, pCaps);
    return D3D_OK;
}

HRESULT Device::GetDisplayMode(UINT iSwapChain, D3DDISPLAYMODE* pMode) {
    if (!pMode || iSwapChain != 0) return D3DERR_INVALIDCALL;
    // Windowed, the adapter's mode is reported. Full-screen, the back buffer size is reported,
    // with the current refresh rate used when none was requested.
    if (params_.Windowed) return d3d_->GetAdapterDisplayMode(adapter_, pMode);
    UINT rate = params_.FullScreen_RefreshRateInHz ? params_.FullScreen_RefreshRateInHz
                                                   : wsi::CurrentMode(adapter_).refreshRate;
    *pMode = {params_.BackBufferWidth, params_.BackBufferHeight, rate, D3DFMT_X8R8G8B8};
    return D3D_OK;
}

HRESULT Device::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* p) {
    if (!p) return D3DERR_INVALIDCALL;
    *p = {adapter_, type_, focus_, flags_};
    return D3D_OK;
}

HRESULT Device::SetCursorProperties(UINT, UINT, IDirect3DSurface9* pCursorBitmap) {
    // A null bitmap is rejected before the not-implemented result.
    if (!pCursorBitmap) return D3DERR_INVALIDCALL;
    // The window system draws the system cursor; a bitmap cursor is not supported.
    return E_NOTIMPL;
}

void Device::SetCursorPosition(int X, int Y, DWORD) {
    // The position is only stored here.
    cursorX_ = X;
    cursorY_ = Y;
}

BOOL Device::ShowCursor(BOOL bShow) {
    // Returns the previous visibility, as ShowCursor is expected to.
    BOOL previous = cursorVisible_;
    cursorVisible_ = bShow != FALSE;
    return previous;
}

HRESULT Device::GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE Type,
                              IDirect3DSurface9** ppBackBuffer) {
    if (!ppBackBuffer) return D3DERR_INVALIDCALL;
    *ppBackBuffer = nullptr;
    // Any index below BackBufferCount is accepted: with a count of 2, indices 0 and 1 pass and 2
    // is refused.
    if (iSwapChain != 0 || iBackBuffer >= params_.BackBufferCount || Type != D3DBACKBUFFER_TYPE_MONO ||
        !backBuffer_)
        return D3DERR_INVALIDCALL;
    // The chain rotates contents, not surfaces: every index names the one being drawn.
    backBuffer_->AddRef();
    *ppBackBuffer = backBuffer_;
    return D3D_OK;
}

HRESULT Device::BeginScene() {
    // Scenes do not nest. A second BeginScene, or an EndScene without one, is refused.
    if (inScene_) return D3DERR_INVALIDCALL;
    inScene_ = true;
    return D3D_OK;
}

HRESULT Device::EndScene() {
    if (!inScene_) return D3DERR_INVALIDCALL;
    inScene_ = false;
    // The flush happens only if the context can be made current. EndScene succeeds either way.
    if (Activate()) glFlush();
    return D3D_OK;
}

GLuint Device::GlTextureName(IDirect3DBaseTexture9* texture) {
    // Returns 0 when the interface is not one of this device's textures.
    TextureBase* t = AsTexture(texture);
    return t ? t->storage()->texture() : 0;
}

} // namespace d3d9
