// The D3DX texture functions: creation, fill, filter, save.
#include "d3dx9_tex_device.h"

#include <d3dx9tex.h>

#include <algorithm>

using namespace d3dxtex;

// Decodes the whole file only to report its header facts; nothing is uploaded and decodeFile gets
// a null palette. A null pointer, zero size or null info is D3DERR_INVALIDCALL, and bytes
// decodeFile rejects give D3DXERR_INVALIDDATA with pSrcInfo left untouched.
HRESULT D3DXGetImageInfoFromFileInMemory(LPCVOID pSrcData, UINT SrcDataSize, D3DXIMAGE_INFO* pSrcInfo) {
    if (!pSrcData || !SrcDataSize || !pSrcInfo) return D3DERR_INVALIDCALL;
    dds::Image src;
    uint32_t fileFormat;
    if (!decodeFile(pSrcData, SrcDataSize, &src, &fileFormat, nullptr)) return D3DXERR_INVALIDDATA;
    pSrcInfo->Width = src.width;
    pSrcInfo->Height = src.height;
    pSrcInfo->Depth = src.depth;
    pSrcInfo->MipLevels = src.levels;
    // The dds format number is cast straight to D3DFORMAT, with no table between the two numbering
    // schemes.
    pSrcInfo->Format = D3DFORMAT(src.format);
    // Anything that is neither a cube nor a volume is reported as a plain 2D texture.
    pSrcInfo->ResourceType = src.type == dds::Type::Cube     ? D3DRTYPE_CUBETEXTURE
                             : src.type == dds::Type::Volume ? D3DRTYPE_VOLUMETEXTURE
                                                             : D3DRTYPE_TEXTURE;
    pSrcInfo->ImageFileFormat = D3DXIMAGE_FILEFORMAT(fileFormat);
    return D3D_OK;
}

// Makes an empty texture from the arguments alone, with no source file; its levels are left for
// the caller to fill.
HRESULT D3DXCreateTexture(IDirect3DDevice9* pDevice, UINT Width, UINT Height, UINT MipLevels, DWORD Usage,
                          D3DFORMAT Format, D3DPOOL Pool, IDirect3DTexture9** ppTexture) {
    if (!pDevice || !ppTexture) return D3DERR_INVALIDCALL;
    *ppTexture = nullptr;
    // Zero and D3DX_DEFAULT both mean 256 on each axis on their own, so Width 0 with Height 64
    // asks the device for a 256 by 64 texture.
    const UINT w = Width == D3DX_DEFAULT || Width == 0 ? 256 : Width;
    const UINT h = Height == D3DX_DEFAULT || Height == 0 ? 256 : Height;
    // resolveLevels gets MipLevels together with 1 and the full chain length for w by h, the same
    // helper createFromMemory uses with the source's level count.
    const UINT levels = resolveLevels(MipLevels, 1, dds::fullChainLevels(w, h));
    // An unknown format falls back to A8R8G8B8; usage, pool and the format's support are left for
    // the device to check.
    const D3DFORMAT fmt = Format == D3DFMT_UNKNOWN ? D3DFMT_A8R8G8B8 : Format;
    return pDevice->CreateTexture(w, h, levels, Usage, fmt, Pool, ppTexture, nullptr);
}

// Shares createFromMemory with the cube and volume loaders, asking for a 2D texture of depth 1;
// the palette argument is ignored.
HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* pDevice, LPCVOID pSrcData, UINT SrcDataSize,
                                            UINT Width, UINT Height, UINT MipLevels, DWORD Usage,
                                            D3DFORMAT Format, D3DPOOL Pool, DWORD Filter, DWORD MipFilter,
                                            D3DCOLOR ColorKey, D3DXIMAGE_INFO* pSrcInfo, PALETTEENTRY*,
                                            IDirect3DTexture9** ppTexture) {
    IDirect3DBaseTexture9* tex = nullptr;
    HRESULT hr =
        createFromMemory(pDevice, pSrcData, SrcDataSize, dds::Type::Texture2D, Width, Height, 1, MipLevels,
                         Usage, Format, Pool, Filter, MipFilter, ColorKey, pSrcInfo, &tex);
    // createFromMemory only hands back a texture on success, so on failure tex is still null and
    // the caller's pointer is reset; the downcast holds because a Texture2D request is created
    // with CreateTexture.
    if (ppTexture) *ppTexture = static_cast<IDirect3DTexture9*>(tex);
    return hr;
}

