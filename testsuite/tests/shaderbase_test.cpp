// The test interface and effect building on the headless device, with the
// device's shader profile scripted: which effect-table entries each device
// gets and for which profile they were compiled, profile checks and names,
// the feature check, profile switching with the binding caches, and compile
// failures reported in the "HLSL compilation error" box.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "d3d9_fixture.h"
#include "glimmer_shader_blob.h"
#include "scripted_caps_device.h"
#include "shaderbase.h"
#include "temp_dir.h"

namespace {

// Whether a temporary effect file ("tmp-XXXXXX.fx") is left in the working directory.
bool AnyTemporaryEffect() {
    // rfind from position 0 is a prefix test, so any entry whose name starts with "tmp" counts;
    // only the current directory is scanned.
    for (const auto& entry : std::filesystem::directory_iterator("."))
        if (entry.path().filename().string().rfind("tmp", 0) == 0) return true;
    return false;
}

// A small effect with the shape of the real ones: half types, 2.0 profiles,
// the common parameters and a description string.
const char* kProbeEffect = R"(
float4x4 matWorldViewProj;
float4 LightVector;
texture tBaseMap;
sampler2D sBase = sampler_state { Texture = <tBaseMap>; MinFilter = Linear; MagFilter = Linear; };
string ProbeShader_desc = "Probe Shader";
struct VS_OUT { float4 pos : POSITION; half3 n : TEXCOORD0; float2 uv : TEXCOORD1; };
VS_OUT vs(float4 p : POSITION, float3 n : NORMAL, float2 uv : TEXCOORD0) {
    VS_OUT o; o.pos = mul(p, matWorldViewProj); o.n = n; o.uv = uv; return o;
}
half4 ps(VS_OUT i) : COLOR {
    half l = saturate(dot(normalize(i.n), LightVector.xyz));
    return half4(l * tex2D(sBase, i.uv).rgb, 1);
}
technique ProbeShader { pass P0 { VertexShader = compile vs_2_0 vs(); PixelShader = compile ps_2_0 ps(); } }
)";

// A minimal test over probe.fx. SHADER_TEST_OPERATIONS declares the operations defined below.
// m_nGetHandles counts GetHandles calls, so the tests can see when handles are re-read. m_pszFile
// can be pointed at another effect before Init.
class probe : public shaderbase {
  public:
    explicit probe(FeatureSet f) : shaderbase(f) {}
    SHADER_TEST_OPERATIONS
    D3DXHANDLE m_hTechnique = nullptr;
    int m_nGetHandles = 0;
    const char* m_pszFile = "probe.fx";
};

bool probe::Init(IDirect3DDevice9* device, ID3DXEffectStateManager* sm, UINT, UINT, shaderbase*) {
    bool supported = false;
    if (!BeginInit(device, sm, m_pszFile, &supported)) return false;
    // An unmet requirement is not an error: Init succeeds with m_bSupported false. Skipping
    // FinishInit leaves every effect slot null and GetHandles uncalled, as
    // UnmetRequirementLeavesTheTestUnsupported checks.
    if (!supported) return true;
    return FinishInit();
}
void probe::GetHandles() {
    // Counted before the support check, so calls made while unsupported are counted too.
    ++m_nGetHandles;
    if (!m_bSupported) return;
    GetCommonHandles();
    m_hTechnique = FindTechnique("ProbeShader");
}
bool probe::SetMatrices(IDirect3DDevice9*, D3DXMATRIX w, D3DXMATRIX v, D3DXMATRIX p, D3DXVECTOR3 e) {
    return SetCommonMatrices(w, v, p, e, false);
}
void probe::Render(IDirect3DDevice9*, ID3DXMesh* mesh, void*) {
    RenderMesh(m_hTechnique, mesh);
}
bool probe::Release(IDirect3DDevice9*) {
    // An unsupported test built no effects, so there is nothing to release.
    if (!m_bSupported) return true;
    ReleaseEffects();
    return true;
}
const char* probe::GetDescription() {
    return ReadDescription("ProbeShader_desc");
}

// Every feature except the two 2.x-extended flags, which CheckRequirements raises when the device
// offers them.
FeatureSet AllFeatures() {
    FeatureSet f;
    f.SetAll(1);
    f.PS_2X = 0;
    f.VS_2X = 0;
    return f;
}

