// Profiles, gamma ramps, picture differences, the key table and what a run prints.
#include "controls.h"
#include "gamma_ramp.h"
#include "picture_quality.h"
#include "profiles.h"
#include "run_output.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// Each row pairs a code with its name and warning head; the codes run 1, 3, 7, ... 4095, each one
// more low bit than the last.
TEST(Profiles, CodesNamesWarningsAndRules) {
    struct Row {
        LONG code;
        const char* name;
        const char* warningHead;
    } rows[] = {
        {1, "Pixel Shader 2_0", "Pixel Shader 2_0 not"},
        {3, "Pixel Shader 2_0 - all fp16", "Pixel Shader 2_0 with partial precision not"},
        {7, "Pixel Shader 2_0 - all fp32", "Pixel Shader 2_0 with full precision not"},
        {15, "Pixel Shader 2_a", "Pixel Shader 2_a not"},
        {31, "Pixel Shader 2_a - all fp16", "Pixel Shader 2_a with partial precision not"},
        {63, "Pixel Shader 2_a - all fp32", "Pixel Shader 2_a with full precision not"},
        {127, "Pixel Shader 2_b", "Pixel Shader 2_b not"},
        {255, "Pixel Shader 2_b - all fp16", "Pixel Shader 2_b with partial precision not"},
        {511, "Pixel Shader 2_b - all fp32", "Pixel Shader 2_b with full precision not"},
        {1023, "Pixel Shader 3_0", "Pixel Shader 3_0 not"},
        {2047, "Pixel Shader 3_0 - all fp16", "Pixel Shader 3_0 with partial precision not"},
        {4095, "Pixel Shader 3_0 - all fp32", "Pixel Shader 3_0 with full precision not"},
    };
    // Every warning is its row's head followed by this one shared text.
    const char tail[] =
        " supported on this card! Switching to an unsupported shader version will cause errors!\n";
    for (const Row& r : rows) {
        EXPECT_STREQ(ProfileDisplayName(r.code), r.name);
        EXPECT_EQ(std::string(ProfileWarning(r.code)), std::string(r.warningHead) + tail);
    }
    // Codes that fall between or outside the table's codes (0, 2 between 1 and 3, 8 between 7 and
    // 15, 4096 past 4095, and -1) get the fallback name and a null warning.
    for (LONG bad : {0L, 2L, 8L, 4096L, -1L}) {
        EXPECT_STREQ(ProfileDisplayName(bad), "unknown shader profile");
        EXPECT_EQ(ProfileWarning(bad), nullptr);
    }
    // Precision keys keep the family; family keys reset precision.
    EXPECT_EQ(ProfilePrecisionCode(255, kPrecisionFp32), 511);
    // Default precision leads back to the family's plain code: 2047 (3_0 fp16) gives 1023, and 63
    // (2_a fp32) gives 15.
    EXPECT_EQ(ProfilePrecisionCode(2047, kPrecisionDefault), 1023);
    EXPECT_EQ(ProfilePrecisionCode(7, kPrecisionFp16), 3);
    EXPECT_EQ(ProfilePrecisionCode(63, kPrecisionDefault), 15);
    // Family codes are the plain code of each family, and the family constants need not follow
    // code order: Ps2b gives 127 while Ps2a gives 15.
    EXPECT_EQ(ProfileFamilyCode(kFamilyPs20), 1);
    EXPECT_EQ(ProfileFamilyCode(kFamilyPs2b), 127);
    EXPECT_EQ(ProfileFamilyCode(kFamilyPs2a), 15);
    EXPECT_EQ(ProfileFamilyCode(kFamilyPs30), 1023);
    // First code for a device.
    EXPECT_EQ(FirstProfileCode("ps_2_0", 512, 1), 127);
    // For ps_2_0 the second argument decides: 512 gives the 2_b code 127, while 511 keeps the 2_0
    // code 1.
    EXPECT_EQ(FirstProfileCode("ps_2_0", 511, 7), 1);
    EXPECT_EQ(FirstProfileCode("ps_2_b", 96, 1), 127);
    EXPECT_EQ(FirstProfileCode("ps_2_a", 512, 1), 15);
    EXPECT_EQ(FirstProfileCode("ps_3_0", 512, 1), 1023);
    // A profile name other than these four, or a null name, returns the third argument unchanged.
    EXPECT_EQ(FirstProfileCode("ps_1_4", 512, 63), 63);
    EXPECT_EQ(FirstProfileCode(nullptr, 512, 3), 3);
}