// Sizes, levels and both filters are D3DX_DEFAULT, the format comes from the file, the pool is
// managed and the colour key is 0, which lets buildIsCopy treat an unchanged texture as a plain
// copy.
HRESULT D3DXCreateTextureFromFileInMemory(IDirect3DDevice9* pDevice, LPCVOID pSrcData, UINT SrcDataSize,
                                          IDirect3DTexture9** ppTexture) {
    return D3DXCreateTextureFromFileInMemoryEx(pDevice, pSrcData, SrcDataSize, D3DX_DEFAULT, D3DX_DEFAULT,
                                               D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                               D3DX_DEFAULT, 0, nullptr, nullptr, ppTexture);
}

HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice9* pDevice, LPCSTR pSrcFile, UINT Width, UINT Height,
                                     UINT MipLevels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                     DWORD Filter, DWORD MipFilter, D3DCOLOR ColorKey,
                                     D3DXIMAGE_INFO* pSrcInfo, PALETTEENTRY* pPalette,
                                     IDirect3DTexture9** ppTexture) {
    // Cleared before the argument checks so every failure below leaves the caller's pointer null.
    if (ppTexture) *ppTexture = nullptr;
    if (!pDevice || !pSrcFile || !ppTexture) return D3DERR_INVALIDCALL;
    std::vector<uint8_t> data;
    // The in-memory loader takes a UINT size, so a file too large for it, an empty file or one
    // that cannot be read is reported as invalid data rather than truncated.
    if (!readWholeFile(pSrcFile, &data) || data.empty() || data.size() > 0xFFFFFFFFu)
        return D3DXERR_INVALIDDATA;
    return D3DXCreateTextureFromFileInMemoryEx(pDevice, data.data(), UINT(data.size()), Width, Height,
                                               MipLevels, Usage, Format, Pool, Filter, MipFilter, ColorKey,
                                               pSrcInfo, pPalette, ppTexture);
}

HRESULT D3DXCreateTextureFromFileA(IDirect3DDevice9* pDevice, LPCSTR pSrcFile,
                                   IDirect3DTexture9** ppTexture) {
    // Same defaults as the in-memory loader, applied to a file on disk.
    return D3DXCreateTextureFromFileExA(pDevice, pSrcFile, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                        D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                        nullptr, nullptr, ppTexture);
}

// Size stands for both width and height because cube faces are square; createFromMemory also
// forces the height to the width for cubes.
HRESULT D3DXCreateCubeTextureFromFileInMemoryEx(IDirect3DDevice9* pDevice, LPCVOID pSrcData, UINT SrcDataSize,
                                                UINT Size, UINT MipLevels, DWORD Usage, D3DFORMAT Format,
                                                D3DPOOL Pool, DWORD Filter, DWORD MipFilter,
                                                D3DCOLOR ColorKey, D3DXIMAGE_INFO* pSrcInfo, PALETTEENTRY*,
                                                IDirect3DCubeTexture9** ppCubeTexture) {
    IDirect3DBaseTexture9* tex = nullptr;
    HRESULT hr = createFromMemory(pDevice, pSrcData, SrcDataSize, dds::Type::Cube, Size, Size, 1, MipLevels,
                                  Usage, Format, Pool, Filter, MipFilter, ColorKey, pSrcInfo, &tex);
    // The downcast holds because a Cube request is created with CreateCubeTexture; on failure the
    // pointer is set to null.
    if (ppCubeTexture) *ppCubeTexture = static_cast<IDirect3DCubeTexture9*>(tex);
    return hr;
}

