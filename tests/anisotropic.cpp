/*
 * Runs the anisotropic strand-lighting test: Init loads hlsl_anisotropic.fx and the
 * AnisoStrand.tga strand texture, and GetHandles binds that texture to tStrandMap for the
 * AnisotropicShader technique, which Render draws each mesh with.
 */
#include "anisotropic.h"

bool anisotropic::Init(IDirect3DDevice9* device, ID3DXEffectStateManager* stateMgr, UINT, UINT, shaderbase*) {
    m_Required.Txt_A8R8G8B8 = 1;
    bool supported = false;
    if (!BeginInit(device, stateMgr, "hlsl_anisotropic.fx", &supported)) return false;
    // An unsupported device still gives a successful Init, with no texture loaded and FinishInit
    // skipped.
    if (!supported) return true;
    if (!LoadArchiveTexture("AnisoStrand.tga", &m_pStrandMap, device)) return false;
    return FinishInit();
}

void anisotropic::GetHandles() {
    if (!m_bSupported) return;
    GetCommonHandles();
    m_hTechnique = FindTechnique("AnisotropicShader");
    BindTexture("tStrandMap", m_pStrandMap);
}

bool anisotropic::SetMatrices(IDirect3DDevice9*, D3DXMATRIX world, D3DXMATRIX view, D3DXMATRIX proj,
                              D3DXVECTOR3 eye) {
    return SetCommonMatrices(world, view, proj, eye, true);
}

void anisotropic::Render(IDirect3DDevice9*, ID3DXMesh* mesh, void*) {
    RenderMesh(m_hTechnique, mesh);
}

bool anisotropic::Release(IDirect3DDevice9*) {
    if (!m_bSupported) return true;
    ReleaseEffects();
    SafeRelease(m_pStrandMap);
    return true;
}

const char* anisotropic::GetDescription() {
    return ReadDescription("AnisotropicShader_desc");
}
