/*
 * Runs the Fresnel test from hlsl_fresnel.fx on the shared shaderbase steps, plus one constant
 * vector that GetHandles uploads.
 */
#include "fresnel.h"

#include <cmath>

float FresnelR0() {
    // R0 = ((n - 1) / (n + 1))^2 with n = 1.333: (0.333 / 2.333)^2 is about 0.1427^2, about
    // 0.0204.
    return std::pow((1.333f - 1.0f) / (1.333f + 1.0f), 2.0f);
}

bool fresnel::Init(IDirect3DDevice9* device, ID3DXEffectStateManager* stateMgr, UINT, UINT, shaderbase*) {
    bool supported = false;
    if (!BeginInit(device, stateMgr, "hlsl_fresnel.fx", &supported)) return false;
    if (!supported) return true;
    return FinishInit();
}

void fresnel::GetHandles() {
    if (!m_bSupported) return;
    GetCommonHandles();
    m_hTechnique = FindTechnique("FresnelShader");
    if (m_pEffect) {
        // Set on each handle lookup rather than per frame. x carries FresnelR0, and the other
        // three values go to the effect as written.
        const D3DXVECTOR4 constants(FresnelR0(), 10.0f, 5.0f, 0.0f);
        m_pEffect->SetVector("FresnelConstants", &constants);
    }
}

bool fresnel::SetMatrices(IDirect3DDevice9*, D3DXMATRIX world, D3DXMATRIX view, D3DXMATRIX proj,
                          D3DXVECTOR3 eye) {
    return SetCommonMatrices(world, view, proj, eye, false);
}

void fresnel::Render(IDirect3DDevice9*, ID3DXMesh* mesh, void*) {
    RenderMesh(m_hTechnique, mesh);
}

bool fresnel::Release(IDirect3DDevice9*) {
    if (!m_bSupported) return true;
    ReleaseEffects();
    return true;
}

const char* fresnel::GetDescription() {
    return ReadDescription("FresnelShader_desc");
}