// The pixel-shader version token of the first pass of an effect variant, read
// from the shader the pass sets on the device.
DWORD PixelVersion(IDirect3DDevice9* device, ID3DXEffect* effect) {
    // Applying the first pass of technique 0 puts its pixel shader on the device, and the bytecode
    // is then read back from the device. Any failing step gives 0, which matches no version in the
    // table. The size is queried with a null buffer first, and a blob shorter than the header is
    // not read. The low 16 bits of the token hold major and minor, so 0xFFFF0300 masks to 0x300.
    UINT passes = 0;
    if (FAILED(effect->SetTechnique(effect->GetTechnique(0))) || FAILED(effect->Begin(&passes, 0))) return 0;
    DWORD version = 0;
    if (SUCCEEDED(effect->BeginPass(0))) {
        IDirect3DPixelShader9* ps = nullptr;
        UINT size = 0;
        if (SUCCEEDED(device->GetPixelShader(&ps)) && ps && SUCCEEDED(ps->GetFunction(nullptr, &size)) &&
            size >= sizeof(GlimmerShaderBlobHeader)) {
            std::vector<BYTE> blob(size);
            ps->GetFunction(blob.data(), &size);
            version = reinterpret_cast<const GlimmerShaderBlobHeader*>(blob.data())->shaderVersion & 0xFFFF;
        }
        // GetPixelShader adds a reference, which is dropped here whether or not the blob was read.
        if (ps) ps->Release();
        effect->EndPass();
    }
    effect->End();
    return version;
}

class ShaderBaseTest : public DeviceTest {
  protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // probe.fx goes into the fixture's temporary directory, where Init opens it by its bare
        // name.
        std::ofstream(dir.path() / "probe.fx") << kProbeEffect;
        scripted = new ScriptedCapsDevice(device);
    }
    void TearDown() override {
        // scripted wraps device, so it is deleted before DeviceTest::TearDown.
        delete scripted;
        DeviceTest::TearDown();
    }
    ScopedTempDir dir;
    ScriptedCapsDevice* scripted = nullptr;
};

// Which extra requirement a case raises before Init.
enum Need { kNone, kPs2x, kPs30 };

struct TableCase {
    const char* name;
    const char* profile;
    // Passed with the profile to ScriptPixelProfile; on ps_2_0, 511 versus 512 decides whether
    // entries 2, 7 and 11 are built.
    DWORD slots;
    Need need;
    std::map<int, DWORD> entries; // compiled entries and their pixel-shader version
};

// Low words of pixel-shader version tokens: ps_2_0, ps_2_x and ps_3_0.
const DWORD V20 = 0x200, V2X = 0x201, V30 = 0x300;

// Entries missing from a case's map must stay null.
const TableCase kTableCases[] = {
    {"ps_2_0_511_slots", "ps_2_0", 511, kNone, {{0, V20}, {4, V20}, {8, V20}}},
    {"ps_2_0_512_slots", "ps_2_0", 512, kNone, {{0, V20}, {4, V20}, {8, V20}, {2, V2X}, {7, V2X}, {11, V2X}}},
    {"ps_2_a",
     "ps_2_a",
     512,
     kNone,
     {{0, V20}, {4, V20}, {8, V20}, {1, V2X}, {6, V2X}, {10, V2X}, {2, V2X}, {7, V2X}, {11, V2X}}},
    {"ps_2_b", "ps_2_b", 512, kNone, {{0, V20}, {4, V20}, {8, V20}, {2, V2X}, {7, V2X}, {11, V2X}}},
    {"ps_3_0",
     "ps_3_0",
     512,
     kNone,
     {{0, V20},
      {4, V20},
      {8, V20},
      {1, V2X},
      {6, V2X},
      {10, V2X},
      {3, V30},
      {5, V30},
      {9, V30},
      {2, V2X},
      {7, V2X},
      {11, V2X}}},
    // A test that needs an extended profile fills its ps_2_0 entries with the device's own.
    {"ps_2_b_needs_2x", "ps_2_b", 512, kPs2x, {{0, V2X}, {4, V2X}, {8, V2X}, {2, V2X}, {7, V2X}, {11, V2X}}},
    {"ps_3_0_needs_30",
     "ps_3_0",
     512,
     kPs30,
     {{0, V30},
      {4, V30},
      {8, V30},
      {1, V30},
      {6, V30},
      {10, V30},
      {3, V30},
      {5, V30},
      {9, V30},
      {2, V30},
      {7, V30},
      {11, V30}}},
};