// The dac ramp is x^(1/gamma) scaled to 65535 and truncated: at gamma 2.0 entry 64 is 64/255 =
// 0.251, its square root is 0.501, and 0.501 × 65535 = 32831.7 gives 32831.
TEST(GammaRamps, EntriesAtTheStartValueAndExtremes) {
    D3DGAMMARAMP dac, fbw;
    BuildGammaRampPair(2.0f, &dac, &fbw);
    const int idx[] = {0, 1, 64, 128, 255};
    const WORD dacWant[] = {0, 4103, 32831, 46431, 65535};
    // At gamma 2.0 the fbw ramp follows x^1.1: 0.251^1.1 = 0.2186, and 0.2186 × 65535 gives 14324.
    const WORD fbwWant[] = {0, 147, 14324, 30705, 65535};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(dac.red[idx[k]], dacWant[k]) << idx[k];
        EXPECT_EQ(dac.blue[idx[k]], dacWant[k]);
        EXPECT_EQ(fbw.green[idx[k]], fbwWant[k]) << idx[k];
    }
    // Gamma driven to 0 by the keys: ramps stay in range, 0 and full at the ends.
    BuildGammaRampPair(0.0f, &dac, &fbw);
    // At gamma 0 the middle entry drops to 0 while the last entry stays full, so the ramp keeps
    // its ends and stays in range.
    EXPECT_EQ(dac.red[128], 0);
    EXPECT_EQ(dac.red[255], 65535);
    // At gamma 8 the two ramps bend opposite ways, so the dac ramp lifts dark entries above the
    // fbw ramp.
    BuildGammaRampPair(8.0f, &dac, &fbw);
    EXPECT_GT(dac.red[1], fbw.red[1]);
}

