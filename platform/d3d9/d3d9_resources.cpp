// Textures, surfaces, volumes and buffers of the Direct3D 9 layer.
#include "d3d9_resources.h"

#include "d3d9_device.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace d3d9 {

// ---------------------------------------------------------------------------
// Reference counts

Child::Child(Device* device, ULONG publicRefs) : device_(device), publicRefs_(publicRefs) {
    // Any nonzero public count holds exactly one device reference, whatever its size. That
    // reference is dropped when the public count returns to zero.
    if (publicRefs_ > 0) device_->AddRef();
}

ULONG Child::AddPublic() {
    // Only the 0 to 1 transition takes the device reference, so raising the count from 3 to 4
    // leaves the device count alone.
    if (publicRefs_++ == 0) device_->AddRef();
    return publicRefs_;
}

ULONG Child::ReleasePublic() {
    // Extra releases at zero are ignored and return 0, so the device reference is never released
    // twice.
    if (publicRefs_ == 0) return 0;
    ULONG refs = --publicRefs_;
    if (refs == 0) {
        // The device pointer is copied before a possible delete this, because device_ is a member
        // and cannot be read after deletion. While internal references remain, the object stays
        // alive without a device reference.
        Device* device = device_;
        if (internalRefs_ == 0) delete this;
        device->Release();
    }
    return refs;
}

void Child::ReleaseInternal() {
    // Deletion waits for both counts to reach zero. The device reference was already released when
    // the public count hit zero, so there is nothing to release here.
    if (--internalRefs_ == 0 && publicRefs_ == 0) delete this;
}

// ---------------------------------------------------------------------------
// Storage

Storage::Storage(Device* device, D3DRESOURCETYPE type, const FormatInfo* format, DWORD usage, D3DPOOL pool,
                 UINT width, UINT height, UINT depth, UINT levels, UINT samples)
    : device_(device), type_(type), format_(format), usage_(usage), pool_(pool), width_(width),
      height_(height), depth_(depth), levels_(levels), faces_(type == D3DRTYPE_CUBETEXTURE ? 6 : 1),
      samples_(samples), cpuOnly_(pool == D3DPOOL_SYSTEMMEM || pool == D3DPOOL_SCRATCH) {}

// Deleting GL names needs this device's context current, so Activate runs first, and only when
// there is something to delete.
Storage::~Storage() {
    if (texture_ || srgbView_) {
        device_->Activate();
        if (srgbView_) glDeleteTextures(1, &srgbView_);
        if (texture_) glDeleteTextures(1, &texture_);
    }
    // Returns the bytes reserved in Create. If Create failed after the reservation, they are still
    // returned here.
    if (budgetBytes_) device_->Unreserve(budgetBytes_);
}

// Only the GL objects, serial, per-level data and mip flag change hands. Type, format, size, pool
// and usage stay with each object.
void Storage::SwapContents(Storage& other) {
    std::swap(texture_, other.texture_);
    std::swap(srgbView_, other.srgbView_);
    std::swap(serial_, other.serial_);
    std::swap(subs_, other.subs_);
    std::swap(mipsDirty_, other.mipsDirty_);
}

// The CPU array outlives an Unlock only for CPU-only pools, managed resources and dynamic usage.
// For other resources it is freed after each lock.
bool Storage::KeepCpuCopy() const {
    return cpuOnly_ || pool_ == D3DPOOL_MANAGED || (usage_ & D3DUSAGE_DYNAMIC);
}

