// The shadow-map tests: the scene is drawn normally and copied; every object
// is drawn twice from the light into two 512 x 512 depth maps (nearest and
// second surface), a quad pass combines them into the final map, the objects
// are drawn again from the camera into a 512 x 512 target holding how much
// light reaches each pixel (jittered percentage-closer samples), and a
// full-screen composite darkens the scene copy with it.
//   shadowmap     owns every target, both quads, the jitter volume and taps;
//   shadowmap_fc  the same passes with flow control (ps_3_0), on the
//                 resources of shadowmap (its partner).
#pragma once

#include "scene_copy.h"
#include "shaderbase.h"

// The texture-adjustment matrix that maps the light's clip space to
// shadow-map coordinates (y flipped, offset by half a texel).
D3DXMATRIX ShadowTextureAdjustment(int mapWidth, int mapHeight);
// One jitter byte as a shadow-map offset: (c / 255 * 2 - 1) / 256.
float JitterOffset(BYTE c);

// Members and passes shared by the two shadow-map tests.
class ShadowMapTest : public shaderbase {
  public:
    explicit ShadowMapTest(FeatureSet features);
    bool SetMatrices(IDirect3DDevice9* device, D3DXMATRIX world, D3DXMATRIX view, D3DXMATRIX proj,
                     D3DXVECTOR3 eye) override;
    void Render(IDirect3DDevice9* device, ID3DXMesh* mesh, void* extra) override;
    void GetHandles() override;
    const char* GetDescription() override;
    bool SetMatricesEx(IDirect3DDevice9* device, D3DXMATRIX world, D3DXMATRIX view, D3DXMATRIX proj,
                       D3DXMATRIX world2, D3DXMATRIX lightView, D3DXMATRIX lightProj,
                       D3DXVECTOR3 lightPos) override;
    bool AfterScene(IDirect3DDevice9* device) override;
    bool BeginShadowPass(IDirect3DDevice9* device) override;
    bool EndShadowPass(IDirect3DDevice9* device) override;
    bool BeforeScene(IDirect3DDevice9* device) override;
    bool AfterFirstScene(IDirect3DDevice9* device) override;
    bool FinalPass(IDirect3DDevice9* device) override;

    bool m_bClearPending = false;
    IDirect3DVolumeTexture9* m_cJitterMap = nullptr;
    IDirect3DTexture9* m_cShadowMap = nullptr;
    IDirect3DTexture9* m_cShadowMap2 = nullptr;
    IDirect3DSurface9* m_sShadowMap2 = nullptr;
    IDirect3DSurface9* m_sShadowMap = nullptr;
    IDirect3DSurface9* m_sShadowDepth = nullptr;
    IDirect3DSurface9* m_sShadowDepth2 = nullptr;
    IDirect3DTexture9* m_cFinalShadowMap = nullptr;
    IDirect3DSurface9* m_sFinalShadowMap = nullptr;
    IDirect3DTexture9* m_cFilteredShadowMap = nullptr;
    IDirect3DSurface9* m_sFilteredShadowMap = nullptr;
    D3DXHANDLE m_hRenderTech = nullptr, m_hCompositeTech = nullptr;
    D3DXHANDLE m_hRangeScale = nullptr, m_hShadowMap = nullptr, m_hShadowMap2 = nullptr,
               m_hFinalShadowMap = nullptr, m_hFilteredShadowMap = nullptr;
    D3DXHANDLE m_hWorldViewProjLight = nullptr, m_hWorldViewProjAdjLight = nullptr;
    IDirect3DSurface9* m_sSceneCopy = nullptr;
    IDirect3DTexture9* m_cSceneCopy = nullptr;
    int m_nShadowMapWidth = 0;
    int m_nShadowMapHeight = 0;
    bool m_bLitPass = false;

  protected:
    // The sixteen jitter offsets uploaded as FilterTaps16.
    virtual const D3DXVECTOR4* FilterTaps() const = 0;
    // Binds the five map parameters (null for none).
    void BindMaps(IDirect3DBaseTexture9* shadow, IDirect3DBaseTexture9* shadow2, IDirect3DBaseTexture9* final,
                  IDirect3DBaseTexture9* filtered, IDirect3DBaseTexture9* scene);
    void DrawObjectPass(ID3DXMesh* mesh, DWORD subsets, UINT pass);
    void DrawQuadPass(IDirect3DDevice9* device, IDirect3DVertexBuffer9* quad, D3DXHANDLE technique,
                      UINT pass);
};

class shadowmap : public ShadowMapTest, public SceneCopyOwner {
  public:
    explicit shadowmap(FeatureSet features);
    bool Init(IDirect3DDevice9* device, ID3DXEffectStateManager* stateMgr, UINT width, UINT height,
              shaderbase* partner) override;
    bool InitHighPriority(IDirect3DDevice9* device, ID3DXEffectStateManager* stateMgr, UINT width,
                          UINT height, shaderbase* partner) override;
    bool AcquireSurfaces(shaderbase* partner) override;
    bool Release(IDirect3DDevice9* device) override;
    IDirect3DTexture9* SceneCopyTexture() const override { return m_cSceneCopy; }
    IDirect3DSurface9* SceneCopySurface() const override { return m_sSceneCopy; }

    // Reads the jitter offsets from texels (0, 0, 0..15) of a locked A8R8G8B8
    // volume whose slices lie slicePitch bytes apart.
    static void DecodeJitter(const BYTE* bits, UINT slicePitch, D3DXVECTOR4 taps[16]);

    D3DXVECTOR4 m_avFilterTaps16[16] = {};

  protected:
    const D3DXVECTOR4* FilterTaps() const override { return m_avFilterTaps16; }
};

class shadowmap_fc : public ShadowMapTest {
  public:
    explicit shadowmap_fc(FeatureSet features);
    bool Init(IDirect3DDevice9* device, ID3DXEffectStateManager* stateMgr, UINT width, UINT height,
              shaderbase* partner) override;
    bool InitHighPriority(IDirect3DDevice9* device, ID3DXEffectStateManager* stateMgr, UINT width,
                          UINT height, shaderbase* partner) override;
    bool AcquireSurfaces(shaderbase* partner) override;
    bool Release(IDirect3DDevice9* device) override;

    const D3DXVECTOR4* m_pFilterTaps = nullptr; // the partner's table

  protected:
    const D3DXVECTOR4* FilterTaps() const override { return m_pFilterTaps; }
};
