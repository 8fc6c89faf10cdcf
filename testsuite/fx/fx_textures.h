// The textures and constants each test of the program gives its effect
// (beyond the shared ones), and how it draws: most draw the mesh with every
// pass; tiles first draws its pattern and normals into two render targets.
#pragma once

#include "fx_scene.h"

#include <string>
#include <vector>

namespace fxcheck {

// The three lookup textures of the Ashikhmin-Shirley effect, 256 x 256 R32F.
float AshikhminDiffuse(float u, float v);
float AshikhminSpecular(float u, float v);
float AshikhminFresnel(float u, float v);

class TestTextures {
  public:
    // name: the test's name ("carshader", "tiles", ...).
    bool Create(IDirect3DDevice9* device, const std::string& name);
    void Bind(ID3DXEffect* effect);
    void Draw(IDirect3DDevice9* device, ID3DXEffect* effect, IDirect3DVertexDeclaration9* decl,
              const TriMesh& mesh);
    void Release();

  private:
    struct Named {
        std::string parameter;
        IDirect3DBaseTexture9* texture;
    };
    std::string name_;
    std::vector<Named> textures_;
    std::vector<std::pair<std::string, D3DXVECTOR4>> vectors_;
    std::vector<std::pair<std::string, float>> floats_;
    IDirect3DTexture9* tilesTarget_ = nullptr;
    IDirect3DTexture9* normalsTarget_ = nullptr;
};

} // namespace fxcheck