HRESULT Storage::Create() {
    // One Sub per face and level: 6×levels for cubes, levels otherwise.
    subs_.resize(faces_ * levels_);
    // System-memory and scratch resources have no GL texture. Each level is a zeroed CPU array,
    // marked valid so it is never read back.
    if (cpuOnly_) {
        for (UINT f = 0; f < faces_; ++f)
            for (UINT l = 0; l < levels_; ++l) {
                sub(f, l).cpu.assign(LevelBytes(l), 0);
                sub(f, l).cpuValid = true;
            }
        return D3D_OK;
    }
    // The budget counts every sample, and samples 0 or 1 count once.
    size_t bytes = ResourceBytes(*format_, width_, height_, depth_, levels_, faces_) * std::max(1u, samples_);
    // The budget is reserved before any GL call. If the reservation fails, no GL object is
    // created.
    if (!device_->Reserve(bytes)) return D3DERR_OUTOFVIDEOMEMORY;
    budgetBytes_ = bytes;
    device_->Activate();
    // Earlier GL errors are drained so that the check after creation sees only errors raised here.
    while (glGetError() != GL_NO_ERROR) {
    }
    switch (type_) {
    case D3DRTYPE_CUBETEXTURE:
        target_ = GL_TEXTURE_CUBE_MAP;
        break;
    case D3DRTYPE_VOLUMETEXTURE:
        target_ = GL_TEXTURE_3D;
        break;
    default:
        // Surfaces and plain textures become 2D, or 2D multisample when more than one sample is
        // requested.
        target_ = samples_ > 1 ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
        break;
    }
    glCreateTextures(target_, 1, &texture_);
    // Storage is immutable, sized once for all levels. Multisample storage has a single level and
    // fixed sample locations.
    if (target_ == GL_TEXTURE_3D)
        glTextureStorage3D(texture_, levels_, format_->internalFormat, width_, height_, depth_);
    else if (target_ == GL_TEXTURE_2D_MULTISAMPLE)
        glTextureStorage2DMultisample(texture_, samples_, format_->internalFormat, width_, height_, GL_TRUE);
    else
        glTextureStorage2D(texture_, levels_, format_->internalFormat, width_, height_);
    // Multisample textures get no swizzle and no clear.
    if (target_ != GL_TEXTURE_2D_MULTISAMPLE) {
        glTextureParameteriv(texture_, GL_TEXTURE_SWIZZLE_RGBA, format_->swizzle);
        // Contents start defined: zero, with alpha one for formats without alpha.
        if (!format_->compressed && !format_->depth) {
            const float clear[4] = {0.0f, 0.0f, 0.0f, format_->alphaIsOne ? 1.0f : 0.0f};
            // Each level is cleared. Compressed and depth formats are skipped and start undefined.
            for (UINT l = 0; l < levels_; ++l)
                glClearTexImage(texture_, l, GL_RGBA, GL_FLOAT, clear);
        }
    }
    GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        // Out-of-memory maps to the video-memory error, and any other GL error to an invalid call.
        // budgetBytes_ stays set, so the destructor still returns the reservation.
        return error == GL_OUT_OF_MEMORY ? D3DERR_OUTOFVIDEOMEMORY : D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

GLuint Storage::srgbView() {
    // The view is created once and cached. It stays 0 when there is no texture, the format has no
    // sRGB variant, or the driver lacks sRGB support for the format.
    if (srgbView_ || !texture_ || !format_->srgbInternalFormat || !(SupportedCaps(*format_) & kFmtSrgb))
        return srgbView_;
    device_->Activate();
    glGenTextures(1, &srgbView_);
    // The view covers all levels, and all six faces for cubes.
    glTextureView(srgbView_, target_, texture_, format_->srgbInternalFormat, 0, levels_, 0,
                  target_ == GL_TEXTURE_CUBE_MAP ? 6 : 1);
    // A view keeps its own parameters, so the swizzle must be set on it as well.
    if (target_ != GL_TEXTURE_2D_MULTISAMPLE)
        glTextureParameteriv(srgbView_, GL_TEXTURE_SWIZZLE_RGBA, format_->swizzle);
    return srgbView_;
}

void Storage::EnsureCpu(UINT face, UINT level, bool readBack) {
    Sub& s = sub(face, level);
    UINT bytes = LevelBytes(level);
    // The array is always sized to the level, even when no readback follows. With readBack false,
    // a stale array keeps its old bytes.
    if (s.cpu.size() != bytes) s.cpu.resize(bytes);
    if (s.cpuValid || cpuOnly_ || !readBack) return;
    device_->Activate();
    GLsizei w = (GLsizei)width(level), h = (GLsizei)height(level), d = (GLsizei)depth(level);
    // Cube faces are read as layer index z with depth 1. Only 3D textures read their full depth.
    GLint z = target_ == GL_TEXTURE_CUBE_MAP ? (GLint)face : 0;
    if (target_ != GL_TEXTURE_3D) d = 1;
    if (format_->compressed)
        glGetCompressedTextureSubImage(texture_, level, 0, 0, z, w, h, d, bytes, s.cpu.data());
    else
        glGetTextureSubImage(texture_, level, 0, 0, z, w, h, d, format_->uploadFormat, format_->uploadType,
                             bytes, s.cpu.data());
    s.cpuValid = true;
}

// Copies the level's whole CPU array into GL. The GL_TEXTURE_2D_MULTISAMPLE target matches no
// branch, so it is never uploaded.
void Storage::Upload(UINT face, UINT level) {
    if (cpuOnly_) return;
    device_->Activate();
    Sub& s = sub(face, level);
    GLsizei w = (GLsizei)width(level), h = (GLsizei)height(level), d = (GLsizei)depth(level);
    if (target_ == GL_TEXTURE_2D) {
        if (format_->compressed)
            glCompressedTextureSubImage2D(texture_, level, 0, 0, w, h, format_->internalFormat,
                                          (GLsizei)s.cpu.size(), s.cpu.data());
        else
            glTextureSubImage2D(texture_, level, 0, 0, w, h, format_->uploadFormat, format_->uploadType,
                                s.cpu.data());
    } else if (target_ == GL_TEXTURE_CUBE_MAP || target_ == GL_TEXTURE_3D) {
        GLint z = target_ == GL_TEXTURE_CUBE_MAP ? (GLint)face : 0;
        // Cube faces go through the 3D upload call with z as the face index and a depth of 1.
        if (target_ == GL_TEXTURE_CUBE_MAP) d = 1;
        if (format_->compressed)
            glCompressedTextureSubImage3D(texture_, level, 0, 0, z, w, h, d, format_->internalFormat,
                                          (GLsizei)s.cpu.size(), s.cpu.data());
        else
            glTextureSubImage3D(texture_, level, 0, 0, z, w, h, d, format_->uploadFormat, format_->uploadType,
                                s.cpu.data());
    }
}

HRESULT Storage::Lock(UINT face, UINT level, const D3DBOX* box, DWORD flags, INT* rowPitch, INT* slicePitch,
                      void** bits) {
    if (!bits || face >= faces_ || level >= levels_) return D3DERR_INVALIDCALL;
    *bits = nullptr;
    // Depth and multisample resources cannot be locked, because their contents have no CPU form
    // here.
    if (format_->depth || samples_ > 1) return D3DERR_INVALIDCALL;
    Sub& s = sub(face, level);
    // Each face and level can hold one lock at a time, and a second lock is refused until Unlock.
    if (s.locked) return D3DERR_INVALIDCALL;
    UINT w = width(level), h = height(level), d = depth(level);
    D3DBOX whole = {0, 0, w, h, 0, d};
    const D3DBOX& b = box ? *box : whole;
    // The box is half-open and must lie inside the level. At width 64, Right 64 is allowed and
    // Right 65 is refused.
    if (b.Left >= b.Right || b.Top >= b.Bottom || b.Right > w || b.Bottom > h || b.Front >= b.Back ||
        b.Back > d)
        return D3DERR_INVALIDCALL;
    // Compressed formats are locked on 4x4 block boundaries, so Left and Top must be multiples of
    // 4.
    if (format_->compressed && ((b.Left % 4) || (b.Top % 4))) return D3DERR_INVALIDCALL;
    // A discarding lock skips the GPU readback, so the returned memory may hold old CPU bytes, not
    // GPU contents.
    EnsureCpu(face, level, (flags & D3DLOCK_DISCARD) == 0);
    UINT pitch = RowPitch(*format_, w);
    UINT slice = SliceSize(*format_, w, h);
    size_t offset = (size_t)b.Front * slice;
    // Worked example, uncompressed with 4 bytes per block, pitch 256, Top 2 and Left 3: the offset
    // is 2×256 + 3×4 = 524. A compressed box at Top 8 and Left 4 starts at 2 block rows and 1
    // block in.
    if (format_->compressed)
        offset += (size_t)(b.Top / 4) * pitch + (size_t)(b.Left / 4) * format_->bytesPerBlock;
    else
        offset += (size_t)b.Top * pitch + (size_t)b.Left * format_->bytesPerBlock;
    s.locked = true;
    s.lockFlags = flags;
    *bits = s.cpu.data() + offset;
    if (rowPitch) *rowPitch = (INT)pitch;
    if (slicePitch) *slicePitch = (INT)slice;
    return D3D_OK;
}

HRESULT Storage::Unlock(UINT face, UINT level) {
    if (face >= faces_ || level >= levels_) return D3DERR_INVALIDCALL;
    Sub& s = sub(face, level);
    if (!s.locked) return D3DERR_INVALIDCALL;
    s.locked = false;
    // A read-only lock uploads nothing. Any other lock uploads the whole level, not just the box.
    if (!(s.lockFlags & D3DLOCK_READONLY)) {
        Upload(face, level);
        s.cpuValid = true;
        // A new top level makes the generated mips stale, and they are rebuilt later through
        // GenerateMips.
        if (level == 0 && autoGen()) mipsDirty_ = true;
    }
    // If the copy is not kept, the next lock must read the level back from the GPU.
    if (!KeepCpuCopy()) {
        s.cpu.clear();
        s.cpu.shrink_to_fit();
        s.cpuValid = false;
    }
    return D3D_OK;
}

void Storage::GpuWrote(UINT face, UINT level) {
    // After GPU rendering, the CPU copy is stale, so it is read back on the next access.
    if (cpuOnly_) return;
    sub(face, level).cpuValid = false;
    if (level == 0 && autoGen()) mipsDirty_ = true;
}

void Storage::WriteLevel(UINT face, UINT level, const void* bytes) {
    // Only sizes the array, with no readback. The caller must supply LevelBytes(level) bytes,
    // since the whole array is overwritten.
    EnsureCpu(face, level, false);
    Sub& s = sub(face, level);
    memcpy(s.cpu.data(), bytes, s.cpu.size());
    Upload(face, level);
    s.cpuValid = true;
    if (level == 0 && autoGen()) mipsDirty_ = true;
}

// The pointer refers into the level's CPU vector, so it is invalidated when that vector is cleared
// or resized, for example by a non-kept Unlock.
const uint8_t* Storage::ReadLevel(UINT face, UINT level) {
    EnsureCpu(face, level, true);
    return sub(face, level).cpu.data();
}

void Storage::GenerateMips() {
    // The flag is cleared even when nothing is generated, so CPU-only or single-level resources
    // never stay dirty.
    mipsDirty_ = false;
    if (cpuOnly_ || levels_ < 2 || !texture_) return;
    device_->Activate();
    // Point filtering goes through the device's own path, and every other filter uses GL's mipmap
    // generation.
    if (autoGenFilter == D3DTEXF_POINT)
        device_->GeneratePointMips(this);
    else
        glGenerateTextureMipmap(texture_);
    // Level 0 stays valid, and every generated level must be read back before the CPU sees it.
    for (UINT f = 0; f < faces_; ++f)
        for (UINT l = 1; l < levels_; ++l)
            sub(f, l).cpuValid = false;
}

// ---------------------------------------------------------------------------
// Textures

TextureBase::TextureBase(Device* device, Storage* storage) : Child(device, 1), storage_(storage) {
    // Each texture is counted for its pool, and ChildDestroyed in the destructor balances the
    // count.
    device->ChildCreated(storage->pool());
}

TextureBase::~TextureBase() {
    // Sub-surfaces and volumes are deleted before the storage they point into.
    for (SurfaceImpl* s : surfaces_)
        delete s;
    for (VolumeImpl* v : volumes_)
        delete v;
    device()->ChildDestroyed(storage_->pool());
    delete storage_;
}

SurfaceImpl* TextureBase::Surface(UINT face, UINT level) {
    if (face >= storage_->faces() || level >= storage_->levels()) return nullptr;
    // The table is allocated on first use, and each surface is created on demand. Index
    // face×levels+level means that, with 10 levels, face 2 level 3 is slot 23.
    if (surfaces_.empty()) surfaces_.resize(storage_->faces() * storage_->levels(), nullptr);
    SurfaceImpl*& s = surfaces_[face * storage_->levels() + level];
    if (!s) s = new SurfaceImpl(this, face, level);
    return s;
}

VolumeImpl* TextureBase::Volume(UINT level) {
    if (level >= storage_->levels()) return nullptr;
    if (volumes_.empty()) volumes_.resize(storage_->levels(), nullptr);
    VolumeImpl*& v = volumes_[level];
    if (!v) v = new VolumeImpl(this, level);
    return v;
}

HRESULT TextureBase::SetFilter(D3DTEXTUREFILTERTYPE filter) {
    // Only auto-generating textures have a filter, and NONE is refused. The chosen value is read
    // by GenerateMips.
    if (!storage_->autoGen() || filter == D3DTEXF_NONE) return D3DERR_INVALIDCALL;
    if (filter != D3DTEXF_POINT && filter != D3DTEXF_LINEAR && filter != D3DTEXF_ANISOTROPIC &&
        filter != D3DTEXF_PYRAMIDALQUAD && filter != D3DTEXF_GAUSSIANQUAD)
        return D3DERR_INVALIDCALL;
    storage_->autoGenFilter = filter;
    return D3D_OK;
}

TextureBase* AsTexture(IDirect3DBaseTexture9* texture) {
    if (!texture) return nullptr;
    // The base pointer is cast first to the concrete interface and then to the implementation, so
    // the adjustment is right for each class. The type reported by GetType picks the path.
    switch (texture->GetType()) {
    case D3DRTYPE_TEXTURE:
        return static_cast<TextureImpl*>(static_cast<IDirect3DTexture9*>(texture));
    case D3DRTYPE_CUBETEXTURE:
        return static_cast<CubeTextureImpl*>(static_cast<IDirect3DCubeTexture9*>(texture));
    case D3DRTYPE_VOLUMETEXTURE:
        return static_cast<VolumeTextureImpl*>(static_cast<IDirect3DVolumeTexture9*>(texture));
    default:
        return nullptr;
    }
}

static void FillSurfaceDesc(const Storage* s, UINT level, D3DSURFACE_DESC* desc) {
    desc->Format = s->format()->format;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = s->usage();
    desc->Pool = s->pool();
    // A sample count maps to the D3D type with the same value, so 4 samples gives
    // D3DMULTISAMPLE_4_SAMPLES. Quality is always 0.
    desc->MultiSampleType = s->samples() > 1 ? (D3DMULTISAMPLE_TYPE)s->samples() : D3DMULTISAMPLE_NONE;
    desc->MultiSampleQuality = 0;
    desc->Width = s->width(level);
    desc->Height = s->height(level);
}

static D3DBOX RectToBox(const RECT* rect, UINT w, UINT h) {
    // A null rect covers the whole level. A rect larger than the level passes through unchanged
    // and is refused by the bounds check in Lock.
    if (!rect) return {0, 0, w, h, 0, 1};
    if (rect->left < 0 || rect->top < 0 || rect->right <= rect->left || rect->bottom <= rect->top)
        return {1, 1, 0, 0, 0, 1}; // rejected by Lock
    return {(UINT)rect->left, (UINT)rect->top, (UINT)rect->right, (UINT)rect->bottom, 0, 1};
}

template <class T> static HRESULT GetDeviceOf(T* self, IDirect3DDevice9** ppDevice) {
    if (!ppDevice) return D3DERR_INVALIDCALL;
    *ppDevice = self->device();
    (*ppDevice)->AddRef();
    return D3D_OK;
}

template <class Self>
static HRESULT QueryOf(Self* self, REFIID riid, void** ppv, std::initializer_list<IID> ids) {
    if (!ppv) return E_POINTER;
    // IUnknown always matches, in addition to the listed interface IDs.
    bool match = riid == IID_IUnknown;
    for (const IID& id : ids)
        match = match || riid == id;
    if (!match) {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    self->AddRef();
    *ppv = self;
    return S_OK;
}

HRESULT TextureImpl::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    // All four IIDs return the same IDirect3DTexture9 pointer with one more reference.
    if (riid == IID_IUnknown || riid == IID_IDirect3DResource9 || riid == IID_IDirect3DBaseTexture9 ||
        riid == IID_IDirect3DTexture9) {
        AddRef();
        *ppv = static_cast<IDirect3DTexture9*>(this);
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}
HRESULT TextureImpl::GetDevice(IDirect3DDevice9** ppDevice) {
    return GetDeviceOf(this, ppDevice);
}
HRESULT TextureImpl::GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) {
    if (!pDesc || Level >= VisibleLevels()) return D3DERR_INVALIDCALL;
    FillSurfaceDesc(storage(), Level, pDesc);
    return D3D_OK;
}
HRESULT TextureImpl::GetSurfaceLevel(UINT Level, IDirect3DSurface9** pp) {
    if (!pp) return D3DERR_INVALIDCALL;
    *pp = Level < VisibleLevels() ? Surface(0, Level) : nullptr;
    if (!*pp) return D3DERR_INVALIDCALL;
    (*pp)->AddRef();
    return D3D_OK;
}
HRESULT TextureImpl::LockRect(UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) {
    if (!pLockedRect || Level >= VisibleLevels()) return D3DERR_INVALIDCALL;
    // Lock validates the rect. Only the pitch is returned, with no slice pitch for 2D.
    D3DBOX box = RectToBox(pRect, storage()->width(Level), storage()->height(Level));
    return storage()->Lock(0, Level, &box, Flags, &pLockedRect->Pitch, nullptr, &pLockedRect->pBits);
}
HRESULT TextureImpl::UnlockRect(UINT Level) {
    return storage()->Unlock(0, Level);
}

HRESULT CubeTextureImpl::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3DResource9 || riid == IID_IDirect3DBaseTexture9 ||
        riid == IID_IDirect3DCubeTexture9) {
        AddRef();
        *ppv = static_cast<IDirect3DCubeTexture9*>(this);
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}
HRESULT CubeTextureImpl::GetDevice(IDirect3DDevice9** ppDevice) {
    return GetDeviceOf(this, ppDevice);
}
HRESULT CubeTextureImpl::GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) {
    if (!pDesc || Level >= VisibleLevels()) return D3DERR_INVALIDCALL;
    FillSurfaceDesc(storage(), Level, pDesc);
    return D3D_OK;
}
HRESULT CubeTextureImpl::GetCubeMapSurface(D3DCUBEMAP_FACES Face, UINT Level, IDirect3DSurface9** pp) {
    if (!pp) return D3DERR_INVALIDCALL;
    *pp = (Level < VisibleLevels() && (UINT)Face < 6) ? Surface((UINT)Face, Level) : nullptr;
    if (!*pp) return D3DERR_INVALIDCALL;
    (*pp)->AddRef();
    return D3D_OK;
}
HRESULT CubeTextureImpl::LockRect(D3DCUBEMAP_FACES Face, UINT Level, D3DLOCKED_RECT* pLockedRect,
                                  const RECT* pRect, DWORD Flags) {
    if (!pLockedRect || Level >= VisibleLevels()) return D3DERR_INVALIDCALL;
    D3DBOX box = RectToBox(pRect, storage()->width(Level), storage()->height(Level));
    // Face is not checked here, because Lock refuses any face at or beyond the six faces.
    return storage()->Lock((UINT)Face, Level, &box, Flags, &pLockedRect->Pitch, nullptr, &pLockedRect->pBits);
}
HRESULT CubeTextureImpl::UnlockRect(D3DCUBEMAP_FACES Face, UINT Level) {
    return storage()->Unlock((UINT)Face, Level);
}

