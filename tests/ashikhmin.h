// The Ashikhmin-Shirley lighting test, through three lookup textures computed
// at initialisation.
#pragma once

#include "shaderbase.h"

// Specular reflectance Rs of the model; also the effect's "Rs".
constexpr float kAshikhminRs = 0.6f;

// The lookup functions the three textures hold, at texture coordinate (u, v).
float AshikhminDiffuseTerm(float u, float v);
float AshikhminSpecularTerm(float u, float v);
float AshikhminFresnelTerm(float u, float v);

class ashikhmin : public shaderbase {
  public:
    explicit ashikhmin(FeatureSet features) : shaderbase(features) {}
    SHADER_TEST_OPERATIONS

    D3DXHANDLE m_hTechnique = nullptr;
    IDirect3DTexture9* m_pDiffuseMap = nullptr;
    IDirect3DTexture9* m_pSpecularMap = nullptr;
    IDirect3DTexture9* m_pFresnelMap = nullptr;

  private:
    bool CreateLookup(IDirect3DDevice9* device, LPD3DXFILL2D fill, IDirect3DTexture9** ppTexture);
};
