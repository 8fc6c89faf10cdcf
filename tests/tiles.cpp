/*
 * Procedural tiles test that renders its own textures each frame. InitHighPriority checks features
 * and requests two 512-square auto-mipmapped render targets, AcquireSurfaces takes level 0 of
 * each, Init builds the effect, a screen quad and the colour ramp, and GetHandles binds the
 * parameters, in that order. Render draws pass 0 into the tiles target and pass 1 into the normals
 * target, restores the frame's target and depth surface, then draws the mesh with pass 2.
 */
#include "tiles.h"

#include "debug_log.h"
#include "display_modes.h"
#include "rt_pool.h"

namespace {

constexpr DWORD kTargetUsage = D3DUSAGE_RENDERTARGET | D3DUSAGE_AUTOGENMIPMAP;
// The effect saves and restores no device state, so Render puts back the targets it changes
// itself.
constexpr DWORD kNoSave = D3DXFX_DONOTSAVESTATE | D3DXFX_DONOTSAVESHADERSTATE | D3DXFX_DONOTSAVESAMPLERSTATE;

// Pre-transformed position with rhw, then one texture coordinate; its size is the vertex stride
// Render binds.
struct QuadVertex {
    float x, y, z, rhw, u, v;
};

} // namespace

bool tiles::InitHighPriority(IDirect3DDevice9* device, ID3DXEffectStateManager* stateMgr, UINT, UINT,
                             shaderbase*) {
    m_Required.Volume_L16 = 1;
    m_Required.RT_A8R8G8B8 = 1;
    m_Required.RT_AUTOMIPMAP = 1;
    // Missing features are not an error: no targets are requested and the later stages return
    // early on m_bSupported.
    if (!CheckRequirements(device)) return true;
    m_pStateMgr = stateMgr;
    AllocateDeferredRT_DS(m_uTargetWidth, m_uTargetHeight, 0, kTargetUsage, D3DFMT_A8R8G8B8, 1.0f,
                          &m_pNormalsRT);
    AllocateDeferredRT_DS(m_uTargetWidth, m_uTargetHeight, 0, kTargetUsage, D3DFMT_A8R8G8B8, 1.0f,
                          &m_pTilesRT);
    return true;
}

bool tiles::AcquireSurfaces(shaderbase*) {
    if (!m_bSupported) return true;
    // The pool must have created both textures between the two stages; otherwise the second stage
    // fails.
    if (!m_pTilesRT || !m_pNormalsRT) return false;
    m_hrLast = m_pTilesRT->GetSurfaceLevel(0, &m_pTilesSurface);
    if (FAILED(m_hrLast)) return false;
    m_hrLast = m_pNormalsRT->GetSurfaceLevel(0, &m_pNormalsSurface);
    if (FAILED(m_hrLast)) return false;
    if (FAILED(m_pNormalsRT->SetAutoGenFilterType(D3DTEXF_LINEAR))) DebugLog("SetAutoGenFilterType failed\n");
    if (FAILED(m_pTilesRT->SetAutoGenFilterType(D3DTEXF_LINEAR))) DebugLog("SetAutoGenFilterType failed\n");
    m_pTilesRT->GenerateMipSubLevels();
    m_pNormalsRT->GenerateMipSubLevels();
    return true;
}

bool tiles::Init(IDirect3DDevice9* device, ID3DXEffectStateManager*, UINT, UINT, shaderbase*) {
    // The feature check was made by InitHighPriority.
    if (!m_bSupported) return true;
    DebugLog("%s shader init start!\n", LogName());
    if (!BuildEffects(device, "hlsl_tiles.fx")) return false;
    m_hrLast = device->CreateVertexBuffer(4 * sizeof(QuadVertex), D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT,
                                          &m_pQuadVB, nullptr);
    if (FAILED(m_hrLast)) return false;
    void* data = nullptr;
    m_hrLast = m_pQuadVB->Lock(0, 0, &data, 0);
    if (FAILED(m_hrLast)) return false;
    // The target size minus half a texel on the far edges: texels map 1:1.
    const float w = float(m_uTargetWidth) - 0.5f, h = float(m_uTargetHeight) - 0.5f;
    // With the default 512 target, w and h are 511.5, so the quad spans -0.5 to 511.5 and covers
    // exactly 512 pixels, its texture coordinates running 0 to 1.
    const QuadVertex quad[4] = {{-0.5f, -0.5f, 0.0f, 1.0f, 0.0f, 0.0f},
                                {w, -0.5f, 0.0f, 1.0f, 1.0f, 0.0f},
                                {-0.5f, h, 0.0f, 1.0f, 0.0f, 1.0f},
                                {w, h, 0.0f, 1.0f, 1.0f, 1.0f}};
    memcpy(data, quad, sizeof(quad));
    m_pQuadVB->Unlock();
    if (!LoadArchiveTexture("TileColorRamp.tga", &m_pTileColorRamp, device, 1, 1, 0, D3DFMT_X8R8G8B8))
        return false;
    SelectProfile(1);
    DebugLog("%s shader init complete!\n", LogName());
    return true;
}