HRESULT VolumeTextureImpl::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3DResource9 || riid == IID_IDirect3DBaseTexture9 ||
        riid == IID_IDirect3DVolumeTexture9) {
        AddRef();
        *ppv = static_cast<IDirect3DVolumeTexture9*>(this);
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}
HRESULT VolumeTextureImpl::GetDevice(IDirect3DDevice9** ppDevice) {
    return GetDeviceOf(this, ppDevice);
}
HRESULT VolumeTextureImpl::GetLevelDesc(UINT Level, D3DVOLUME_DESC* pDesc) {
    if (!pDesc || Level >= VisibleLevels()) return D3DERR_INVALIDCALL;
    const Storage* s = storage();
    *pDesc = {s->format()->format, D3DRTYPE_VOLUME,  s->usage(),     s->pool(),
              s->width(Level),     s->height(Level), s->depth(Level)};
    return D3D_OK;
}
HRESULT VolumeTextureImpl::GetVolumeLevel(UINT Level, IDirect3DVolume9** pp) {
    if (!pp) return D3DERR_INVALIDCALL;
    *pp = Level < VisibleLevels() ? Volume(Level) : nullptr;
    if (!*pp) return D3DERR_INVALIDCALL;
    (*pp)->AddRef();
    return D3D_OK;
}
HRESULT VolumeTextureImpl::LockBox(UINT Level, D3DLOCKED_BOX* pLockedVolume, const D3DBOX* pBox,
                                   DWORD Flags) {
    if (!pLockedVolume || Level >= VisibleLevels()) return D3DERR_INVALIDCALL;
    // A null pBox reaches Lock as null, which locks the whole level.
    return storage()->Lock(0, Level, pBox, Flags, &pLockedVolume->RowPitch, &pLockedVolume->SlicePitch,
                           &pLockedVolume->pBits);
}
HRESULT VolumeTextureImpl::UnlockBox(UINT Level) {
    return storage()->Unlock(0, Level);
}