class EffectTable : public ShaderBaseTest, public ::testing::WithParamInterface<TableCase> {};

// Each variant slot is checked against the case: null when not listed, otherwise built for the
// listed version, read back on the real device. Whatever the device, right after Init the active
// effect is entry 0 and m_szProfile is "ps_2_0", and no temporary effect file survives the build.
TEST_P(EffectTable, CompilesTheEntriesTheDeviceRuns) {
    const TableCase& c = GetParam();
    scripted->ScriptPixelProfile(c.profile, c.slots);
    probe t(AllFeatures());
    if (c.need == kPs2x) t.m_Required.PS_2X = 1;
    if (c.need == kPs30) t.m_Required.PS_30 = 1;
    ASSERT_TRUE(t.Init(scripted, nullptr, 64, 64, nullptr));
    ASSERT_TRUE(t.m_bSupported);
    for (int i = 0; i < kEffectVariantCount; ++i) {
        auto it = c.entries.find(i);
        if (it == c.entries.end()) {
            EXPECT_EQ(t.m_apEffects[i], nullptr) << "entry " << i;
        } else {
            ASSERT_NE(t.m_apEffects[i], nullptr) << "entry " << i;
            EXPECT_EQ(PixelVersion(device, t.m_apEffects[i]), it->second) << "entry " << i;
        }
    }
    EXPECT_FALSE(AnyTemporaryEffect());
    EXPECT_NE(t.m_pQuadDecl, nullptr);
    EXPECT_EQ(t.m_pEffect, t.m_apEffects[0]);
    EXPECT_STREQ(t.m_szProfile, "ps_2_0");
    EXPECT_STREQ(t.GetDescription(), "Probe Shader");
    EXPECT_TRUE(t.Release(scripted));
}

// Case names become test names, so each must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Profiles, EffectTable, ::testing::ValuesIn(kTableCases),
                         [](const ::testing::TestParamInfo<TableCase>& info) { return info.param.name; });

TEST_F(ShaderBaseTest, ProfileChecksFollowTheDeviceProfile) {
    struct Row {
        const char* profile;
        DWORD slots;
        bool ok1, ok15, ok127, ok1023;
    };
    // The codes sharing a flag (1 and 7, 15 and 63, 127 and 511, 1023 and 4095) expect the same
    // answer. Code 5 must give E_FAIL itself on every row. One probe serves all rows, so
    // CheckProfile has to follow each newly scripted profile.
    const Row rows[] = {
        {"ps_2_0", 511, true, false, false, false}, {"ps_2_0", 512, true, false, true, false},
        {"ps_2_a", 512, true, true, true, false},   {"ps_2_b", 512, true, false, true, false},
        {"ps_3_0", 512, true, true, true, true},
    };
    probe t(AllFeatures());
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.profile) + " " + std::to_string(r.slots));
        scripted->ScriptPixelProfile(r.profile, r.slots);
        EXPECT_EQ(t.CheckProfile(1, scripted) == S_OK, r.ok1);
        EXPECT_EQ(t.CheckProfile(7, scripted) == S_OK, r.ok1);
        EXPECT_EQ(t.CheckProfile(15, scripted) == S_OK, r.ok15);
        EXPECT_EQ(t.CheckProfile(63, scripted) == S_OK, r.ok15);
        EXPECT_EQ(t.CheckProfile(127, scripted) == S_OK, r.ok127);
        EXPECT_EQ(t.CheckProfile(511, scripted) == S_OK, r.ok127);
        EXPECT_EQ(t.CheckProfile(1023, scripted) == S_OK, r.ok1023);
        EXPECT_EQ(t.CheckProfile(4095, scripted) == S_OK, r.ok1023);
        EXPECT_EQ(t.CheckProfile(5, scripted), E_FAIL);
    }
}