HRESULT D3DXCreateVolumeTextureFromFileInMemoryEx(IDirect3DDevice9* pDevice, LPCVOID pSrcData,
                                                  UINT SrcDataSize, UINT Width, UINT Height, UINT Depth,
                                                  UINT MipLevels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                                  DWORD Filter, DWORD MipFilter, D3DCOLOR ColorKey,
                                                  D3DXIMAGE_INFO* pSrcInfo, PALETTEENTRY*,
                                                  IDirect3DVolumeTexture9** ppVolumeTexture) {
    // Unlike the 2D and cube loaders, Depth is passed through and resolved against the source's
    // depth when the file holds a volume.
    IDirect3DBaseTexture9* tex = nullptr;
    HRESULT hr =
        createFromMemory(pDevice, pSrcData, SrcDataSize, dds::Type::Volume, Width, Height, Depth, MipLevels,
                         Usage, Format, Pool, Filter, MipFilter, ColorKey, pSrcInfo, &tex);
    if (ppVolumeTexture) *ppVolumeTexture = static_cast<IDirect3DVolumeTexture9*>(tex);
    return hr;
}

// Calls pFunction once for every texel of every level and overwrites them all; the texture's old
// contents are never read, since describe only allocates an image of the same shape.
HRESULT D3DXFillTexture(IDirect3DTexture9* pTexture, LPD3DXFILL2D pFunction, LPVOID pData) {
    if (!pTexture || !pFunction) return D3DERR_INVALIDCALL;
    dds::Image img;
    HRESULT hr = describe(pTexture, &img);
    if (FAILED(hr)) return hr;
    // Formats canConvert rejects fail before the callback is ever called, so the caller sees no
    // partial fill.
    if (!canConvert(img.format)) return D3DERR_INVALIDCALL;
    for (uint32_t l = 0; l < img.levels; ++l) {
        // Each level is collected as float RGBA, four floats per texel, then packed into the
        // texture's own format.
        Texels t;
        t.width = img.levelWidth(l);
        t.height = img.levelHeight(l);
        t.rgba.resize(size_t(t.width) * t.height * 4);
        // size is the extent of one texel in texture coordinates and is the same for every texel
        // of the level, e.g. 0.25 by 0.125 for a 4 by 8 level.
        const D3DXVECTOR2 size(1.0f / float(t.width), 1.0f / float(t.height));
        // For a level 4 texels wide, x from 0 to 3 gives u of 0.125, 0.375, 0.625 and 0.875.
        for (uint32_t y = 0; y < t.height; ++y)
            for (uint32_t x = 0; x < t.width; ++x) {
                // The coordinate of the texel's centre.
                const D3DXVECTOR2 uv((float(x) + 0.5f) / float(t.width), (float(y) + 0.5f) / float(t.height));
                D3DXVECTOR4 c(0, 0, 0, 0);
                pFunction(&c, &uv, &size, pData);
                float* p = t.at(x, y);
                p[0] = c.x, p[1] = c.y, p[2] = c.z, p[3] = c.w;
            }
        // The texture is 2D, so only face 0 is written and the slice pitch is 0; rows are packed
        // tightly, the layout copyLevel expects when it uploads.
        pack(t, img.format, img.level(0, l), dds::rowPitch(img.format, t.width), 0);
    }
    // Every level is uploaded, starting from level 0.
    return upload(pTexture, img, 0);
}

