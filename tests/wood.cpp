/*
 * Procedural wood test: Init asks for A8R8G8B8 and L16 volume textures, loads hlsl_wood.fx and the
 * pulse_train.tga map, GetHandles finds the WoodShader technique and binds the map, and Render
 * draws the mesh with it.
 */
#include "wood.h"

bool wood::Init(IDirect3DDevice9* device, ID3DXEffectStateManager* stateMgr, UINT, UINT, shaderbase*) {
    m_Required.Txt_A8R8G8B8 = 1;
    m_Required.Volume_L16 = 1;
    bool supported = false;
    if (!BeginInit(device, stateMgr, "hlsl_wood.fx", &supported)) return false;
    // On an unsupported device Init succeeds without loading the pulse-train map.
    if (!supported) return true;
    if (!LoadArchiveTexture("pulse_train.tga", &m_pPulseTrainMap, device)) return false;
    return FinishInit();
}

void wood::GetHandles() {
    if (!m_bSupported) return;
    GetCommonHandles();
    m_hTechnique = FindTechnique("WoodShader");
    // Needs Init to have loaded the map first.
    BindTexture("tPulseTrainMap", m_pPulseTrainMap);
}

bool wood::SetMatrices(IDirect3DDevice9*, D3DXMATRIX world, D3DXMATRIX view, D3DXMATRIX proj,
                       D3DXVECTOR3 eye) {
    return SetCommonMatrices(world, view, proj, eye, false);
}

void wood::Render(IDirect3DDevice9*, ID3DXMesh* mesh, void*) {
    RenderMesh(m_hTechnique, mesh);
}

bool wood::Release(IDirect3DDevice9*) {
    if (!m_bSupported) return true;
    ReleaseEffects();
    SafeRelease(m_pPulseTrainMap);
    return true;
}

const char* wood::GetDescription() {
    return ReadDescription("WoodShader_desc");
}
