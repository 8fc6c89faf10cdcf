// A small scene for drawing shader tests on the headless device: the run
// directory's effect files and data archive (linked into a private working
// directory), the archive's object mesh, the shared textures the frame hands
// to the tests, a camera looking at the object, and the effect state manager.
#pragma once

#include <d3dx9.h>

#include <memory>
#include <string>
#include <vector>

#include "scene_object.h"
#include "shaderbase.h"
#include "state_manager.h"
#include "temp_dir.h"

struct SharedTextures {
    IDirect3DTexture9* pBaseMap = nullptr;
    IDirect3DTexture9* pNormalMap = nullptr;
    IDirect3DVolumeTexture9* pNoiseMap = nullptr;
    IDirect3DCubeTexture9* pEnvironmentMap = nullptr;
    IDirect3DCubeTexture9* pDiffuseEnvironmentMap = nullptr;

    // Builds them from the data archive in the working directory; false on a failure.
    bool Load(IDirect3DDevice9* device);
    void Release();
};

class ShaderScene {
  public:
    // Enters a private working directory holding links to the run directory's
    // files. Call Create with the device next.
    ShaderScene();
    ~ShaderScene();

    bool Create(IDirect3DDevice9* device, UINT width, UINT height);
    void Destroy();

    // Both initialisation phases of one test, with the render-target batch between them.
    bool InitTest(shaderbase* test);
    // Binds the shared textures, sets the matrices and draws the object (or,
    // with sky, the sky box) with the test over a cleared background, inside
    // BeginScene / EndScene, with gamma-correct frame-buffer writes (the scene
    // raises g_bGammaFbw while it lives).
    bool DrawFrame(shaderbase* test, bool sky = false);

    IDirect3DDevice9* device = nullptr;
    FilteringStateManager* stateManager = nullptr;
    MeshObject object{"object.x"};
    MeshObject skybox{"skybox.x"};
    SharedTextures shared;
    UINT width = 0, height = 0;
    D3DXMATRIX world, view, proj;
    D3DXVECTOR3 eye{0.0f, 0.6f, -3.0f};
    static constexpr D3DCOLOR kBackground = 0xFF203040;

  private:
    ScopedTempDir m_dir;
    INT m_nGammaFbw = 0;
};

// The features of the headless device as the tests see them.
FeatureSet HeadlessFeatures();

// Every class that draws the object: the registered single-pass tests and the sky dome.
struct DrawableTest {
    std::string name;
    int index; // slot in the test list, -1 for the sky dome
};
std::vector<DrawableTest> DrawableTests();
shaderbase* CreateDrawable(const DrawableTest& test, const FeatureSet& features);