// ---------------------------------------------------------------------------
// Surfaces and volumes

SurfaceImpl::SurfaceImpl(Device* device, Storage* storage, ULONG publicRefs, bool swapChain)
    : storage_(storage), swapChain_(swapChain) {
    // Standalone surfaces keep their counts in an Own object, which deletes the surface when its
    // counts reach zero. Swap-chain surfaces are not counted per pool.
    own_ = new Own(device, publicRefs, this);
    if (!swapChain_) device->ChildCreated(storage->pool());
}

// A surface inside a texture shares the container's storage and counts and owns neither of them.
SurfaceImpl::SurfaceImpl(TextureBase* container, UINT face, UINT level)
    : container_(container), storage_(container->storage()), face_(face), level_(level) {}

SurfaceImpl::Own::~Own() {
    delete surface_;
}

SurfaceImpl::~SurfaceImpl() {
    // Only standalone surfaces own their storage, because a texture deletes its own storage.
    if (!container_) {
        if (!swapChain_) own_->device()->ChildDestroyed(storage_->pool());
        delete storage_;
    }
}

Device* SurfaceImpl::device() const {
    return container_ ? container_->device() : own_->device();
}

ULONG SurfaceImpl::AddRef() {
    // References go to the container or to Own, so every surface of a texture shares one count.
    return container_ ? container_->AddPublic() : own_->AddPublic();
}
ULONG SurfaceImpl::Release() {
    return container_ ? container_->ReleasePublic() : own_->ReleasePublic();
}
void SurfaceImpl::AddInternal() {
    if (container_)
        container_->AddInternal();
    else
        own_->AddInternal();
}
void SurfaceImpl::ReleaseInternal() {
    if (container_)
        container_->ReleaseInternal();
    else
        own_->ReleaseInternal();
}

