// The device check against a scripted Direct3D object: accepted and rejected
// devices, the exact "error.log" lines and their report-once behaviour, the
// half-float substitute, the reference rasterizer, the feature report, and
// FindSupportedFormat with its diagnostic.
#include "capability.h"
#include "render_core_fakes.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

// The diagnostic of FindSupportedFormat goes to the debugger output, which
// this process sends to stderr.
[[maybe_unused]] const bool kDebugOutputOn = (setenv("GLIMMER_DEBUG_OUTPUT", "1", 1), true);

// A hardware device with everything the check looks at.
D3DCAPS9 FullCaps() {
    // Zero-initialising the struct leaves every other field at 0, so TextureCaps 0 means no
    // power-of-two or square-only limit. The values here clear every limit the check logs: 4096
    // textures against the 2048 it requires, 4 targets against one, 3.0 shaders and 512
    // pixel-shader slots.
    D3DCAPS9 caps = {};
    caps.DeviceType = D3DDEVTYPE_HAL;
    caps.AdapterOrdinal = 0;
    caps.VertexShaderVersion = D3DVS_VERSION(3, 0);
    caps.PixelShaderVersion = D3DPS_VERSION(3, 0);
    caps.MaxTextureWidth = caps.MaxTextureHeight = 4096;
    caps.NumSimultaneousRTs = 4;
    caps.TextureCaps = 0;
    caps.Caps2 = D3DCAPS2_FULLSCREENGAMMA;
    caps.PS20Caps.NumInstructionSlots = 512;
    return caps;
}

// Registers each usage, resource type and format triple that the scripted object will answer as
// supported. Tests then take single entries away with Remove to produce one failure line at a
// time.
void SupportEverything(ScriptedD3D& d3d) {
    for (D3DFORMAT f : {D3DFMT_R32F, D3DFMT_A16B16G16R16F, D3DFMT_A16B16G16R16, D3DFMT_A32B32G32R32F,
                        D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8})
        d3d.Support(D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, f);
    // Filtering and blending on half floats are both present, so a complete device needs no 16-bit
    // integer substitute. That is why the full report shows RT_A16B16G16R16: 0 even though such
    // targets are registered above.
    d3d.Support(D3DUSAGE_QUERY_FILTER, D3DRTYPE_TEXTURE, D3DFMT_A16B16G16R16F);
    d3d.Support(D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING, D3DRTYPE_TEXTURE, D3DFMT_A16B16G16R16F);
    for (D3DFORMAT f :
         {D3DFMT_A16B16G16R16F, D3DFMT_A32B32G32R32F, D3DFMT_R32F, D3DFMT_A8R8G8B8, D3DFMT_DXT1, D3DFMT_DXT5})
        d3d.Support(0, D3DRTYPE_TEXTURE, f);
    d3d.Support(D3DUSAGE_RENDERTARGET | D3DUSAGE_AUTOGENMIPMAP, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8);
    for (D3DFORMAT f : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_DXT1})
        d3d.Support(D3DUSAGE_QUERY_SRGBREAD, D3DRTYPE_TEXTURE, f);
    // sRGB writes are registered for two formats only, while sRGB reads also cover DXT1; the check
    // never asks about DXT1 writes.
    for (D3DFORMAT f : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8})
        d3d.Support(D3DUSAGE_QUERY_SRGBWRITE, D3DRTYPE_TEXTURE, f);
    d3d.Support(0, D3DRTYPE_CUBETEXTURE, D3DFMT_A16B16G16R16F);
    d3d.Support(0, D3DRTYPE_CUBETEXTURE, D3DFMT_DXT1);
    d3d.Support(0, D3DRTYPE_VOLUMETEXTURE, D3DFMT_L16);
}

