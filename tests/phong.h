// The Phong lighting tests: directional, point and spot light.
#pragma once

#include "shaderbase.h"

// Each of the three classes keeps its own technique handle, which stays null until GetHandles
// finds its technique in the current effect.
class phong : public shaderbase {
  public:
    explicit phong(FeatureSet features) : shaderbase(features) {}
    SHADER_TEST_OPERATIONS

    D3DXHANDLE m_hTechnique = nullptr;
};

class phongpoint : public shaderbase {
  public:
    explicit phongpoint(FeatureSet features) : shaderbase(features) {}
    SHADER_TEST_OPERATIONS

    D3DXHANDLE m_hTechnique = nullptr;
};

// Same layout as phong; only the technique it looks up differs.
class phongspot : public shaderbase {
  public:
    explicit phongspot(FeatureSet features) : shaderbase(features) {}
    SHADER_TEST_OPERATIONS

    D3DXHANDLE m_hTechnique = nullptr;
};