HRESULT SurfaceImpl::QueryInterface(REFIID riid, void** ppv) {
    return QueryOf(this, riid, ppv, {IID_IDirect3DResource9, IID_IDirect3DSurface9});
}
HRESULT SurfaceImpl::GetDevice(IDirect3DDevice9** ppDevice) {
    return GetDeviceOf(this, ppDevice);
}
DWORD SurfaceImpl::SetPriority(DWORD p) {
    // Returns the previous value. The priority is only stored.
    DWORD old = priority_;
    priority_ = p;
    return old;
}
DWORD SurfaceImpl::GetPriority() {
    return priority_;
}

HRESULT SurfaceImpl::GetContainer(REFIID riid, void** ppContainer) {
    if (!ppContainer) return D3DERR_INVALIDCALL;
    if (container_) return container_->base()->QueryInterface(riid, ppContainer);
    // A standalone surface reports the device as its container.
    return device()->QueryInterface(riid, ppContainer);
}

HRESULT SurfaceImpl::GetDesc(D3DSURFACE_DESC* pDesc) {
    if (!pDesc) return D3DERR_INVALIDCALL;
    // A contained surface describes its own level, so a level-3 surface reports that level's size.
    FillSurfaceDesc(storage_, level_, pDesc);
    return D3D_OK;
}

