// Normal maps from height images: finite differences of the height (blue
// byte) towards the right and lower neighbours, wrapping at the edges.

#include "normal_map.h"

#include "capability.h"

#include <d3dx9.h>
#include <glimmer_files.h>
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// The round-trip file: "tmp" plus a unique part and ".dds", created new in the
// working directory for each conversion, so no name can be planted in advance.
constexpr const char* kTempPrefix = "tmp-";
constexpr const char* kTempSuffix = ".dds";

// One 0..255 channel from a normal component in [-1, 1], truncated toward zero.
uint8_t Channel(float component) {
    return uint8_t(int(static_cast<long double>(component) * 127.0L + 128.0L));
}

} // namespace

IDirect3DTexture9* CreateNormalMapFromHeight(IDirect3DDevice9* device, IDirect3DTexture9* heightMap,
                                             float scale) {
    D3DSURFACE_DESC desc;
    if (FAILED(heightMap->GetLevelDesc(0, &desc)) || desc.Format != D3DFMT_A8R8G8B8) std::exit(15);
    const UINT width = desc.Width, height = desc.Height;

    // Both candidates are 4 bytes a texel with blue, green and red in bytes 0..2.
    const D3DFORMAT candidates[2] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8};
    const D3DFORMAT format = FindSupportedFormat(device, candidates, 2, 0, D3DRTYPE_TEXTURE);
    if (format == D3DFMT_UNKNOWN) return nullptr;

    IDirect3DTexture9* normalMap = nullptr;
    if (FAILED(device->CreateTexture(width, height, 0, D3DUSAGE_DYNAMIC, format, D3DPOOL_DEFAULT, &normalMap,
                                     nullptr)))
        return nullptr;

    const RECT all = {0, 0, LONG(width), LONG(height)};
    D3DLOCKED_RECT src, dst;
    if (FAILED(heightMap->LockRect(0, &src, &all, 0))) {
        normalMap->Release();
        return nullptr;
    }
    if (FAILED(normalMap->LockRect(0, &dst, &all, 0))) {
        heightMap->UnlockRect(0);
        normalMap->Release();
        return nullptr;
    }
    const auto* srcBits = static_cast<const uint8_t*>(src.pBits);
    auto* dstBits = static_cast<uint8_t*>(dst.pBits);
    auto heightAt = [&](UINT x, UINT y) { return float(srcBits[size_t(y) * src.Pitch + size_t(x) * 4]); };
    for (UINT y = 0; y < height; ++y) {
        for (UINT x = 0; x < width; ++x) {
            const float h = heightAt(x, y);
            const float dX = heightAt((x + 1) % width, y) - h;
            const float dY = heightAt(x, (y + 1) % height) - h;
            const D3DXVECTOR3 u(1.0f, 0.0f, dX * scale), v(0.0f, 1.0f, -dY * scale);
            D3DXVECTOR3 n;
            D3DXVec3Cross(&n, &u, &v);
            D3DXVec3Normalize(&n, &n);
            uint8_t* texel = dstBits + size_t(y) * dst.Pitch + size_t(x) * 4;
            if (format == D3DFMT_A8R8G8B8) texel[3] = srcBits[size_t(y) * src.Pitch + size_t(x) * 4 + 3];
            texel[2] = Channel(n.x);
            texel[1] = Channel(n.y);
            texel[0] = Channel(n.z);
        }
    }
    normalMap->UnlockRect(0);
    heightMap->UnlockRect(0);

    // The round trip through a file turns the dynamic texture into an ordinary
    // default-pool texture with the full mip chain.
    D3DXFilterTexture(normalMap, nullptr, 0, D3DX_FILTER_BOX);
    std::string tempFile, reason;
    if (!GlimmerCreateUniqueFile(kTempPrefix, kTempSuffix, &tempFile, &reason)) {
        normalMap->Release();
        return nullptr;
    }
    const HRESULT saved = D3DXSaveTextureToFileA(tempFile.c_str(), D3DXIFF_DDS, normalMap, nullptr);
    normalMap->Release();
    IDirect3DTexture9* result = nullptr;
    if (SUCCEEDED(saved) &&
        FAILED(D3DXCreateTextureFromFileExA(device, tempFile.c_str(), D3DX_DEFAULT, D3DX_DEFAULT,
                                            D3DX_DEFAULT, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3DX_DEFAULT,
                                            D3DX_DEFAULT, 0, nullptr, nullptr, &result)))
        result = nullptr;
    DeleteFileA(tempFile.c_str());
    return result;
}
