/*
 * Creates and releases the device objects that the frame and the tests share. QueueSharedTargets
 * registers the depth buffer, and the half-float target when the device has it, with the
 * render-target pool. AcquireSharedTargetSurface has to run after the pool has made them, to take
 * level 0 of that target. InitSharedObjects reads textures from "data.dat" and the logo from the
 * program's own resources, choosing each optional texture by the FeatureSet flags that the
 * capability check raised. Everything is created in the default pool, so both release methods must
 * run before the device is reset; they leave every pointer null, so a later init starts from
 * nothing.
 */
#include "device_objects.h"

#include "archive.h"
#include "archive_password.h"
#include "archive_problem.h"
#include "debug_log.h"
#include "normal_map.h"
#include "rt_pool.h"
#include "state_manager.h"
#include "text_font.h"

#include <cstdlib>

namespace {
constexpr const char* kArchive = "data.dat";

// Drops one reference and nulls the pointer, so a second call on the same member does nothing;
// ReleaseSharedObjects relies on this for m_TmpMap, which is normally cleared already.
template <class T> void ReleaseAndClear(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

// One archive entry into a heap buffer; the caller frees it.
bool ReadEntry(const char* name, BYTE** data, DWORD* size) {
    // Any nonzero result from LoadFromArchive counts as success; every caller here frees the
    // filled buffer with free.
    return LoadFromArchive(data, size, name, kArchive, ArchivePassword()) != 0;
}

// An entry that was read but whose texture could not be made from it.
HRESULT NoteUnreadableTexture(const char* entry, HRESULT hr) {
    // Only a failed creation is recorded against the entry; a failed read returns E_FAIL before
    // this point.
    if (FAILED(hr)) NoteArchiveEntryProblem(entry, "not a readable texture");
    return hr;
}

HRESULT LoadTexture(IDirect3DDevice9* device, const char* entry, UINT mipLevels, DWORD usage,
                    D3DFORMAT format, IDirect3DTexture9** out) {
    BYTE* data = nullptr;
    DWORD size = 0;
    if (!ReadEntry(entry, &data, &size)) return E_FAIL;
    // The texture takes its size from the file and is created in the default pool; the entry
    // buffer is freed right after, whether creation worked or not.
    HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(device, data, size, D3DX_DEFAULT, D3DX_DEFAULT,
                                                     mipLevels, usage, format, D3DPOOL_DEFAULT, D3DX_DEFAULT,
                                                     D3DX_DEFAULT, 0, nullptr, nullptr, out);
    free(data);
    return NoteUnreadableTexture(entry, hr);
}

// Same steps as LoadTexture for a cube map, with the size and mip count taken from the file and no
// usage flags.
HRESULT LoadCube(IDirect3DDevice9* device, const char* entry, D3DFORMAT format, IDirect3DCubeTexture9** out) {
    BYTE* data = nullptr;
    DWORD size = 0;
    if (!ReadEntry(entry, &data, &size)) return E_FAIL;
    HRESULT hr = D3DXCreateCubeTextureFromFileInMemoryEx(device, data, size, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                         format, D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT,
                                                         0, nullptr, nullptr, out);
    free(data);
    return NoteUnreadableTexture(entry, hr);
}
} // namespace

void SharedDeviceObjects::SetProjectionMatrices(UINT width, UINT height) {
    // The aspect ratio is width over height, so 1024x768 gives 1.333; the near plane is 0.01 and
    // the far plane 1000.
    D3DXMatrixPerspectiveFovLH(&m_matProj, 0.7853982f, static_cast<float>(width) / static_cast<float>(height),
                               0.01f, 1000.0f);
    // Light boxes are 4.2 by 4.0 for the close projection and 11 by 10.5 for the wide one, both
    // reaching to m_fLightFar (450 unless changed), so changing m_fLightFar needs this method
    // called again.
    D3DXMatrixOrthoLH(&m_matLightOrtho, 4.2f, 4.0f, -0.25f, m_fLightFar);
    D3DXMatrixOrthoLH(&m_matLightOrthoWide, 11.0f, 10.5f, 0.0f, m_fLightFar);
}

HRESULT SharedDeviceObjects::QueueSharedTargets(UINT width, UINT height, const FeatureSet& features) {
    // The depth buffer is required: if it fails, the colour target is never queued.
    HRESULT hr = AllocateDeferredRT_DS(width, height, D3DFMT_D24X8, D3DMULTISAMPLE_NONE, 0, FALSE, 1.0f,
                                       &m_sSharedDepthBuffer);
    if (FAILED(hr)) return hr;
    DebugLog("m_sSharedDepthBuffer success\n");
    // The colour target is queued only when the half-float render-target flag is set; otherwise
    // m_cSharedRenderTarget stays null, and AcquireSharedTargetSurface depends on that.
    if (features.RT_A16B16G16R16F) {
        hr = AllocateDeferredRT_DS(width, height, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A16B16G16R16F, 1.0f,
                                   &m_cSharedRenderTarget);
        if (FAILED(hr)) return hr;
        DebugLog("m_cSharedRenderTarget success\n");
    }
    return S_OK;
}

HRESULT SharedDeviceObjects::AcquireSharedTargetSurface() {
    // No target was queued, so there is nothing to take and m_sSharedRenderTarget stays null.
    if (!m_cSharedRenderTarget) return S_OK;
    // Takes a reference on the surface, which ReleaseSharedTargets drops before it drops the
    // texture.
    return m_cSharedRenderTarget->GetSurfaceLevel(0, &m_sSharedRenderTarget);
}

HRESULT SharedDeviceObjects::InitSharedObjects(IDirect3DDevice9* device, const FeatureSet& features) {
    DebugLog("InitSharedObjects\n");
    HRESULT hr;
    struct {
        TextFont* font;
        const char* line;
    } fonts[] = {{m_pFont, "m_pFont success\n"},
                 {m_pFontSmall, "m_pFontSmall success\n"},
                 {m_pFontBig, "m_pFontBig success\n"}};
    // Fonts are set up in order; a null font or a failed one returns at once, and the fonts before
    // it keep their device objects.
    for (auto& f : fonts) {
        if (!f.font) return E_FAIL;
        if (FAILED(hr = f.font->CreateDeviceObjects(device, m_pStateManager))) return hr;
        DebugLog("%s", f.line);
    }

    // A one-level dynamic ARGB texture, used only as the height source for the normal map.
    if (FAILED(hr = LoadTexture(device, "sfx006_b.bmp", 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, &m_TmpMap)))
        return hr;
    DebugLog("m_TmpMap success\n");
    // No failure path: without a normal map the tests draw without it.
    m_NormalMap = CreateNormalMapFromHeight(device, m_TmpMap, 0.02f);
    DebugLog("m_NormalMap success\n");
    // Released whether or not the normal map was made.
    ReleaseAndClear(m_TmpMap);

    // Each step of the resource lookup can return null, and any null ends with E_FAIL; the locked
    // memory belongs to the module and is not freed.
    HRSRC info = FindResourceA(nullptr, MAKEINTRESOURCE(kLogoResource), kLogoResourceType);
    HGLOBAL handle = info ? LoadResource(nullptr, info) : nullptr;
    const void* logo = handle ? LockResource(handle) : nullptr;
    if (!logo) return E_FAIL;
    hr = D3DXCreateTextureFromFileInMemoryEx(device, logo, SizeofResource(nullptr, info), D3DX_DEFAULT,
                                             D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                             D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &m_Logo);
    if (FAILED(hr)) return hr;
    DebugLog("m_Logo success\n");

    // The noise volume is 16-bit luminance, so it is made only when the device has L16 volume
    // textures.
    if (features.Volume_L16) {
        BYTE* data = nullptr;
        DWORD size = 0;
        if (!ReadEntry("noise.dds", &data, &size)) return E_FAIL;
        hr = D3DXCreateVolumeTextureFromFileInMemoryEx(
            device, data, size, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_L16,
            D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &m_NoiseMap);
        free(data);
        // NoteUnreadableTexture passes hr through, so this returns the creation error after
        // recording it.
        if (FAILED(NoteUnreadableTexture("noise.dds", hr))) return hr;
    }
    if (features.Txt_DXT1) {
        if (FAILED(hr = LoadTexture(device, "SFX006_c.bmp", D3DX_DEFAULT, 0, D3DFMT_DXT1, &m_BaseMap)))
            return hr;
        DebugLog("m_BaseMap success\n");
    }
    // Both half-float cube maps are made together; if the second one fails, the first is kept
    // until release.
    if (features.Cube_A16B16G16R16F) {
        if (FAILED(hr =
                       LoadCube(device, "_hdr_cube_512_512.dds", D3DFMT_A16B16G16R16F, &m_EnvironmentMap16F)))
            return hr;
        DebugLog("m_EnvironmentMap16F success\n");
        if (FAILED(hr = LoadCube(device, "_hdr_cube_256_256.dds", D3DFMT_A16B16G16R16F,
                                 &m_DiffuseEnvironmentMap16F)))
            return hr;
        DebugLog("m_DiffuseEnvironmentMap16F success\n");
    }
    if (features.Cube_DXT1) {
        if (FAILED(hr = LoadCube(device, "_low_cube_512_512.dds", D3DFMT_A8R8G8B8, &m_EnvironmentMapDXT)))
            return hr;
        DebugLog("m_EnvironmentMapDXT success\n");
        if (FAILED(
                hr = LoadCube(device, "_low_cube_256_256.dds", D3DFMT_A8R8G8B8, &m_DiffuseEnvironmentMapDXT)))
            return hr;
        DebugLog("m_DiffuseEnvironmentMapDXT success\n");
    }
    return S_OK;
}

// Every member is handled however far InitSharedObjects got, and null members are skipped.
void SharedDeviceObjects::ReleaseSharedObjects() {
    ReleaseAndClear(m_pStateManager);
    for (TextFont* f : {m_pFont, m_pFontSmall, m_pFontBig})
        if (f) f->ReleaseDeviceObjects();
    // The current pair points at owned maps that are released below, so these pointers are only
    // cleared.
    m_pCurEnvironmentMap = nullptr;
    m_pCurDiffuseEnvironmentMap = nullptr;
    ReleaseAndClear(m_TmpMap);
    ReleaseAndClear(m_BaseMap);
    ReleaseAndClear(m_Logo);
    ReleaseAndClear(m_NormalMap);
    ReleaseAndClear(m_NoiseMap);
    ReleaseAndClear(m_EnvironmentMapDXT);
    ReleaseAndClear(m_DiffuseEnvironmentMapDXT);
    ReleaseAndClear(m_EnvironmentMap16F);
    ReleaseAndClear(m_DiffuseEnvironmentMap16F);
}

void SharedDeviceObjects::ReleaseSharedTargets() {
    // The surface goes first because it holds a reference on level 0 of the texture.
    ReleaseAndClear(m_sSharedRenderTarget);
    ReleaseAndClear(m_cSharedRenderTarget);
    ReleaseAndClear(m_sSharedDepthBuffer);
}
