/*
 * Holds the key table and the functions that turn keys, time and raw input into state changes and
 * rates. ApplyKeyAction changes only the ControlState it is given and returns a KeyFollowUp. The
 * caller then does the device or application work that the follow-up names, such as rebuilding
 * gamma, changing profiles or starting runs. PaceInput, MouseRates and ArrowMotion depend only on
 * their arguments.
 */
#include "controls.h"

#include "profiles.h"

#include <dinput.h>

// The table order is the order in which keys are queried. Two keys may share an action, as the
// keypad and main-row +/- keys do.
const KeyBinding kKeyBindings[kKeyBindingCount] = {
    {DIK_M, false, KeyAction::ToggleMode},
    {DIK_SYSRQ, false, KeyAction::SaveScreen},
    {DIK_ESCAPE, false, KeyAction::Leave},
    {DIK_F5, false, KeyAction::FamilyPs20},
    {DIK_F6, false, KeyAction::FamilyPs2b},
    {DIK_F7, false, KeyAction::FamilyPs2a},
    {DIK_F8, false, KeyAction::FamilyPs30},
    {DIK_F9, false, KeyAction::PrecisionDefault},
    {DIK_F10, false, KeyAction::PrecisionFp16},
    {DIK_F11, false, KeyAction::PrecisionFp32},
    {DIK_1, true, KeyAction::GammaUp},
    {DIK_2, true, KeyAction::GammaDown},
    {DIK_3, true, KeyAction::ExposureUp},
    {DIK_4, true, KeyAction::ExposureDown},
    {DIK_ADD, false, KeyAction::NextTest},
    {DIK_SUBTRACT, false, KeyAction::PreviousTest},
    // The main row's "=" (with Shift "+") and "-" do the same as the keypad's.
    {DIK_EQUALS, false, KeyAction::NextTest},
    {DIK_MINUS, false, KeyAction::PreviousTest},
    {DIK_N, false, KeyAction::CycleNpr},
    {DIK_H, false, KeyAction::CycleHdr},
    {DIK_P, false, KeyAction::BenchmarkRun},
    {DIK_Q, false, KeyAction::QualityRun},
    {DIK_G, false, KeyAction::ToggleGammaMode},
    {DIK_S, false, KeyAction::CycleShadow},
    {DIK_L, false, KeyAction::ToggleLight},
};

namespace {
// Clamps to 0..count-1. With count 5, a test of 5 becomes 4 and -1 becomes 0. A count of 0 gives
// -1 at the first step, which the second step raises to 0.
LONG ClampTest(LONG test, LONG count) {
    if (test > count - 1) test = count - 1;
    if (test < 0) test = 0;
    return test;
}
} // namespace

