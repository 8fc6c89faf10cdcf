// Resource creation, render targets and depth surfaces, copies between
// surfaces and read-back, Clear.
#include "d3d9_device.h"

#include "d3d9_object.h"

#include <algorithm>
#include <cstring>

namespace d3d9 {
namespace {

// Counts the levels of a full mip chain by halving the largest of the three sizes until it reaches
// 1. For 256x64x1 the size goes 256, 128, … 1, which is eight halvings and gives 9 levels. A size
// of 5 goes 5, 2, 1 and gives 3 levels.
UINT FullChain(UINT w, UINT h, UINT d) {
    UINT size = std::max({w, h, d}), levels = 1;
    while (size > 1)
        size >>= 1, ++levels;
    return levels;
}

// D3DCOLOR packs ARGB with alpha in the top byte; the output is in RGBA order, each channel in [0,
// 1]. For example, 0x80FF0000 gives 1, 0, 0 and about 0.502.
void ColorToFloats(D3DCOLOR c, float out[4]) {
    out[0] = ((c >> 16) & 0xFF) / 255.0f;
    out[1] = ((c >> 8) & 0xFF) / 255.0f;
    out[2] = (c & 0xFF) / 255.0f;
    out[3] = ((c >> 24) & 0xFF) / 255.0f;
}

// Common checks of texture creation; returns the format or nullptr.
const FormatInfo* TextureFormat(D3DFORMAT format, DWORD usage, D3DPOOL pool, uint32_t kind) {
    // Unknown formats fail here before any capability is consulted.
    const FormatInfo* info = FindFormat(format);
    if (!info) return nullptr;
    uint32_t caps = SupportedCaps(*info);
    // Depth formats are accepted only as 2D textures in the default pool that ask for
    // depth-stencil usage, and only when the format reports the depth-stencil capability.
    if (info->depth) {
        if (!(usage & D3DUSAGE_DEPTHSTENCIL) || kind != kFmtTexture || pool != D3DPOOL_DEFAULT)
            return nullptr;
        return (caps & kFmtDepthStencil) ? info : nullptr;
    }
    // A colour format must support the requested kind (2D, cube or volume) and must not ask for
    // depth-stencil usage.
    if (!(caps & kind) || (usage & D3DUSAGE_DEPTHSTENCIL)) return nullptr;
    if ((usage & D3DUSAGE_RENDERTARGET) && (!(caps & kFmtRenderTarget) || pool != D3DPOOL_DEFAULT))
        return nullptr;
    // Automatic mip generation is refused in system memory, and dynamic usage is refused in the
    // managed pool.
    if ((usage & D3DUSAGE_AUTOGENMIPMAP) && pool == D3DPOOL_SYSTEMMEM) return nullptr;
    if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) return nullptr;
    return info;
}

} // namespace

// ---------------------------------------------------------------------------
// Creation

template <class Impl, class Iface>
static HRESULT MakeTexture(Device* device, D3DRESOURCETYPE type, UINT w, UINT h, UINT d, UINT levels,
                           DWORD usage, D3DFORMAT format, D3DPOOL pool, Iface** out) {
    // Shared by the three texture creation calls. *out is cleared before any other check, so every
    // failure after the null check leaves the caller holding nullptr.
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    // Zero sizes fail, and so do pool values above D3DPOOL_SCRATCH.
    if (w == 0 || h == 0 || d == 0 || pool > D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
    // The resource type selects which format capability TextureFormat checks for.
    uint32_t kind = type == D3DRTYPE_CUBETEXTURE     ? kFmtCube
                    : type == D3DRTYPE_VOLUMETEXTURE ? kFmtVolume
                                                     : kFmtTexture;
    const FormatInfo* info = TextureFormat(format, usage, pool, kind);
    if (!info) return D3DERR_INVALIDCALL;
    const GlLimits* limits = Limits();
    // Volume textures are bounded by the GL 3D size limit; 2D and cube textures are bounded by the
    // 2D limit.
    UINT maxSize = (UINT)(type == D3DRTYPE_VOLUMETEXTURE ? limits->max3DTextureSize : limits->maxTextureSize);
    if (w > maxSize || h > maxSize || d > maxSize) return D3DERR_INVALIDCALL;
    UINT chain = FullChain(w, h, d);
    // With automatic generation the caller may pass 0 or 1 levels; either becomes the full chain,
    // and more than one is an error.
    if (usage & D3DUSAGE_AUTOGENMIPMAP) {
        if (levels > 1) return D3DERR_INVALIDCALL;
        levels = chain;
        if ((SupportedCaps(*info) & (kFmtFilter | kFmtRenderTarget)) != (kFmtFilter | kFmtRenderTarget))
            usage &= ~D3DUSAGE_AUTOGENMIPMAP; // D3DOK_NOAUTOGEN formats: one level, no generation
        if (!(usage & D3DUSAGE_AUTOGENMIPMAP)) levels = 1;
    }
    // Zero levels means the whole chain. A count longer than the chain is rejected; for 64x16, the
    // chain is 7 and Levels 8 fails.
    if (levels == 0) levels = chain;
    if (levels > chain) return D3DERR_INVALIDCALL;
    // The GL context must be current before Storage::Create makes GL objects.
    if (!device->Activate()) return D3DERR_INVALIDCALL;
    // Until an Impl wraps it, nothing else owns the storage, so a failed Create deletes it here.
    auto* storage = new Storage(device, type, info, usage, pool, w, h, d, levels, 1);
    HRESULT hr = storage->Create();
    if (FAILED(hr)) {
        delete storage;
        return hr;
    }
    *out = new Impl(device, storage);
    return D3D_OK;
}

HRESULT Device::CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format,
                              D3DPOOL Pool, IDirect3DTexture9** ppTexture, HANDLE*) {
    return MakeTexture<TextureImpl>(this, D3DRTYPE_TEXTURE, Width, Height, 1, Levels, Usage, Format, Pool,
                                    ppTexture);
}

