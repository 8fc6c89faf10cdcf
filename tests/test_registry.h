// The registry: the fixed list of shader tests and the two operations that
// create and initialise them at every device-object initialisation. The
// application owns the test pointers; it hands the registry the places where
// they live together with the device, the state manager and the back-buffer size.
#pragma once

#include "shaderbase.h"

// Slots of the application's test list, and how many of them are registered.
constexpr int kTestSlotCount = 26;
constexpr int kRegisteredTestCount = 19;
// Index of the test in force during the HDR, NPR and shadow-map steps.
constexpr int kExtraStepTestIndex = 8;

struct ShaderTestSlots {
    IDirect3DDevice9* pDevice = nullptr;
    ID3DXEffectStateManager* pStateManager = nullptr;
    UINT uWidth = 0; // back-buffer size in pixels
    UINT uHeight = 0;
    const FeatureSet* pFeatures = nullptr; // copied into each test created

    shaderbase** apTests = nullptr; // kTestSlotCount slots
    LONG* pnTestCount = nullptr;
    LONG* pnExtraStepTest = nullptr;
    shaderbase** ppSkyTest = nullptr;
    shaderbase** apHdrTests = nullptr; // indexed by HDR mode 1-3 (4 entries)
    shaderbase** ppNprTest = nullptr;
    shaderbase** ppNprTest2 = nullptr; // the same object, held for the second NPR mode
    shaderbase** ppShadowTest = nullptr;
    shaderbase** ppShadowFcTest = nullptr;
};

// Creates the tests that are missing and runs their first stage
// (InitHighPriority), before the render-target pool creates its targets.
// S_OK, or E_FAIL at the first failure.
HRESULT InitShaders_HighPriorityObjects(const ShaderTestSlots& slots);
// Second stage for every created test: AcquireSurfaces, then Init.
HRESULT InitShaders_LowPriorityObjects(const ShaderTestSlots& slots);

// The class name of the test registered at an index, or null for a slot whose
// test class is not part of this build.
const char* RegisteredTestClass(int index);
// Creates the test of a registered index (null when the slot has no class yet
// or the allocation fails).
shaderbase* CreateRegisteredTest(int index, const FeatureSet& features);

// The placeholder step of the list: no effect, no resources; its own picture
// comes from frame rendering.
class combination : public shaderbase {
  public:
    explicit combination(FeatureSet features) : shaderbase(features) {}
    SHADER_TEST_OPERATIONS
};
