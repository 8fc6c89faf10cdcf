// The environment-mapping tests (envmap, envbumpmap) and the sky dome that
// shades the sky box, all from one effect file.
#pragma once

#include "shaderbase.h"

class envmap : public shaderbase {
  public:
    explicit envmap(FeatureSet features) : shaderbase(features) {}
    SHADER_TEST_OPERATIONS

    D3DXHANDLE m_hTechnique = nullptr;
};

class envbumpmap : public shaderbase {
  public:
    explicit envbumpmap(FeatureSet features) : shaderbase(features) {}
    SHADER_TEST_OPERATIONS

    D3DXHANDLE m_hTechnique = nullptr;
};

class skydome : public shaderbase {
  public:
    explicit skydome(FeatureSet features) : shaderbase(features) {}
    SHADER_TEST_OPERATIONS

    D3DXHANDLE m_hTechnique = nullptr;
};
