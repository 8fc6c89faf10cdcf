/*
 * Precomputes three terms of Ashikhmin-Shirley lighting into 256×256 single-channel float
 * textures, which GetHandles binds to the effect together with the Rs reflectance; Render then
 * draws with the AshikhminShader technique. Init builds the tables only after the effect loads and
 * the device supports it, and Release frees them under the same condition.
 */
#include "ashikhmin.h"

#include <cmath>

// Is 0 at u = v = 0 and rises toward 1; at u = v = 1 each factor is 1 − 0.5^6 = 0.984375, about
// 0.969 in all.
float AshikhminDiffuseTerm(float u, float v) {
    return (1.0f - std::pow(1.0f - u / 2.0f, 6.0f)) * (1.0f - std::pow(1.0f - v / 2.0f, 6.0f));
}

// Peaks at v = 0.5, where the exponent is 0 and the result is 1 for any u; at v = 0 the exp factor
// is exp(−3), about 0.05.
float AshikhminSpecularTerm(float u, float v) {
    const float t = v - 0.5f;
    return std::pow(u, 36.0f * t * t / (1.0f - u * u)) * std::exp(-36.0f * t * t / 3.0f);
}

// The added 0.00390625 keeps the divisor above zero: at u = 0 the numerator is 1, so the value is
// 256.
float AshikhminFresnelTerm(float u, float v) {
    const float f = kAshikhminRs + (1.0f - kAshikhminRs) * (1.0f - std::pow(u, 6.0f));
    return f / (u * v + 0.00390625f);
}

namespace {

// Adapts a term to D3DXFillTexture's callback, which passes the texel's coordinate; the value goes
// to all four channels, and R32F stores only red.
template <float (*Term)(float, float)>
void Fill(D3DXVECTOR4* out, const D3DXVECTOR2* uv, const D3DXVECTOR2*, LPVOID) {
    const float s = Term(uv->x, uv->y);
    *out = D3DXVECTOR4(s, s, s, s);
}

} // namespace

bool ashikhmin::CreateLookup(IDirect3DDevice9* device, LPD3DXFILL2D fill, IDirect3DTexture9** ppTexture) {
    m_hrLast = device->CreateTexture(256, 256, 1, 0, D3DFMT_R32F, D3DPOOL_DEFAULT, ppTexture, nullptr);
    if (FAILED(m_hrLast)) return false;
    m_hrLast = D3DXFillTexture(*ppTexture, fill, nullptr);
    return SUCCEEDED(m_hrLast);
}

bool ashikhmin::Init(IDirect3DDevice9* device, ID3DXEffectStateManager* stateMgr, UINT, UINT, shaderbase*) {
    m_Required.Txt_R32F = 1;
    bool supported = false;
    if (!BeginInit(device, stateMgr, "hlsl_ashikhmin.fx", &supported)) return false;
    if (!supported) return true;
    if (!CreateLookup(device, Fill<AshikhminDiffuseTerm>, &m_pDiffuseMap) ||
        !CreateLookup(device, Fill<AshikhminSpecularTerm>, &m_pSpecularMap) ||
        !CreateLookup(device, Fill<AshikhminFresnelTerm>, &m_pFresnelMap))
        return false;
    return FinishInit();
}

void ashikhmin::GetHandles() {
    if (!m_bSupported) return;
    GetCommonHandles();
    m_hTechnique = FindTechnique("AshikhminShader");
    BindTexture("tDiffuseMap", m_pDiffuseMap);
    BindTexture("tSpecularMap", m_pSpecularMap);
    BindTexture("tFresnelMap", m_pFresnelMap);
    // Rs is given the same kAshikhminRs as the Fresnel table, so the shader and the lookup agree.
    if (m_pEffect) {
        const D3DXVECTOR4 rs(kAshikhminRs, kAshikhminRs, kAshikhminRs, kAshikhminRs);
        m_pEffect->SetVector("Rs", &rs);
    }
}

bool ashikhmin::SetMatrices(IDirect3DDevice9*, D3DXMATRIX world, D3DXMATRIX view, D3DXMATRIX proj,
                            D3DXVECTOR3 eye) {
    return SetCommonMatrices(world, view, proj, eye, true);
}

void ashikhmin::Render(IDirect3DDevice9*, ID3DXMesh* mesh, void*) {
    RenderMesh(m_hTechnique, mesh);
}

bool ashikhmin::Release(IDirect3DDevice9*) {
    if (!m_bSupported) return true;
    ReleaseEffects();
    SafeRelease(m_pDiffuseMap);
    SafeRelease(m_pSpecularMap);
    SafeRelease(m_pFresnelMap);
    return true;
}

const char* ashikhmin::GetDescription() {
    return ReadDescription("AshikhminShader_desc");
}
