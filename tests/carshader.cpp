/*
 * Runs the car paint test: Init loads hlsl_carshader.fx, derives a wave normal map from a height
 * image and loads the paint and fleck textures, which GetHandles binds to tWavyMap, tPaintMap and
 * tFleckMap for the CarShader technique. Nothing is loaded when the device does not support the
 * effect, and Release then returns at once.
 */
#include "carshader.h"

#include "normal_map.h"

bool carshader::Init(IDirect3DDevice9* device, ID3DXEffectStateManager* stateMgr, UINT, UINT, shaderbase*) {
    m_Required.Txt_A8R8G8B8 = 1;
    bool supported = false;
    if (!BeginInit(device, stateMgr, "hlsl_carshader.fx", &supported)) return false;
    if (!supported) return true;
    // The clear coat's waves: a normal map made from a lockable height image.
    IDirect3DTexture9* height = nullptr;
    if (!LoadArchiveTexture("wavy.tga", &height, device, D3DX_DEFAULT, D3DX_DEFAULT, D3DUSAGE_DYNAMIC))
        return false;
    m_pWavyMap = CreateNormalMapFromHeight(device, height, 0.02f);
    // The height texture is needed only to build the normal map, so its reference is dropped right
    // away; m_pWavyMap is what Release frees.
    height->Release();
    if (!LoadArchiveTexture("carpaint.dds", &m_pPaintMap, device) ||
        !LoadArchiveTexture("fleck_normal.dds", &m_pFleckMap, device))
        return false;
    return FinishInit();
}

void carshader::GetHandles() {
    if (!m_bSupported) return;
    GetCommonHandles();
    m_hTechnique = FindTechnique("CarShader");
    BindTexture("tWavyMap", m_pWavyMap);
    BindTexture("tPaintMap", m_pPaintMap);
    BindTexture("tFleckMap", m_pFleckMap);
}

bool carshader::SetMatrices(IDirect3DDevice9*, D3DXMATRIX world, D3DXMATRIX view, D3DXMATRIX proj,
                            D3DXVECTOR3 eye) {
    return SetCommonMatrices(world, view, proj, eye, false);
}

void carshader::Render(IDirect3DDevice9*, ID3DXMesh* mesh, void*) {
    RenderMesh(m_hTechnique, mesh);
}

bool carshader::Release(IDirect3DDevice9*) {
    if (!m_bSupported) return true;
    ReleaseEffects();
    SafeRelease(m_pWavyMap);
    SafeRelease(m_pPaintMap);
    SafeRelease(m_pFleckMap);
    return true;
}

const char* carshader::GetDescription() {
    return ReadDescription("CarShader_desc");
}
