// Moving whole textures between device resources and CPU images, and the
// texture creation functions built on that.
#include "d3dx9_tex_device.h"

#include "d3dx9_tex_cache.h"

#include <d3dx9tex.h>
#include <glimmer_files.h>

#include <malloc.h>

#include <cstdio>
#include <cstring>

namespace d3dxtex {
namespace {

// Locks one face/level (whole), giving row and slice pitch.
HRESULT lockLevel(IDirect3DBaseTexture9* tex, dds::Type type, uint32_t face, uint32_t level, DWORD flags,
                  uint8_t** bits, size_t* rowPitch, size_t* slicePitch) {
    HRESULT hr;
    if (type == dds::Type::Volume) {
        D3DLOCKED_BOX box{};
        // The whole level is locked (null box or rect); only volumes have a slice pitch, 2D and
        // cube levels report 0.
        hr = static_cast<IDirect3DVolumeTexture9*>(tex)->LockBox(level, &box, nullptr, flags);
        *bits = static_cast<uint8_t*>(box.pBits);
        *rowPitch = size_t(box.RowPitch);
        *slicePitch = size_t(box.SlicePitch);
    } else {
        D3DLOCKED_RECT rect{};
        if (type == dds::Type::Cube)
            hr = static_cast<IDirect3DCubeTexture9*>(tex)->LockRect(D3DCUBEMAP_FACES(face), level, &rect,
                                                                    nullptr, flags);
        else
            hr = static_cast<IDirect3DTexture9*>(tex)->LockRect(level, &rect, nullptr, flags);
        *bits = static_cast<uint8_t*>(rect.pBits);
        *rowPitch = size_t(rect.Pitch);
        *slicePitch = 0;
    }
    // Callers only see success together with usable memory.
    if (SUCCEEDED(hr) && !*bits) return D3DERR_INVALIDCALL;
    return hr;
}

// Unlocks the same face and level, through the interface that matches the type used to lock it.
HRESULT unlockLevel(IDirect3DBaseTexture9* tex, dds::Type type, uint32_t face, uint32_t level) {
    if (type == dds::Type::Volume) return static_cast<IDirect3DVolumeTexture9*>(tex)->UnlockBox(level);
    if (type == dds::Type::Cube)
        return static_cast<IDirect3DCubeTexture9*>(tex)->UnlockRect(D3DCUBEMAP_FACES(face), level);
    return static_cast<IDirect3DTexture9*>(tex)->UnlockRect(level);
}

// Copies between tightly packed image rows and locked rows.
void copyLevel(const dds::Image& img, uint32_t level, uint8_t* packed, uint8_t* locked, size_t rowPitch,
               size_t slicePitch, bool toLocked) {
    // Rows are counted as blockRows gives them for the format, each rowPitch bytes long, and
    // slices as the level's depth.
    const uint32_t w = img.levelWidth(level), h = img.levelHeight(level), d = img.levelDepth(level);
    const size_t rowBytes = dds::rowPitch(img.format, w);
    const uint32_t rows = dds::blockRows(img.format, h);
    for (uint32_t z = 0; z < d; ++z)
        for (uint32_t r = 0; r < rows; ++r) {
            // The packed image has no padding: slice z row r starts at (z times rows plus r) times
            // rowBytes.
            uint8_t* a = packed + (size_t(z) * rows + r) * rowBytes;
            // The locked memory follows the device's pitches, which may be larger than rowBytes;
            // for 2D and cube levels slicePitch is 0 and d is 1.
            uint8_t* b = locked + z * slicePitch + r * rowPitch;
            if (toLocked)
                std::memcpy(b, a, rowBytes);
            else
                std::memcpy(a, b, rowBytes);
        }
}

} // namespace

// Fills in the shape, format and level count from level 0 and allocates storage, but copies no
// texels.
HRESULT describe(IDirect3DBaseTexture9* tex, dds::Image* img) {
    if (!tex) return D3DERR_INVALIDCALL;
    const D3DRESOURCETYPE rt = tex->GetType();
    dds::Type type;
    D3DFORMAT format;
    UINT w, h, d = 1;
    if (rt == D3DRTYPE_VOLUMETEXTURE) {
        D3DVOLUME_DESC desc;
        HRESULT hr = static_cast<IDirect3DVolumeTexture9*>(tex)->GetLevelDesc(0, &desc);
        if (FAILED(hr)) return hr;
        type = dds::Type::Volume, format = desc.Format, w = desc.Width, h = desc.Height, d = desc.Depth;
    } else if (rt == D3DRTYPE_CUBETEXTURE || rt == D3DRTYPE_TEXTURE) {
        D3DSURFACE_DESC desc;
        HRESULT hr = rt == D3DRTYPE_CUBETEXTURE
                         ? static_cast<IDirect3DCubeTexture9*>(tex)->GetLevelDesc(0, &desc)
                         : static_cast<IDirect3DTexture9*>(tex)->GetLevelDesc(0, &desc);
        if (FAILED(hr)) return hr;
        type = rt == D3DRTYPE_CUBETEXTURE ? dds::Type::Cube : dds::Type::Texture2D;
        format = desc.Format, w = desc.Width, h = desc.Height;
    } else {
        return D3DERR_INVALIDCALL;
    }
    if (!img->allocate(type, uint32_t(format), w, h, d, tex->GetLevelCount())) return D3DERR_INVALIDCALL;
    return D3D_OK;
}

// Uploads every face and the levels from firstLevel to img.levels, locking each with no flags; it
// stops at the first failure, leaving earlier levels already written.
HRESULT upload(IDirect3DBaseTexture9* tex, const dds::Image& img, uint32_t firstLevel) {
    for (uint32_t face = 0; face < img.faces(); ++face)
        for (uint32_t l = firstLevel; l < img.levels; ++l) {
            uint8_t* bits;
            size_t rowPitch, slicePitch;
            HRESULT hr = lockLevel(tex, img.type, face, l, 0, &bits, &rowPitch, &slicePitch);
            if (FAILED(hr)) return hr;
            // The const_cast is needed because copyLevel takes both buffers as writable; with
            // toLocked set it only reads the image.
            copyLevel(img, l, const_cast<uint8_t*>(img.level(face, l)), bits, rowPitch, slicePitch, true);
            hr = unlockLevel(tex, img.type, face, l);
            if (FAILED(hr)) return hr;
        }
    return D3D_OK;
}

// describe sizes the image, then each face and level is locked read-only and its rows copied out.
HRESULT download(IDirect3DBaseTexture9* tex, dds::Image* img) {
    HRESULT hr = describe(tex, img);
    if (FAILED(hr)) return hr;
    for (uint32_t face = 0; face < img->faces(); ++face)
        for (uint32_t l = 0; l < img->levels; ++l) {
            uint8_t* bits;
            size_t rowPitch, slicePitch;
            hr = lockLevel(tex, img->type, face, l, D3DLOCK_READONLY, &bits, &rowPitch, &slicePitch);
            if (FAILED(hr)) return hr;
            copyLevel(*img, l, img->level(face, l), bits, rowPitch, slicePitch, false);
            hr = unlockLevel(tex, img->type, face, l);
            if (FAILED(hr)) return hr;
        }
    return D3D_OK;
}

// Keeps only the bits in kFilterMask; D3DX_DEFAULT, zero or a value past kFilterBox becomes box,
// so any other bits of the argument are dropped.
uint32_t filterOrBox(DWORD filter) {
    const uint32_t f = filter & kFilterMask;
    return filter == D3DX_DEFAULT || f == 0 || f > kFilterBox ? uint32_t(kFilterBox) : f;
}

// Decodes the file, reports its facts, resolves the request, takes the texture from the file, a
// build or the cache, then creates the device texture and uploads it; on any failure *out stays
// null.
HRESULT createFromMemory(IDirect3DDevice9* device, const void* data, size_t size, dds::Type type, UINT width,
                         UINT height, UINT depth, UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                         DWORD filter, DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* info,
                         IDirect3DBaseTexture9** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (!device || !data || size == 0) return D3DERR_INVALIDCALL;
    // Images, texels and file buffers of several megabytes come and go here.
    // With a fixed threshold they are mapped and unmapped whole, so their
    // memory goes back to the system when freed instead of staying in the
    // heap (the adaptive threshold would move them there after the first).
    [[maybe_unused]] static const bool mapped = mallopt(M_MMAP_THRESHOLD, 256 * 1024) != 0;
    dds::Image src;
    // kBmp is only the starting value; decodeFile sets the real file format.
    uint32_t fileFormat = kBmp;
    if (!decodeFile(data, size, &src, &fileFormat, nullptr)) return D3DXERR_INVALIDDATA;
    if (info) {
        info->Width = src.width;
        info->Height = src.height;
        info->Depth = src.depth;
        info->MipLevels = src.levels;
        info->Format = D3DFORMAT(src.format);
        info->ResourceType = src.type == dds::Type::Cube     ? D3DRTYPE_CUBETEXTURE
                             : src.type == dds::Type::Volume ? D3DRTYPE_VOLUMETEXTURE
                                                             : D3DRTYPE_TEXTURE;
        info->ImageFileFormat = D3DXIMAGE_FILEFORMAT(fileFormat);
    }
    BuildRequest req;
    req.type = type;
    // D3DFMT_UNKNOWN keeps the file's format; any other format asks for a conversion.
    req.format = format == D3DFMT_UNKNOWN ? src.format : uint32_t(format);
    req.width = resolveSize(width, src.width);
    // Cube faces are square, so the height is the resolved width whatever Height says.
    req.height = type == dds::Type::Cube ? req.width : resolveSize(height, src.height);
    // Only volumes have depth, and the file's depth is used only when the file itself is a volume;
    // otherwise 1 is passed to resolveSize.
    req.depth =
        type == dds::Type::Volume ? resolveSize(depth, src.type == dds::Type::Volume ? src.depth : 1) : 1;
    // Zero or oversized dimensions are rejected before the level count is worked out or any memory
    // allocated.
    if (req.width == 0 || req.height == 0 || req.depth == 0 || req.width > dds::kMaxDimension ||
        req.height > dds::kMaxDimension || req.depth > dds::kMaxDimension)
        return D3DERR_INVALIDCALL;
    // The level count is resolved against the full chain of the requested size, not of the source.
    req.levels = resolveLevels(mipLevels, src.levels, dds::fullChainLevels(req.width, req.height, req.depth));
    req.filter = filterOrBox(filter);
    req.mipFilter = filterOrBox(mipFilter);
    req.colorKey = colorKey;
    if (!canConvert(req.format)) return D3DERR_INVALIDCALL;
    dds::Image built;
    // The file already matches the request's type, size and level count, so nothing needs
    // rearranging.
    const bool sameLayout = src.type == req.type && src.width == req.width && src.height == req.height &&
                            (req.type != dds::Type::Volume || src.depth == req.depth) &&
                            src.levels == req.levels;
    // Three paths: the source itself when it matches exactly, a build without the cache when only
    // the level arrangement differs, and the cached build for any real conversion, compression or
    // filtering.
    if (buildIsCopy(src, req) && sameLayout) {
        // The file holds the texture as asked for: its levels are uploaded as they are.
        built = std::move(src);
    } else if (buildIsCopy(src, req)) {
        // Only picks out existing levels, which is cheaper than reading a cache entry, so the
        // result is not stored.
        if (!buildTexture(src, req, &built, nullptr)) return D3DXERR_INVALIDDATA;
    } else {
        // Compressing, converting or filtering is done once and then read
        // back from the private cache.
        const std::string key = builtTextureKey(data, size, req);
        // A miss, including the empty key when the cache is off, builds the texture and then
        // stores it; storing under an empty key does nothing.
        if (!loadBuiltTexture(key, req, &built)) {
            if (!buildTexture(src, req, &built, nullptr)) return D3DXERR_INVALIDDATA;
            storeBuiltTexture(key, built);
        }
    }
    // The decoded source is not needed any more: only the built levels are uploaded.
    src = dds::Image();

    IDirect3DBaseTexture9* tex = nullptr;
    HRESULT hr;
    const D3DFORMAT fmt = D3DFORMAT(req.format);
    // A cube texture takes only its edge length, which is req.width.
    if (type == dds::Type::Cube) {
        IDirect3DCubeTexture9* t = nullptr;
        hr = device->CreateCubeTexture(req.width, req.levels, usage, fmt, pool, &t, nullptr);
        tex = t;
    } else if (type == dds::Type::Volume) {
        IDirect3DVolumeTexture9* t = nullptr;
        hr = device->CreateVolumeTexture(req.width, req.height, req.depth, req.levels, usage, fmt, pool, &t,
                                         nullptr);
        tex = t;
    } else {
        IDirect3DTexture9* t = nullptr;
        hr = device->CreateTexture(req.width, req.height, req.levels, usage, fmt, pool, &t, nullptr);
        tex = t;
    }
    // A creation failure is returned as the device gave it.
    if (FAILED(hr)) return hr;
    // A device that reports success without a texture is treated as a failure.
    if (!tex) return E_FAIL;
    // A texture created with fewer levels (auto-generated mips) gets what it holds.
    if (tex->GetLevelCount() < built.levels) built.levels = tex->GetLevelCount();
    // Upload starts from level 0; built.levels may have been cut to the device texture's level
    // count just above.
    hr = upload(tex, built, 0);
    if (FAILED(hr)) {
        // The new texture is released on a failed upload, so the caller gets nothing and no
        // reference is left behind.
        tex->Release();
        return hr;
    }
    *out = tex;
    return D3D_OK;
}

// GlimmerReadFile's reason for a failure is discarded; the caller only sees false.
bool readWholeFile(LPCSTR name, std::vector<uint8_t>* out) {
    // Regular files only, opened without blocking (a FIFO never hangs a load).
    std::string data, reason;
    if (!name || !GlimmerReadFile(name, &data, &reason)) return false;
    // Copies the bytes out of the string into the caller's vector.
    out->assign(data.begin(), data.end());
    return true;
}

bool writeWholeFile(LPCSTR name, const std::vector<uint8_t>& data) {
    // Never through a link, never into a FIFO or device.
    if (!name) return false;
    // GlimmerFopenWrite does the opening; a null handle is a failure.
    FILE* f = GlimmerFopenWrite(name, "wb");
    if (!f) return false;
    // A short write counts as failure, but the file is still closed below.
    const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose is called before ok is looked at, so the handle is always released, and a failed
    // close also fails the write.
    return std::fclose(f) == 0 && ok;
}

} // namespace d3dxtex
