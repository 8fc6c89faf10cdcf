// The bump-mapping tests: plain tangent-space bump mapping (bump).
#pragma once

#include "shaderbase.h"

class bump : public shaderbase {
  public:
    explicit bump(FeatureSet features) : shaderbase(features) {}
    SHADER_TEST_OPERATIONS

    D3DXHANDLE m_hTechnique = nullptr;
};

// Bump mapping whose bumps shadow each other: the horizon of the light's
// direction is interpolated from sixteen stored directions (four horizon maps
// of four channels each, weighted by four basis maps) and compared with the
// light's elevation.
constexpr int kHorizonMapCount = 4;

class bumpselfshadow : public shaderbase {
  public:
    explicit bumpselfshadow(FeatureSet features) : shaderbase(features) {}
    SHADER_TEST_OPERATIONS

    IDirect3DTexture9* m_apHorizonMaps[kHorizonMapCount] = {};
    IDirect3DTexture9* m_apBasisMaps[kHorizonMapCount] = {};
    D3DXHANDLE m_hTechnique = nullptr;
};