// Rebuilds every level below SrcLevel on every face, each one from the level just made; levels up
// to SrcLevel keep their contents and the palette is ignored.
HRESULT D3DXFilterTexture(IDirect3DBaseTexture9* pBaseTexture, const PALETTEENTRY*, UINT SrcLevel,
                          DWORD Filter) {
    if (!pBaseTexture) return D3DERR_INVALIDCALL;
    // D3DX_DEFAULT means level 0.
    const uint32_t src = SrcLevel == D3DX_DEFAULT ? 0 : SrcLevel;
    dds::Image img;
    HRESULT hr = download(pBaseTexture, &img);
    if (FAILED(hr)) return hr;
    if (src >= img.levels) return D3DERR_INVALIDCALL;
    // When SrcLevel is the last level there is nothing to make below it, so this succeeds without
    // writing to the texture.
    if (src + 1 == img.levels) return D3D_OK;
    if (!canConvert(img.format)) return D3DERR_INVALIDCALL;
    // filterOrBox turns D3DX_DEFAULT, a zero filter or one past box into box; an explicit none
    // becomes point, since the levels must still be resampled somehow.
    uint32_t filter = filterOrBox(Filter);
    if (filter == kFilterNone) filter = kFilterPoint;
    for (uint32_t face = 0; face < img.faces(); ++face) {
        Texels prev;
        const uint32_t w = img.levelWidth(src), h = img.levelHeight(src);
        // The source level is unpacked to float texels once per face; its depth only matters for
        // volume textures.
        unpack(img.format, img.level(face, src), dds::rowPitch(img.format, w),
               dds::sliceSize(img.format, w, h), w, h, img.levelDepth(src), &prev);
        for (uint32_t l = src + 1; l < img.levels; ++l) {
            const uint32_t lw = img.levelWidth(l), lh = img.levelHeight(l);
            // Each level is resampled from the previous result, not from the source, so with
            // SrcLevel 0 on a 256-wide chain level 2 comes from the 128-wide level 1.
            prev = resample(prev, lw, lh, img.levelDepth(l), filter);
            pack(prev, img.format, img.level(face, l), dds::rowPitch(img.format, lw),
                 dds::sliceSize(img.format, lw, lh));
        }
    }
    // Only the levels from src + 1 on are uploaded, so the source level and those above it are not
    // locked for writing.
    return upload(pBaseTexture, img, src + 1);
}

namespace {

// Formats whose texels carry alpha, including the DXT2 to DXT5 block formats; the BMP writer is
// told whether to keep an alpha channel.
bool formatHasAlpha(uint32_t f) {
    switch (f) {
    case dds::kA8R8G8B8:
    case dds::kA1R5G5B5:
    case dds::kA4R4G4B4:
    case dds::kA8:
    case dds::kA2B10G10R10:
    case dds::kA8B8G8R8:
    case dds::kA2R10G10B10:
    case dds::kA16B16G16R16:
    case dds::kA8L8:
    case dds::kA16B16G16R16F:
    case dds::kA32B32G32R32F:
    case dds::kDXT2:
    case dds::kDXT3:
    case dds::kDXT4:
    case dds::kDXT5:
        return true;
    default:
        return false;
    }
}

// Encodes one 2D picture (texels of level 0) in a picture file format.
HRESULT encodePicture(const Texels& t, uint32_t sourceFormat, D3DXIMAGE_FILEFORMAT fmt,
                      std::vector<uint8_t>* out) {
    // BMP and DIB share the BMP writer and PNG and TGA share one writer that receives the file
    // format number; any other file format is E_NOTIMPL and a writer failure is E_FAIL.
    bool ok;
    switch (fmt) {
    case D3DXIFF_BMP:
    case D3DXIFF_DIB:
        ok = encodeBmp(t, formatHasAlpha(sourceFormat), out);
        break;
    case D3DXIFF_PNG:
    case D3DXIFF_TGA:
        ok = encodePngOrTga(t, uint32_t(fmt), out);
        break;
    default:
        return E_NOTIMPL;
    }
    return ok ? D3D_OK : E_FAIL;
}

} // namespace

// Downloads the whole texture first; DDS keeps every face and level, while the picture formats
// take only level 0 of the first face.
HRESULT D3DXSaveTextureToFileA(LPCSTR pDestFile, D3DXIMAGE_FILEFORMAT DestFormat,
                               IDirect3DBaseTexture9* pSrcTexture, const PALETTEENTRY*) {
    if (!pDestFile || !pSrcTexture) return D3DERR_INVALIDCALL;
    dds::Image img;
    HRESULT hr = download(pSrcTexture, &img);
    if (FAILED(hr)) return hr;
    std::vector<uint8_t> file;
    if (DestFormat == D3DXIFF_DDS) {
        if (!dds::encode(img, &file)) return D3DERR_INVALIDCALL;
    } else {
        Texels t;
        const uint32_t w = img.width, h = img.height;
        // Only face 0, level 0 and a single slice are unpacked, so a cube or volume saved as a
        // picture holds just its first face or slice.
        if (!unpack(img.format, img.level(0, 0), dds::rowPitch(img.format, w),
                    dds::sliceSize(img.format, w, h), w, h, 1, &t))
            return D3DERR_INVALIDCALL;
        hr = encodePicture(t, img.format, DestFormat, &file);
        if (FAILED(hr)) return hr;
    }
    return writeWholeFile(pDestFile, file) ? D3D_OK : E_FAIL;
}