TEST(PictureQuality, DifferencesAndLines) {
    const UINT w = 1024, h = 768;
    std::vector<BYTE> a(w * h * 4, 77), b(a);
    EXPECT_EQ(PictureDifference(a.data(), w * 4, b.data(), w * 4, w, h), 0.0);
    for (size_t i = 3; i < b.size(); i += 4)
        b[i] = static_cast<BYTE>(a[i] + 255 - 77 * 2 > 255 ? 0 : 255); // alpha differs by 77 or 178
    // Each alpha byte is 0 in one buffer and 255 in the other. The expected value shows the result
    // is the mean absolute difference over all four bytes of each pixel, alpha included: 255 / 4 =
    // 63.75.
    for (size_t i = 3; i < b.size(); i += 4) {
        a[i] = 0;
        b[i] = 255;
    }
    EXPECT_DOUBLE_EQ(PictureDifference(a.data(), w * 4, b.data(), w * 4, w, h), 63.75);
    // Green byte of every pixel off by 10 and a padded pitch in the reference.
    std::vector<BYTE> c(w * h * 4, 5), d((w * 4 + 16) * h, 5);
    // The reference rows are 16 bytes longer than the picture rows, and that padding must be
    // skipped by pitch. Only green is off by 10, so the result is 10 / 4 = 2.5.
    for (UINT y = 0; y < h; ++y)
        for (UINT x = 0; x < w; ++x)
            d[y * (w * 4 + 16) + x * 4 + 1] = 15;
    EXPECT_DOUBLE_EQ(PictureDifference(c.data(), w * 4, d.data(), w * 4 + 16, w, h), 2.5);

    // The shader number is right-aligned in a four-character field, and the value has eight
    // decimals.
    EXPECT_EQ(FormatMseEntry(5, S_OK, 0.0), "shader    5   mse: 0.00000000\n");
    EXPECT_EQ(FormatMseEntry(26, S_OK, 63.75), "shader   26   mse: 63.75000000\n");
    // A failing HRESULT replaces the value line with a two-line message, whatever value is passed.
    EXPECT_EQ(FormatMseEntry(5, static_cast<HRESULT>(0x88760B59), 0.0),
              "error reading image files...\nshader not supported\n");

    // The compare list runs from shader 2 to shader 26 and leaves out 18.
    std::vector<int> list(kMseCompareList, kMseCompareList + kMseCompareCount);
    EXPECT_EQ(std::count(list.begin(), list.end(), 18), 0);
    EXPECT_EQ(list.front(), 2);
    EXPECT_EQ(list.back(), 26);

    // Accepted at 1024x768 with an X8R8G8B8 first format, no multisampling and the last flag true.
    // Each refused call below changes one of these: multisampling, 1280x1024, R5G6B5, or the flag.
    EXPECT_TRUE(MseDisplayOk(D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, 1024, 768, D3DMULTISAMPLE_NONE, 0, true));
    EXPECT_FALSE(
        MseDisplayOk(D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, 1024, 768, D3DMULTISAMPLE_4_SAMPLES, 0, true));
    EXPECT_FALSE(MseDisplayOk(D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, 1280, 1024, D3DMULTISAMPLE_NONE, 0, true));
    EXPECT_FALSE(MseDisplayOk(D3DFMT_R5G6B5, D3DFMT_X8R8G8B8, 1024, 768, D3DMULTISAMPLE_NONE, 0, true));
    EXPECT_FALSE(MseDisplayOk(D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, 1024, 768, D3DMULTISAMPLE_NONE, 0, false));
}

namespace {
// Returns the first binding for the action by linear search, or null if no binding has it.
const KeyBinding* Binding(KeyAction a) {
    for (const KeyBinding& k : kKeyBindings)
        if (k.action == a) return &k;
    return nullptr;
}
} // namespace

