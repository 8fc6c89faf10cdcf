// Resources of the Direct3D 9 layer: the storage behind textures and surfaces
// (a GL texture plus a CPU copy in D3D memory layout for Lock), the COM objects
// for textures, surfaces, volumes, vertex and index buffers, and the reference
// counting shared by all of them.
#pragma once

#include "d3d9_format.h"

#include <vector>

namespace d3d9 {

class Device;

// Reference counts of a device child. The public count is what AddRef/Release
// return; while it is non-zero the child holds one reference on its device (so
// the device outlives everything the program still owns). The internal count
// is held by the device for bindings (textures, targets, streams, shaders) and
// ownership (back buffer); the object is deleted when both reach zero.
class Child {
  public:
    Child(Device* device, ULONG publicRefs);
    virtual ~Child() = default;
    ULONG AddPublic();
    ULONG ReleasePublic();
    void AddInternal() { ++internalRefs_; }
    void ReleaseInternal();
    Device* device() const { return device_; }
    ULONG publicRefs() const { return publicRefs_; }

  private:
    Device* device_;
    ULONG publicRefs_;
    ULONG internalRefs_ = 0;
};

// Holds an internal reference on a child for as long as it points at it.
template <class T> class Bound {
  public:
    Bound() = default;
    Bound(const Bound&) = delete;
    Bound& operator=(const Bound&) = delete;
    ~Bound() { Reset(nullptr); }
    void Reset(T* object) {
        if (object == object_) return;
        if (object) object->AddInternal();
        T* old = object_;
        object_ = object;
        if (old) old->ReleaseInternal();
    }
    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    T* operator->() const { return object_; }

  private:
    T* object_ = nullptr;
};

// Pixels of a texture, cube texture, volume texture or standalone surface.
// DEFAULT and MANAGED pool storage lives in a GL texture (multisampled when
// samples > 1); SYSTEMMEM and SCRATCH storage only in CPU memory. A CPU copy in
// D3D layout serves Lock; it is read back from GL when GPU work made it stale.
class Storage {
  public:
    Storage(Device* device, D3DRESOURCETYPE type, const FormatInfo* format, DWORD usage, D3DPOOL pool,
            UINT width, UINT height, UINT depth, UINT levels, UINT samples);
    ~Storage();
    HRESULT Create(); // allocates GL storage; D3DERR_OUTOFVIDEOMEMORY when the budget is spent

    const FormatInfo* format() const { return format_; }
    D3DRESOURCETYPE type() const { return type_; }
    DWORD usage() const { return usage_; }
    D3DPOOL pool() const { return pool_; }
    UINT width(UINT level = 0) const { return (width_ >> level) ? (width_ >> level) : 1; }
    UINT height(UINT level = 0) const { return (height_ >> level) ? (height_ >> level) : 1; }
    UINT depth(UINT level = 0) const { return (depth_ >> level) ? (depth_ >> level) : 1; }
    UINT levels() const { return levels_; }
    UINT faces() const { return faces_; }
    UINT samples() const { return samples_; }
    bool cpuOnly() const { return cpuOnly_; }
    GLenum target() const { return target_; }
    GLuint texture() const { return texture_; }
    uint64_t serial() const { return serial_; }
    // The sRGB view of the texture (created on first use); 0 when the format has none.
    GLuint srgbView();

    // Lock and unlock one face / level (box may be null: the whole level).
    HRESULT Lock(UINT face, UINT level, const D3DBOX* box, DWORD flags, INT* rowPitch, INT* slicePitch,
                 void** bits);
    HRESULT Unlock(UINT face, UINT level);

    // Exchanges the images of two storages of the same kind, size, format and
    // sample count (GL objects, serials and CPU copies): a flip of a swap chain
    // without copying a pixel. Bindings keyed by serial see the change.
    void SwapContents(Storage& other);

    // The GPU changed this face / level (drawing, copies, mip generation).
    void GpuWrote(UINT face, UINT level);
    // Replaces a whole face / level with bytes in D3D layout.
    void WriteLevel(UINT face, UINT level, const void* bytes);
    // The current contents of a face / level in D3D layout (read back if stale).
    const uint8_t* ReadLevel(UINT face, UINT level);