void tiles::GetHandles() {
    if (!m_bSupported) return;
    GetCommonHandles();
    // Without an effect all handles are cleared; Render returns early on a null effect.
    if (!m_pEffect) {
        m_hTechnique = m_hProceduralTiles = m_hProceduralNormals = nullptr;
        return;
    }
    m_hProceduralTiles = m_pEffect->GetParameterByName(nullptr, "tProceduralTiles");
    m_hProceduralNormals = m_pEffect->GetParameterByName(nullptr, "tProceduralNormals");
    m_hTechnique = m_pEffect->GetTechniqueByName("TilesShader");
    m_pEffect->SetTexture("tTileColorRamp", m_pTileColorRamp);
    // The constant is fixed for a 512-texel target and does not follow m_uTargetWidth.
    m_pEffect->SetFloat("HALF_TEXEL_SIZE", 0.5f / 512.0f);
}

bool tiles::SetMatrices(IDirect3DDevice9*, D3DXMATRIX world, D3DXMATRIX view, D3DXMATRIX proj,
                        D3DXVECTOR3 eye) {
    return SetCommonMatrices(world, view, proj, eye, false);
}

void tiles::Render(IDirect3DDevice9* device, ID3DXMesh* mesh, void*) {
    if (!m_bSupported || !m_pEffect) return;
    ID3DXEffectStateManager* sm = m_pStateMgr;
    // Routes render states through the kept state manager when there is one, otherwise straight to
    // the device.
    auto renderState = [&](D3DRENDERSTATETYPE state, DWORD value) {
        if (sm)
            sm->SetRenderState(state, value);
        else
            device->SetRenderState(state, value);
    };
    renderState(D3DRS_ALPHABLENDENABLE, FALSE);
    renderState(D3DRS_ALPHATESTENABLE, FALSE);
    if (m_hProceduralTiles) m_pEffect->SetTexture(m_hProceduralTiles, m_pTilesRT);
    if (m_hProceduralNormals) m_pEffect->SetTexture(m_hProceduralNormals, m_pNormalsRT);
    renderState(D3DRS_ZENABLE, FALSE);

    IDirect3DSurface9* keptTarget = nullptr;
    IDirect3DSurface9* keptDepth = nullptr;
    // The kept target and depth surface stay referenced until releaseKept, which every exit path
    // below calls.
    if (FAILED(device->GetRenderTarget(0, &keptTarget))) return;
    if (FAILED(device->GetDepthStencilSurface(&keptDepth))) {
        keptTarget->Release();
        return;
    }
    auto releaseKept = [&]() {
        SafeRelease(keptTarget);
        SafeRelease(keptDepth);
    };
    // The quad passes draw without a depth surface; the kept one is set back before the mesh pass.
    if (FAILED(device->SetDepthStencilSurface(nullptr))) {
        releaseKept();
        return;
    }
    device->SetStreamSource(0, m_pQuadVB, 0, sizeof(QuadVertex));
    device->SetVertexDeclaration(m_pQuadDecl);
    m_pEffect->SetTechnique(m_hTechnique);
    // The render target is still the frame's here, so only the depth surface needs restoring.
    if (FAILED(m_pEffect->Begin(nullptr, kNoSave))) {
        device->SetDepthStencilSurface(keptDepth);
        releaseKept();
        return;
    }
    // A failed target switch restores the kept targets so the frame can go on.
    auto abandon = [&]() {
        m_pEffect->End();
        device->SetRenderTarget(0, keptTarget);
        device->SetDepthStencilSurface(keptDepth);
        releaseKept();
    };
    if (FAILED(device->SetRenderTarget(0, m_pTilesSurface))) return abandon();
    m_pEffect->BeginPass(0);
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    m_pEffect->EndPass();

    if (FAILED(device->SetRenderTarget(0, m_pNormalsSurface))) return abandon();
    // Rebuilds the tiles mip chain after pass 0 wrote its top level, before the later passes can
    // sample it.
    m_pTilesRT->GenerateMipSubLevels();
    m_pEffect->BeginPass(1);
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    m_pEffect->EndPass();

    if (FAILED(device->SetRenderTarget(0, keptTarget)) || FAILED(device->SetDepthStencilSurface(keptDepth)))
        return abandon();
    m_pNormalsRT->GenerateMipSubLevels();
    releaseKept();

    // sRGB writes follow g_bGammaFbw only outside HDR mode; otherwise the state is left as it was.
    if (g_nHdrMode == 0) renderState(D3DRS_SRGBWRITEENABLE, DWORD(g_bGammaFbw));
    renderState(D3DRS_ZENABLE, TRUE);
    if (mesh) {
        DWORD subsets = 0;
        // A null table pointer asks only for the subset count; with no attribute table it stays 0
        // and nothing is drawn.
        mesh->GetAttributeTable(nullptr, &subsets);
        m_pEffect->BeginPass(2);
        for (DWORD s = 0; s < subsets; ++s)
            mesh->DrawSubset(s);
        m_pEffect->EndPass();
    }
    m_pEffect->End();
}

bool tiles::Release(IDirect3DDevice9*) {
    if (!m_bSupported) return true;
    ReleaseEffects();
    SafeRelease(m_pQuadVB);
    SafeRelease(m_pTileColorRamp);
    SafeRelease(m_pTilesSurface);
    SafeRelease(m_pNormalsSurface);
    SafeRelease(m_pTilesRT);
    SafeRelease(m_pNormalsRT);
    return true;
}

const char* tiles::GetDescription() {
    return ReadDescription("TilesShader_desc");
}