// The scripted object starts with the fixture's own reference. TearDown expects the last Release
// to reach 0, so every reference the check takes must be given back.
struct CapabilityTest : ::testing::Test {
    ScopedTempDir dir;
    ScriptedD3D* d3d = new ScriptedD3D();
    // Lines already written and the sRGB survey are remembered per check object. A second Accept
    // on the same fixture therefore shows the report-once behaviour.
    DeviceCapabilityCheck check; // a fresh program run
    FeatureSet hal, ref;
    // Starts true. An accepted hardware device clears it, a rejected one sets it again, and a
    // reference device leaves it as it was.
    bool noSuitableHal = true;
    D3DCAPS9 caps = FullCaps();

    void SetUp() override { SupportEverything(*d3d); }
    void TearDown() override { EXPECT_EQ(d3d->Release(), 0u); }
    // Fills hal or ref by reference, depending on the device type in caps.
    HRESULT Accept(D3DFORMAT adapterFormat = D3DFMT_X8R8G8B8) {
        return check.AcceptDevice(d3d, &caps, adapterFormat, hal, ref, noSuitableHal);
    }
    std::string ErrorLog() { return ReadFileText("error.log"); }
};

// Starts with a newline, has one "Name: value" line per feature and no trailing newline;
// RT_AUTOMIPMAP is followed by two tabs. PS_2X and VS_2X never appear in it.
const char* const kFullReport =
    "\nTxt_A32B32G32R32F: 1\nTxt_A16B16G16R16F: 1\nTxt_A8R8G8B8: 1\nTxt_DXT1: 1\n"
    "Txt_DXT5: 1\nTxt_R32F: 1\nCube_DXT1: 1\nCube_A16B16G16R16F: 1\nVolume_L16: 1\n"
    "RT_A32B32G32R32F: 1\nRT_A16B16G16R16F: 1\nRT_A16B16G16R16F_Blending: 1\n"
    "RT_A16B16G16R16: 0\nRT_X8R8G8B8: 1\nRT_A8R8G8B8: 1\nRT_R32F: 1\n"
    "RT_AUTOMIPMAP: 1\t\t\nPS_20: 1\nVS_20: 1\nPS_30: 1\nVS_30: 1\nFullScreenGamma: 1\n"
    "NonPOW2RTs: 1\nNonSQUARETextures: 1\nMaxTxtSize: 1\nMRTs: 1";

} // namespace

TEST_F(CapabilityTest, CompleteDeviceIsAcceptedSilentlyAndReported) {
    // Text left over in error.log must be gone after the call, so a run starts the log afresh.
    WriteFileText("error.log", "left over from an earlier run\n");
    // Raised beforehand to show that accepting a device lowers it to 0.
    g_bNprTwoTargets = 1;
    EXPECT_EQ(Accept(), S_OK);
    EXPECT_FALSE(noSuitableHal);
    EXPECT_EQ(g_bNprTwoTargets, 0);
    EXPECT_EQ(ErrorLog(), ""); // started afresh
    // Every format query names adapter 0, the hardware device type and the adapter format passed
    // to Accept.
    for (const auto& [adapter, type, format] : d3d->queriedDevices) {
        EXPECT_EQ(adapter, 0u);
        EXPECT_EQ(type, D3DDEVTYPE_HAL);
        EXPECT_EQ(format, D3DFMT_X8R8G8B8);
    }
    hal.PS_2X = hal.VS_2X = 1; // never part of the report
    hal.WriteFeatureReport();
    EXPECT_EQ(ReadFileText("HAL_featureset.txt"), kFullReport);
    EXPECT_EQ(ref[FeatureSet::kMRTs], 0); // untouched
    EXPECT_STREQ(FeatureSet::Name(FeatureSet::kRT_A16B16G16R16F_Blending), "RT_A16B16G16R16F_Blending");
}