    // Automatic mip-maps.
    bool autoGen() const { return (usage_ & D3DUSAGE_AUTOGENMIPMAP) != 0; }
    D3DTEXTUREFILTERTYPE autoGenFilter = D3DTEXF_LINEAR;
    void GenerateMips();
    void GenerateMipsIfDirty() {
        if (mipsDirty_) GenerateMips();
    }

    UINT LevelBytes(UINT level) const {
        return SliceSize(*format_, width(level), height(level)) * depth(level);
    }

  private:
    struct Sub {
        std::vector<uint8_t> cpu;
        bool cpuValid = false; // cpu holds the current contents
        bool locked = false;
        DWORD lockFlags = 0;
    };
    Sub& sub(UINT face, UINT level) { return subs_[face * levels_ + level]; }
    void EnsureCpu(UINT face, UINT level, bool readBack);
    void Upload(UINT face, UINT level);
    bool KeepCpuCopy() const;

    Device* device_;
    D3DRESOURCETYPE type_;
    const FormatInfo* format_;
    DWORD usage_;
    D3DPOOL pool_;
    UINT width_, height_, depth_, levels_, faces_, samples_;
    bool cpuOnly_;
    GLenum target_ = 0;
    GLuint texture_ = 0;
    GLuint srgbView_ = 0;
    uint64_t serial_ = NextSerial();
    size_t budgetBytes_ = 0;
    bool mipsDirty_ = false;
    std::vector<Sub> subs_;
};

// ---------------------------------------------------------------------------

class SurfaceImpl;
class VolumeImpl;

// Shared part of the three texture kinds.
class TextureBase : public Child {
  public:
    TextureBase(Device* device, Storage* storage);
    ~TextureBase() override;
    Storage* storage() const { return storage_; }
    // Surface of a face / level, created on first request and owned by the texture.
    SurfaceImpl* Surface(UINT face, UINT level);
    VolumeImpl* Volume(UINT level);
    IDirect3DBaseTexture9* base() { return base_; }
    // Levels the program sees (1 for automatic mip-maps).
    UINT VisibleLevels() const { return storage_->autoGen() ? 1 : storage_->levels(); }
    HRESULT SetFilter(D3DTEXTUREFILTERTYPE filter);
    DWORD priority = 0;
    DWORD lod = 0;

  protected:
    IDirect3DBaseTexture9* base_ = nullptr;

  private:
    Storage* storage_;
    std::vector<SurfaceImpl*> surfaces_;
    std::vector<VolumeImpl*> volumes_;
};

// A surface: a face / level of a texture (sharing the texture's reference
// count) or a standalone surface with its own storage and count.
class SurfaceImpl final : public IDirect3DSurface9 {
  public:
    // Standalone: takes ownership of storage. Swap-chain surfaces (back buffer,
    // automatic depth buffer) do not count as DEFAULT pool objects for Reset.
    SurfaceImpl(Device* device, Storage* storage, ULONG publicRefs, bool swapChain = false);
    // Face / level of a texture.
    SurfaceImpl(TextureBase* container, UINT face, UINT level);
    ~SurfaceImpl() override;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override;
    DWORD SetPriority(DWORD p) override;
    DWORD GetPriority() override;
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetContainer(REFIID riid, void** ppContainer) override;
    HRESULT GetDesc(D3DSURFACE_DESC* pDesc) override;
    HRESULT LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) override;
    HRESULT UnlockRect() override;

    Storage* storage() const { return storage_; }
    UINT face() const { return face_; }
    UINT level() const { return level_; }
    UINT width() const { return storage_->width(level_); }
    UINT height() const { return storage_->height(level_); }
    TextureBase* container() const { return container_; }
    Device* device() const;
    // Internal references (bindings) go to the owner of the reference count.
    void AddInternal();
    void ReleaseInternal();

    // A standalone surface keeps its counts here.
    class Own : public Child {
      public:
        Own(Device* device, ULONG refs, SurfaceImpl* surface) : Child(device, refs), surface_(surface) {}
        ~Own() override;

