// The NPR test: the scene is shaded with hatching strokes from tonal art
// maps; a normal/depth image of the scene (second render target, or a second
// pass with one target) is turned into edges, the edges are filtered and drawn
// in ink over the hatched colour. Its partner is the hdr test, whose
// full-size scene copy serves as the filtered-edge target when hdr runs.
#pragma once

#include "scene_copy.h"
#include "shaderbase.h"

class npr : public shaderbase {
  public:
    explicit npr(FeatureSet features);
    SHADER_TEST_OPERATIONS
    bool InitHighPriority(IDirect3DDevice9* device, ID3DXEffectStateManager* stateMgr, UINT width,
                          UINT height, shaderbase* partner) override;
    bool AcquireSurfaces(shaderbase* partner) override;
    bool AfterScene(IDirect3DDevice9* device) override;
    bool BeforeScene(IDirect3DDevice9* device) override;
    bool FinalPass(IDirect3DDevice9* device) override;

    // The nine neighbour offsets of the edge passes for a W x H back buffer.
    static void BuildFilterTaps(int width, int height, D3DXVECTOR4 taps[9]);

    bool m_bSharedSceneCopy = false;
    IDirect3DTexture9* m_cNormTexID = nullptr;
    IDirect3DTexture9* m_cEdges = nullptr;
    IDirect3DTexture9* m_cFilteredEdges = nullptr;
    IDirect3DSurface9* m_sNormTexID = nullptr;
    IDirect3DSurface9* m_sEdges = nullptr;
    IDirect3DSurface9* m_sFilteredEdges = nullptr;
    IDirect3DTexture9* m_cHatch0 = nullptr;
    IDirect3DTexture9* m_cHatch1 = nullptr;
    IDirect3DTexture9* m_cTAMWeight1 = nullptr;
    IDirect3DTexture9* m_cTAMWeight2 = nullptr;
    D3DXVECTOR4 m_avFilterTaps[9] = {};
    D3DXHANDLE m_hBaseColor = nullptr;
    D3DXHANDLE m_hRender2RTs = nullptr, m_hRender1RT2Pass = nullptr, m_hFilterEdges = nullptr,
               m_hNprComposite = nullptr, m_hFindEdges = nullptr;
    D3DXHANDLE m_hRenderTargetEdges = nullptr;
    int m_nWidth = 0;
    int m_nHeight = 0;

  private:
    void DrawQuad(IDirect3DDevice9* device, D3DXHANDLE technique);
    SceneCopyOwner* m_pLender = nullptr;
};
