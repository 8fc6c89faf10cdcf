// The two-tone metallic car-paint test.
#pragma once

#include "shaderbase.h"

// carshader holds one technique handle and three texture pointers, all null until code outside
// this header assigns them.
class carshader : public shaderbase {
  public:
    explicit carshader(FeatureSet features) : shaderbase(features) {}
    SHADER_TEST_OPERATIONS

    D3DXHANDLE m_hTechnique = nullptr;
    IDirect3DTexture9* m_pWavyMap = nullptr;
    IDirect3DTexture9* m_pPaintMap = nullptr;
    IDirect3DTexture9* m_pFleckMap = nullptr;
};
