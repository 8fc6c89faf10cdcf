// The effect state manager against a recording device: which changes are
// filtered and which reach the device, the counters and their texts, the
// cache reset, validation lines, reference counting, the default state, and
// an effect whose every pass state goes through the manager.
#include "render_core_fakes.h"
#include "state_manager.h"
#include "temp_dir.h"

#include <d3dx9.h>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Each test gets a RecordingDevice, a manager built on it, and one texture and one pixel shader.
// TearDown checks that every reference is given back.
struct StateManagerTest : ::testing::Test {
    ScopedTempDir dir; // debug.log goes here
    // Created here with the fixture's own reference, which TearDown releases last.
    RecordingDevice* device = new RecordingDevice();
    // TearDown skips it when null, since a test that releases the manager itself sets it to null.
    StateManagerBase* sm = nullptr;
    FakeTexture* texA = new FakeTexture();
    FakePixelShader* ps = new FakePixelShader();

    void SetUp() override {
        sm = CreateStateManager(device);
        ASSERT_NE(sm, nullptr);
        // Drops whatever creation sent to the device, so each test sees only its own calls.
        device->calls.clear();
    }
    void TearDown() override {
        if (sm) {
            // The manager must be down to its last reference here; an extra AddRef left in a test
            // fails this.
            EXPECT_EQ(sm->Release(), 0u);
        }
        texA->Release();
        ps->Release();
        EXPECT_EQ(device->Release(), 0u); // the manager gave back its device reference
    }
    std::string Log() { return ReadFileText("debug.log"); }
};

} // namespace

// Creation resets the cache first, so the log starts with DirtyCachedValues; a null device gives
// no manager at all.
TEST_F(StateManagerTest, CreationLogsAndStartsWithAnEmptyCache) {
    EXPECT_EQ(Log(), "DirtyCachedValues\nState Manager success\n");
    StateManagerBase* none = CreateStateManager(nullptr);
    EXPECT_EQ(none, nullptr);
}

