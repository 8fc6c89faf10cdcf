// The diffuse (Lambert) lighting test.
#pragma once

#include "shaderbase.h"

class diffuse : public shaderbase {
  public:
    explicit diffuse(FeatureSet features) : shaderbase(features) {}
    SHADER_TEST_OPERATIONS

    D3DXHANDLE m_hTechnique = nullptr;
};