TEST_F(ShaderBaseTest, FeatureCheckRaisesExtendedProfilesAndNamesThem) {
    probe t(AllFeatures());
    t.m_Required.PS_2X = 1;
    scripted->ScriptPixelProfile("ps_2_0", 511);
    scripted->ScriptVertexProfile("vs_2_0");
    // ps_2_0 with 511 slots and vs_2_0 cannot meet PS_2X, so the check fails and clears
    // m_bSupported.
    EXPECT_FALSE(t.CheckRequirements(scripted));
    EXPECT_FALSE(t.m_bSupported);

    scripted->ScriptPixelProfile("ps_2_0", 512);
    scripted->ScriptVertexProfile("vs_2_a");
    // With 512 slots and vs_2_a the requirement is met, and both extended flags are raised.
    EXPECT_TRUE(t.CheckRequirements(scripted));
    EXPECT_EQ(t.m_Features.PS_2X, 1);
    EXPECT_EQ(t.m_Features.VS_2X, 1);
    // Raised flags stay raised on a later check against a weaker device.
    scripted->ScriptPixelProfile("ps_2_0", 100);
    EXPECT_TRUE(t.CheckRequirements(scripted));

    // The reported profile of a test that needs an extended profile.
    strcpy(t.m_szProfile, "ps_2_0");
    // With PS_2X required and ps_2_0 stored, the name comes from the device. ps_2_a and ps_3_0
    // come back as scripted, and plain ps_2_0 with 512 slots reports ps_2_b. A stored ps_2_b is
    // reported as it is, even after PS_2X is cleared, while requiring PS_30 reports ps_3_0.
    scripted->ScriptPixelProfile("ps_2_a", 512);
    EXPECT_STREQ(t.GetProfileName(scripted), "ps_2_a");
    scripted->ScriptPixelProfile("ps_2_0", 512);
    EXPECT_STREQ(t.GetProfileName(scripted), "ps_2_b");
    scripted->ScriptPixelProfile("ps_3_0", 512);
    EXPECT_STREQ(t.GetProfileName(scripted), "ps_3_0");
    strcpy(t.m_szProfile, "ps_2_b");
    EXPECT_STREQ(t.GetProfileName(scripted), "ps_2_b");
    t.m_Required.PS_2X = 0;
    EXPECT_STREQ(t.GetProfileName(scripted), "ps_2_b");
    t.m_Required.PS_30 = 1;
    EXPECT_STREQ(t.GetProfileName(scripted), "ps_3_0");
}

TEST_F(ShaderBaseTest, UnmetRequirementLeavesTheTestUnsupported) {
    scripted->ScriptPixelProfile("ps_2_b", 512);
    probe t(AllFeatures());
    t.m_Required.PS_30 = 1;
    t.m_Features.PS_30 = 0;
    // The description is empty before any effect exists, and it stays empty when Init builds none.
    EXPECT_STREQ(t.GetDescription(), "");
    ASSERT_TRUE(t.Init(scripted, nullptr, 64, 64, nullptr));
    EXPECT_FALSE(t.m_bSupported);
    for (ID3DXEffect* e : t.m_apEffects)
        EXPECT_EQ(e, nullptr);
    // GetHandles never ran, because FinishInit was skipped.
    EXPECT_EQ(t.m_nGetHandles, 0);
    EXPECT_FALSE(t.IsProfileSupported(scripted));
    t.Render(scripted, nullptr, nullptr); // draws nothing, touches nothing
    EXPECT_STREQ(t.GetDescription(), "");
    EXPECT_TRUE(t.Release(scripted));
}