// One call each, in order, on a fresh manager: whether it reached the device.
TEST_F(StateManagerTest, RedundantChangesAreFilteredOthersForwarded) {
    // Steps run in order and depend on each other: an "again" step is filtered only because the
    // step before it cached the same value.
    struct Step {
        const char* what;
        std::function<HRESULT(StateManagerBase*)> call;
        const char* reached; // the device call, or nullptr when filtered
    };
    // Only the register and count show in the recorded text, so the values themselves never
    // matter.
    const float constants[4] = {1, 2, 3, 4};
    const Step steps[] = {
        // Textures and shaders start as NULL, states as unknown.
        {"texture NULL", [](auto* s) { return s->SetTexture(0, nullptr); }, nullptr},
        {"pixel shader NULL", [](auto* s) { return s->SetPixelShader(nullptr); }, nullptr},
        {"vertex shader NULL", [](auto* s) { return s->SetVertexShader(nullptr); }, nullptr},
        {"unknown mark", [](auto* s) { return s->SetRenderState(D3DRS_FOGCOLOR, kUnknownStateValue); },
         nullptr},
        {"ZENABLE", [](auto* s) { return s->SetRenderState(D3DRS_ZENABLE, 1); }, "RS 7=1"},
        {"ZENABLE again", [](auto* s) { return s->SetRenderState(D3DRS_ZENABLE, 1); }, nullptr},
        {"ZENABLE changed", [](auto* s) { return s->SetRenderState(D3DRS_ZENABLE, 0); }, "RS 7=0"},
        {"sampler 0", [](auto* s) { return s->SetSamplerState(0, D3DSAMP_MAGFILTER, 2); }, "SS 0 5=2"},
        {"sampler 0 again", [](auto* s) { return s->SetSamplerState(0, D3DSAMP_MAGFILTER, 2); }, nullptr},
        {"sampler 1 differs", [](auto* s) { return s->SetSamplerState(1, D3DSAMP_MAGFILTER, 2); },
         "SS 1 5=2"},
        {"stage 3", [](auto* s) { return s->SetTextureStageState(3, D3DTSS_COLOROP, 4); }, "TSS 3 1=4"},
        {"stage 3 again", [](auto* s) { return s->SetTextureStageState(3, D3DTSS_COLOROP, 4); }, nullptr},
        {"texture", [this](auto* s) { return s->SetTexture(0, texA); }, "TX 0"},
        {"texture again", [this](auto* s) { return s->SetTexture(0, texA); }, nullptr},
        {"pixel shader", [this](auto* s) { return s->SetPixelShader(ps); }, "PS"},
        {"pixel shader again", [this](auto* s) { return s->SetPixelShader(ps); }, nullptr},
        // Outside the cache: forwarded every time.
        {"vertex sampler",
         [](auto* s) { return s->SetSamplerState(D3DVERTEXTEXTURESAMPLER0, D3DSAMP_MINFILTER, 1); },
         "SS 257 6=1"},
        {"vertex sampler again",
         [](auto* s) { return s->SetSamplerState(D3DVERTEXTEXTURESAMPLER0, D3DSAMP_MINFILTER, 1); },
         "SS 257 6=1"},
        {"vertex texture", [](auto* s) { return s->SetTexture(D3DVERTEXTEXTURESAMPLER0, nullptr); },
         "TX 257 null"},
        // Never filtered.
        {"FVF", [](auto* s) { return s->SetFVF(0x144); }, "FVF 324"},
        {"FVF again", [](auto* s) { return s->SetFVF(0x144); }, "FVF 324"},
        {"constants", [&](auto* s) { return s->SetVertexShaderConstantF(2, constants, 1); }, "VSC 2+1"},
        {"constants again", [&](auto* s) { return s->SetVertexShaderConstantF(2, constants, 1); }, "VSC 2+1"},
    };
    // Of the 23 steps, 14 reach the device. The frame stats must therefore read 23 total and 9
    // filtered, since every call counts toward the total, whether forwarded or not.
    int forwarded = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        size_t before = device->calls.size();
        EXPECT_EQ(step.call(sm), S_OK);
        if (step.reached) {
            // ASSERT so that back() below is surely this step's call; a second device call would
            // make the comparison meaningless.
            ASSERT_EQ(device->calls.size(), before + 1);
            EXPECT_EQ(device->calls.back(), step.reached);
            ++forwarded;
        } else {
            EXPECT_EQ(device->calls.size(), before);
        }
    }
    int total = (int)std::size(steps);
    // This is the first GetFrameStats call, so the counts cover exactly the steps above.
    EXPECT_STREQ(sm->GetFrameStats(),
                 ("Frame Stats:\nTotal State Changes (Per Frame): " + std::to_string(total) +
                  "\nRedundants Filtered (Per Frame): " + std::to_string(total - forwarded))
                     .c_str());
}

// Reading the stats restarts the counters: two ZENABLE calls (one filtered) plus an FVF give 3 and
// 1, and the next read gives zeros.
TEST_F(StateManagerTest, FrameStatsRestartEachCall) {
    sm->SetRenderState(D3DRS_ZENABLE, 1);
    sm->SetRenderState(D3DRS_ZENABLE, 1);
    sm->SetFVF(0);
    EXPECT_STREQ(sm->GetFrameStats(), "Frame Stats:\nTotal State Changes (Per Frame): 3\nRedundants Filtered "
                                      "(Per Frame): 1");
    // No changes since: a frame of zeros, and the same text after that.
    EXPECT_STREQ(sm->GetFrameStats(), "Frame Stats:\nTotal State Changes (Per Frame): 0\nRedundants Filtered "
                                      "(Per Frame): 0");
    // A third read with still no changes must give the same zero text again.
    LPCSTR text = sm->GetFrameStats();
    EXPECT_STREQ(text,
                 "Frame Stats:\nTotal State Changes (Per Frame): 0\nRedundants Filtered (Per Frame): 0");

    // The plain forwarding manager has no redundant line and filters nothing.
    auto* forwarding = new ForwardingStateManager(device);
    // Cleared after construction, so only the two SetRenderState calls are compared.
    device->calls.clear();
    // Before any change the forwarding manager's text is empty, unlike the caching manager, which
    // prints zeros.
    EXPECT_STREQ(forwarding->GetFrameStats(), "");
    forwarding->SetRenderState(D3DRS_ZENABLE, 1);
    forwarding->SetRenderState(D3DRS_ZENABLE, 1);
    // Both identical calls reach the device: nothing is filtered.
    EXPECT_EQ(device->calls, (std::vector<std::string>{"RS 7=1", "RS 7=1"}));
    EXPECT_STREQ(forwarding->GetFrameStats(), "Frame Stats:\nTotal State Changes (Per Frame): 2");
    // Its only reference; releasing it must also return its device reference, or TearDown's zero
    // check on the device fails.
    EXPECT_EQ(forwarding->Release(), 0u);
}