// Saves the whole surface, or the part pSrcRect selects, in the surface's own format; the palette
// is ignored.
HRESULT D3DXSaveSurfaceToFileA(LPCSTR pDestFile, D3DXIMAGE_FILEFORMAT DestFormat,
                               IDirect3DSurface9* pSrcSurface, const PALETTEENTRY*, const RECT* pSrcRect) {
    if (!pDestFile || !pSrcSurface) return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC desc;
    HRESULT hr = pSrcSurface->GetDesc(&desc);
    if (FAILED(hr)) return hr;
    const uint32_t format = uint32_t(desc.Format);
    if (!canConvert(format)) return D3DERR_INVALIDCALL;
    RECT r = {0, 0, LONG(desc.Width), LONG(desc.Height)};
    if (pSrcRect) {
        r = *pSrcRect;
        // Right and bottom are exclusive: on a 64 by 32 surface {0, 0, 64, 32} is accepted, while
        // {10, 0, 10, 5} is empty and rejected.
        if (r.left < 0 || r.top < 0 || r.right > LONG(desc.Width) || r.bottom > LONG(desc.Height) ||
            r.left >= r.right || r.top >= r.bottom)
            return D3DERR_INVALIDCALL;
    }
    D3DLOCKED_RECT locked{};
    // The whole surface is locked read-only, not only the rectangle, and all of it is unpacked
    // before the rectangle is cut out.
    hr = pSrcSurface->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    if (FAILED(hr)) return hr;
    // A lock that succeeds without memory is unlocked before failing, so the surface is not left
    // locked.
    if (!locked.pBits) {
        pSrcSurface->UnlockRect();
        return D3DERR_INVALIDCALL;
    }
    Texels all;
    // Row pitch comes from the lock and may exceed the tight row size; slice pitch 0 because there
    // is one slice.
    const bool ok = unpack(format, static_cast<const uint8_t*>(locked.pBits), size_t(locked.Pitch), 0,
                           desc.Width, desc.Height, 1, &all);
    // Unlocked as soon as the texels are copied out, before any result is checked, so every path
    // below runs with the surface unlocked.
    pSrcSurface->UnlockRect();
    if (!ok) return D3DERR_INVALIDCALL;
    Texels t;
    t.width = uint32_t(r.right - r.left);
    t.height = uint32_t(r.bottom - r.top);
    t.rgba.resize(size_t(t.width) * t.height * 4);
    // Each row copies width times 4 floats starting at texel (left, top + y); for the rect {8, 4,
    // 24, 12} the result is 16 by 8 and its row 0 starts at texel (8, 4).
    for (uint32_t y = 0; y < t.height; ++y)
        std::copy_n(all.at(uint32_t(r.left), uint32_t(r.top) + y), size_t(t.width) * 4, t.at(0, y));
    std::vector<uint8_t> file;
    if (DestFormat == D3DXIFF_DDS) {
        dds::Image img;
        // The DDS file keeps the surface's format in a one-level 2D image with tightly packed
        // rows.
        if (!img.allocate(dds::Type::Texture2D, format, t.width, t.height, 1, 1)) return D3DERR_INVALIDCALL;
        pack(t, format, img.data.data(), dds::rowPitch(format, t.width), 0);
        if (!dds::encode(img, &file)) return D3DERR_INVALIDCALL;
    } else {
        // Picture formats get the cropped texels and use the surface format only to decide whether
        // BMP keeps alpha.
        hr = encodePicture(t, format, DestFormat, &file);
        if (FAILED(hr)) return hr;
    }
    return writeWholeFile(pDestFile, file) ? D3D_OK : E_FAIL;
}