HRESULT Device::CreateCubeTexture(UINT EdgeLength, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                  IDirect3DCubeTexture9** ppCubeTexture, HANDLE*) {
    return MakeTexture<CubeTextureImpl>(this, D3DRTYPE_CUBETEXTURE, EdgeLength, EdgeLength, 1, Levels, Usage,
                                        Format, Pool, ppCubeTexture);
}

// Volume textures can be neither render targets nor depth surfaces.
HRESULT Device::CreateVolumeTexture(UINT Width, UINT Height, UINT Depth, UINT Levels, DWORD Usage,
                                    D3DFORMAT Format, D3DPOOL Pool, IDirect3DVolumeTexture9** ppVolumeTexture,
                                    HANDLE*) {
    if (Usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) return D3DERR_INVALIDCALL;
    return MakeTexture<VolumeTextureImpl>(this, D3DRTYPE_VOLUMETEXTURE, Width, Height, Depth, Levels, Usage,
                                          Format, Pool, ppVolumeTexture);
}

// Callers have already validated format, size and pool. This makes a one-level storage with the
// given sample count and wraps it in a surface.
static HRESULT MakeSurface(Device* device, UINT w, UINT h, const FormatInfo* info, DWORD usage, D3DPOOL pool,
                           UINT samples, IDirect3DSurface9** out) {
    if (!device->Activate()) return D3DERR_INVALIDCALL;
    auto* storage = new Storage(device, D3DRTYPE_SURFACE, info, usage, pool, w, h, 1, 1, samples);
    HRESULT hr = storage->Create();
    if (FAILED(hr)) {
        delete storage;
        return hr;
    }
    *out = new SurfaceImpl(device, storage, 1);
    return D3D_OK;
}

// The lockable flag is ignored. Direct3D::SampleCount turns the multisample type and quality into
// a sample count, and a false result rejects the call.
HRESULT Device::CreateRenderTarget(UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample,
                                   DWORD MultisampleQuality, BOOL, IDirect3DSurface9** ppSurface, HANDLE*) {
    if (!ppSurface) return D3DERR_INVALIDCALL;
    *ppSurface = nullptr;
    const FormatInfo* info = FindFormat(Format);
    UINT samples = 1;
    if (!info || Width == 0 || Height == 0 || !(SupportedCaps(*info) & kFmtRenderTarget) ||
        !Direct3D::SampleCount(Format, MultiSample, MultisampleQuality, &samples))
        return D3DERR_INVALIDCALL;
    return MakeSurface(this, Width, Height, info, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, samples, ppSurface);
}

// Only formats flagged as depth and reporting the depth-stencil capability pass.
HRESULT Device::CreateDepthStencilSurface(UINT Width, UINT Height, D3DFORMAT Format,
                                          D3DMULTISAMPLE_TYPE MultiSample, DWORD MultisampleQuality, BOOL,
                                          IDirect3DSurface9** ppSurface, HANDLE*) {
    if (!ppSurface) return D3DERR_INVALIDCALL;
    *ppSurface = nullptr;
    const FormatInfo* info = FindFormat(Format);
    UINT samples = 1;
    if (!info || !info->depth || Width == 0 || Height == 0 || !(SupportedCaps(*info) & kFmtDepthStencil) ||
        !Direct3D::SampleCount(Format, MultiSample, MultisampleQuality, &samples))
        return D3DERR_INVALIDCALL;
    return MakeSurface(this, Width, Height, info, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, samples, ppSurface);
}

// Plain surfaces may not be depth formats or managed. The scratch pool skips the texture
// capability check, so any known colour format is allowed there.
HRESULT Device::CreateOffscreenPlainSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DPOOL Pool,
                                            IDirect3DSurface9** ppSurface, HANDLE*) {
    if (!ppSurface) return D3DERR_INVALIDCALL;
    *ppSurface = nullptr;
    const FormatInfo* info = FindFormat(Format);
    if (!info || info->depth || Width == 0 || Height == 0 || Pool == D3DPOOL_MANAGED ||
        Pool > D3DPOOL_SCRATCH)
        return D3DERR_INVALIDCALL;
    if (Pool != D3DPOOL_SCRATCH && !(SupportedCaps(*info) & kFmtTexture)) return D3DERR_INVALIDCALL;
    return MakeSurface(this, Width, Height, info, 0, Pool, 1, ppSurface);
}

