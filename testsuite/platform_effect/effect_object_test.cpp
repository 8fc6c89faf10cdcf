// ID3DXEffect against a device without GL: pass states reach the state
// manager in order, parameters set and read by handle and by name, constants
// packed the way the shaders read them, states restored at End, and the
// messages of D3DXCreateEffectFromFileA.
#include "fake_device.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>

namespace {

// Adjacent string literals join at compile time, so the fixtures-directory macro must expand to a
// string literal; these tests use the same lighting.fx file that the parser tests check.
const char* kLighting = GLIMMER_EFFECT_FIXTURES "/lighting.fx";

// Copies the float's bytes into an integer with memcpy, avoiding a pointer cast between types.
// Float-valued render states such as depth bias are logged as a DWORD holding the IEEE bits, so
// the expected log line for -0.0005 is this pattern printed with %u.
uint32_t FloatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Logs every call and forwards it to the device.
struct RecordingStateManager : CountedObject<ID3DXEffectStateManager> {
    // The manager takes no reference to the device, so the FakeDevice must outlive it. Every
    // logged call is also forwarded, so device state changes as it would without a manager.
    IDirect3DDevice9* device;
    // Holds one formatted line per forwarded call, in call order. The tests compare the whole
    // vector, so both the order and the exact text matter.
    std::vector<std::string> log;
    explicit RecordingStateManager(IDirect3DDevice9* d) : device(d) {}

    // Formats up to three unsigned values into a 64-byte buffer, and snprintf cuts off anything
    // longer. Arguments that the format does not use are ignored, so ("VS", 0) logs just "VS".
    void Add(const char* fmt, unsigned a, unsigned b = 0, unsigned c = 0) {
        char buf[64];
        std::snprintf(buf, sizeof(buf), fmt, a, b, c);
        log.push_back(buf);
    }
    // Transform, material, light, N-patch, FVF and integer or bool constant calls return S_OK
    // without logging or forwarding. The log therefore holds only render, texture, stage, sampler,
    // shader and float-constant calls.
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) override { return S_OK; }
    HRESULT SetMaterial(const D3DMATERIAL9*) override { return S_OK; }
    HRESULT SetLight(DWORD, const D3DLIGHT9*) override { return S_OK; }
    HRESULT LightEnable(DWORD, BOOL) override { return S_OK; }
    HRESULT SetRenderState(D3DRENDERSTATETYPE s, DWORD v) override {
        Add("RS %u=%u", s, v);
        return device->SetRenderState(s, v);
    }
    HRESULT SetTexture(DWORD n, IDirect3DBaseTexture9* t) override {
        // Binding a texture logs "TX n" and unbinding logs "TX n null", but the log never records
        // which texture was bound.
        Add(t ? "TX %u" : "TX %u null", n);
        return device->SetTexture(n, t);
    }
    HRESULT SetTextureStageState(DWORD n, D3DTEXTURESTAGESTATETYPE s, DWORD v) override {
        Add("TSS %u %u=%u", n, s, v);
        return device->SetTextureStageState(n, s, v);
    }
    HRESULT SetSamplerState(DWORD n, D3DSAMPLERSTATETYPE s, DWORD v) override {
        Add("SS %u %u=%u", n, s, v);
        return device->SetSamplerState(n, s, v);
    }
    HRESULT SetNPatchMode(FLOAT) override { return S_OK; }
    HRESULT SetFVF(DWORD) override { return S_OK; }
    HRESULT SetVertexShader(IDirect3DVertexShader9* s) override {
        Add(s ? "VS" : "VS null", 0);
        return device->SetVertexShader(s);
    }
    HRESULT SetVertexShaderConstantF(UINT r, const FLOAT* f, UINT n) override {
        // Logs only the start register and the count, not the values. "VSC 0+13" means thirteen
        // four-float registers starting at register 0; the constants test checks the values on the
        // device itself.
        Add("VSC %u+%u", r, n);
        return device->SetVertexShaderConstantF(r, f, n);
    }
    HRESULT SetVertexShaderConstantI(UINT, const INT*, UINT) override { return S_OK; }
    HRESULT SetVertexShaderConstantB(UINT, const BOOL*, UINT) override { return S_OK; }
    HRESULT SetPixelShader(IDirect3DPixelShader9* s) override {
        Add(s ? "PS" : "PS null", 0);
        return device->SetPixelShader(s);
    }
    HRESULT SetPixelShaderConstantF(UINT r, const FLOAT* f, UINT n) override {
        Add("PSC %u+%u", r, n);
        return device->SetPixelShaderConstantF(r, f, n);
    }
    HRESULT SetPixelShaderConstantI(UINT, const INT*, UINT) override { return S_OK; }
    HRESULT SetPixelShaderConstantB(UINT, const BOOL*, UINT) override { return S_OK; }
};