// The device rejects the first CULLMODE call and the error is passed back. The manager still
// caches CW, so the identical retry is filtered and returns S_OK with no device call.
TEST_F(StateManagerTest, FailedDeviceCallIsReturnedAndCacheKeepsTheValue) {
    device->failNext = D3DERR_INVALIDCALL;
    EXPECT_EQ(sm->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW), D3DERR_INVALIDCALL);
    device->calls.clear();
    EXPECT_EQ(sm->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW), S_OK);
    EXPECT_TRUE(device->calls.empty());
    // Unfiltered operations return the device's result unchanged too.
    EXPECT_EQ(sm->SetTransform(D3DTS_VIEW, nullptr), E_NOTIMPL);
}

// After DirtyCachedValues, the ZENABLE and sampler values are sent again. The unknown mark and the
// NULL texture and shader are filtered, because the reset sets them to NULL in the cache while the
// device still holds texA.
TEST_F(StateManagerTest, DirtyCachedValuesForgetsStatesButTexturesBecomeNull) {
    sm->SetRenderState(D3DRS_ZENABLE, 1);
    sm->SetSamplerState(2, D3DSAMP_ADDRESSU, 3);
    sm->SetTexture(1, texA);
    sm->SetPixelShader(ps);
    // Restarts the counters, so the final stats cover only the five calls after the reset: 5
    // total, 3 filtered (unknown mark, texture, shader).
    sm->GetFrameStats();
    device->calls.clear();

    sm->DirtyCachedValues();
    sm->SetRenderState(D3DRS_ZENABLE, 1);
    sm->SetSamplerState(2, D3DSAMP_ADDRESSU, 3);
    sm->SetRenderState(D3DRS_AMBIENT, kUnknownStateValue);
    // The device still holds the texture and shader, but the cache says NULL.
    sm->SetTexture(1, nullptr);
    sm->SetPixelShader(nullptr);
    EXPECT_EQ(device->calls, (std::vector<std::string>{"RS 7=1", "SS 2 1=3"}));
    // texA stays bound on the device because the NULL texture never reached it.
    EXPECT_NE(device->textures[1], nullptr);
    EXPECT_NE(Log().find("DirtyCachedValues\n"), std::string::npos);
    // The counters run on across the reset.
    EXPECT_STREQ(sm->GetFrameStats(), "Frame Stats:\nTotal State Changes (Per Frame): 5\nRedundants Filtered "
                                      "(Per Frame): 3");
}

// ValidateValues writes one line for each cached value the device disagrees with, as "value:
// cached (device)". The cached 0xFFFFFFFF prints signed as -1. ZENABLE still matches, so it gets
// no line.
TEST_F(StateManagerTest, ValidateValuesReportsWhatTheDeviceDisagreesWith) {
    sm->SetRenderState(D3DRS_ZENABLE, 1);
    sm->SetRenderState(D3DRS_STENCILMASK, 0xFFFFFFFF);
    sm->SetSamplerState(4, D3DSAMP_MINFILTER, 2);
    sm->SetTextureStageState(1, D3DTSS_ALPHAOP, 2);
    // Changed behind the manager's back.
    device->renderStates[D3DRS_STENCILMASK] = 0xFF;
    device->samplerStates[4][D3DSAMP_MINFILTER] = 1;
    device->stageStates[1][D3DTSS_ALPHAOP] = 7;
    sm->ValidateValues();
    std::string log = Log();
    std::string expected = "ValidateValues - begin -----------------------\n"
                           "(invalid filtered value) SetRenderState: state: 58  value: -1 (255)\n"
                           "(invalid filtered value) SetSamplerState: stage: 4 state: 6  value: 2 (1)\n"
                           "(invalid filtered value) SetTextureStageState: stage: 1 state: 4  value: 2 (7)\n"
                           "ValidateValues - end -----------------------\n";
    // Only the log's tail is compared, because creation lines come first; the ASSERT keeps substr
    // from throwing when the log is shorter.
    ASSERT_GE(log.size(), expected.size());
    EXPECT_EQ(log.substr(log.size() - expected.size()), expected);
    // Nothing is corrected.
    EXPECT_EQ(device->renderStates[D3DRS_STENCILMASK], 0xFFu);
}