// The buffer is reference counted, so a failed Create drops it through Release rather than delete.
HRESULT Device::CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                                   IDirect3DVertexBuffer9** ppVertexBuffer, HANDLE*) {
    if (!ppVertexBuffer) return D3DERR_INVALIDCALL;
    *ppVertexBuffer = nullptr;
    if (Length == 0 || Pool > D3DPOOL_SCRATCH || !Activate()) return D3DERR_INVALIDCALL;
    auto* vb = new VertexBufferImpl(this, Length, Usage, FVF, Pool);
    HRESULT hr = vb->Create();
    if (FAILED(hr)) {
        vb->Release();
        return hr;
    }
    *ppVertexBuffer = vb;
    return D3D_OK;
}

HRESULT Device::CreateIndexBuffer(UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                  IDirect3DIndexBuffer9** ppIndexBuffer, HANDLE*) {
    if (!ppIndexBuffer) return D3DERR_INVALIDCALL;
    *ppIndexBuffer = nullptr;
    // Index buffers accept only 16- or 32-bit index formats.
    if (Length == 0 || Pool > D3DPOOL_SCRATCH || (Format != D3DFMT_INDEX16 && Format != D3DFMT_INDEX32) ||
        !Activate())
        return D3DERR_INVALIDCALL;
    auto* ib = new IndexBufferImpl(this, Length, Usage, Format, Pool);
    HRESULT hr = ib->Create();
    if (FAILED(hr)) {
        ib->Release();
        return hr;
    }
    *ppIndexBuffer = ib;
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Targets

HRESULT Device::SetRenderTarget(DWORD index, IDirect3DSurface9* pRenderTarget) {
    // The slot count is the smaller of kMaxRenderTargets and the GL draw-buffer limit; without
    // limits, only slot 0 is usable.
    const GlLimits* limits = Limits();
    if (index >= (DWORD)std::min(kMaxRenderTargets, limits ? limits->maxDrawBuffers : 1))
        return D3DERR_INVALIDCALL;
    SurfaceImpl* surface = AsSurface(pRenderTarget);
    // Slot 0 must always hold a target; other slots can be emptied by passing null.
    if (index == 0 && !surface) return D3DERR_INVALIDCALL;
    // Only surfaces created with render-target usage can be bound.
    if (surface && !(surface->storage()->usage() & D3DUSAGE_RENDERTARGET)) return D3DERR_INVALIDCALL;
    renderTargets_[index].Reset(surface);
    // Attachment is deferred: ApplyFramebuffer does it on the next clear or draw that sees
    // kDirtyFramebuffer.
    dirty_ |= kDirtyFramebuffer | kDirtyColorMask;
    if (index == 0) {
        // A new first target resets viewport and scissor rectangle to cover it.
        viewport_ = {0, 0, surface->width(), surface->height(), 0.0f, 1.0f};
        scissor_ = {0, 0, (LONG)surface->width(), (LONG)surface->height()};
        dirty_ |= kDirtyViewport | kDirtyScissor | kDirtyDeviceBlock;
    }
    return D3D_OK;
}

// Bounds the index by kMaxRenderTargets, not the GL limit. The caller receives its own reference,
// and an empty slot gives D3DERR_NOTFOUND with *pp left null.
HRESULT Device::GetRenderTarget(DWORD index, IDirect3DSurface9** pp) {
    if (!pp || index >= kMaxRenderTargets) return D3DERR_INVALIDCALL;
    *pp = renderTargets_[index].get();
    if (!*pp) return D3DERR_NOTFOUND;
    (*pp)->AddRef();
    return D3D_OK;
}

// Null unbinds the depth surface; anything else must have depth-stencil usage.
HRESULT Device::SetDepthStencilSurface(IDirect3DSurface9* pNewZStencil) {
    SurfaceImpl* surface = AsSurface(pNewZStencil);
    if (surface && !(surface->storage()->usage() & D3DUSAGE_DEPTHSTENCIL)) return D3DERR_INVALIDCALL;
    depthStencil_.Reset(surface);
    dirty_ |= kDirtyFramebuffer;
    return D3D_OK;
}

// Like GetRenderTarget: AddRef on success, D3DERR_NOTFOUND with null when none is bound.
HRESULT Device::GetDepthStencilSurface(IDirect3DSurface9** pp) {
    if (!pp) return D3DERR_INVALIDCALL;
    *pp = depthStencil_.get();
    if (!*pp) return D3DERR_NOTFOUND;
    (*pp)->AddRef();
    return D3D_OK;
}

// A null surface detaches whatever the attachment point held.
void Device::AttachSurface(GLuint fbo, GLenum attachment, SurfaceImpl* surface, bool srgb) {
    if (surface)
        AttachStorage(fbo, attachment, surface->storage(), surface->face(), surface->level(), srgb);
    else
        glNamedFramebufferTexture(fbo, attachment, 0, 0);
}

// The sRGB view is used only when requested and when the storage has one. Cube maps attach a
// single face as a layer of the chosen level.
void Device::AttachStorage(GLuint fbo, GLenum attachment, Storage* s, UINT face, UINT level, bool srgb) {
    GLuint name = (srgb && s->srgbView()) ? s->srgbView() : s->texture();
    if (s->target() == GL_TEXTURE_CUBE_MAP)
        glNamedFramebufferTextureLayer(fbo, attachment, name, (GLint)level, (GLint)face);
    else
        glNamedFramebufferTexture(fbo, attachment, name, (GLint)level);
}

// Attaches only what changed since the last call. Each slot remembers a key (serial times two,
// plus one when the sRGB view is used), a level and a cube layer (-1 otherwise). Serial 7 with its
// sRGB view gives key 15, and without it 14; the same targets on a second call make no attach
// calls.
void Device::ApplyFramebuffer() {
    bool srgb = renderStates_[D3DRS_SRGBWRITEENABLE] != 0;
    GLenum buffers[kMaxRenderTargets];
    GLsizei count = 0;
    auto attach = [&](int slot, GLenum attachment, SurfaceImpl* surface, bool useSrgb) {
        Attached want;
        if (surface) {
            Storage* s = surface->storage();
            want.key = s->serial() * 2 + ((useSrgb && s->srgbView()) ? 1 : 0);
            want.level = (GLint)surface->level();
            want.layer = s->target() == GL_TEXTURE_CUBE_MAP ? (GLint)surface->face() : -1;
        }
        Attached& have = attached_[slot];
        if (have.key == want.key && have.level == want.level && have.layer == want.layer) return;
        AttachSurface(drawFbo_, attachment, surface, useSrgb);
        have = want;
    };
    for (int i = 0; i < kMaxRenderTargets; ++i) {
        SurfaceImpl* rt = renderTargets_[i].get();
        attach(i, GL_COLOR_ATTACHMENT0 + i, rt, srgb);
        // Empty slots get GL_NONE, and count stops after the highest bound slot. Targets in slots
        // 0 and 2 give count 3 with {ATT0, NONE, ATT2}.
        buffers[i] = rt ? GL_COLOR_ATTACHMENT0 + i : GL_NONE;
        if (rt) count = i + 1;
    }
    glNamedFramebufferDrawBuffers(drawFbo_, count, buffers);
    SurfaceImpl* ds = depthStencil_.get();
    // Whether the format has stencil decides between the combined attachment point and the
    // depth-only one.
    bool stencil = ds && ds->storage()->format()->stencil;
    Attached& have = attached_[kMaxRenderTargets];
    GLuint dsName = ds ? ds->storage()->texture() : 0;
    uint64_t dsKey = ds ? ds->storage()->serial() * 2 : 0;
    // For the depth slot, the level field records which attachment point was used, so a switch
    // between stencil and non-stencil formats re-attaches.
    if (have.key != dsKey || have.level != (GLint)stencil) {
        if (stencil) {
            glNamedFramebufferTexture(drawFbo_, GL_DEPTH_STENCIL_ATTACHMENT, dsName, 0);
        } else {
            // Clearing the stencil point first removes a combined depth-stencil texture left from
            // an earlier stencil format before the depth point is set.
            glNamedFramebufferTexture(drawFbo_, GL_STENCIL_ATTACHMENT, 0, 0);
            glNamedFramebufferTexture(drawFbo_, GL_DEPTH_ATTACHMENT, dsName, 0);
        }
        have.key = dsKey;
        have.level = (GLint)stencil; // remembers which attachment point holds it
    }
    TrustGlState();
    glState_.BindDrawFramebuffer(drawFbo_);
    // framebufferSrgb_ mirrors GL_FRAMEBUFFER_SRGB, so the enable is toggled only when
    // D3DRS_SRGBWRITEENABLE changes. Clears and blits use it to restore the state.
    if (srgb != framebufferSrgb_) {
        if (srgb)
            glEnable(GL_FRAMEBUFFER_SRGB);
        else
            glDisable(GL_FRAMEBUFFER_SRGB);
        framebufferSrgb_ = srgb;
    }
    dirty_ &= ~kDirtyFramebuffer;
    // The colour mask is marked for re-application after every framebuffer change.
    dirty_ |= kDirtyColorMask;
}

// ---------------------------------------------------------------------------
// Clear

HRESULT Device::Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z,
                      DWORD Stencil) {
    // A positive count needs a rectangle array; a zero count clears the whole area whatever pRects
    // holds.
    if (!Activate() || (Count > 0 && !pRects)) return D3DERR_INVALIDCALL;
    SurfaceImpl* ds = depthStencil_.get();
    // Depth or stencil clears need a bound depth surface, and stencil clears need a format with
    // stencil.
    if ((Flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !ds) return D3DERR_INVALIDCALL;
    if ((Flags & D3DCLEAR_STENCIL) && !ds->storage()->format()->stencil) return D3DERR_INVALIDCALL;
    // Pending target changes are attached first so the clear reaches the current targets.
    if (dirty_ & kDirtyFramebuffer) ApplyFramebuffer();
    // The cleared area: the viewport, each rectangle, and the scissor rectangle when enabled.
    RECT area = {(LONG)viewport_.X, (LONG)viewport_.Y, (LONG)(viewport_.X + viewport_.Width),
                 (LONG)(viewport_.Y + viewport_.Height)};
    // With viewport 0,0,640,480 and scissor 100,100,200,200 enabled, the area is 100,100,200,200.
    // A rectangle 150,0,400,300 then clips to 150,100,200,200.
    if (renderStates_[D3DRS_SCISSORTESTENABLE]) {
        area.left = std::max(area.left, scissor_.left);
        area.top = std::max(area.top, scissor_.top);
        area.right = std::min(area.right, scissor_.right);
        area.bottom = std::min(area.bottom, scissor_.bottom);
    }
    std::vector<RECT> regions;
    if (Count == 0) {
        regions.push_back(area);
    } else {
        for (DWORD i = 0; i < Count; ++i) {
            RECT r = {std::max(area.left, pRects[i].x1), std::max(area.top, pRects[i].y1),
                      std::min(area.right, pRects[i].x2), std::min(area.bottom, pRects[i].y2)};
            regions.push_back(r);
        }
    }
    // Clears write raw values through all channels, whatever the write masks.
    if (framebufferSrgb_) glDisable(GL_FRAMEBUFFER_SRGB);
    TrustGlState();
    // All write masks are opened and scissoring is forced on, because each region is cleared by
    // setting the scissor box to it.
    glState_.ColorMaskAll(true, true, true, true);
    glState_.DepthMask(true);
    glState_.StencilMask(0xFF);
    glState_.Enable(GlStateShadow::kScissorTest, true);
    float color[4];
    ColorToFloats(Color, color);
    for (const RECT& r : regions) {
        // Rectangles left empty by clipping are skipped.
        if (r.right <= r.left || r.bottom <= r.top) continue;
        glState_.Scissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
        if (Flags & D3DCLEAR_TARGET) {
            for (int i = 0; i < kMaxRenderTargets; ++i) {
                SurfaceImpl* rt = renderTargets_[i].get();
                if (!rt) continue;
                // Formats whose alpha always reads as one are cleared with alpha 1.0 whatever the
                // colour's alpha byte is.
                float c[4] = {color[0], color[1], color[2],
                              rt->storage()->format()->alphaIsOne ? 1.0f : color[3]};
                glClearNamedFramebufferfv(drawFbo_, GL_COLOR, i, c);
            }
        }
        bool depth = Flags & D3DCLEAR_ZBUFFER, stencil = Flags & D3DCLEAR_STENCIL;
        if (depth && stencil) {
            // Only the low 8 bits of the stencil value are written.
            glClearNamedFramebufferfi(drawFbo_, GL_DEPTH_STENCIL, 0, Z, (GLint)(Stencil & 0xFF));
        } else if (depth) {
            glClearNamedFramebufferfv(drawFbo_, GL_DEPTH, 0, &Z);
        } else if (stencil) {
            GLint s = (GLint)(Stencil & 0xFF);
            glClearNamedFramebufferiv(drawFbo_, GL_STENCIL, 0, &s);
        }
    }
    if (framebufferSrgb_) glEnable(GL_FRAMEBUFFER_SRGB);
    // Scissor, masks, depth and stencil state were overridden above; these flags make the next
    // draw re-apply the device's own values.
    dirty_ |= kDirtyScissor | kDirtyColorMask | kDirtyDepth | kDirtyStencil;
    // Each bound target's storage, and the depth storage for depth or stencil clears, is told its
    // face and level were written by the GPU.
    if (Flags & D3DCLEAR_TARGET)
        for (auto& rt : renderTargets_)
            if (SurfaceImpl* s = rt.get()) s->storage()->GpuWrote(s->face(), s->level());
    if (Flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) ds->storage()->GpuWrote(ds->face(), ds->level());
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Copies and read-back

void Device::ReadSurface(SurfaceImpl* surface, void* out) {
    // out must hold LevelBytes for the surface's level.
    Storage* s = surface->storage();
    UINT bytes = s->LevelBytes(surface->level());
    // Single-sampled or CPU-only storage is read directly through ReadLevel.
    if (s->samples() <= 1 || s->cpuOnly()) {
        memcpy(out, s->ReadLevel(surface->face(), surface->level()), bytes);
        return;
    }
    // Resolve the samples into a temporary texture first.
    const FormatInfo* f = s->format();
    // Multisampled storage cannot be read directly; it is resolved by a nearest blit into a
    // one-level 2D texture of the same internal format, which is then read back.
    GLuint temp = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &temp);
    glTextureStorage2D(temp, 1, f->internalFormat, s->width(), s->height());
    AttachSurface(readFbo_, GL_COLOR_ATTACHMENT0, surface, false);
    glNamedFramebufferReadBuffer(readFbo_, GL_COLOR_ATTACHMENT0);
    glNamedFramebufferTexture(blitFbo_, GL_COLOR_ATTACHMENT0, temp, 0);
    glNamedFramebufferDrawBuffer(blitFbo_, GL_COLOR_ATTACHMENT0);
    TrustGlState();
    // The scissor test is turned off so it cannot clip the resolve blit.
    glState_.Enable(GlStateShadow::kScissorTest, false);
    glBlitNamedFramebuffer(readFbo_, blitFbo_, 0, 0, (GLint)s->width(), (GLint)s->height(), 0, 0,
                           (GLint)s->width(), (GLint)s->height(), GL_COLOR_BUFFER_BIT, GL_NEAREST);
    dirty_ |= kDirtyScissor;
    glGetTextureImage(temp, 0, f->uploadFormat, f->uploadType, (GLsizei)bytes, out);
    // The temporary texture is detached from blitFbo_ before being deleted.
    glNamedFramebufferTexture(blitFbo_, GL_COLOR_ATTACHMENT0, 0, 0);
    glDeleteTextures(1, &temp);
}

// Forwards each surface's storage, face and level to BlitStorage.
bool Device::Blit(SurfaceImpl* src, const RECT& sr, SurfaceImpl* dst, const RECT& dr, GLenum filter) {
    return BlitStorage(src->storage(), src->face(), src->level(), sr, dst->storage(), dst->face(),
                       dst->level(), dr, filter);
}

// Returns false for mixing depth and colour, for compressed formats, for depth copies between
// different formats, and for resizing a multisampled source.
bool Device::BlitStorage(Storage* src, UINT srcFace, UINT srcLevel, const RECT& sr, Storage* dst,
                         UINT dstFace, UINT dstLevel, const RECT& dr, GLenum filter) {
    const FormatInfo* sf = src->format();
    const FormatInfo* df = dst->format();
    if (sf->depth != df->depth || sf->compressed || df->compressed) return false;
    GLenum attachment = GL_COLOR_ATTACHMENT0, mask = GL_COLOR_BUFFER_BIT;
    // Depth copies carry stencil when the format has it, and always use nearest filtering, since
    // GL does not filter depth or stencil in a blit.
    if (sf->depth) {
        if (sf != df) return false;
        attachment = sf->stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
        mask = GL_DEPTH_BUFFER_BIT | (sf->stencil ? GL_STENCIL_BUFFER_BIT : 0);
        filter = GL_NEAREST;
    }
    // Resolving samples needs equal source and destination sizes, so a multisampled source with
    // differing rectangles is refused.
    bool sameSize =
        (sr.right - sr.left) == (dr.right - dr.left) && (sr.bottom - sr.top) == (dr.bottom - dr.top);
    if (src->samples() > 1 && !sameSize) return false;
    AttachStorage(readFbo_, attachment, src, srcFace, srcLevel, false);
    AttachStorage(blitFbo_, attachment, dst, dstFace, dstLevel, false);
    if (!sf->depth) {
        glNamedFramebufferReadBuffer(readFbo_, GL_COLOR_ATTACHMENT0);
        glNamedFramebufferDrawBuffer(blitFbo_, GL_COLOR_ATTACHMENT0);
    }
    // sRGB conversion is switched off for the blit and restored afterwards from framebufferSrgb_.
    if (framebufferSrgb_) glDisable(GL_FRAMEBUFFER_SRGB);
    TrustGlState();
    glState_.Enable(GlStateShadow::kScissorTest, false);
    glState_.ColorMaskAll(true, true, true, true);
    glState_.DepthMask(true);
    glState_.StencilMask(0xFF);
    // The RECT edges are passed as the GL corner coordinates: left and top as x0 and y0, right and
    // bottom as x1 and y1.
    glBlitNamedFramebuffer(readFbo_, blitFbo_, sr.left, sr.top, sr.right, sr.bottom, dr.left, dr.top,
                           dr.right, dr.bottom, mask, filter);
    if (framebufferSrgb_) glEnable(GL_FRAMEBUFFER_SRGB);
    dirty_ |= kDirtyScissor | kDirtyColorMask | kDirtyDepth | kDirtyStencil;
    // Both framebuffers are left with nothing attached after the copy.
    glNamedFramebufferTexture(readFbo_, attachment, 0, 0);
    glNamedFramebufferTexture(blitFbo_, attachment, 0, 0);
    // Only the destination level is recorded as GPU-written.
    dst->GpuWrote(dstFace, dstLevel);
    return true;
}

// Volume and depth storage use glGenerateTextureMipmap. Every other face builds each level from
// the one above by a nearest blit, for example 64x16 to 32x8 to 16x4 and so on.
void Device::GeneratePointMips(Storage* storage) {
    if (storage->target() == GL_TEXTURE_3D || storage->format()->depth) {
        glGenerateTextureMipmap(storage->texture());
        return;
    }
    // The read and draw buffers are set once for the whole loop; each iteration only changes which
    // level, or cube face layer, is attached.
    glNamedFramebufferReadBuffer(readFbo_, GL_COLOR_ATTACHMENT0);
    glNamedFramebufferDrawBuffer(blitFbo_, GL_COLOR_ATTACHMENT0);
    TrustGlState();
    glState_.Enable(GlStateShadow::kScissorTest, false);
    if (framebufferSrgb_) glDisable(GL_FRAMEBUFFER_SRGB);
    for (UINT face = 0; face < storage->faces(); ++face)
        for (UINT level = 1; level < storage->levels(); ++level) {
            auto attach = [&](GLuint fbo, UINT l) {
                if (storage->target() == GL_TEXTURE_CUBE_MAP)
                    glNamedFramebufferTextureLayer(fbo, GL_COLOR_ATTACHMENT0, storage->texture(), (GLint)l,
                                                   (GLint)face);
                else
                    glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, storage->texture(), (GLint)l);
            };
            attach(readFbo_, level - 1);
            attach(blitFbo_, level);
            glBlitNamedFramebuffer(readFbo_, blitFbo_, 0, 0, (GLint)storage->width(level - 1),
                                   (GLint)storage->height(level - 1), 0, 0, (GLint)storage->width(level),
                                   (GLint)storage->height(level), GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
    // Both framebuffers are detached and sRGB is restored; only the scissor needs re-applying
    // afterwards.
    glNamedFramebufferTexture(readFbo_, GL_COLOR_ATTACHMENT0, 0, 0);
    glNamedFramebufferTexture(blitFbo_, GL_COLOR_ATTACHMENT0, 0, 0);
    if (framebufferSrgb_) glEnable(GL_FRAMEBUFFER_SRGB);
    dirty_ |= kDirtyScissor;
}

// Copies between two GPU surfaces; a surface cannot be copied onto itself.
HRESULT Device::StretchRect(IDirect3DSurface9* pSource, const RECT* pSourceRect, IDirect3DSurface9* pDest,
                            const RECT* pDestRect, D3DTEXTUREFILTERTYPE Filter) {
    SurfaceImpl* src = AsSurface(pSource);
    SurfaceImpl* dst = AsSurface(pDest);
    if (!src || !dst || src == dst || !Activate()) return D3DERR_INVALIDCALL;
    if (src->storage()->cpuOnly() || dst->storage()->cpuOnly()) return D3DERR_INVALIDCALL;
    // The destination must be something the GPU renders to.
    if (!(dst->storage()->usage() & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) &&
        dst->storage()->type() != D3DRTYPE_SURFACE)
        return D3DERR_INVALIDCALL;
    // Missing rectangles mean the whole surface. Each rectangle must be non-empty and lie inside
    // its surface.
    RECT sr = pSourceRect ? *pSourceRect : RECT{0, 0, (LONG)src->width(), (LONG)src->height()};
    RECT dr = pDestRect ? *pDestRect : RECT{0, 0, (LONG)dst->width(), (LONG)dst->height()};
    auto inside = [](const RECT& r, SurfaceImpl* s) {
        return r.left >= 0 && r.top >= 0 && r.right > r.left && r.bottom > r.top &&
               r.right <= (LONG)s->width() && r.bottom <= (LONG)s->height();
    };
    if (!inside(sr, src) || !inside(dr, dst)) return D3DERR_INVALIDCALL;
    // Depth surfaces are copied only whole.
    if (src->storage()->format()->depth && (pSourceRect || pDestRect)) return D3DERR_INVALIDCALL;
    // Only D3DTEXF_LINEAR filters linearly; every other filter value copies nearest.
    GLenum filter = Filter == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST;
    // A false result from BlitStorage, such as for mismatched formats or a resized multisampled
    // source, becomes D3DERR_INVALIDCALL.
    return Blit(src, sr, dst, dr, filter) ? D3D_OK : D3DERR_INVALIDCALL;
}

// Copies a GPU surface into a CPU-only surface of the same format and size. ReadSurface resolves
// multisampled sources first, and the pixels pass through a temporary buffer before WriteLevel.
HRESULT Device::GetRenderTargetData(IDirect3DSurface9* pRenderTarget, IDirect3DSurface9* pDestSurface) {
    SurfaceImpl* rt = AsSurface(pRenderTarget);
    SurfaceImpl* dst = AsSurface(pDestSurface);
    if (!rt || !dst || !Activate()) return D3DERR_INVALIDCALL;
    if (rt->storage()->cpuOnly() || !dst->storage()->cpuOnly()) return D3DERR_INVALIDCALL;
    if (rt->storage()->format() != dst->storage()->format() || rt->width() != dst->width() ||
        rt->height() != dst->height())
        return D3DERR_INVALIDCALL;
    std::vector<uint8_t> pixels(rt->storage()->LevelBytes(rt->level()));
    ReadSurface(rt, pixels.data());
    dst->storage()->WriteLevel(dst->face(), dst->level(), pixels.data());
    return D3D_OK;
}

// The reverse direction: a CPU-only source goes into a GPU surface of the same non-depth format.
HRESULT Device::UpdateSurface(IDirect3DSurface9* pSource, const RECT* pSourceRect, IDirect3DSurface9* pDest,
                              const POINT* pDestPoint) {
    SurfaceImpl* src = AsSurface(pSource);
    SurfaceImpl* dst = AsSurface(pDest);
    if (!src || !dst || !Activate()) return D3DERR_INVALIDCALL;
    if (!src->storage()->cpuOnly() || dst->storage()->cpuOnly()) return D3DERR_INVALIDCALL;
    const FormatInfo* f = src->storage()->format();
    if (f != dst->storage()->format() || f->depth) return D3DERR_INVALIDCALL;
    RECT sr = pSourceRect ? *pSourceRect : RECT{0, 0, (LONG)src->width(), (LONG)src->height()};
    POINT dp = pDestPoint ? *pDestPoint : POINT{0, 0};
    LONG w = sr.right - sr.left, h = sr.bottom - sr.top;
    if (sr.left < 0 || sr.top < 0 || w <= 0 || h <= 0 || sr.right > (LONG)src->width() ||
        sr.bottom > (LONG)src->height() || dp.x < 0 || dp.y < 0 || dp.x + w > (LONG)dst->width() ||
        dp.y + h > (LONG)dst->height())
        return D3DERR_INVALIDCALL;
    // Compressed formats are copied in 4x4 blocks, so source and destination origins must be
    // multiples of 4. OR-ing the four values works because all were already checked to be
    // non-negative.
    const LONG block = f->compressed ? 4 : 1;
    if (f->compressed && ((sr.left | sr.top | dp.x | dp.y) % 4)) return D3DERR_INVALIDCALL;
    const uint8_t* from = src->storage()->ReadLevel(src->face(), src->level());
    std::vector<uint8_t> level(dst->storage()->LevelBytes(dst->level()));
    // WriteLevel takes a whole level, so for a partial update the current destination level is
    // read first to keep the pixels outside the copied rectangle.
    bool whole = dp.x == 0 && dp.y == 0 && w == (LONG)dst->width() && h == (LONG)dst->height();
    if (!whole) memcpy(level.data(), dst->storage()->ReadLevel(dst->face(), dst->level()), level.size());
    UINT srcPitch = RowPitch(*f, src->width()), dstPitch = RowPitch(*f, dst->width());
    UINT rowBytes = RowPitch(*f, (UINT)w);
    // The number of block rows is rounded up: a compressed height of 10 gives 3 rows, while
    // uncompressed formats copy h rows. Horizontal offsets are in blocks times bytesPerBlock; dp.x
    // 8 with 8-byte blocks starts 16 bytes in.
    for (LONG row = 0; row < (h + block - 1) / block; ++row)
        memcpy(level.data() + (size_t)(dp.y / block + row) * dstPitch +
                   (size_t)(dp.x / block) * f->bytesPerBlock,
               from + (size_t)(sr.top / block + row) * srcPitch +
                   (size_t)(sr.left / block) * f->bytesPerBlock,
               rowBytes);
    dst->storage()->WriteLevel(dst->face(), dst->level(), level.data());
    return D3D_OK;
}

// Copies a system-memory texture into a default-pool texture of the same type and format.
HRESULT Device::UpdateTexture(IDirect3DBaseTexture9* pSource, IDirect3DBaseTexture9* pDest) {
    TextureBase* src = AsTexture(pSource);
    TextureBase* dst = AsTexture(pDest);
    if (!src || !dst || !Activate()) return D3DERR_INVALIDCALL;
    Storage* s = src->storage();
    Storage* d = dst->storage();
    if (pSource->GetType() != pDest->GetType() || s->pool() != D3DPOOL_SYSTEMMEM ||
        d->pool() != D3DPOOL_DEFAULT || s->format() != d->format())
        return D3DERR_INVALIDCALL;
    // A destination that generates its own mips takes only level 0.
    UINT dstLevels = d->autoGen() ? 1 : d->levels();
    if (s->levels() < dstLevels) return D3DERR_INVALIDCALL;
    // The source may have extra top levels; they are skipped so sizes line up. A 256 source with 9
    // levels into a 64 destination with 7 levels gives skip 2, and source level 2 is 64 wide.
    UINT skip = s->levels() - dstLevels;
    if (s->width(skip) != d->width() || s->height(skip) != d->height() || s->depth(skip) != d->depth())
        return D3DERR_INVALIDCALL;
    for (UINT face = 0; face < d->faces(); ++face)
        for (UINT level = 0; level < dstLevels; ++level)
            d->WriteLevel(face, level, s->ReadLevel(face, level + skip));
    return D3D_OK;
}

// Fills part of a GPU colour surface that is neither depth nor compressed. The rectangle defaults
// to the whole surface and must be non-empty and inside it.
HRESULT Device::ColorFill(IDirect3DSurface9* pSurface, const RECT* pRect, D3DCOLOR color) {
    SurfaceImpl* surface = AsSurface(pSurface);
    if (!surface || !Activate()) return D3DERR_INVALIDCALL;
    Storage* s = surface->storage();
    if (s->cpuOnly() || s->format()->depth || s->format()->compressed) return D3DERR_INVALIDCALL;
    RECT r = pRect ? *pRect : RECT{0, 0, (LONG)surface->width(), (LONG)surface->height()};
    if (r.left < 0 || r.top < 0 || r.right > (LONG)surface->width() || r.bottom > (LONG)surface->height() ||
        r.right <= r.left || r.bottom <= r.top)
        return D3DERR_INVALIDCALL;
    AttachSurface(blitFbo_, GL_COLOR_ATTACHMENT0, surface, false);
    glNamedFramebufferDrawBuffer(blitFbo_, GL_COLOR_ATTACHMENT0);
    if (framebufferSrgb_) glDisable(GL_FRAMEBUFFER_SRGB);
    TrustGlState();
    glState_.ColorMaskAll(true, true, true, true);
    glState_.Enable(GlStateShadow::kScissorTest, true);
    // The scissor box limits the framebuffer clear to the rectangle.
    glState_.Scissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
    float c[4];
    ColorToFloats(color, c);
    // Formats whose alpha always reads as one are filled with alpha 1.0.
    if (s->format()->alphaIsOne) c[3] = 1.0f;
    glClearNamedFramebufferfv(blitFbo_, GL_COLOR, 0, c);
    if (framebufferSrgb_) glEnable(GL_FRAMEBUFFER_SRGB);
    AttachSurface(blitFbo_, GL_COLOR_ATTACHMENT0, nullptr, false);
    dirty_ |= kDirtyScissor | kDirtyColorMask;
    s->GpuWrote(surface->face(), surface->level());
    return D3D_OK;
}

} // namespace d3d9
