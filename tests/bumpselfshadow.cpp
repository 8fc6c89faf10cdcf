#include "bumpselfshadow.h"

bool bump::Init(IDirect3DDevice9* device, ID3DXEffectStateManager* stateMgr, UINT, UINT, shaderbase*) {
    m_Required.Txt_A8R8G8B8 = 1;
    bool supported = false;
    if (!BeginInit(device, stateMgr, "hlsl_bumpselfshadow.fx", &supported)) return false;
    if (!supported) return true;
    return FinishInit();
}

void bump::GetHandles() {
    if (!m_bSupported) return;
    GetCommonHandles();
    m_hTechnique = FindTechnique("BumpShader");
}

bool bump::SetMatrices(IDirect3DDevice9*, D3DXMATRIX world, D3DXMATRIX view, D3DXMATRIX proj,
                       D3DXVECTOR3 eye) {
    return SetCommonMatrices(world, view, proj, eye, false);
}

void bump::Render(IDirect3DDevice9*, ID3DXMesh* mesh, void*) {
    RenderMesh(m_hTechnique, mesh);
}

bool bump::Release(IDirect3DDevice9*) {
    if (!m_bSupported) return true;
    ReleaseEffects();
    return true;
}

const char* bump::GetDescription() {
    return ReadDescription("BumpShader_desc");
}
