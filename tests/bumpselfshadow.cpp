/*
 * Two tests share hlsl_bumpselfshadow.fx: bump draws with the BumpShader technique and has no
 * textures of its own, while bumpselfshadow draws with BumpSelfShadowShader after loading
 * kHorizonMapCount pairs of basis and horizon maps. Each Init stops loading once the device proves
 * unsupported, and each Release then does nothing.
 */
#include "bumpselfshadow.h"

#include <cstdio>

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
    // Both tests here pass false as the last argument, where anisotropic and ashikhmin pass true.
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

bool bumpselfshadow::Init(IDirect3DDevice9* device, ID3DXEffectStateManager* stateMgr, UINT, UINT,
                          shaderbase*) {
    m_Required.Txt_A8R8G8B8 = 1;
    // Unlike plain bump, this test also requires non-square texture support.
    m_Required.NonSQUARETextures = 1;
    bool supported = false;
    if (!BeginInit(device, stateMgr, "hlsl_bumpselfshadow.fx", &supported)) return false;
    if (!supported) return true;
    char name[32];
    // Archive files are numbered from 0: i = 3 loads lerp_3.dds and horizonmap3.dds; any failed
    // load makes Init return false.
    for (long i = 0; i < kHorizonMapCount; ++i) {
        snprintf(name, sizeof name, "lerp_%li.dds", i);
        if (!LoadArchiveTexture(name, &m_apBasisMaps[i], device)) return false;
        snprintf(name, sizeof name, "horizonmap%li.dds", i);
        if (!LoadArchiveTexture(name, &m_apHorizonMaps[i], device)) return false;
    }
    return FinishInit();
}

void bumpselfshadow::GetHandles() {
    if (!m_bSupported) return;
    GetCommonHandles();
    m_hTechnique = FindTechnique("BumpSelfShadowShader");
    char name[32];
    // Effect parameters are numbered from 1, so array index i binds to tBasisMap(i+1) and
    // tHorizonMap(i+1), e.g. index 0 to tBasisMap1.
    for (int i = 0; i < kHorizonMapCount; ++i) {
        snprintf(name, sizeof name, "tBasisMap%d", i + 1);
        BindTexture(name, m_apBasisMaps[i]);
        snprintf(name, sizeof name, "tHorizonMap%d", i + 1);
        BindTexture(name, m_apHorizonMaps[i]);
    }
}

bool bumpselfshadow::SetMatrices(IDirect3DDevice9*, D3DXMATRIX world, D3DXMATRIX view, D3DXMATRIX proj,
                                 D3DXVECTOR3 eye) {
    return SetCommonMatrices(world, view, proj, eye, false);
}

void bumpselfshadow::Render(IDirect3DDevice9*, ID3DXMesh* mesh, void*) {
    RenderMesh(m_hTechnique, mesh);
}

bool bumpselfshadow::Release(IDirect3DDevice9*) {
    // Skipped for unsupported devices, where Init loaded no maps.
    if (!m_bSupported) return true;
    ReleaseEffects();
    for (int i = 0; i < kHorizonMapCount; ++i) {
        SafeRelease(m_apHorizonMaps[i]);
        SafeRelease(m_apBasisMaps[i]);
    }
    return true;
}

const char* bumpselfshadow::GetDescription() {
    return ReadDescription("BumpSelfShadowShader_desc");
}