HRESULT SurfaceImpl::LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) {
    if (!pLockedRect) return D3DERR_INVALIDCALL;
    D3DBOX box = RectToBox(pRect, width(), height());
    return storage_->Lock(face_, level_, &box, Flags, &pLockedRect->Pitch, nullptr, &pLockedRect->pBits);
}

HRESULT SurfaceImpl::UnlockRect() {
    return storage_->Unlock(face_, level_);
}

HRESULT VolumeImpl::QueryInterface(REFIID riid, void** ppv) {
    return QueryOf(this, riid, ppv, {IID_IDirect3DVolume9});
}
ULONG VolumeImpl::AddRef() {
    // A volume always has a container, and its references are the texture's public references.
    return container_->AddPublic();
}
ULONG VolumeImpl::Release() {
    return container_->ReleasePublic();
}
HRESULT VolumeImpl::GetDevice(IDirect3DDevice9** ppDevice) {
    return GetDeviceOf(container_, ppDevice);
}
HRESULT VolumeImpl::GetContainer(REFIID riid, void** ppContainer) {
    if (!ppContainer) return D3DERR_INVALIDCALL;
    return container_->base()->QueryInterface(riid, ppContainer);
}
HRESULT VolumeImpl::GetDesc(D3DVOLUME_DESC* pDesc) {
    if (!pDesc) return D3DERR_INVALIDCALL;
    const Storage* s = container_->storage();
    *pDesc = {s->format()->format, D3DRTYPE_VOLUME,   s->usage(),      s->pool(),
              s->width(level_),    s->height(level_), s->depth(level_)};
    return D3D_OK;
}
HRESULT VolumeImpl::LockBox(D3DLOCKED_BOX* pLockedVolume, const D3DBOX* pBox, DWORD Flags) {
    if (!pLockedVolume) return D3DERR_INVALIDCALL;
    return container_->storage()->Lock(0, level_, pBox, Flags, &pLockedVolume->RowPitch,
                                       &pLockedVolume->SlicePitch, &pLockedVolume->pBits);
}
HRESULT VolumeImpl::UnlockBox() {
    return container_->storage()->Unlock(0, level_);
}