// Each test gets a fresh FakeDevice and an effect compiled from lighting.fx, and SetUp asserts
// that creation succeeded.
struct EffectFixture : ::testing::Test {
    // Created with new and released in TearDown, where Release must return 0. Any reference the
    // effect keeps on the device after its own release would fail that check.
    FakeDevice* device = new FakeDevice();
    ID3DXEffect* effect = nullptr;
    void SetUp() override {
        ID3DXBuffer* messages = nullptr;
        ASSERT_EQ(D3DXCreateEffectFromFileA(device, kLighting, nullptr, nullptr, D3DXSHADER_NO_PRESHADER,
                                            nullptr, &effect, &messages),
                  S_OK);
        // A null message buffer shows the fixture compiled with no errors and no warnings; the
        // creation tests show that warnings also fill the buffer.
        EXPECT_EQ(messages, nullptr);
    }
    void TearDown() override {
        // A test that releases the effect itself sets the pointer to null so that it is not
        // released twice here.
        if (effect) {
            EXPECT_EQ(effect->Release(), 0u);
        }
        EXPECT_EQ(device->Release(), 0u); // the effect gave back its reference
    }
    std::string Sampler0Texture() { return device->textures[0] ? "set" : "null"; }
};

} // namespace

TEST_F(EffectFixture, PassStatesReachTheStateManagerInOrder) {
    auto* mgr = new RecordingStateManager(device);
    ASSERT_EQ(effect->SetStateManager(mgr), S_OK);
    // The creator holds the first reference and SetStateManager adds a second. Later in this test,
    // releasing the effect drops the count back to 1.
    EXPECT_EQ(mgr->refs, 2u); // the effect holds a reference
    auto* tex = new FakeTexture();
    ASSERT_EQ(effect->SetTexture("tBaseMap", tex), S_OK);

    UINT passes = 0;
    ASSERT_EQ(effect->SetTechnique(effect->GetTechniqueByName("LightingShader")), S_OK);
    // With all three DONOTSAVE flags nothing is captured at Begin, so End adds no restoring calls
    // to the log.
    ASSERT_EQ(effect->Begin(&passes, D3DXFX_DONOTSAVESTATE | D3DXFX_DONOTSAVESHADERSTATE |
                                         D3DXFX_DONOTSAVESAMPLERSTATE),
              S_OK);
    // The LightingShader technique in lighting.fx has two passes, P0 and P1.
    EXPECT_EQ(passes, 2u);
    for (UINT p = 0; p < passes; ++p) {
        ASSERT_EQ(effect->BeginPass(p), S_OK);
        ASSERT_EQ(effect->EndPass(), S_OK);
    }
    ASSERT_EQ(effect->End(), S_OK);
    // SetTechnique accepts a technique name here, where the first call passed a handle.
    ASSERT_EQ(effect->SetTechnique("Outline"), S_OK);
    // With DONOTSAVESTATE alone the Outline pass also leaves no restoring calls, since the log
    // checked below ends with that pass's own entries.
    ASSERT_EQ(effect->Begin(&passes, D3DXFX_DONOTSAVESTATE), S_OK);
    EXPECT_EQ(passes, 1u);
    ASSERT_EQ(effect->BeginPass(0), S_OK);
    effect->EndPass();
    effect->End();

    // Pass states in file order, then the sampler_state of the sampler the
    // pixel shader reads, then the constants of both shaders.
    std::vector<std::string> sampler = {"TX 0", "SS 0 6=2", "SS 0 5=2", "SS 0 7=0", "SS 0 1=3", "SS 0 2=1"};
    // Both shaders are logged before any render state. Pass 0's four render states are the
    // ZEnable, ZFunc, CullMode and AlphaBlendEnable pairs listed in the parser test.
    std::vector<std::string> expected = {"VS", "PS", "RS 7=1", "RS 23=4", "RS 22=3", "RS 27=0"};
    expected.insert(expected.end(), sampler.begin(), sampler.end());
    // At BeginPass both shaders receive the full thirteen-register constant block, even though it
    // holds globals one of them may not read.
    expected.insert(expected.end(), {"VSC 0+13", "PSC 0+13"});
    // Pass 1 reads no texture: no sampler states.
    expected.insert(expected.end(),
                    {"VS", "PS", "RS 27=1", "RS 19=5", "RS 20=6", "RS 168=7",
                     "RS 195=" + std::to_string(FloatBits(-0.0005f)), "SS 0 1=2", "VSC 0+13", "PSC 0+13"});
    // The Outline pass logs its vertex shader, a null pixel shader, one render state, and then TX
    // 0 from its Texture = <tBaseMap> state. With the pixel shader null, only vertex constants are
    // uploaded.
    expected.insert(expected.end(), {"VS", "PS null", "RS 22=2", "TX 0", "VSC 0+13"});
    EXPECT_EQ(mgr->log, expected);
    // Across both techniques there are five non-null shader assignments but only three shader
    // objects, so identical shaders are created once and reused.
    EXPECT_EQ(device->shadersCreated, 3); // once each, at first use

    tex->Release();
    // The effect is released here and the pointer set to null, so TearDown skips it and the
    // manager's count can be checked afterwards.
    effect->Release();
    effect = nullptr;
    // Releasing the effect gave back the reference it took in SetStateManager.
    EXPECT_EQ(mgr->refs, 1u);
    mgr->Release();
}

