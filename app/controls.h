// Interactive controls: what each key does to the viewing state, the pacing of
// input polls and the camera rates from the mouse and arrow keys.
#pragma once

#include <windows.h>

enum class KeyAction {
    ToggleMode,
    SaveScreen,
    Leave,
    FamilyPs20,
    FamilyPs2b,
    FamilyPs2a,
    FamilyPs30,
    PrecisionDefault,
    PrecisionFp16,
    PrecisionFp32,
    GammaUp,
    GammaDown,
    ExposureUp,
    ExposureDown,
    NextTest,
    PreviousTest,
    CycleNpr,
    CycleHdr,
    BenchmarkRun,
    QualityRun,
    ToggleGammaMode,
    CycleShadow,
    ToggleLight,
};

// One row of the key table: a pressed key reports once per press, a held key at
// every poll while it is down.
struct KeyBinding {
    BYTE key; // keyboard scan code
    bool held;
    KeyAction action;
};
constexpr int kKeyBindingCount = 25;
// In the order the keys are queried at each poll.
extern const KeyBinding kKeyBindings[kKeyBindingCount];

// The viewing state the keys change.
struct ControlState {
    LONG currentTest = 1;
    LONG testCount = 0;
    float gamma = 2.0f;
    float exposure = 1.0f;
    INT hdrMode = 0;
    INT nprMode = 0;
    INT shadowMode = 0;
    INT gammaDac = 1;
    INT gammaFbw = 0;
    bool animateLight = true;
};

// What the application does after an action changed the state.
enum class KeyFollowUp {
    None,
    RebuildAndApplyGamma, // gamma level keys (also when the limit stopped the change)
    ApplyGamma,           // gamma mode toggled
    SelectFamily,         // argument: family index
    SelectPrecision,      // argument: precision index
    StartRun,             // benchmark run, then leave the poll
    StartQualityRun,      // picture-quality run, then leave the poll
    SavePicture,
    Leave, // back to the launch dialog, leave the poll
    ToggleTestMode,
};

// Applies the state part of an action; *argument receives the family or precision.
KeyFollowUp ApplyKeyAction(KeyAction action, ControlState& state, bool runActive, int* argument);

// Input pacing: true when a poll is due; then *stepStart is moved to fresh and
// *delta is the time since the previous poll, at most four intervals.
bool PaceInput(float now, float fresh, float interval, float* stepStart, float* delta);

// Camera rates from raw mouse movement (divided by divisor, truncating).
void MouseRates(LONG dx, LONG dy, LONG dwheel, LONG divisor, float scale, float* yaw, float* pitch,
                float* roll);
// Side and forward movement from the arrow keys; Right and Down win.
void ArrowMotion(bool left, bool right, bool up, bool down, float* side, float* forward);
