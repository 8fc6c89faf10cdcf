// The application's interactive part of UpdateFrame and the results report.
#include "benchmark_app.h"

#include "app_timer.h"
#include "controls.h"
#include "gamma_ramp.h"
#include "input_keyboard.h"
#include "input_mouse.h"
#include "precision_values.h"
#include "profiles.h"
#include "report.h"
#include "scene_object.h"
#include "shaderbase.h"

#include <cstdio>
#include <dinput.h>
#include <sys/stat.h>

namespace {
// Time since the previous accepted input poll, capped at four intervals by PaceInput; every Move
// call below uses it as its time step.
float g_fFrameDelta = 0.0f;
}

// Runs at most one input step per m_fInputInterval. PaceInput returns false until that much time
// has passed, so frames in between do nothing here. For each active key, the viewing globals are
// copied into a ControlState, changed by ApplyKeyAction, copied back, and then the returned
// follow-up is carried out.
HRESULT BenchmarkApp::UpdateInteractive() {
    const float now = AppTimer(TIMER_GETABSOLUTETIME);
    if (!PaceInput(now, now, m_fInputInterval, &g_fStepStart, &g_fFrameDelta)) return S_OK;
    // The step start is overwritten with a second timer reading, so the next interval counts from
    // after the pace check rather than from now.
    g_fStepStart = AppTimer(TIMER_GETABSOLUTETIME);
    if (!m_pKeyboard || !m_pKeyboard->Poll(m_bRunning)) return E_FAIL;

    // Bindings are handled in table order, and several can act in one poll; each sees the state
    // the previous one left.
    for (const KeyBinding& key : kKeyBindings) {
        // Held keys act on every poll while down (at the default 1/30 s interval, up to 30 gamma
        // steps a second); the others act once per press.
        const bool active = key.held ? m_pKeyboard->IsDown(key.key) : m_pKeyboard->WasPressed(key.key);
        if (!active) continue;
        ControlState s;
        s.currentTest = m_nCurrentTest;
        s.testCount = m_nTestCount;
        s.gamma = m_fGamma;
        s.exposure = g_fExposure;
        s.hdrMode = g_nHdrMode;
        s.nprMode = g_nNprMode;
        s.shadowMode = g_nShadowMode;
        s.gammaDac = g_bGammaDac;
        s.gammaFbw = g_bGammaFbw;
        s.animateLight = m_bAnimateLight;
        int argument = 0;
        const KeyFollowUp follow = ApplyKeyAction(key.action, s, RunActive(), &argument);
        // testCount is not copied back because no action changes it.
        m_nCurrentTest = s.currentTest;
        m_fGamma = s.gamma;
        g_fExposure = s.exposure;
        g_nHdrMode = s.hdrMode;
        g_nNprMode = s.nprMode;
        g_nShadowMode = s.shadowMode;
        g_bGammaDac = s.gammaDac;
        g_bGammaFbw = s.gammaFbw;
        m_bAnimateLight = s.animateLight;

        switch (follow) {
        case KeyFollowUp::None:
            break;
        case KeyFollowUp::RebuildAndApplyGamma:
            BuildGammaRamps();
            ApplyGammaRamp();
            break;
        case KeyFollowUp::ApplyGamma:
            ApplyGammaRamp();
            break;
        case KeyFollowUp::SelectFamily:
            SelectProfileFamily(argument);
            break;
        case KeyFollowUp::SelectPrecision:
            SelectPrecision(argument);
            break;
        // A run start returns at once, so later bindings and the mouse and camera update are
        // skipped for this poll.
        case KeyFollowUp::StartRun:
            return StartBenchmarkRun(false);
        case KeyFollowUp::StartQualityRun:
            return StartBenchmarkRun(true);
        case KeyFollowUp::SavePicture: {
            // The picture number is the tick count plus 1000; for example, a tick of 5000 gives
            // pic_6000.bmp.
            const int n = static_cast<int>(GetTickCount() + 1000);
            SavePicture(n);
            // SavePicture deletes the name first: the file exists only when it was written.
            char name[64], notice[128];
            snprintf(name, sizeof name, "pic_%d.bmp", n);
            struct stat st;
            if (stat(name, &st) == 0 && S_ISREG(st.st_mode))
                snprintf(notice, sizeof notice, "saved %s", name);
            else
                snprintf(notice, sizeof notice, "could not save %s", name);
            // The notice stays on screen for 3 seconds and reports whether the file is present as
            // a regular file.
            ShowScreenNotice(notice, 3.0f);
            break;
        }
        case KeyFollowUp::Leave:
            // Returning here skips the remaining keys and the camera update for this poll.
            PostMessageA(m_hMainWnd, WM_COMMAND, IDM_CHANGEDEVICE, 0);
            return S_OK;
        case KeyFollowUp::ToggleTestMode:
            // The toggle only happens for a current test inside 0..kAppTestSlots-1 that has a test
            // object.
            if (m_nCurrentTest >= 0 && m_nCurrentTest < kAppTestSlots && m_apTests[m_nCurrentTest])
                m_apTests[m_nCurrentTest]->ToggleMode();
            break;
        }
    }

    // The mouse is polled after the keys, so a failure here returns E_FAIL with the key effects
    // already applied.
    if (!m_pMouse || !m_pMouse->Poll(m_bRunning)) return E_FAIL;
    float yaw, pitch, roll, side, forward;
    // For example, dx 7 with divisor 3 truncates to 2, and 2 times the 0.25 scale gives a yaw rate
    // of 0.5.
    MouseRates(m_pMouse->GetDeltaX(), m_pMouse->GetDeltaY(), m_pMouse->GetDeltaWheel(), m_nMouseDivisor,
               m_fMouseScale, &yaw, &pitch, &roll);
    ArrowMotion(m_pKeyboard->IsDown(DIK_LEFT), m_pKeyboard->IsDown(DIK_RIGHT), m_pKeyboard->IsDown(DIK_UP),
                m_pKeyboard->IsDown(DIK_DOWN), &side, &forward);
    if (m_pObject) m_pObject->Move(g_fFrameDelta, 0, 0, 0, 0, 0, 0);
    if (m_pCamera) m_pCamera->Move(g_fFrameDelta, yaw, pitch, roll, side, 0, forward);
    // With animation on, the light sphere gets a rate of 1.0 in the first slot, the one the camera
    // call uses for yaw; the other objects only advance by the time step.
    if (m_bAnimateLight && m_pLightSphere) m_pLightSphere->Move(g_fFrameDelta, 1.0f, 0, 0, 0, 0, 0);
    if (m_pLightSphere) m_pLightSphere->Move(g_fFrameDelta, 0, 0, 0, 0, 0, 0);
    if (m_pObject) m_pObject->Move(g_fFrameDelta, 0, 0, 0, 0, 0, 0);
    if (m_pSkyBox) m_pSkyBox->Move(g_fFrameDelta, 0, 0, 0, 0, 0, 0);
    return S_OK;
}

// Collects the mode statistics, device description, profile, precision values and the
// g_nResultSlot results into one ReportInput, and appends it to the CSV and text files. In an
// unattended run it also prints the same block to stdout, or an error line to stderr when
// appending failed.
void BenchmarkApp::WriteReport() {
    ReadModShaders();
    ReportInput in;
    in.modeStats = m_szModeStats;
    in.deviceDesc = m_szDeviceDesc;
    in.gammaDac = g_bGammaDac != 0;
    in.profileDisplayName = GetProfileDisplayName();
    // Precision support is asked of test slot 0 only and counts as false when that slot is empty.
    in.precisionSupported = m_apTests[0] && m_apTests[0]->IsProfileSupported(m_pd3dDevice);
    GetPrecisionValues(in.precision);
    in.results = g_aResults;
    in.resultCount = g_nResultSlot;
    const bool written = AppendReportFiles("glimmerfen_results.csv", "glimmerfen_results.txt", in);
    if (m_bAutoRun) {
        if (written) {
            const std::string block = FormatReportBlock(in, false);
            fwrite(block.data(), 1, block.size(), stdout);
        } else {
            fprintf(stderr, "glimmerfen: the results files could not be opened for appending\n");
        }
        fflush(stdout);
    }
}