TEST(Controls, KeyTable) {
    // One key action: its bound key, whether it repeats while held, the state before and after,
    // the follow-up it asks for, and the argument it writes (-1 when none).
    struct Row {
        KeyAction action;
        BYTE key;
        bool held;
        ControlState before;
        ControlState after;
        KeyFollowUp follow;
        int arg;
    };
    ControlState base;
    base.testCount = 19;
    // Copies base with one change, so each row states only how it differs from a 19-test state.
    auto with = [&](auto f) {
        ControlState s = base;
        f(s);
        return s;
    };
    // The rows show these rules: next stops at the last index 18 and previous stops at 0; test
    // changes are ignored while an HDR or NPR mode is on; turning on one of HDR, NPR or shadow
    // clears the others; HDR wraps after 3, and NPR and shadow wrap after 2.
    Row rows[] = {
        {KeyAction::NextTest, 0x4E, false, with([](auto& s) { s.currentTest = 18; }),
         with([](auto& s) { s.currentTest = 18; }), KeyFollowUp::None, -1},
        {KeyAction::NextTest, 0x4E, false, base, with([](auto& s) { s.currentTest = 2; }), KeyFollowUp::None,
         -1},
        {KeyAction::PreviousTest, 0x4A, false, with([](auto& s) { s.currentTest = 0; }),
         with([](auto& s) { s.currentTest = 0; }), KeyFollowUp::None, -1},
        {KeyAction::PreviousTest, 0x4A, false, with([](auto& s) { s.hdrMode = 1; }),
         with([](auto& s) { s.hdrMode = 1; }), KeyFollowUp::None, -1},
        {KeyAction::PreviousTest, 0x4A, false, with([](auto& s) { s.nprMode = 2; }),
         with([](auto& s) { s.nprMode = 2; }), KeyFollowUp::None, -1},
        {KeyAction::CycleHdr, 0x23, false, with([](auto& s) { s.nprMode = 1; }),
         with([](auto& s) { s.hdrMode = 1; }), KeyFollowUp::None, -1},
        {KeyAction::CycleHdr, 0x23, false, with([](auto& s) { s.hdrMode = 3; }), base, KeyFollowUp::None, -1},
        {KeyAction::CycleNpr, 0x31, false, with([](auto& s) { s.shadowMode = 2; }),
         with([](auto& s) { s.nprMode = 1; }), KeyFollowUp::None, -1},
        {KeyAction::CycleNpr, 0x31, false, with([](auto& s) { s.nprMode = 2; }), base, KeyFollowUp::None, -1},
        {KeyAction::CycleShadow, 0x1F, false, with([](auto& s) { s.hdrMode = 2; }),
         with([](auto& s) { s.shadowMode = 1; }), KeyFollowUp::None, -1},
        {KeyAction::CycleShadow, 0x1F, false, with([](auto& s) { s.shadowMode = 2; }), base,
         KeyFollowUp::None, -1},
        {KeyAction::ToggleGammaMode, 0x22, false, base, with([](auto& s) {
             // Toggling from base swaps to the frame-buffer ramp and asks only to apply it, not to
             // rebuild it.
             s.gammaDac = 0;
             s.gammaFbw = 1;
         }),
         KeyFollowUp::ApplyGamma, -1},
        {KeyAction::ToggleLight, 0x26, false, base, with([](auto& s) { s.animateLight = false; }),
         KeyFollowUp::None, -1},
        {KeyAction::GammaUp, 0x02, true, base, with([](auto& s) { s.gamma = 2.1f; }),
         KeyFollowUp::RebuildAndApplyGamma, -1},
        {KeyAction::GammaUp, 0x02, true, with([](auto& s) { s.gamma = 7.95f; }),
         with([](auto& s) { s.gamma = 7.95f; }), KeyFollowUp::RebuildAndApplyGamma, -1},
        {KeyAction::GammaDown, 0x03, true, with([](auto& s) { s.gamma = 0.1f - 1e-4f; }),
         with([](auto& s) { s.gamma = 0.1f - 1e-4f; }), KeyFollowUp::RebuildAndApplyGamma, -1},
        {KeyAction::ExposureUp, 0x04, true, base, with([](auto& s) { s.exposure = 1.15f; }),
         KeyFollowUp::None, -1},
        {KeyAction::ExposureDown, 0x05, true, with([](auto& s) { s.exposure = 1e-7f; }),
         with([](auto& s) { s.exposure = 1e-7f; }), KeyFollowUp::None, -1},
        {KeyAction::FamilyPs2b, 0x40, false, base, base, KeyFollowUp::SelectFamily, kFamilyPs2b},
        {KeyAction::FamilyPs2a, 0x41, false, base, base, KeyFollowUp::SelectFamily, kFamilyPs2a},
        {KeyAction::PrecisionFp32, 0x57, false, base, base, KeyFollowUp::SelectPrecision, kPrecisionFp32},
        {KeyAction::Leave, 0x01, false, base, base, KeyFollowUp::Leave, -1},
        {KeyAction::SaveScreen, 0xB7, false, base, base, KeyFollowUp::SavePicture, -1},
        {KeyAction::ToggleMode, 0x32, false, base, base, KeyFollowUp::ToggleTestMode, -1},
        {KeyAction::QualityRun, 0x10, false, base, base, KeyFollowUp::StartQualityRun, -1},
        {KeyAction::BenchmarkRun, 0x19, false, base, base, KeyFollowUp::StartRun, -1},
    };
    // The states are compared field by field, so every field the action should leave alone is
    // checked too.
    for (const Row& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.action));
        const KeyBinding* b = Binding(r.action);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->key, r.key);
        EXPECT_EQ(b->held, r.held);
        ControlState s = r.before;
        int arg = -1;
        EXPECT_EQ(ApplyKeyAction(r.action, s, false, &arg), r.follow);
        EXPECT_EQ(arg, r.arg);
        EXPECT_EQ(s.currentTest, r.after.currentTest);
        EXPECT_FLOAT_EQ(s.gamma, r.after.gamma);
        EXPECT_FLOAT_EQ(s.exposure, r.after.exposure);
        EXPECT_EQ(s.hdrMode, r.after.hdrMode);
        EXPECT_EQ(s.nprMode, r.after.nprMode);
        EXPECT_EQ(s.shadowMode, r.after.shadowMode);
        EXPECT_EQ(s.gammaDac, r.after.gammaDac);
        EXPECT_EQ(s.gammaFbw, r.after.gammaFbw);
        EXPECT_EQ(s.animateLight, r.after.animateLight);
    }
    // The main row's "=" / "+" and "-" change the test as the keypad's keys do.
    for (auto [key, action] :
         {std::pair{BYTE(0x0D), KeyAction::NextTest}, std::pair{BYTE(0x0C), KeyAction::PreviousTest}}) {
        // Each main-row key must appear exactly once, so no other action shares it.
        int found = 0;
        for (const KeyBinding& b : kKeyBindings)
            if (b.key == key) {
                EXPECT_EQ(b.action, action);
                EXPECT_FALSE(b.held);
                ++found;
            }
        EXPECT_EQ(found, 1) << int(key);
    }
    // P does nothing while a run is active.
    ControlState s = base;
    // The third argument marks a run as active; a run key pressed then changes nothing and asks
    // for no follow-up.
    int arg = -1;
    EXPECT_EQ(ApplyKeyAction(KeyAction::BenchmarkRun, s, true, &arg), KeyFollowUp::None);
}