// ---------------------------------------------------------------------------
// Buffers

BufferImpl::BufferImpl(Device* device, UINT size, DWORD usage, D3DPOOL pool)
    : Child(device, 1), size_(size), usage_(usage), pool_(pool) {
    // Each buffer is counted for its pool, and ChildDestroyed in the destructor balances the
    // count.
    device->ChildCreated(pool);
}

BufferImpl::~BufferImpl() {
    if (buffer_) {
        device()->Activate();
        glDeleteBuffers(1, &buffer_);
    }
    if (budgetBytes_) device()->Unreserve(budgetBytes_);
    device()->ChildDestroyed(pool_);
}

HRESULT BufferImpl::Create() {
    // Only default and managed pools take budget. Other pools still get a GL buffer, but it is not
    // counted against the budget.
    if (pool_ == D3DPOOL_DEFAULT || pool_ == D3DPOOL_MANAGED) {
        if (!device()->Reserve(size_)) return D3DERR_OUTOFVIDEOMEMORY;
        budgetBytes_ = size_;
    }
    // The zeroed CPU array is both the initial GL contents and the memory that locks hand out.
    cpu_.assign(size_, 0);
    device()->Activate();
    glCreateBuffers(1, &buffer_);
    // One store for the buffer's whole life: locks write into it with
    // glNamedBufferSubData, and a discarding lock only invalidates it.
    glNamedBufferStorage(buffer_, size_, cpu_.data(), GL_DYNAMIC_STORAGE_BIT);
    ++storeAllocations_;
    // Only GL_OUT_OF_MEMORY becomes a failure, and any other pending error returns D3D_OK.
    return glGetError() == GL_OUT_OF_MEMORY ? D3DERR_OUTOFVIDEOMEMORY : D3D_OK;
}

