/*
 * Draws the fur test from hlsl_fur.fx. Init loads three archive textures, GetHandles binds them
 * and finds the fur constant vector, and Render advances the shared fur time. Render then runs the
 * technique's passes over the mesh and over the fin mesh passed as extra. Render keeps the bound
 * target's description in a global so it can drop the blended passes on a half-float target that
 * cannot blend. It also restores the render states those passes change.
 */
#include "fur.h"

#include "app_timer.h"
#include "debug_log.h"

float g_fFurTime = 0.0f;
bool g_bFurClockHeld = false;
D3DSURFACE_DESC g_FurTargetDesc = {};

namespace {
// Begin saves no state, so Render resets the states its passes change by hand afterwards.
constexpr DWORD kNoSave = D3DXFX_DONOTSAVESTATE | D3DXFX_DONOTSAVESHADERSTATE | D3DXFX_DONOTSAVESAMPLERSTATE;
// Fur time units per second of application time.
constexpr float kFurTimeRate = 500.0f;
} // namespace

fur::fur(FeatureSet features) : shaderbase(features) {
    m_vLightDir = D3DXVECTOR4(-0.86175f, -0.16353f, 0.48026f, 0.0f);
}

bool fur::Init(IDirect3DDevice9* device, ID3DXEffectStateManager* stateMgr, UINT, UINT, shaderbase*) {
    m_Required.Txt_A8R8G8B8 = 1;
    m_Required.NonSQUARETextures = 1;
    bool supported = false;
    if (!BeginInit(device, stateMgr, "hlsl_fur.fx", &supported)) return false;
    if (!supported) return true;
    // The fin texture is loaded at default size as DXT3, while the strand and shell maps use the
    // loader's defaults. Any failed load fails Init.
    if (!LoadArchiveTexture("fins.dds", &m_cFinMap, device, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_DXT3))
        return false;
    DebugLog("shell texture created\n");
    if (!LoadArchiveTexture("AnisoStrand.tga", &m_cStrandMap, device)) return false;
    if (!LoadArchiveTexture("fur.dds", &m_cShellMap, device)) return false;
    return FinishInit();
}

void fur::GetHandles() {
    if (!m_bSupported) return;
    GetCommonHandles();
    m_hTechnique = FindTechnique("FurShader");
    m_hFurConstants = m_pEffect ? m_pEffect->GetParameterByName(nullptr, "fur_constants") : nullptr;
    BindTexture("tStrandMap", m_cStrandMap);
    BindTexture("tFurShellMap", m_cShellMap);
    BindTexture("tFurFinMap", m_cFinMap);
}

bool fur::SetMatrices(IDirect3DDevice9*, D3DXMATRIX world, D3DXMATRIX view, D3DXMATRIX proj,
                      D3DXVECTOR3 eye) {
    return SetCommonMatrices(world, view, proj, eye, true);
}

void fur::Render(IDirect3DDevice9* device, ID3DXMesh* mesh, void* extra) {
    if (!m_bSupported) return;
    IDirect3DSurface9* target = nullptr;
    if (SUCCEEDED(device->GetRenderTarget(0, &target))) {
        target->GetDesc(&g_FurTargetDesc);
        target->Release();
    }
    // Elapsed time scales to fur units: a 0.02-second frame adds 500 x 0.02 = 10. The time
    // advances even when the draw below is skipped.
    if (!g_bFurClockHeld) g_fFurTime += kFurTimeRate * AppTimer(TIMER_GETELAPSEDTIME);

    ID3DXMesh* fins = static_cast<ID3DXMesh*>(extra);
    // A missing fin mesh skips the whole draw, skin included, not just the fin pass.
    if (!m_pEffect || !fins || !mesh) return;
    m_pEffect->SetTechnique(m_hTechnique);
    // x carries the shell index (0 for the skin pass, 1 to 15 for shells), and y carries the fur
    // time.
    D3DXVECTOR4 constants(0.0f, g_fFurTime, 0.0625f, 0.0f);
    m_pEffect->SetVector(m_hFurConstants, &constants);
    UINT passes = 0;
    if (FAILED(m_hrLast = m_pEffect->Begin(&passes, kNoSave))) return;

    DWORD subsets = 0;
    // Called with a null table to read only the subset count.
    mesh->GetAttributeTable(nullptr, &subsets);
    m_pEffect->BeginPass(0);
    for (DWORD s = 0; s < subsets; ++s)
        mesh->DrawSubset(s);
    m_pEffect->EndPass();

    // Fins and shells blend into the target; a half-float target without
    // floating-point blending gets the skin only.
    if (!(g_FurTargetDesc.Format == D3DFMT_A16B16G16R16F && !m_Features.RT_A16B16G16R16F_Blending)) {
        DWORD finSubsets = 0;
        fins->GetAttributeTable(nullptr, &finSubsets);
        m_pEffect->BeginPass(1);
        for (DWORD s = 0; s < finSubsets; ++s)
            fins->DrawSubset(s);
        m_pEffect->EndPass();

        mesh->GetAttributeTable(nullptr, &subsets);
        m_pEffect->BeginPass(2);
        // Each shell redraws every subset with x set to its index. CommitChanges pushes the
        // changed vector while the pass is already begun.
        for (int shell = 1; shell <= kFurShellCount; ++shell) {
            constants.x = static_cast<float>(shell);
            m_pEffect->SetVector(m_hFurConstants, &constants);
            for (DWORD s = 0; s < subsets; ++s) {
                m_pEffect->CommitChanges();
                mesh->DrawSubset(s);
            }
        }
        m_pEffect->EndPass();
    }
    m_pEffect->End();

    // The passes change these and Begin was told not to save them.
    m_pStateMgr->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    m_pStateMgr->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    m_pStateMgr->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    m_pStateMgr->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    m_pStateMgr->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS);
    m_pStateMgr->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    m_pStateMgr->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
}

bool fur::Release(IDirect3DDevice9*) {
    if (!m_bSupported) return true;
    ReleaseEffects();
    SafeRelease(m_cShellMap);
    SafeRelease(m_cFinMap);
    SafeRelease(m_cStrandMap);
    return true;
}

const char* fur::GetDescription() {
    return ReadDescription("FurShader_desc");
}
