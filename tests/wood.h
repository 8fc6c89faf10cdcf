// The procedural wood test: rings from the noise volume and a pulse train.
#pragma once

#include "shaderbase.h"

class wood : public shaderbase {
  public:
    explicit wood(FeatureSet features) : shaderbase(features) {}
    SHADER_TEST_OPERATIONS

    D3DXHANDLE m_hTechnique = nullptr;
    IDirect3DTexture9* m_pPulseTrainMap = nullptr;
};
