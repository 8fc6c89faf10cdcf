// Frames of the HDR modes on the headless device, drawn the way the
// application's frame drives the stage hooks: the scene into the back buffer,
// the second scene with the half-float environment maps into the small
// target, the filter passes, then the composite onto the restored back buffer.
// Also the stored-picture comparison of the multi-pass tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "envmap.h"
#include "shader_scene.h"

// Milliseconds spent in each stage of one HDR frame (each stage ends with the
// device's work finished, so the split is the cost of the passes).
struct HdrStageTimes {
    double firstScene = 0, capture = 0, secondScene = 0, luminanceAndBlur = 0, filterPass2 = 0, composite = 0;
};

class MultipassFrames {
  public:
    MultipassFrames(ShaderScene& scene, const FeatureSet& features);
    ~MultipassFrames();

    // The half-float environment maps of the second scene pass, from the archive.
    bool LoadHdrEnvironment();
    // Creates the scene tests and the three HDR tests and runs both
    // initialisation phases with the render-target batch between them.
    bool InitHdr();
    void ReleaseHdr();

    // The object (and with sky the sky box) with the ordinary environment maps,
    // the object drawn with objectTest (initialised by the caller) or, without
    // one, with the environment-map test.
    bool DrawPlain(bool sky = false, shaderbase* objectTest = nullptr);
    // One frame of an HDR test; times, when given, receive the stage split.
    // afterSecondScene, when given, runs between the second scene pass and the filter passes.
    bool DrawHdr(shaderbase* test, bool sky = false, HdrStageTimes* times = nullptr,
                 const std::function<void()>& afterSecondScene = {});

    shaderbase* hdrTests[4] = {}; // by HDR mode 1..3
    envmap* sceneTest = nullptr;
    skydome* skyTest = nullptr;
    IDirect3DCubeTexture9* pEnvironment16F = nullptr;
    IDirect3DCubeTexture9* pDiffuseEnvironment16F = nullptr;

  private:
    bool DrawScene(bool sky, shaderbase* objectTest);
    void Bind(IDirect3DCubeTexture9* env, IDirect3DCubeTexture9* diffuseEnv, shaderbase* objectTest);
    ShaderScene& m_Scene;
    FeatureSet m_Features;
};

// Waits until the device has finished the work queued so far.
void FinishDeviceWork(IDirect3DDevice9* device);

// Compares a BGRA picture with the stored reference of that name, block-averaged
// to 1/4 size, within a tolerance; writes the reference instead when
// GLIMMER_UPDATE_REFERENCES is set. Reports the difference on failure.
bool MatchesReference(const std::vector<uint8_t>& bgra, unsigned width, unsigned height,
                      const std::string& name);
