/*
 * Three Phong tests that share the effect file hlsl_phong.fx and the base-class steps, differing
 * only in the technique GetHandles looks up and the description key it reads. Each Init checks
 * requirements and compiles the effects through BeginInit, then FinishInit selects variant code 1,
 * which triggers GetHandles. Render then draws with the stored technique, and Release frees the
 * effects.
 */
#include "phong.h"

bool phong::Init(IDirect3DDevice9* device, ID3DXEffectStateManager* stateMgr, UINT, UINT, shaderbase*) {
    bool supported = false;
    // A false return means compiling failed. An unsupported device instead returns true with
    // supported left false, so the test is skipped rather than failing start-up.
    if (!BeginInit(device, stateMgr, "hlsl_phong.fx", &supported)) return false;
    if (!supported) return true;
    return FinishInit();
}

void phong::GetHandles() {
    // Reached through SelectProfile. On an unsupported device it never runs, so m_hTechnique stays
    // null.
    if (!m_bSupported) return;
    GetCommonHandles();
    m_hTechnique = FindTechnique("PhongShader");
}

bool phong::SetMatrices(IDirect3DDevice9*, D3DXMATRIX world, D3DXMATRIX view, D3DXMATRIX proj,
                        D3DXVECTOR3 eye) {
    // Passing false sends the stored light direction unnormalised, only negated.
    return SetCommonMatrices(world, view, proj, eye, false);
}

void phong::Render(IDirect3DDevice9*, ID3DXMesh* mesh, void*) {
    RenderMesh(m_hTechnique, mesh);
}

bool phong::Release(IDirect3DDevice9*) {
    // Nothing was compiled for an unsupported device, so there is nothing to free.
    if (!m_bSupported) return true;
    ReleaseEffects();
    return true;
}

const char* phong::GetDescription() {
    // Returns an empty string when no effect is current or when the effect lacks this string.
    return ReadDescription("PhongShader_desc");
}

bool phongpoint::Init(IDirect3DDevice9* device, ID3DXEffectStateManager* stateMgr, UINT, UINT, shaderbase*) {
    bool supported = false;
    if (!BeginInit(device, stateMgr, "hlsl_phong.fx", &supported)) return false;
    if (!supported) return true;
    return FinishInit();
}

void phongpoint::GetHandles() {
    if (!m_bSupported) return;
    GetCommonHandles();
    m_hTechnique = FindTechnique("PhongpointShader");
}

bool phongpoint::SetMatrices(IDirect3DDevice9*, D3DXMATRIX world, D3DXMATRIX view, D3DXMATRIX proj,
                             D3DXVECTOR3 eye) {
    return SetCommonMatrices(world, view, proj, eye, false);
}

void phongpoint::Render(IDirect3DDevice9*, ID3DXMesh* mesh, void*) {
    RenderMesh(m_hTechnique, mesh);
}

bool phongpoint::Release(IDirect3DDevice9*) {
    if (!m_bSupported) return true;
    ReleaseEffects();
    return true;
}

const char* phongpoint::GetDescription() {
    return ReadDescription("PhongpointShader_desc");
}

bool phongspot::Init(IDirect3DDevice9* device, ID3DXEffectStateManager* stateMgr, UINT, UINT, shaderbase*) {
    bool supported = false;
    if (!BeginInit(device, stateMgr, "hlsl_phong.fx", &supported)) return false;
    if (!supported) return true;
    return FinishInit();
}

void phongspot::GetHandles() {
    if (!m_bSupported) return;
    GetCommonHandles();
    m_hTechnique = FindTechnique("PhongspotShader");
}

bool phongspot::SetMatrices(IDirect3DDevice9*, D3DXMATRIX world, D3DXMATRIX view, D3DXMATRIX proj,
                            D3DXVECTOR3 eye) {
    return SetCommonMatrices(world, view, proj, eye, false);
}

void phongspot::Render(IDirect3DDevice9*, ID3DXMesh* mesh, void*) {
    RenderMesh(m_hTechnique, mesh);
}

bool phongspot::Release(IDirect3DDevice9*) {
    if (!m_bSupported) return true;
    ReleaseEffects();
    return true;
}

const char* phongspot::GetDescription() {
    return ReadDescription("PhongspotShader_desc");
}
