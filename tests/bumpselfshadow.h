// The bump-mapping tests: plain tangent-space bump mapping (bump).
#pragma once

#include "shaderbase.h"

class bump : public shaderbase {
  public:
    explicit bump(FeatureSet features) : shaderbase(features) {}
    SHADER_TEST_OPERATIONS

    D3DXHANDLE m_hTechnique = nullptr;
};