TEST(Controls, HoldingGammaForOneSecondAndPacing) {
    // One second of polls at 30 per second: about +3.0, never above 8.0.
    ControlState s;
    // From a default state, 30 steps of 0.1 take gamma from 2.0 to 5.0. A step that would pass 8.0
    // is refused, as the 7.95 row shows, so gamma ends between 7.9 and 8.0.
    int arg;
    for (int i = 0; i < 30; ++i)
        ApplyKeyAction(KeyAction::GammaUp, s, false, &arg);
    EXPECT_NEAR(s.gamma, 5.0f, 0.01f);
    for (int i = 0; i < 100; ++i)
        ApplyKeyAction(KeyAction::GammaUp, s, false, &arg);
    EXPECT_LE(s.gamma, 8.0f);
    EXPECT_GT(s.gamma, 7.9f);

    const float interval = 1.0f / 30.0f;
    float start = 10.0f, delta = 0;
    // 10.02 - 10.0 = 0.02 is under one interval of 0.0333, so nothing happens and start stays.
    EXPECT_FALSE(PaceInput(10.02f, 10.02f, interval, &start, &delta));
    EXPECT_EQ(start, 10.0f);
    // 10.04 - 10.0 = 0.04 passes one interval: delta is 0.04, and start takes the second time,
    // 10.041.
    EXPECT_TRUE(PaceInput(10.04f, 10.041f, interval, &start, &delta));
    EXPECT_NEAR(delta, 0.04f, 1e-5f);
    EXPECT_EQ(start, 10.041f);
    // A stall of half a second moves things as if 4/30 s had passed.
    EXPECT_TRUE(PaceInput(10.541f, 10.541f, interval, &start, &delta));
    EXPECT_FLOAT_EQ(delta, 4 * interval);

    float yaw, pitch, roll;
    MouseRates(-7, 5, 24, 3, 0.25f, &yaw, &pitch, &roll);
    EXPECT_FLOAT_EQ(yaw, -0.5f);
    EXPECT_FLOAT_EQ(pitch, 0.25f);
    EXPECT_FLOAT_EQ(roll, 8 * 0.25f * 0.125f);
    float side, fwd;
    ArrowMotion(true, true, true, true, &side, &fwd);
    EXPECT_EQ(side, -0.25f);
    EXPECT_EQ(fwd, -0.25f);
    ArrowMotion(true, false, true, false, &side, &fwd);
    EXPECT_EQ(side, 0.25f);
    EXPECT_EQ(fwd, 0.25f);
}