TEST_F(EffectFixture, ParametersByHandleAndByName) {
    D3DXHANDLE ambient = effect->GetParameterByName(nullptr, "fAmbient");
    ASSERT_NE(ambient, nullptr);
    float f = 0;
    EXPECT_EQ(effect->GetFloat(ambient, &f), S_OK);
    // 0.25 is the default that the parser test reads from lighting.fx.
    EXPECT_EQ(f, 0.25f); // default value
    // The value is set by name and read back through the handle fetched earlier, so both ways
    // reach the same storage.
    EXPECT_EQ(effect->SetFloat("fAmbient", 0.75f), S_OK);
    EXPECT_EQ(effect->GetFloat(ambient, &f), S_OK);
    EXPECT_EQ(f, 0.75f);

    float v[4] = {1, 2, 3, 4};
    auto* vec = reinterpret_cast<D3DXVECTOR4*>(v);
    EXPECT_EQ(effect->SetVector("LightVector", vec), S_OK);
    // Eight floats, so the same buffer can later receive both Tint vectors.
    float back[8] = {};
    EXPECT_EQ(effect->GetVector(effect->GetParameterByName(nullptr, "LightVector"),
                                reinterpret_cast<D3DXVECTOR4*>(back)),
              S_OK);
    EXPECT_EQ(std::vector<float>(back, back + 4), std::vector<float>(v, v + 4));

    float tints[8] = {1, 0, 0, 1, 0, 1, 0, 1};
    EXPECT_EQ(effect->SetVectorArray("Tint", reinterpret_cast<D3DXVECTOR4*>(tints), 2), S_OK);
    EXPECT_EQ(effect->GetVectorArray("Tint", reinterpret_cast<D3DXVECTOR4*>(back), 2), S_OK);
    EXPECT_EQ(std::vector<float>(back, back + 8), std::vector<float>(tints, tints + 8));

    LPCSTR s = nullptr;
    EXPECT_EQ(effect->GetString("LightingShader_desc", &s), S_OK);
    EXPECT_STREQ(s, "Lighting Test");
    // Annotations are reached through their parameter's handle; UIName is the first of fAmbient's
    // three annotations.
    D3DXHANDLE ui = effect->GetAnnotationByName(ambient, "UIName");
    EXPECT_EQ(effect->GetString(ui, &s), S_OK);
    EXPECT_STREQ(s, "Ambient");

    D3DXPARAMETER_DESC d;
    EXPECT_EQ(effect->GetParameterDesc("matWorldViewProj", &d), S_OK);
    // A float4x4 reports the column class, which matches the column-major register layout checked
    // in the constants test.
    EXPECT_EQ(d.Class, D3DXPC_MATRIX_COLUMNS);
    EXPECT_EQ(d.Rows * d.Columns, 16u);
    EXPECT_STREQ(d.Semantic, "WORLDVIEWPROJECTION");
    // Semantic lookup ignores case: the lowercase name finds the parameter declared with
    // WORLDVIEWPROJECTION.
    EXPECT_EQ(effect->GetParameterBySemantic(nullptr, "worldviewprojection"),
              effect->GetParameterByName(nullptr, "matWorldViewProj"));
    EXPECT_EQ(effect->GetParameterDesc("Tint", &d), S_OK);
    EXPECT_EQ(d.Elements, 2u);
    EXPECT_EQ(effect->GetParameterDesc("tBaseMap", &d), S_OK);
    EXPECT_EQ(d.Type, D3DXPT_TEXTURE);

    // Unknown names and wrong kinds fail without touching anything.
    EXPECT_EQ(effect->GetParameterByName(nullptr, "nothing"), nullptr);
    EXPECT_EQ(effect->SetFloat("nothing", 1.0f), D3DERR_INVALIDCALL);
    // Kind mismatches fail: a float setter on a texture, a texture setter on a float, and a string
    // getter on a float.
    EXPECT_EQ(effect->SetFloat("tBaseMap", 1.0f), D3DERR_INVALIDCALL);
    EXPECT_EQ(effect->SetTexture("fAmbient", nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(effect->GetString("fAmbient", &s), D3DERR_INVALIDCALL);
    EXPECT_EQ(effect->GetTechniqueByName("Nope"), nullptr);
    EXPECT_EQ(effect->SetTechnique("Nope"), D3DERR_INVALIDCALL);
}

TEST_F(EffectFixture, ConstantsUploadPackedAndOnlyWhenDirty) {
    auto* mgr = new RecordingStateManager(device);
    effect->SetStateManager(mgr);
    float m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = static_cast<float>(i + 1); // row r, column c = 4r + c + 1
    // m is laid out row-major, as D3DXMATRIX stores it; for example, m[1] = 2 is row 0, column 1.
    effect->SetMatrix("matWorldViewProj", reinterpret_cast<D3DXMATRIX*>(m));
    float light[4] = {0.5f, 0.25f, 0.125f, 0};
    effect->SetVector("LightVector", reinterpret_cast<D3DXVECTOR4*>(light));

    // Begin accepts a null pass-count pointer.
    effect->Begin(nullptr, 0);
    effect->BeginPass(0);
    // HLSL matrices are column-major in registers: register c holds column c.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_EQ(device->vsConstants[c * 4 + r], m[r * 4 + c]) << r << "," << c;
    // The globals in declaration order: LightVector after the two matrices is
    // register 8, fAmbient register 9; thirteen registers in all.
    EXPECT_EQ(std::vector<float>(device->psConstants + 32, device->psConstants + 36),
              std::vector<float>(light, light + 4));
    EXPECT_EQ(device->psConstants[36], 0.25f); // fAmbient, register 9

    // Cleared after BeginPass so that only calls caused by CommitChanges remain in the log.
    mgr->log.clear();
    EXPECT_EQ(effect->CommitChanges(), S_OK);
    EXPECT_TRUE(mgr->log.empty()); // nothing changed
    // Changing one float marks the constants dirty. CommitChanges then re-uploads all thirteen
    // registers to both shaders, not just register 9.
    effect->SetFloat("fAmbient", 0.5f);
    EXPECT_EQ(effect->CommitChanges(), S_OK);
    EXPECT_EQ(mgr->log, (std::vector<std::string>{"VSC 0+13", "PSC 0+13"}));
    // Index 36 is register 9 times four floats per register.
    EXPECT_EQ(device->psConstants[36], 0.5f);
    effect->EndPass();
    effect->End();
    mgr->Release();
}

TEST_F(EffectFixture, BeginWithoutNoSaveFlagsRestoresStatesAtEnd) {
    // These write the fake's state arrays directly, bypassing the effect, so the values that End
    // must bring back are known.
    device->renderStates[D3DRS_ALPHABLENDENABLE] = FALSE;
    device->renderStates[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    device->samplerStates[0][D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
    auto* before = new FakeVertexShader();
    // Bound on the device before Begin, so the effect has to save this shader and put it back at
    // End.
    device->SetVertexShader(before);

    effect->Begin(nullptr, 0);
    // Pass 1 turns alpha blending on and sets AddressU[0] = Mirror, as the parser test reads from
    // lighting.fx.
    effect->BeginPass(1);
    EXPECT_EQ(device->renderStates[D3DRS_ALPHABLENDENABLE], TRUE);
    EXPECT_EQ(device->samplerStates[0][D3DSAMP_ADDRESSU], (DWORD)D3DTADDRESS_MIRROR);
    EXPECT_NE(device->vs, before);
    effect->EndPass();
    effect->End();
    EXPECT_EQ(device->renderStates[D3DRS_ALPHABLENDENABLE], FALSE);
    // Pass 1 sets SrcBlend to SrcAlpha; after End it is back to ONE.
    EXPECT_EQ(device->renderStates[D3DRS_SRCBLEND], (DWORD)D3DBLEND_ONE);
    EXPECT_EQ(device->samplerStates[0][D3DSAMP_ADDRESSU], (DWORD)D3DTADDRESS_WRAP);
    EXPECT_EQ(device->vs, before);

    // Each flag keeps its kind of state as the pass left it.
    effect->Begin(nullptr, D3DXFX_DONOTSAVESHADERSTATE | D3DXFX_DONOTSAVESAMPLERSTATE);
    effect->BeginPass(1);
    effect->EndPass();
    effect->End();
    // With only the shader and sampler flags set, render states are still saved and restored.
    EXPECT_EQ(device->renderStates[D3DRS_ALPHABLENDENABLE], FALSE);
    EXPECT_EQ(device->samplerStates[0][D3DSAMP_ADDRESSU], (DWORD)D3DTADDRESS_MIRROR);
    EXPECT_NE(device->vs, before);

    effect->Begin(nullptr, D3DXFX_DONOTSAVESTATE);
    effect->BeginPass(1);
    effect->EndPass();
    effect->End();
    // DONOTSAVESTATE captures nothing, so alpha blending stays on as pass 1 left it.
    EXPECT_EQ(device->renderStates[D3DRS_ALPHABLENDENABLE], TRUE);
    before->Release();
}

TEST_F(EffectFixture, PassCallsOutOfOrderFail) {
    EXPECT_EQ(effect->BeginPass(0), D3DERR_INVALIDCALL); // before Begin
    UINT passes = 0;
    ASSERT_EQ(effect->Begin(&passes, 0), S_OK);
    EXPECT_EQ(effect->Begin(&passes, 0), D3DERR_INVALIDCALL);
    // Valid pass indices run from 0 to passes − 1, so passes itself is out of range.
    EXPECT_EQ(effect->BeginPass(passes), D3DERR_INVALIDCALL);
    // CommitChanges is valid only between BeginPass and EndPass.
    EXPECT_EQ(effect->CommitChanges(), D3DERR_INVALIDCALL); // outside a pass
    EXPECT_EQ(effect->End(), S_OK);
    // The first End closed the block, so a second End has no Begin to match and fails.
    EXPECT_EQ(effect->End(), D3DERR_INVALIDCALL);
}

TEST(EffectCreation, MessagesForMissingFilesErrorsAndWarnings) {
    auto* device = new FakeDevice();
    ID3DXEffect* effect = nullptr;
    ID3DXBuffer* messages = nullptr;
    // Even on failure the message buffer is filled, naming the path exactly as the caller passed
    // it.
    EXPECT_TRUE(FAILED(D3DXCreateEffectFromFileA(device, "no_such_effect.fx", nullptr, nullptr, 0, nullptr,
                                                 &effect, &messages)));
    // On failure the output effect pointer is left null.
    EXPECT_EQ(effect, nullptr);
    ASSERT_NE(messages, nullptr);
    EXPECT_STREQ(static_cast<const char*>(messages->GetBufferPointer()),
                 "no_such_effect.fx: error X1507: failed to open source file: 'no_such_effect.fx' "
                 "(No such file or directory)\n");
    messages->Release();

    const char* broken = "float4 PS() : COLOR { return undefinedThing; }\n"
                         "technique T { pass P { PixelShader = compile ps_2_0 PS(); } }\n";
    // When compiling from memory, messages use "memory" as the file name with (line, column).
    // Column 30 is where undefinedThing starts in the source text.
    EXPECT_TRUE(FAILED(D3DXCreateEffect(device, broken, static_cast<UINT>(strlen(broken)), nullptr, nullptr,
                                        0, nullptr, &effect, &messages)));
    ASSERT_NE(messages, nullptr);
    EXPECT_STREQ(static_cast<const char*>(messages->GetBufferPointer()),
                 "memory(1,30): error X3004: undeclared identifier 'undefinedThing'\n");
    messages->Release();

    // A warning: the effect is created and the message still comes back.
    const char* warns =
        "float3x2 m;\nfloat4 PS(float2 uv : TEXCOORD0) : COLOR { return float4(mul(uv, m), 0, 1); }\n"
        "technique T { pass P { PixelShader = compile ps_2_0 PS(); } }\n";
    ASSERT_EQ(D3DXCreateEffect(device, warns, static_cast<UINT>(strlen(warns)), nullptr, nullptr, 0, nullptr,
                               &effect, &messages),
              S_OK);
    ASSERT_NE(effect, nullptr);
    ASSERT_NE(messages, nullptr);
    EXPECT_NE(std::string(static_cast<const char*>(messages->GetBufferPointer())).find("memory(2,"),
              std::string::npos);
    messages->Release();
    effect->Release();

    // Macros reach the preprocessor.
    const char* macro = "float4 PS() : COLOR { return VALUE; }\n"
                        "technique T { pass P { PixelShader = compile ps_2_0 PS(); } }\n";
    // The macro list ends with an entry whose name and definition are both null.
    D3DXMACRO defines[] = {{"VALUE", "float4(1, 0, 0, 1)"}, {nullptr, nullptr}};
    ASSERT_EQ(D3DXCreateEffect(device, macro, static_cast<UINT>(strlen(macro)), defines, nullptr, 0, nullptr,
                               &effect, &messages),
              S_OK);
    // A compile with no diagnostics leaves the message pointer null.
    EXPECT_EQ(messages, nullptr);
    effect->Release();
    // Every effect created on this device has been released, so the device's count returns to
    // zero.
    EXPECT_EQ(device->Release(), 0u);
}

TEST(EffectCreation, ValidateTechniqueAndProfilesFollowTheCaps) {
    auto* device = new FakeDevice();
    const char* text = "float4 PS() : COLOR { return 1; }\n"
                       "technique Low { pass P { PixelShader = compile ps_2_0 PS(); } }\n"
                       "technique High { pass P { PixelShader = compile ps_3_0 PS(); } }\n";
    ID3DXEffect* effect = nullptr;
    ASSERT_EQ(D3DXCreateEffect(device, text, static_cast<UINT>(strlen(text)), nullptr, nullptr, 0, nullptr,
                               &effect, nullptr),
              S_OK);
    EXPECT_EQ(effect->ValidateTechnique("Low"), S_OK);
    // The fake device starts out reporting shader model 3, so both techniques validate and both
    // profile functions answer 3_0.
    EXPECT_EQ(effect->ValidateTechnique("High"), S_OK);
    EXPECT_STREQ(D3DXGetPixelShaderProfile(device), "ps_3_0");
    EXPECT_STREQ(D3DXGetVertexShaderProfile(device), "vs_3_0");
    // Lowering the cap after the effect was created changes ValidateTechnique's answer at once, so
    // caps are read at validation time.
    device->pixelShaderVersion = D3DPS_VERSION(2, 0);
    EXPECT_EQ(effect->ValidateTechnique("High"), E_FAIL);
    EXPECT_EQ(effect->ValidateTechnique("Low"), S_OK);
    EXPECT_STREQ(D3DXGetPixelShaderProfile(device), "ps_2_0");
    device->pixelShaderVersion = D3DPS_VERSION(1, 4);
    EXPECT_STREQ(D3DXGetPixelShaderProfile(device), "ps_1_4");
    // A null device gives a null profile string.
    EXPECT_EQ(D3DXGetPixelShaderProfile(nullptr), nullptr);
    effect->Release();
    EXPECT_EQ(device->Release(), 0u);
}

TEST(EffectCreation, EffectsOnOneDeviceShareIdenticalShaders) {
    auto* device = new FakeDevice();
    ID3DXEffect *a = nullptr, *b = nullptr;
    // The two effects are created with different flag values, yet the shader count below shows
    // they still share shader objects.
    ASSERT_EQ(D3DXCreateEffectFromFileA(device, kLighting, nullptr, nullptr, 0x100, nullptr, &a, nullptr),
              S_OK);
    ASSERT_EQ(D3DXCreateEffectFromFileA(device, kLighting, nullptr, nullptr, 0x120, nullptr, &b, nullptr),
              S_OK);
    for (ID3DXEffect* e : {a, b}) {
        // Validation alone creates the shaders, since the count is checked before either effect
        // calls Begin.
        ASSERT_EQ(e->ValidateTechnique("LightingShader"), S_OK);
    }
    EXPECT_EQ(device->shadersCreated, 3); // LightVS and two LightPS, once for both effects
    // a is released first; b must keep working with the shader objects they shared.
    a->Release();
    // The survivor keeps working with the shared objects.
    UINT passes = 0;
    ASSERT_EQ(b->Begin(&passes, 0), S_OK);
    ASSERT_EQ(b->BeginPass(0), S_OK);
    // A non-null pixel shader after BeginPass shows that b's shaders outlived a.
    EXPECT_NE(device->ps, nullptr);
    b->EndPass();
    b->End();
    b->Release();
    EXPECT_EQ(device->Release(), 0u);
}

TEST(EffectCreation, TextureStageStatesGoThroughTheManagerAndAreRestored) {
    auto* device = new FakeDevice();
    // A bracketed index selects texture stage 1. Texture | Complement combines two argument flags
    // into one value.
    const char* text =
        "technique T { pass P { ColorOp[1] = SelectArg1; ColorArg1[1] = Texture | Complement;\n"
        "                       TexCoordIndex[1] = 3; } }\n";
    ID3DXEffect* effect = nullptr;
    ASSERT_EQ(D3DXCreateEffect(device, text, static_cast<UINT>(strlen(text)), nullptr, nullptr, 0, nullptr,
                               &effect, nullptr),
              S_OK);
    auto* mgr = new RecordingStateManager(device);
    effect->SetStateManager(mgr);
    // Stage 1 ColorOp is preset so that End can be shown to restore it.
    device->stageStates[1][D3DTSS_COLOROP] = D3DTOP_MODULATE;
    effect->Begin(nullptr, 0);
    effect->BeginPass(0);
    // The stage states go through the manager in file order. The ColorArg1 value 18 is
    // D3DTA_TEXTURE (2) ORed with D3DTA_COMPLEMENT (16).
    EXPECT_EQ(mgr->log, (std::vector<std::string>{"TSS 1 1=2", "TSS 1 2=18", "TSS 1 11=3"}));
    effect->EndPass();
    effect->End();
    EXPECT_EQ(device->stageStates[1][D3DTSS_COLOROP], (DWORD)D3DTOP_MODULATE);
    // The pass set TexCoordIndex to 3, and End returned it to 0.
    EXPECT_EQ(device->stageStates[1][D3DTSS_TEXCOORDINDEX], 0u);
    effect->Release();
    mgr->Release();
    EXPECT_EQ(device->Release(), 0u);
}
