// The procedural tiles test: every Render draws the tile pattern and its
// normal map into two render targets, then draws the mesh with them.
#pragma once

#include "shaderbase.h"

class tiles : public shaderbase {
  public:
    explicit tiles(FeatureSet features) : shaderbase(features) {}
    SHADER_TEST_OPERATIONS
    bool InitHighPriority(IDirect3DDevice9* device, ID3DXEffectStateManager* stateMgr, UINT width,
                          UINT height, shaderbase* partner) override;
    bool AcquireSurfaces(shaderbase* partner) override;

    IDirect3DTexture9* m_pTileColorRamp = nullptr;
    IDirect3DTexture9* m_pTilesRT = nullptr;
    IDirect3DTexture9* m_pNormalsRT = nullptr;
    IDirect3DSurface9* m_pTilesSurface = nullptr;
    IDirect3DSurface9* m_pNormalsSurface = nullptr;
    UINT m_uTargetWidth = 512;
    UINT m_uTargetHeight = 512;
    D3DXHANDLE m_hProceduralTiles = nullptr;
    D3DXHANDLE m_hProceduralNormals = nullptr;
    D3DXHANDLE m_hTechnique = nullptr;
};
