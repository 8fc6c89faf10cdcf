// The procedural stone test.
#pragma once

#include "shaderbase.h"

// Its only own state is the technique handle that GetHandles fills and Render uses.
class stone : public shaderbase {
  public:
    explicit stone(FeatureSet features) : shaderbase(features) {}
    SHADER_TEST_OPERATIONS

    D3DXHANDLE m_hTechnique = nullptr;
};