// 2.0 shaders pass the hard 2.0 requirement but miss the logged 3.0 one. The 96 slots, against 512
// in FullCaps, add the pixel-shader notice. The second call with another adapter format appends
// nothing, because each line is written once per check.
TEST_F(CapabilityTest, ShortPixelShadersAreAcceptedWithOneNotice) {
    caps.VertexShaderVersion = D3DVS_VERSION(2, 0);
    caps.PixelShaderVersion = D3DPS_VERSION(2, 0);
    caps.PS20Caps.NumInstructionSlots = 96;
    EXPECT_EQ(Accept(), S_OK);
    EXPECT_EQ(Accept(D3DFMT_A8R8G8B8), S_OK);
    EXPECT_EQ(ErrorLog(), "(HAL) pCaps->VertexShaderVersion: 2.0 (req. 3.0)\n"
                          "(HAL) pCaps->PixelShaderVersion: 2.0 (req. 3.0)\n"
                          "(HAL) Some shaders require 2_a, 2_b or 3_0 pixel shaders in order to work.\n");
    EXPECT_EQ(hal.VS_20 + hal.PS_20, 2);
    EXPECT_EQ(hal.VS_30 + hal.PS_30, 0);
}

// Version 1.1 misses both thresholds: 2.0 rejects the device and 3.0 is only logged, so two lines
// appear.
TEST_F(CapabilityTest, OldVertexShadersRejectOnEveryCallButAreWrittenOnce) {
    caps.VertexShaderVersion = D3DVS_VERSION(1, 1);
    EXPECT_EQ(Accept(), E_FAIL);
    EXPECT_TRUE(noSuitableHal);
    const std::string lines = "(HAL) pCaps->VertexShaderVersion: 1.1 (req. 2.0)\n"
                              "(HAL) pCaps->VertexShaderVersion: 1.1 (req. 3.0)\n";
    EXPECT_EQ(ErrorLog(), lines);
    // Lowered by hand to show that a rejection raises it again rather than just leaving it alone.
    noSuitableHal = false;
    EXPECT_EQ(Accept(D3DFMT_A8R8G8B8), E_FAIL);
    EXPECT_TRUE(noSuitableHal);
    EXPECT_EQ(ErrorLog(), lines); // appended nothing
    // The rest of the checks still ran and recorded what the device has.
    EXPECT_EQ(hal.PS_30, 1);
    // Stays 0 because 1.1 is below 2.0, while PS_30 was set from the unchanged pixel-shader
    // version.
    EXPECT_EQ(hal.VS_20, 0);
}

