// The refraction test with a gloss map.
#pragma once

#include "shaderbase.h"

class refraction : public shaderbase {
  public:
    explicit refraction(FeatureSet features) : shaderbase(features) {}
    SHADER_TEST_OPERATIONS

    D3DXHANDLE m_hTechnique = nullptr;
    IDirect3DTexture9* m_pGlossMap = nullptr;
};
