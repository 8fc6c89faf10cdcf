/*
 * Runs three tests from the one effect file hlsl_envmap.fx. Each is built by shaderbase's
 * BeginInit and FinishInit and differs mainly in the technique that GetHandles looks up. envmap
 * and envbumpmap pass the caller's matrices and eye through SetCommonMatrices, while skydome fills
 * its own constants. GetHandles and Release return at once for an unsupported test.
 */
#include "envmap.h"

// ---- envmap ----

bool envmap::Init(IDirect3DDevice9* device, ID3DXEffectStateManager* stateMgr, UINT, UINT, shaderbase*) {
    bool supported = false;
    if (!BeginInit(device, stateMgr, "hlsl_envmap.fx", &supported)) return false;
    // Lacking support is not a failure: Init succeeds and FinishInit is skipped.
    if (!supported) return true;
    return FinishInit();
}

void envmap::GetHandles() {
    if (!m_bSupported) return;
    GetCommonHandles();
    m_hTechnique = FindTechnique("EnvMapShader");
}

bool envmap::SetMatrices(IDirect3DDevice9*, D3DXMATRIX world, D3DXMATRIX view, D3DXMATRIX proj,
                         D3DXVECTOR3 eye) {
    return SetCommonMatrices(world, view, proj, eye, false);
}

void envmap::Render(IDirect3DDevice9*, ID3DXMesh* mesh, void*) {
    RenderMesh(m_hTechnique, mesh);
}

bool envmap::Release(IDirect3DDevice9*) {
    if (!m_bSupported) return true;
    ReleaseEffects();
    return true;
}

const char* envmap::GetDescription() {
    return ReadDescription("EnvMapShader_desc");
}

// ---- envbumpmap ----

bool envbumpmap::Init(IDirect3DDevice9* device, ID3DXEffectStateManager* stateMgr, UINT, UINT, shaderbase*) {
    // Raised before BeginInit so the texture-format requirement is in place when it runs; the
    // other two tests from this file leave it unset.
    m_Required.Txt_A8R8G8B8 = 1;
    bool supported = false;
    if (!BeginInit(device, stateMgr, "hlsl_envmap.fx", &supported)) return false;
    if (!supported) return true;
    return FinishInit();
}

void envbumpmap::GetHandles() {
    if (!m_bSupported) return;
    GetCommonHandles();
    m_hTechnique = FindTechnique("EnvBumpMapShader");
}

bool envbumpmap::SetMatrices(IDirect3DDevice9*, D3DXMATRIX world, D3DXMATRIX view, D3DXMATRIX proj,
                             D3DXVECTOR3 eye) {
    return SetCommonMatrices(world, view, proj, eye, false);
}

void envbumpmap::Render(IDirect3DDevice9*, ID3DXMesh* mesh, void*) {
    RenderMesh(m_hTechnique, mesh);
}

bool envbumpmap::Release(IDirect3DDevice9*) {
    if (!m_bSupported) return true;
    ReleaseEffects();
    return true;
}

const char* envbumpmap::GetDescription() {
    return ReadDescription("EnvBumpMapShader_desc");
}

// ---- skydome ----

bool skydome::Init(IDirect3DDevice9* device, ID3DXEffectStateManager* stateMgr, UINT, UINT, shaderbase*) {
    bool supported = false;
    if (!BeginInit(device, stateMgr, "hlsl_envmap.fx", &supported)) return false;
    if (!supported) return true;
    return FinishInit();
}

void skydome::GetHandles() {
    if (!m_bSupported) return;
    GetCommonHandles();
    m_hTechnique = FindTechnique("SkydomeShader");
}

// The dome stays centred on the eye: the view's translation is cleared and no
// light is set.
bool skydome::SetMatrices(IDirect3DDevice9*, D3DXMATRIX world, D3DXMATRIX view, D3DXMATRIX proj,
                          D3DXVECTOR3) {
    // Returns true when unsupported or without an effect, so the caller sees no error for a
    // skipped test.
    if (!m_bSupported || !m_pEffect) return true;
    // In a row-vector D3DX matrix, _41 to _43 hold the translation. Clearing them leaves only
    // rotation, so the camera sits at the origin and the eye vector is (0, 0, 0, 1) instead of the
    // eye argument.
    view._41 = view._42 = view._43 = 0.0f;
    const D3DXVECTOR4 eye(0.0f, 0.0f, 0.0f, 1.0f);
    const D3DXMATRIX wvp = world * view * proj;
    D3DXMATRIX worldIT;
    // The inverse-transpose of the world matrix carries normals correctly under non-uniform scale.
    D3DXMatrixInverse(&worldIT, nullptr, &world);
    D3DXMatrixTranspose(&worldIT, &worldIT);
    // Null handles are skipped, so the effect may leave any of these parameters out.
    if (m_hEyeVector) m_pEffect->SetVector(m_hEyeVector, &eye);
    if (m_hWorldViewProj) m_pEffect->SetMatrix(m_hWorldViewProj, &wvp);
    if (m_hWorldIT) m_pEffect->SetMatrix(m_hWorldIT, &worldIT);
    if (m_hWorld) m_pEffect->SetMatrix(m_hWorld, &world);
    return true;
}

void skydome::Render(IDirect3DDevice9*, ID3DXMesh* mesh, void*) {
    RenderMesh(m_hTechnique, mesh);
}

bool skydome::Release(IDirect3DDevice9*) {
    if (!m_bSupported) return true;
    ReleaseEffects();
    return true;
}

const char* skydome::GetDescription() {
    // Returns a literal instead of reading a description entry.
    return "";
}
