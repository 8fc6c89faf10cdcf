/*
 * Runs the diffuse lighting test on shaderbase's shared steps. Init builds hlsl_diffuse.fx through
 * BeginInit and FinishInit, GetHandles finds the DiffuseShader technique, and Render draws the
 * mesh with it.
 */
#include "diffuse.h"

bool diffuse::Init(IDirect3DDevice9* device, ID3DXEffectStateManager* stateMgr, UINT, UINT, shaderbase*) {
    bool supported = false;
    if (!BeginInit(device, stateMgr, "hlsl_diffuse.fx", &supported)) return false;
    // Lacking support is not a failure: Init succeeds, FinishInit is skipped, and GetHandles and
    // Release return at once.
    if (!supported) return true;
    return FinishInit();
}

void diffuse::GetHandles() {
    if (!m_bSupported) return;
    GetCommonHandles();
    m_hTechnique = FindTechnique("DiffuseShader");
}

bool diffuse::SetMatrices(IDirect3DDevice9*, D3DXMATRIX world, D3DXMATRIX view, D3DXMATRIX proj,
                          D3DXVECTOR3 eye) {
    return SetCommonMatrices(world, view, proj, eye, false);
}

void diffuse::Render(IDirect3DDevice9*, ID3DXMesh* mesh, void*) {
    RenderMesh(m_hTechnique, mesh);
}

bool diffuse::Release(IDirect3DDevice9*) {
    if (!m_bSupported) return true;
    ReleaseEffects();
    return true;
}

const char* diffuse::GetDescription() {
    return ReadDescription("DiffuseShader_desc");
}