// Texture shapes and further caps: accepted or not, and the one line written.
TEST_F(CapabilityTest, CapsChecksTable) {
    struct Case {
        const char* what;
        DWORD textureCaps;
        DWORD caps2;
        DWORD maxSize;
        DWORD rts;
        HRESULT result;
        const char* log;
    };
    const DWORD gamma = D3DCAPS2_FULLSCREENGAMMA;
    // Each case changes one thing from FullCaps. Power-of-two-only and square-only textures reject
    // the device. The conditional non-power-of-two bit cancels the power-of-two limit with no
    // line. Missing gamma, 1024 textures and a single target are accepted with one line each.
    const Case cases[] = {
        {"power of two only", D3DPTEXTURECAPS_POW2, gamma, 4096, 4, E_FAIL,
         "(HAL) Only power of two render targets supported on this device.\n"},
        {"conditional non-power of two", D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_NONPOW2CONDITIONAL, gamma,
         4096, 4, S_OK, ""},
        {"square only", D3DPTEXTURECAPS_SQUAREONLY, gamma, 4096, 4, E_FAIL,
         "(HAL) Only square textures supported on this device.\n"},
        {"no gamma", 0, 0, 4096, 4, S_OK, "(HAL) pCaps->Caps2 & D3DCAPS2_FULLSCREENGAMMA: 0 (req. 1)\n"},
        {"small textures", 0, gamma, 1024, 4, S_OK,
         "(HAL) pCaps->MaxTextureWidth: 1024 (req. 2048) / pCaps->MaxTextureHeight: 1024 (req. 2048)\n"},
        {"one target", 0, gamma, 4096, 1, S_OK, "(HAL) MRTs not supported on this device.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh check and feature set for each case, so report-once state from an earlier case
        // cannot hide this case's line. Removing error.log makes each comparison cover this case
        // alone.
        DeviceCapabilityCheck run;
        FeatureSet features;
        std::filesystem::remove("error.log");
        caps = FullCaps();
        caps.TextureCaps = c.textureCaps;
        caps.Caps2 = c.caps2;
        caps.MaxTextureWidth = caps.MaxTextureHeight = c.maxSize;
        caps.NumSimultaneousRTs = c.rts;
        EXPECT_EQ(run.AcceptDevice(d3d, &caps, D3DFMT_X8R8G8B8, features, ref, noSuitableHal), c.result);
        EXPECT_EQ(noSuitableHal, c.result == E_FAIL);
        EXPECT_EQ(ErrorLog(), c.log);
    }
}

TEST_F(CapabilityTest, MultipleTargetsFlagFollowsTheLastDevice) {
    EXPECT_EQ(Accept(), S_OK);
    EXPECT_EQ(hal.MRTs, 1);
    caps.NumSimultaneousRTs = 1;
    EXPECT_EQ(Accept(), S_OK);
    EXPECT_EQ(hal.MRTs, 0);
    // Other flags stay raised from the earlier candidate.
    caps.PixelShaderVersion = D3DPS_VERSION(2, 0);
    EXPECT_EQ(Accept(), S_OK);
    EXPECT_EQ(hal.PS_30, 1);
}

// Half-float render targets, their filtering, and 16-bit integer targets.
TEST_F(CapabilityTest, HalfFloatSubstituteTable) {
    // Which of the three half-float related entries the device keeps, the expected RT_A16B16G16R16
    // flag, and whether the substitute line is expected.
    struct Case {
        bool halfTargets, halfFilter, intTargets;
        BYTE substitute;
        bool substituteLine;
    };
    const Case cases[] = {
        {true, true, true, 0, false},   // filterable half floats need no substitute
        {true, false, true, 1, true},   // unfilterable: use 16-bit integer targets
        {false, false, true, 1, false}, // no half-float targets at all
        {true, false, false, 0, false}, // nothing to substitute with
    };
    const std::string substituteLine =
        "(HAL) Using some A16B16G16R16 render targets instead of A16B16G16R16F, "
        "because of missing filter capabilities.\n";
    const std::string noHalfTargets = "(HAL) CheckDeviceFormat(D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, "
                                      "D3DFMT_A16B16G16R16F): 0 (req. 1)\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.halfTargets << c.halfFilter << c.intTargets);
        DeviceCapabilityCheck run;
        FeatureSet features;
        std::filesystem::remove("error.log");
        // A separate scripted object per case, because Remove changes the object for good. It is
        // released to 0 at the end of each case.
        ScriptedD3D* scripted = new ScriptedD3D();
        SupportEverything(*scripted);
        if (!c.halfTargets) scripted->Remove(D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_A16B16G16R16F);
        if (!c.halfFilter) scripted->Remove(D3DUSAGE_QUERY_FILTER, D3DRTYPE_TEXTURE, D3DFMT_A16B16G16R16F);
        if (!c.intTargets) scripted->Remove(D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_A16B16G16R16);
        EXPECT_EQ(run.AcceptDevice(scripted, &caps, D3DFMT_X8R8G8B8, features, ref, noSuitableHal), S_OK);
        EXPECT_EQ(features.RT_A16B16G16R16, c.substitute);
        // Example: for the third case, with no half-float targets but integer targets, the log
        // holds only the missing-format line, while the flag is still 1.
        std::string expected =
            (c.halfTargets ? "" : noHalfTargets) + (c.substituteLine ? substituteLine : "");
        EXPECT_EQ(ErrorLog(), expected);
        // Blending is only asked about when there are half-float targets.
        EXPECT_EQ(
            scripted->Asked(D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING, D3DRTYPE_TEXTURE, D3DFMT_A16B16G16R16F),
            c.halfTargets);
        // Every case keeps the blending entry, so the flag is 1 exactly when half-float targets
        // exist and the question was asked.
        EXPECT_EQ(features.RT_A16B16G16R16F_Blending, c.halfTargets ? 1 : 0);
        EXPECT_EQ(scripted->Release(), 0u);
    }
}