// Actions that need the device or the application only set *argument, for a family or precision,
// or return a follow-up. The others change s directly. *argument is written only for the family
// and precision actions.
KeyFollowUp ApplyKeyAction(KeyAction action, ControlState& s, bool runActive, int* argument) {
    switch (action) {
    case KeyAction::ToggleMode:
        return KeyFollowUp::ToggleTestMode;
    case KeyAction::SaveScreen:
        return KeyFollowUp::SavePicture;
    case KeyAction::Leave:
        return KeyFollowUp::Leave;
    case KeyAction::FamilyPs20:
        *argument = kFamilyPs20;
        return KeyFollowUp::SelectFamily;
    case KeyAction::FamilyPs2b:
        *argument = kFamilyPs2b;
        return KeyFollowUp::SelectFamily;
    case KeyAction::FamilyPs2a:
        *argument = kFamilyPs2a;
        return KeyFollowUp::SelectFamily;
    case KeyAction::FamilyPs30:
        *argument = kFamilyPs30;
        return KeyFollowUp::SelectFamily;
    case KeyAction::PrecisionDefault:
        *argument = kPrecisionDefault;
        return KeyFollowUp::SelectPrecision;
    case KeyAction::PrecisionFp16:
        *argument = kPrecisionFp16;
        return KeyFollowUp::SelectPrecision;
    case KeyAction::PrecisionFp32:
        *argument = kPrecisionFp32;
        return KeyFollowUp::SelectPrecision;
    case KeyAction::GammaUp:
        // The rebuild follow-up is returned even when the bound stopped the step.
        if (s.gamma < 7.9) s.gamma += 0.1f;
        return KeyFollowUp::RebuildAndApplyGamma;
    case KeyAction::GammaDown:
        if (s.gamma > 0.1) s.gamma -= 0.1f;
        return KeyFollowUp::RebuildAndApplyGamma;
    case KeyAction::ExposureUp:
        // Each step multiplies by 1.15 in double, then narrows to float: 1.0 becomes 1.15, then
        // 1.3225. The downward step stops once exposure is at or below 1e-6.
        if (s.exposure < 1.7014117e38) s.exposure = static_cast<float>(s.exposure * 1.15);
        return KeyFollowUp::None;
    case KeyAction::ExposureDown:
        if (s.exposure > 1e-6) s.exposure = static_cast<float>(s.exposure / 1.15);
        return KeyFollowUp::None;
    case KeyAction::NextTest:
        s.currentTest = ClampTest(s.currentTest + 1, s.testCount);
        return KeyFollowUp::None;
    case KeyAction::PreviousTest:
        s.currentTest = ClampTest(s.currentTest - 1, s.testCount);
        // While NPR or HDR is on, slot 0 is skipped, so stepping back from 1 stays at 1.
        if ((s.nprMode != 0 || s.hdrMode != 0) && s.currentTest == 0) s.currentTest = 1;
        return KeyFollowUp::None;
    case KeyAction::CycleNpr:
        // NPR cycles 0, 1, 2, 0. A nonzero NPR mode clears the HDR and shadow modes, and the HDR
        // and shadow cases do the same for the others.
        s.nprMode = s.nprMode >= 2 ? 0 : s.nprMode + 1;
        if (s.nprMode != 0) s.shadowMode = s.hdrMode = 0;
        return KeyFollowUp::None;
    case KeyAction::CycleHdr:
        s.hdrMode = s.hdrMode >= 3 ? 0 : s.hdrMode + 1;
        if (s.hdrMode != 0) s.shadowMode = s.nprMode = 0;
        return KeyFollowUp::None;
    case KeyAction::BenchmarkRun:
        // A benchmark request is ignored during an active run; the quality run is not checked this
        // way.
        return runActive ? KeyFollowUp::None : KeyFollowUp::StartRun;
    case KeyAction::QualityRun:
        return KeyFollowUp::StartQualityRun;
    case KeyAction::ToggleGammaMode:
        s.gammaDac = s.gammaDac == 0 ? 1 : 0;
        // After the toggle, gammaFbw is always the opposite of gammaDac.
        s.gammaFbw = s.gammaDac == 0 ? 1 : 0;
        return KeyFollowUp::ApplyGamma;
    case KeyAction::CycleShadow:
        s.shadowMode = s.shadowMode >= 2 ? 0 : s.shadowMode + 1;
        if (s.shadowMode != 0) s.nprMode = s.hdrMode = 0;
        return KeyFollowUp::None;
    case KeyAction::ToggleLight:
        s.animateLight = !s.animateLight;
        return KeyFollowUp::None;
    }
    return KeyFollowUp::None;
}

// With an interval of 1/30 s, a delta of 0.02 returns false and leaves *stepStart alone. A delta
// of 0.5 moves *stepStart to fresh and is cut to about 0.133. The clamp happens after the move, so
// time beyond four intervals is dropped.
bool PaceInput(float now, float fresh, float interval, float* stepStart, float* delta) {
    *delta = now - *stepStart;
    if (*delta < interval) return false;
    *stepStart = fresh;
    if (*delta > 4 * interval) *delta = 4 * interval;
    return true;
}

void MouseRates(LONG dx, LONG dy, LONG dwheel, LONG divisor, float scale, float* yaw, float* pitch,
                float* roll) {
    // A divisor of 0 is replaced by 1. Integer division truncates toward zero, so dx -5 with
    // divisor 3 gives -1, a yaw of -0.25 at a 0.25 scale. Wheel 120 gives 40, times 0.25 times
    // 0.125, a roll of 1.25.
    if (divisor == 0) divisor = 1;
    *yaw = static_cast<float>(dx / divisor) * scale;
    *pitch = static_cast<float>(dy / divisor) * scale;
    *roll = static_cast<float>(dwheel / divisor) * scale * 0.125f;
}

// Right gives a negative side rate and Left a positive one. When both keys of a pair are down,
// Right or Down decides.
void ArrowMotion(bool left, bool right, bool up, bool down, float* side, float* forward) {
    *side = right ? -0.25f : left ? 0.25f : 0.0f;
    *forward = down ? -0.25f : up ? 0.25f : 0.0f;
}