TEST_F(ShaderBaseTest, SelectProfileSwitchesVariantsAndClearsBindingCaches) {
    scripted->ScriptPixelProfile("ps_3_0", 512);
    probe t(AllFeatures());
    ASSERT_TRUE(t.Init(scripted, nullptr, 64, 64, nullptr));
    ASSERT_NE(t.m_hBaseMap, nullptr);
    IDirect3DTexture9* tex = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &tex, nullptr), D3D_OK);
    // Reads back what the effect holds for the base map. The reference GetTexture adds is dropped
    // at once, so the pointer serves only for comparison.
    auto bound = [&]() {
        IDirect3DBaseTexture9* b = nullptr;
        t.m_pEffect->GetTexture(t.m_hBaseMap, &b);
        if (b) b->Release();
        return b;
    };

    t.SetBaseMap(tex);
    EXPECT_EQ(bound(), tex);
    t.m_pEffect->SetTexture(t.m_hBaseMap, nullptr);
    t.SetBaseMap(tex); // cached: not bound again
    EXPECT_EQ(bound(), nullptr);

    // SelectProfile(5) updates m_dwProfile and clears the binding cache without switching variant
    // or re-reading handles, so SetBaseMap binds again. 2047 switches to entry 5, the ps_3_0
    // variant, and re-reads handles once.
    const int calls = t.m_nGetHandles;
    t.SelectProfile(5); // not in the table: only the code and the caches change
    EXPECT_EQ(t.m_dwProfile, 5u);
    EXPECT_EQ(t.m_pEffect, t.m_apEffects[0]);
    EXPECT_STREQ(t.m_szProfile, "ps_2_0");
    EXPECT_EQ(t.m_nGetHandles, calls);
    t.SetBaseMap(tex);
    EXPECT_EQ(bound(), tex);

    t.SelectProfile(2047);
    EXPECT_EQ(t.m_pEffect, t.m_apEffects[5]);
    EXPECT_STREQ(t.m_szProfile, "ps_3_0");
    EXPECT_EQ(t.m_nGetHandles, calls + 1);
    EXPECT_TRUE(t.IsProfileSupported(scripted));
    t.SetBaseMap(tex); // a new variant gets the texture again
    EXPECT_EQ(bound(), tex);

    // The effect has no tcRenderTargetFull: the shared target is not recorded.
    IDirect3DSurface9* surface = nullptr;
    tex->GetSurfaceLevel(0, &surface);
    t.SetSharedRenderTarget(tex, surface);
    EXPECT_EQ(t.m_pSharedRTTexture, nullptr);
    EXPECT_EQ(t.m_pSharedRTSurface, nullptr);
    // The depth buffer is recorded whether or not the effect has tcRenderTargetFull.
    t.SetSharedDepthBuffer(surface);
    EXPECT_EQ(t.m_pSharedDepth, surface);
    surface->Release();

    scripted->ScriptPixelProfile("ps_2_b", 512);
    EXPECT_FALSE(t.IsProfileSupported(scripted)); // the device cannot run code 2047
    EXPECT_TRUE(t.Release(scripted));
    tex->Release();
}

TEST_F(ShaderBaseTest, CompileErrorStopsTheBuildWithTheCompilerText) {
    // broken.fx is the probe effect plus a technique that uses an undefined name, so its build
    // fails with compiler text; missing.fx does not exist at all.
    std::ofstream("broken.fx") << std::string(kProbeEffect) +
                                      "\nfloat4 oops(float4 p) { return undefined_name; }\n"
                                      "technique Bad { pass P0 { PixelShader = compile ps_2_0 oops(); } }\n";
    // Set only around the loop. The loop uses EXPECT only, so the unsetenv below is always
    // reached.
    setenv("GLIMMER_MSGBOX_ANSWER", "1", 1);
    for (const char* file : {"broken.fx", "missing.fx"}) {
        SCOPED_TRACE(file);
        probe t(AllFeatures());
        t.m_pszFile = file;
        // Stderr is captured around Init, and the box text is checked for its heading and, for
        // broken.fx, for the offending name.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(t.Init(scripted, nullptr, 64, 64, nullptr));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("[HLSL compilation error]"), std::string::npos) << err;
        if (std::string(file) == "broken.fx") {
            EXPECT_NE(err.find("undefined_name"), std::string::npos) << err;
        }
        EXPECT_EQ(t.m_apEffects[4], nullptr); // the first failure ends the build
        // m_hrLast keeps the failing result. Release's return is not checked, because the test was
        // only partly built.
        EXPECT_TRUE(FAILED(t.m_hrLast));
        EXPECT_FALSE(AnyTemporaryEffect());
        t.Release(scripted);
    }
    unsetenv("GLIMMER_MSGBOX_ANSWER");
}

} // namespace