      private:
        SurfaceImpl* surface_;
    };

  private:
    TextureBase* container_ = nullptr;
    Own* own_ = nullptr;
    Storage* storage_;
    bool swapChain_ = false;
    UINT face_ = 0;
    UINT level_ = 0;
    DWORD priority_ = 0;
};

class VolumeImpl final : public IDirect3DVolume9 {
  public:
    VolumeImpl(TextureBase* container, UINT level) : container_(container), level_(level) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override;
    HRESULT GetContainer(REFIID riid, void** ppContainer) override;
    HRESULT GetDesc(D3DVOLUME_DESC* pDesc) override;
    HRESULT LockBox(D3DLOCKED_BOX* pLockedVolume, const D3DBOX* pBox, DWORD Flags) override;
    HRESULT UnlockBox() override;

  private:
    TextureBase* container_;
    UINT level_;
};

// The IUnknown and IDirect3DResource9 members every resource class shares.
#define GLIMMER_RESOURCE_COMMON(RTYPE)                                                                       \
    ULONG AddRef() override {                                                                                \
        return AddPublic();                                                                                  \
    }                                                                                                        \
    ULONG Release() override {                                                                               \
        return ReleasePublic();                                                                              \
    }                                                                                                        \
    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override;                                                 \
    DWORD SetPriority(DWORD p) override {                                                                    \
        DWORD old = priority;                                                                                \
        priority = p;                                                                                        \
        return old;                                                                                          \
    }                                                                                                        \
    DWORD GetPriority() override {                                                                           \
        return priority;                                                                                     \
    }                                                                                                        \
    void PreLoad() override {}                                                                               \
    D3DRESOURCETYPE GetType() override {                                                                     \
        return RTYPE;                                                                                        \
    }

#define GLIMMER_TEXTURE_COMMON(RTYPE)                                                                        \
    GLIMMER_RESOURCE_COMMON(RTYPE)                                                                           \
    DWORD SetLOD(DWORD LODNew) override {                                                                    \
        DWORD old = lod;                                                                                     \
        lod = LODNew < VisibleLevels() ? LODNew : VisibleLevels() - 1;                                       \
        return old;                                                                                          \
    }                                                                                                        \
    DWORD GetLOD() override {                                                                                \
        return lod;                                                                                          \
    }                                                                                                        \
    DWORD GetLevelCount() override {                                                                         \
        return VisibleLevels();                                                                              \
    }                                                                                                        \
    HRESULT SetAutoGenFilterType(D3DTEXTUREFILTERTYPE FilterType) override {                                 \
        return SetFilter(FilterType);                                                                        \
    }                                                                                                        \
    D3DTEXTUREFILTERTYPE GetAutoGenFilterType() override {                                                   \
        return storage()->autoGenFilter;                                                                     \
    }                                                                                                        \
    void GenerateMipSubLevels() override {                                                                   \
        storage()->GenerateMips();                                                                           \
    }

class TextureImpl final : public IDirect3DTexture9, public TextureBase {
  public:
    TextureImpl(Device* device, Storage* storage) : TextureBase(device, storage) { base_ = this; }
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    GLIMMER_TEXTURE_COMMON(D3DRTYPE_TEXTURE)
    HRESULT GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) override;
    HRESULT GetSurfaceLevel(UINT Level, IDirect3DSurface9** ppSurfaceLevel) override;
    HRESULT LockRect(UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) override;
    HRESULT UnlockRect(UINT Level) override;
    HRESULT AddDirtyRect(const RECT*) override { return D3D_OK; }
};

class CubeTextureImpl final : public IDirect3DCubeTexture9, public TextureBase {
  public:
    CubeTextureImpl(Device* device, Storage* storage) : TextureBase(device, storage) { base_ = this; }
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    GLIMMER_TEXTURE_COMMON(D3DRTYPE_CUBETEXTURE)
    HRESULT GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) override;
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES FaceType, UINT Level,
                              IDirect3DSurface9** ppCubeMapSurface) override;
    HRESULT LockRect(D3DCUBEMAP_FACES FaceType, UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect,
                     DWORD Flags) override;
    HRESULT UnlockRect(D3DCUBEMAP_FACES FaceType, UINT Level) override;
    HRESULT AddDirtyRect(D3DCUBEMAP_FACES, const RECT*) override { return D3D_OK; }
};

