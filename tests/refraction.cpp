/*
 * A refraction test built on the base-class steps, with a gloss map texture loaded from the data
 * archive next to the compiled effects.
 */
#include "refraction.h"

bool refraction::Init(IDirect3DDevice9* device, ID3DXEffectStateManager* stateMgr, UINT, UINT, shaderbase*) {
    // Adds 8-bit ARGB textures to the base requirements before BeginInit checks them.
    m_Required.Txt_A8R8G8B8 = 1;
    bool supported = false;
    if (!BeginInit(device, stateMgr, "hlsl_refraction.fx", &supported)) return false;
    if (!supported) return true;
    // Loaded only on a supported device. A missing or unreadable map fails Init before any profile
    // is selected.
    if (!LoadArchiveTexture("SFX006_s.bmp", &m_pGlossMap, device, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_DXT1))
        return false;
    return FinishInit();
}

void refraction::GetHandles() {
    if (!m_bSupported) return;
    GetCommonHandles();
    m_hTechnique = FindTechnique("RefractionShader");
    // Rebound on every GetHandles call, so the map reaches whichever effect variant SelectProfile
    // makes current.
    BindTexture("tGlossMap", m_pGlossMap);
}

bool refraction::SetMatrices(IDirect3DDevice9*, D3DXMATRIX world, D3DXMATRIX view, D3DXMATRIX proj,
                             D3DXVECTOR3 eye) {
    return SetCommonMatrices(world, view, proj, eye, false);
}

void refraction::Render(IDirect3DDevice9*, ID3DXMesh* mesh, void*) {
    RenderMesh(m_hTechnique, mesh);
}

bool refraction::Release(IDirect3DDevice9*) {
    if (!m_bSupported) return true;
    ReleaseEffects();
    SafeRelease(m_pGlossMap);
    return true;
}

const char* refraction::GetDescription() {
    return ReadDescription("RefractionShader_desc");
}
