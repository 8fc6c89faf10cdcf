// The Fresnel reflection test.
#pragma once

#include "shaderbase.h"

// Reflectance at normal incidence of water (index 1.333) against air, in single precision.
float FresnelR0();

class fresnel : public shaderbase {
  public:
    explicit fresnel(FeatureSet features) : shaderbase(features) {}
    SHADER_TEST_OPERATIONS

    D3DXHANDLE m_hTechnique = nullptr;
};
