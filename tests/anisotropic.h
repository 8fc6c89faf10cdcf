// The anisotropic strand-lighting test.
#pragma once

#include "shaderbase.h"

class anisotropic : public shaderbase {
  public:
    explicit anisotropic(FeatureSet features) : shaderbase(features) {}
    SHADER_TEST_OPERATIONS

    D3DXHANDLE m_hTechnique = nullptr;
    // Loaded by Init, bound to tStrandMap by GetHandles, freed by Release.
    IDirect3DTexture9* m_pStrandMap = nullptr;
};