HRESULT BufferImpl::LockRange(UINT offset, UINT size, void** data, DWORD flags) {
    if (!data) return D3DERR_INVALIDCALL;
    *data = nullptr;
    if (locked_ || offset > size_) return D3DERR_INVALIDCALL;
    // Size 0 means the rest of the buffer. For example, with size_ 1024 and offset 256, the lock
    // covers 768 bytes.
    if (size == 0) size = size_ - offset;
    // Written as a subtraction, so offset+size cannot overflow. Offset is already known to be at
    // most size_.
    if (size > size_ - offset) return D3DERR_INVALIDCALL;
    if ((flags & D3DLOCK_DISCARD) && buffer_) {
        // The old contents are dead: the driver may rename the store while
        // queued draws still read it, but nothing is reallocated here, and
        // only the locked range is uploaded at Unlock.
        device()->Activate();
        glInvalidateBufferData(buffer_);
    }
    // The range is kept for UnlockRange, which uploads exactly these bytes.
    lockOffset_ = offset;
    lockSize_ = size;
    locked_ = true;
    lockFlags_ = flags;
    *data = cpu_.data() + offset;
    return D3D_OK;
}

HRESULT BufferImpl::UnlockRange() {
    if (!locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    // Read-only locks upload nothing, and other locks upload only the locked range.
    if (!(lockFlags_ & D3DLOCK_READONLY) && buffer_) {
        device()->Activate();
        glNamedBufferSubData(buffer_, lockOffset_, lockSize_, cpu_.data() + lockOffset_);
    }
    return D3D_OK;
}

HRESULT VertexBufferImpl::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3DResource9 || riid == IID_IDirect3DVertexBuffer9) {
        AddRef();
        *ppv = static_cast<IDirect3DVertexBuffer9*>(this);
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}
HRESULT VertexBufferImpl::GetDevice(IDirect3DDevice9** ppDevice) {
    return GetDeviceOf(this, ppDevice);
}
HRESULT VertexBufferImpl::GetDesc(D3DVERTEXBUFFER_DESC* pDesc) {
    if (!pDesc) return D3DERR_INVALIDCALL;
    *pDesc = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage(), pool(), size(), fvf_};
    return D3D_OK;
}

HRESULT IndexBufferImpl::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3DResource9 || riid == IID_IDirect3DIndexBuffer9) {
        AddRef();
        *ppv = static_cast<IDirect3DIndexBuffer9*>(this);
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}
HRESULT IndexBufferImpl::GetDevice(IDirect3DDevice9** ppDevice) {
    return GetDeviceOf(this, ppDevice);
}
HRESULT IndexBufferImpl::GetDesc(D3DINDEXBUFFER_DESC* pDesc) {
    if (!pDesc) return D3DERR_INVALIDCALL;
    *pDesc = {format_, D3DRTYPE_INDEXBUFFER, usage(), pool(), size()};
    return D3D_OK;
}

} // namespace d3d9