// What an unattended run prints: names padded to one column whatever their
// length, the precision step with the bits it found (no frame rate), and the
// picture comparison with every value and the worst.
TEST(RunOutput, ProgressColumnsAndMseSummary) {
    // Fields in order are frames, fps, then the name and profile; the printed shader number is the
    // index plus one.
    BenchResult shortName{17, 3.25, 0, "Per Pixel Diffuse Lighting", "ps_2_0"};
    BenchResult longName{5, 0.8, 0, "Non-Photorealistic Rendering using 1 RT and 2 Passes", "ps_2_0"};
    // The longer name is exactly 52 characters, so a name that fills the width still lines up with
    // the shorter one.
    const int width = 52;
    const std::string a = FormatStepProgress(1, shortName, width, nullptr);
    const std::string b = FormatStepProgress(24, longName, width, nullptr);
    EXPECT_EQ(a,
              "shader  2  Per Pixel Diffuse Lighting                           ps_2_0        3.2 fps      17 "
              "frames\n");
    // The columns after the name line up.
    EXPECT_EQ(a.find(" fps"), b.find(" fps")) << a << b;
    EXPECT_EQ(a.find("ps_2_0"), b.find("ps_2_0")) << a << b;

    BenchResult precision{1, 40.0, 0, "Precision", ""};
    // The bits come in pairs per profile, mantissa then exponent, in the order of the six labels;
    // for example 10, 5 prints as s10e5.
    const LONG bits[12] = {23, 8, 23, 8, 23, 8, 10, 5, 23, 8, 10, 5};
    const std::string p = FormatStepProgress(0, precision, width, bits);
    EXPECT_EQ(p.rfind("shader  1  Precision ", 0), 0u) << p;
    EXPECT_NE(p.find("bits kept: 1.1 s23e8, 1.4 s23e8, 2.0 s23e8, 2.0 pp s10e5, 3.0 s23e8, 3.0 pp s10e5\n"),
              std::string::npos)
        << p;
    EXPECT_EQ(p.find("fps"), std::string::npos) << p;
    EXPECT_EQ(p.find("frames"), std::string::npos) << p;

    BenchResult skipped{0, 0, 0, "shader not supported", ""};
    // A step with no frames prints only its number and name, with no padding.
    EXPECT_EQ(FormatStepProgress(4, skipped, width, nullptr), "shader  5  shader not supported\n");

    const std::vector<MseValue> values = {
        {2, 0, 0.01},
        {3, static_cast<HRESULT>(0x88760B59), 0.0},
        {4, 0, 0.75},
        {5, 0, 0.5},
    };
    // Entries with a failing HRESULT are listed but take no part in choosing the worst, which is
    // the largest compared value: 0.75 for shader 4.
    EXPECT_EQ(FormatMseSummary(values), "shader  2  mse:  0.01000000\n"
                                        "shader  3  mse: not compared (a picture could not be read)\n"
                                        "shader  4  mse:  0.75000000\n"
                                        "shader  5  mse:  0.50000000\n"
                                        "worst:     shader 4, mse 0.75000000\n");
    // When no entry was compared, the summary says so instead of naming a worst value.
    EXPECT_EQ(FormatMseSummary({{7, static_cast<HRESULT>(0x88760B59), 0.0}}),
              "shader  7  mse: not compared (a picture could not be read)\n"
              "worst:     no picture was compared\n");
}
