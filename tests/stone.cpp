/*
 * Procedural stone shader: Init asks for L16 volume textures and loads hlsl_stone.fx, GetHandles
 * finds the StoneShader technique and Render draws the mesh with it, so GetHandles must precede
 * Render.
 */
#include "stone.h"

bool stone::Init(IDirect3DDevice9* device, ID3DXEffectStateManager* stateMgr, UINT, UINT, shaderbase*) {
    m_Required.Volume_L16 = 1;
    bool supported = false;
    if (!BeginInit(device, stateMgr, "hlsl_stone.fx", &supported)) return false;
    // A device without the feature is not an error: Init succeeds without finishing setup.
    if (!supported) return true;
    return FinishInit();
}

void stone::GetHandles() {
    if (!m_bSupported) return;
    GetCommonHandles();
    m_hTechnique = FindTechnique("StoneShader");
}

bool stone::SetMatrices(IDirect3DDevice9*, D3DXMATRIX world, D3DXMATRIX view, D3DXMATRIX proj,
                        D3DXVECTOR3 eye) {
    return SetCommonMatrices(world, view, proj, eye, false);
}

void stone::Render(IDirect3DDevice9*, ID3DXMesh* mesh, void*) {
    RenderMesh(m_hTechnique, mesh);
}

bool stone::Release(IDirect3DDevice9*) {
    if (!m_bSupported) return true;
    ReleaseEffects();
    return true;
}

const char* stone::GetDescription() {
    return ReadDescription("StoneShader_desc");
}
