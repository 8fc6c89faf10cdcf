// The registry on the headless device: both phases create and initialise the
// tests in their slots, a second initialisation reuses the same objects, a
// device without a feature leaves the tests that need it unsupported, and a
// compile error stops the phase at the failing test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "d3d9_fixture.h"
#include "fresnel.h"
#include "rt_pool.h"
#include "shader_scene.h"
#include "test_registry.h"

namespace {

// The application's test members, as the registry fills them.
struct AppTests {
    shaderbase* apTests[kTestSlotCount] = {};
    LONG nTestCount = 0;
    LONG nExtraStepTest = 0;
    shaderbase* pSkyTest = nullptr;
    shaderbase* apHdrTests[4] = {};
    shaderbase* pNprTest = nullptr;
    shaderbase* pNprTest2 = nullptr;
    shaderbase* pShadowTest = nullptr;
    shaderbase* pShadowFcTest = nullptr;

    ShaderTestSlots Slots(IDirect3DDevice9* device, ID3DXEffectStateManager* sm, const FeatureSet* features) {
        ShaderTestSlots s;
        s.pDevice = device;
        s.pStateManager = sm;
        s.uWidth = 64;
        s.uHeight = 64;
        s.pFeatures = features;
        s.apTests = apTests;
        s.pnTestCount = &nTestCount;
        s.pnExtraStepTest = &nExtraStepTest;
        s.ppSkyTest = &pSkyTest;
        s.apHdrTests = apHdrTests;
        s.ppNprTest = &pNprTest;
        s.ppNprTest2 = &pNprTest2;
        s.ppShadowTest = &pShadowTest;
        s.ppShadowFcTest = &pShadowFcTest;
        return s;
    }
    // Device-object initialisation: both phases around the render-target batch.
    HRESULT Init(const ShaderTestSlots& s) {
        StartRT_DSList();
        HRESULT hr = InitShaders_HighPriorityObjects(s);
        if (FAILED(hr)) return hr;
        hr = EndRT_DSList(s.pDevice);
        if (FAILED(hr)) return hr;
        return InitShaders_LowPriorityObjects(s);
    }
    void Release(IDirect3DDevice9* device) {
        for (shaderbase* t : apTests)
            if (t) t->Release(device);
        if (pSkyTest) pSkyTest->Release(device);
        // The borrowers before the lenders: npr may write into hdr's scene
        // copy, shadowmap_fc and the linear HDR tests run on their partners' targets.
        if (pNprTest) pNprTest->Release(device);
        for (int m = 3; m >= 1; --m)
            if (apHdrTests[m]) apHdrTests[m]->Release(device);
        if (pShadowFcTest) pShadowFcTest->Release(device);
        if (pShadowTest) pShadowTest->Release(device);
    }
    ~AppTests() {
        for (shaderbase*& t : apTests)
            delete t;
        for (shaderbase*& t : apHdrTests)
            delete t;
        delete pSkyTest;
        delete pNprTest; // pNprTest2 is the same object
        delete pShadowTest;
        delete pShadowFcTest;
    }
};

class Registry : public DeviceTest {
  protected:
    ShaderScene scene; // working directory with the effect files and the archive
};

TEST_F(Registry, BothPhasesFillTheSlotsAndReuseThemOnTheNextInitialisation) {
    FilteringStateManager* sm = new FilteringStateManager(device);
    const FeatureSet features = HeadlessFeatures();
    AppTests app;
    const ShaderTestSlots slots = app.Slots(device, sm, &features);
    ASSERT_EQ(app.Init(slots), S_OK);
    EXPECT_EQ(app.nTestCount, kRegisteredTestCount);
    EXPECT_EQ(app.nExtraStepTest, 8);
    ASSERT_NE(app.pSkyTest, nullptr);
    EXPECT_TRUE(app.pSkyTest->m_bSupported);
    for (int i = 0; i < kTestSlotCount; ++i) {
        SCOPED_TRACE(i);
        if (!RegisteredTestClass(i)) {
            EXPECT_EQ(app.apTests[i], nullptr);
            continue;
        }
        ASSERT_NE(app.apTests[i], nullptr);
        EXPECT_TRUE(app.apTests[i]->m_bSupported);
        if (i != 18) { // the placeholder has no effect
            EXPECT_EQ(app.apTests[i]->m_pStateMgr, sm);
        }
    }
    // The mode members: every one created and running on this device; one
    // NPR object serves both NPR modes.
    for (shaderbase* t : {app.pShadowTest, app.pShadowFcTest, app.pNprTest}) {
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(t->m_bSupported);
        EXPECT_NE(t->m_pEffect, nullptr);
    }
    EXPECT_EQ(app.pNprTest2, app.pNprTest);
    EXPECT_STREQ(app.pShadowTest->GetDescription(), "Shadow Mapping");
    EXPECT_STREQ(app.pNprTest->GetDescription(), "Non-Photorealistic Rendering");
    EXPECT_STREQ(app.apTests[18]->GetDescription(), "Combination Effect");
    EXPECT_STREQ(app.apTests[8]->GetDescription(), "Environment Mapping");
    // Constants set in GetHandles reach every variant the profile switches to.
    for (DWORD code : {1u, 2047u}) {
        app.apTests[6]->SelectProfile(code);
        app.apTests[16]->SelectProfile(code);
        D3DXVECTOR4 fresnel, rs;
        ASSERT_EQ(app.apTests[6]->m_pEffect->GetVector("FresnelConstants", &fresnel), D3D_OK);
        EXPECT_EQ(fresnel, D3DXVECTOR4(FresnelR0(), 10.0f, 5.0f, 0.0f));
        ASSERT_EQ(app.apTests[16]->m_pEffect->GetVector("Rs", &rs), D3D_OK);
        EXPECT_EQ(rs, D3DXVECTOR4(0.6f, 0.6f, 0.6f, 0.6f));
    }

    // Device reset: release, then initialise the same objects again.
    shaderbase* before[kTestSlotCount];
    std::copy(std::begin(app.apTests), std::end(app.apTests), before);
    shaderbase* sky = app.pSkyTest;
    app.Release(device);
    EXPECT_EQ(app.apTests[1]->m_pEffect, nullptr);
    app.nExtraStepTest = 0;
    ASSERT_EQ(app.Init(slots), S_OK);
    EXPECT_TRUE(std::equal(std::begin(app.apTests), std::end(app.apTests), before));
    EXPECT_EQ(app.pSkyTest, sky);
    EXPECT_EQ(app.nExtraStepTest, 8);
    EXPECT_NE(app.apTests[1]->m_pEffect, nullptr);
    app.Release(device);
    sm->Release();
}

TEST_F(Registry, MissingFeatureLeavesItsTestsUnsupported) {
    FilteringStateManager* sm = new FilteringStateManager(device);
    FeatureSet features = HeadlessFeatures();
    features.Volume_L16 = 0;
    AppTests app;
    ASSERT_EQ(app.Init(app.Slots(device, sm, &features)), S_OK);
    for (int i : {12, 13, 14}) { // stone, wood, tiles
        ASSERT_NE(app.apTests[i], nullptr);
        EXPECT_FALSE(app.apTests[i]->m_bSupported) << i;
        EXPECT_EQ(app.apTests[i]->m_pEffect, nullptr) << i;
    }
    EXPECT_TRUE(app.apTests[15]->m_bSupported);
    app.Release(device);
    sm->Release();
}

TEST_F(Registry, CompileErrorStopsThePhaseAtTheFailingTest) {
    std::filesystem::remove("hlsl_stone.fx");
    std::ofstream("hlsl_stone.fx") << "float4 broken( { return 1; }\n";
    setenv("GLIMMER_MSGBOX_ANSWER", "1", 1);
    FilteringStateManager* sm = new FilteringStateManager(device);
    const FeatureSet features = HeadlessFeatures();
    AppTests app;
    testing::internal::CaptureStderr();
    EXPECT_EQ(app.Init(app.Slots(device, sm, &features)), E_FAIL);
    const std::string err = testing::internal::GetCapturedStderr();
    unsetenv("GLIMMER_MSGBOX_ANSWER");
    EXPECT_NE(err.find("[HLSL compilation error]"), std::string::npos) << err;
    EXPECT_TRUE(app.apTests[10]->m_pEffect != nullptr);
    EXPECT_EQ(app.apTests[12]->m_apEffects[4], nullptr);
    for (int i = 13; i < kRegisteredTestCount; ++i) {
        if (!app.apTests[i]) continue;
        EXPECT_EQ(app.apTests[i]->m_apEffects[0], nullptr) << "test " << i << " was initialised";
    }
    EXPECT_FALSE(app.apTests[18]->m_bSupported);
    app.Release(device);
    sm->Release();
}

} // namespace