class VolumeTextureImpl final : public IDirect3DVolumeTexture9, public TextureBase {
  public:
    VolumeTextureImpl(Device* device, Storage* storage) : TextureBase(device, storage) { base_ = this; }
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    GLIMMER_TEXTURE_COMMON(D3DRTYPE_VOLUMETEXTURE)
    HRESULT GetLevelDesc(UINT Level, D3DVOLUME_DESC* pDesc) override;
    HRESULT GetVolumeLevel(UINT Level, IDirect3DVolume9** ppVolumeLevel) override;
    HRESULT LockBox(UINT Level, D3DLOCKED_BOX* pLockedVolume, const D3DBOX* pBox, DWORD Flags) override;
    HRESULT UnlockBox(UINT Level) override;
    HRESULT AddDirtyBox(const D3DBOX*) override { return D3D_OK; }
};

// The TextureBase behind an IDirect3DBaseTexture9 of this layer.
TextureBase* AsTexture(IDirect3DBaseTexture9* texture);
inline SurfaceImpl* AsSurface(IDirect3DSurface9* surface) {
    return static_cast<SurfaceImpl*>(surface);
}

// Vertex and index buffers: a GL buffer plus a CPU copy that Lock hands out.
class BufferImpl : public Child {
  public:
    BufferImpl(Device* device, UINT size, DWORD usage, D3DPOOL pool);
    ~BufferImpl() override;
    HRESULT Create();
    HRESULT LockRange(UINT offset, UINT size, void** data, DWORD flags);
    HRESULT UnlockRange();
    GLuint buffer() const { return buffer_; }
    uint64_t serial() const { return serial_; }
    UINT size() const { return size_; }
    DWORD usage() const { return usage_; }
    D3DPOOL pool() const { return pool_; }
    const uint8_t* cpu() const { return cpu_.data(); }
    // How many GL stores this buffer has had (one, made at creation).
    uint64_t storeAllocations() const { return storeAllocations_; }
    DWORD priority = 0;

  private:
    UINT size_;
    DWORD usage_;
    D3DPOOL pool_;
    GLuint buffer_ = 0;
    uint64_t serial_ = NextSerial();
    std::vector<uint8_t> cpu_;
    bool locked_ = false;
    UINT lockOffset_ = 0, lockSize_ = 0;
    DWORD lockFlags_ = 0;
    size_t budgetBytes_ = 0;
    uint64_t storeAllocations_ = 0;
};

#define GLIMMER_BUFFER_COMMON(RTYPE)                                                                         \
    GLIMMER_RESOURCE_COMMON(RTYPE)                                                                           \
    HRESULT Lock(UINT OffsetToLock, UINT SizeToLock, void** ppbData, DWORD Flags) override {                 \
        return LockRange(OffsetToLock, SizeToLock, ppbData, Flags);                                          \
    }                                                                                                        \
    HRESULT Unlock() override {                                                                              \
        return UnlockRange();                                                                                \
    }

class VertexBufferImpl final : public IDirect3DVertexBuffer9, public BufferImpl {
  public:
    VertexBufferImpl(Device* device, UINT size, DWORD usage, DWORD fvf, D3DPOOL pool)
        : BufferImpl(device, size, usage, pool), fvf_(fvf) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    GLIMMER_BUFFER_COMMON(D3DRTYPE_VERTEXBUFFER)
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* pDesc) override;

  private:
    DWORD fvf_;
};

class IndexBufferImpl final : public IDirect3DIndexBuffer9, public BufferImpl {
  public:
    IndexBufferImpl(Device* device, UINT size, DWORD usage, D3DFORMAT format, D3DPOOL pool)
        : BufferImpl(device, size, usage, pool), format_(format) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    GLIMMER_BUFFER_COMMON(D3DRTYPE_INDEXBUFFER)
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* pDesc) override;
    D3DFORMAT format() const { return format_; }

  private:
    D3DFORMAT format_;
};

} // namespace d3d9