// Each successful QueryInterface adds a reference: 1 at creation plus 2 makes AddRef return 4. A
// failed query writes null to out and adds none.
TEST_F(StateManagerTest, InterfacesAndReferenceCounting) {
    void* out = nullptr;
    EXPECT_EQ(sm->QueryInterface(IID_ID3DXEffectStateManager, &out), S_OK);
    EXPECT_EQ(out, static_cast<ID3DXEffectStateManager*>(sm));
    EXPECT_EQ(sm->QueryInterface(IID_IUnknown, &out), S_OK);
    EXPECT_EQ(sm->QueryInterface(IID_ID3DXEffect, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(sm->AddRef(), 4u);
    EXPECT_EQ(sm->Release(), 3u);
    EXPECT_EQ(sm->Release(), 2u);
    EXPECT_EQ(sm->Release(), 1u);
    // The fixture's own reference plus the manager's.
    EXPECT_EQ(device->refs, 2u); // the device reference lives as long as the manager
    EXPECT_EQ(sm->Release(), 0u);
    // Already released to zero here; null makes TearDown skip its own Release.
    sm = nullptr;
    EXPECT_EQ(device->refs, 1u);
    // The forwarding manager has no own texts.
    auto* forwarding = new ForwardingStateManager(device);
    // The forwarding manager's GetUsedTextures, ValidateValues and DirtyCachedValues only log
    // their names. Those three lines are 16 + 15 + 18 = 49 characters, the tail compared below.
    EXPECT_EQ(forwarding->GetUsedTextures(), 0);
    forwarding->ValidateValues();
    forwarding->DirtyCachedValues();
    EXPECT_EQ(forwarding->Release(), 0u);
    std::string log = Log();
    EXPECT_EQ(log.substr(log.size() - 49), "GetUsedTextures\nValidateValues\nDirtyCachedValues\n");
}

// ApplyDefaultDeviceState sends 2 shaders, 8 stage textures, 103 render states, 16 x 13 sampler
// states and 8 x 18 stage states. The 10 NULL shaders and textures are filtered. The stats then
// read 2 + 103 + 8 + 208 + 144 = 465 total and 10 filtered.
TEST_F(StateManagerTest, DefaultDeviceState) {
    ASSERT_EQ(ApplyDefaultDeviceState(sm), S_OK);
    // Shaders and stage textures are already NULL in a fresh cache: none of
    // them reaches the device; every state does, render states ascending.
    int renderStates = 0, samplerStates = 0, stageStates = 0;
    // Starts at -1 so the first render state, whatever its number, counts as ascending.
    int lastRenderState = -1;
    bool ascending = true;
    for (const std::string& call : device->calls) {
        unsigned a = 0, b = 0, c = 0;
        // The literal prefixes keep the patterns apart ("RS" fails on "SS", "SS" fails on "TSS").
        // Any TX, VS or PS line falls through to the failure, proving those calls were filtered.
        if (sscanf(call.c_str(), "RS %u=%u", &a, &b) == 2) {
            ascending = ascending && (int)a > lastRenderState;
            lastRenderState = (int)a;
            ++renderStates;
        } else if (sscanf(call.c_str(), "SS %u %u=%u", &a, &b, &c) == 3) {
            ++samplerStates;
        } else if (sscanf(call.c_str(), "TSS %u %u=%u", &a, &b, &c) == 3) {
            ++stageStates;
        } else {
            ADD_FAILURE() << "unexpected device call " << call;
        }
    }
    EXPECT_TRUE(ascending);
    EXPECT_EQ(renderStates, 103);
    EXPECT_EQ(samplerStates, 16 * 13);
    EXPECT_EQ(stageStates, 8 * 18);
    EXPECT_EQ(device->renderStates[D3DRS_POINTSIZE_MAX], 0x42800000u); // 64.0
    EXPECT_EQ(device->renderStates[D3DRS_FOGCOLOR], 0x00FFFFFFu);
    // Sampler 15 is the last of the 16 samplers, so all of them got their defaults.
    EXPECT_EQ(device->samplerStates[15][D3DSAMP_DMAPOFFSET], 256u);
    EXPECT_EQ(device->stageStates[0][D3DTSS_COLOROP], (DWORD)D3DTOP_MODULATE);
    EXPECT_EQ(device->stageStates[5][D3DTSS_COLOROP], (DWORD)D3DTOP_DISABLE);
    // Each stage's texture coordinate index is its own stage number.
    EXPECT_EQ(device->stageStates[5][D3DTSS_TEXCOORDINDEX], 5u);
    std::string total = std::to_string(2 + renderStates + 8 + samplerStates + stageStates);
    EXPECT_EQ(sm->GetFrameStats(), "Frame Stats:\nTotal State Changes (Per Frame): " + total +
                                       "\nRedundants Filtered (Per Frame): 10");
    // Cache and device agree afterwards.
    std::string log = Log();
    // The test never calls ValidateValues itself, so this empty begin/end pair comes from
    // ApplyDefaultDeviceState and means nothing disagreed.
    EXPECT_NE(log.find("ValidateValues - begin -----------------------\nValidateValues - end "
                       "-----------------------\n"),
              std::string::npos);
    // A null manager is rejected with E_FAIL.
    EXPECT_EQ(ApplyDefaultDeviceState(nullptr), E_FAIL);
}

// An effect with the manager installed sets every pass state through it:
// what reaches the device is exactly what the manager forwarded, and a second
// run of the same passes is mostly filtered.
TEST_F(StateManagerTest, EffectPassesGoThroughTheManager) {
    // D3DX builds a real effect from the shader source on the recording device.
    ID3DXEffect* effect = nullptr;
    ID3DXBuffer* messages = nullptr;
    ASSERT_EQ(D3DXCreateEffectFromFileA(device,
                                        GLIMMER_SOURCE_DIR "/testsuite/platform_effect/fx/lighting.fx",
                                        nullptr, nullptr, 0, nullptr, &effect, &messages),
              S_OK);
    // From here on, the effect's state changes go to sm instead of the device.
    ASSERT_EQ(effect->SetStateManager(sm), S_OK);
    auto* texture = new FakeTexture();
    effect->SetTexture("tBaseMap", texture);
    // Clearing the calls and reading the stats once start both counts at zero for the first run.
    device->calls.clear();
    sm->GetFrameStats();

    // Begin with flags 0 makes the effect save and restore state around each technique. An ASSERT
    // failing inside this lambda leaves only the lambda, so the test goes on to the checks below.
    auto runTechniques = [&] {
        for (const char* technique : {"LightingShader", "Outline"}) {
            UINT passes = 0;
            ASSERT_EQ(effect->SetTechnique(technique), S_OK);
            ASSERT_EQ(effect->Begin(&passes, 0), S_OK); // saves and restores state
            for (UINT p = 0; p < passes; ++p) {
                ASSERT_EQ(effect->BeginPass(p), S_OK);
                ASSERT_EQ(effect->CommitChanges(), S_OK);
                ASSERT_EQ(effect->EndPass(), S_OK);
            }
            ASSERT_EQ(effect->End(), S_OK);
        }
    };
    // Parses both numbers from the stats text; reading it also restarts the counters for the
    // second run.
    auto counts = [&](int& total, int& redundant) {
        ASSERT_EQ(sscanf(sm->GetFrameStats(),
                         "Frame Stats:\nTotal State Changes (Per Frame): %d\nRedundants "
                         "Filtered (Per Frame): %d",
                         &total, &redundant),
                  2);
    };
    runTechniques();
    int total = 0, redundant = 0;
    counts(total, redundant);
    // The text before the first space names the call kind, so "VS null" and "VS" both count as VS.
    std::set<std::string> kinds;
    for (const std::string& call : device->calls)
        kinds.insert(call.substr(0, call.find(' ')));
    // Render, sampler, texture, both shaders and both constant sets were all sent.
    EXPECT_EQ(kinds, (std::set<std::string>{"RS", "SS", "TX", "VS", "PS", "VSC", "PSC"}));
    // Every call the manager forwarded reached the device exactly once, and nothing reached it by
    // another path.
    EXPECT_EQ((int)device->calls.size(), total - redundant);

    device->calls.clear();
    runTechniques();
    int total2 = 0, redundant2 = 0;
    counts(total2, redundant2);
    // The same passes give the same number of state changes, and the second run now finds some
    // values already cached.
    EXPECT_EQ(total2, total);
    EXPECT_EQ((int)device->calls.size(), total2 - redundant2);
    EXPECT_GT(redundant2, 0);

    effect->Release();
    texture->Release();
}