TEST_F(CapabilityTest, MissingFormatsWriteTheirLines) {
    // Six entries are removed. The log orders its lines by the check's own sequence, not by the
    // order of removal.
    d3d->Remove(D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING, D3DRTYPE_TEXTURE, D3DFMT_A16B16G16R16F);
    d3d->Remove(0, D3DRTYPE_VOLUMETEXTURE, D3DFMT_L16);
    d3d->Remove(D3DUSAGE_RENDERTARGET | D3DUSAGE_AUTOGENMIPMAP, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8);
    d3d->Remove(D3DUSAGE_QUERY_SRGBREAD, D3DRTYPE_TEXTURE, D3DFMT_DXT1);
    d3d->Remove(D3DUSAGE_QUERY_SRGBWRITE, D3DRTYPE_TEXTURE, D3DFMT_X8R8G8B8);
    d3d->Remove(0, D3DRTYPE_TEXTURE, D3DFMT_R32F);
    EXPECT_EQ(Accept(), E_FAIL); // volume L16 and automatic mip maps are required
    EXPECT_EQ(
        ErrorLog(),
        "(HAL) Floating point blending not supported. The shadow map shader and the fur shader won't work "
        "together.\n"
        "(HAL) CheckDeviceFormat(0, D3DRTYPE_TEXTURE, D3DFMT_R32F): 0 (req. 1)\n"
        "(HAL) CheckDeviceFormat(D3DUSAGE_RENDERTARGET|D3DUSAGE_AUTOGENMIPMAP, D3DRTYPE_TEXTURE, "
        "D3DFMT_A8R8G8B8): 0 (req. 1)\n"
        "(HAL) CheckDeviceFormat(D3DUSAGE_QUERY_SRGBWRITE, D3DRTYPE_TEXTURE, D3DFMT_X8R8G8B8): 0 (req. 1)\n"
        "(HAL) CheckDeviceFormat(D3DUSAGE_QUERY_SRGBREAD, D3DRTYPE_TEXTURE, D3DFMT_DXT1): 0 (req. 1)\n"
        "(HAL) CheckDeviceFormat(0, D3DRTYPE_VOLUMETEXTURE, D3DFMT_L16): 0 (req. 1)\n");
    // DXT1 is never asked about sRGB writes; the survey runs once per run.
    EXPECT_FALSE(d3d->Asked(D3DUSAGE_QUERY_SRGBWRITE, D3DRTYPE_TEXTURE, D3DFMT_DXT1));
    size_t queries = d3d->queries.size();
    std::string log = ErrorLog();
    EXPECT_EQ(Accept(), E_FAIL);
    // Worked count: the first call made Q queries, and the second makes Q − 5. The five are the
    // sRGB reads on A8R8G8B8, X8R8G8B8 and DXT1 plus the writes on A8R8G8B8 and X8R8G8B8, whose
    // survey results the check keeps from its first call.
    EXPECT_EQ(d3d->queries.size() - queries, queries - 5); // five sRGB queries fewer
    EXPECT_EQ(ErrorLog(), log);                            // nothing appended
}

// A reference device is accepted with every feature raised in ref and without asking a single
// format question. It writes no log and does not touch noSuitableHal.
TEST_F(CapabilityTest, ReferenceAndSoftwareDevices) {
    caps.DeviceType = D3DDEVTYPE_REF;
    noSuitableHal = true;
    EXPECT_EQ(Accept(), S_OK);
    for (int i = 0; i < FeatureSet::kCount; ++i)
        EXPECT_EQ(ref[i], 1) << FeatureSet::Name(i);
    EXPECT_TRUE(noSuitableHal);
    EXPECT_TRUE(d3d->queries.empty());
    EXPECT_FALSE(std::filesystem::exists("error.log"));

    // A software device is rejected just as quietly.
    caps.DeviceType = D3DDEVTYPE_SW;
    EXPECT_EQ(Accept(), E_FAIL);
    EXPECT_TRUE(d3d->queries.empty());
    EXPECT_FALSE(std::filesystem::exists("error.log"));

    // The report shows the hardware set, here still empty.
    hal.WriteFeatureReport();
    std::string report = ReadFileText("HAL_featureset.txt");
    EXPECT_EQ(report.find(": 1"), std::string::npos);
    EXPECT_EQ(report.find("_2X"), std::string::npos);
}

TEST_F(CapabilityTest, ChecksDoNotDependOnTheLog) {
    // A directory with the log's name makes the file impossible to open; the verdicts must come
    // out the same.
    std::filesystem::create_directory("error.log"); // cannot be opened as a file
    caps.VertexShaderVersion = D3DVS_VERSION(1, 1);
    EXPECT_EQ(Accept(), E_FAIL);
    caps = FullCaps();
    EXPECT_EQ(Accept(), S_OK);
    EXPECT_EQ(hal.VS_30, 1);
    std::filesystem::create_directory("HAL_featureset.txt");
    hal.WriteFeatureReport(); // writes nothing, and does not fail
}

TEST_F(CapabilityTest, FindSupportedFormat) {
    // The RecordingDevice hands the scripted object out, so the format questions of
    // FindSupportedFormat are counted on d3d.
    auto* device = new RecordingDevice();
    device->d3d = d3d;
    const D3DFORMAT candidates[] = {D3DFMT_A16B16G16R16, D3DFMT_A8R8G8B8, D3DFMT_DXT1};
    // The first supported candidate wins. A16B16G16R16 is registered only as a render target, so
    // with usage 0 it fails; A8R8G8B8 passes after two queries, and DXT1 is never asked about.
    EXPECT_EQ(FindSupportedFormat(device, candidates, 3, 0, D3DRTYPE_TEXTURE), D3DFMT_A8R8G8B8);
    EXPECT_EQ(d3d->queries.size(), 2u);
    EXPECT_EQ(std::get<2>(d3d->queriedDevices[0]), D3DFMT_X8R8G8B8); // the display-mode format

    // The diagnostic reaches stderr through the environment variable set at the top of the file.
    testing::internal::CaptureStderr();
    EXPECT_EQ(FindSupportedFormat(device, nullptr, 0, 0, D3DRTYPE_TEXTURE), D3DFMT_UNKNOWN);
    EXPECT_EQ(FindSupportedFormat(device, candidates, 1, D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC,
                                  D3DRTYPE_CUBETEXTURE),
              D3DFMT_UNKNOWN);
    // Each usage flag is followed by " |" and each candidate by ", ". An empty list gives an empty
    // format line, and usage 0 gives an empty usage line.
    EXPECT_EQ(
        testing::internal::GetCapturedStderr(),
        "FindSupportedFormat: No available resource of type D3DRTYPE_TEXTURE, and usage type: \n"
        "\nthat supports format types :\n\n"
        "FindSupportedFormat: No available resource of type D3DRTYPE_CUBETEXTURE, and usage type: \n"
        "D3DUSAGE_RENDERTARGET |D3DUSAGE_DYNAMIC |\nthat supports format types :\nD3DFMT_A16B16G16R16, \n");
    // Back to the fixture's single reference.
    EXPECT_EQ(d3d->refs, 1u); // every call gave its reference back
    EXPECT_EQ(device->Release(), 0u);
}
