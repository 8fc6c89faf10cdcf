/*
 * Runs a benchmark one frame at a time. Each RunBenchmarkFrame call ends the current step once its
 * time is up, stores its frame rate in g_aResults and moves to the next enabled step. Steps below
 * m_nTestCount run the registered tests; the next seven run m_nExtraStepTest in shadow, HDR and
 * NPR modes that BeginStep derives from the modes left before, and the step after them calls
 * EndPass. EndPass turns the warm-up pass (state 2) into the measured or capture pass (state 1),
 * and ends the run after that pass.
 */
#include "sequencer.h"

#include "display_modes.h"

#include <cstring>

INT g_nResultSlot = 0;
INT g_nFrameCount = 0;
float g_fStepStart = 0.0f;

namespace {
// Concatenates a and b, skipping a null piece, cutting at size - 1 characters and always
// terminating.
void CopyBounded(char* dst, size_t size, const char* a, const char* b) {
    size_t n = 0;
    for (const char* s : {a, b})
        for (; s && *s && n + 1 < size; ++s)
            dst[n++] = *s;
    dst[n] = '\0';
}
} // namespace

void BenchSequencer::RequestRun(bool quality) {
    m_nBenchState = 2;
    if (quality) m_bQualityRun = true;
}

void BenchSequencer::SetModes(INT shadow, INT hdr, INT npr) {
    g_nShadowMode = shadow;
    g_nHdrMode = hdr;
    g_nNprMode = npr;
}

void BenchSequencer::DescribeRecord(BenchResult& r, int test, const char* suffix) {
    if (SeqSupported(test)) {
        CopyBounded(r.name, sizeof r.name, SeqDescription(test), suffix);
        CopyBounded(r.profile, sizeof r.profile, SeqProfileName(test), nullptr);
    } else {
        CopyBounded(r.name, sizeof r.name, kNotSupportedName, nullptr);
    }
}

HRESULT BenchSequencer::RunBenchmarkFrame() {
    // A capture pass forces state 1 and frame-buffer gamma on every call after its warm-up.
    if (m_nBenchState == 2) {
        m_bWarmupPass = true;
    } else if (m_bQualityRun) {
        m_bWarmupPass = false;
        m_nBenchState = 1;
        g_bGammaDac = 0;
        g_bGammaFbw = 1;
        SeqApplyGamma();
    }
    // Only the measured pass keeps counting frames across calls; warm-up and capture frame counts
    // restart at zero on every call.
    if (m_bWarmupPass || m_bQualityRun) g_nFrameCount = 0;
    SeqSetInputEnabled(false);

    float now = SeqNow();
    // Warm-up steps last 0.25 s and measured steps 5 s; a capture step ends at the first call with
    // any elapsed time.
    float duration = m_bWarmupPass ? 0.25f : m_bQualityRun ? 0.0f : 5.0f;
    float elapsed = now - g_fStepStart;
    if (!(elapsed > duration || (m_nBenchStep == 0 && elapsed > 0.0f))) return S_OK;

    if (m_nBenchStep != -1) {
        BenchResult& r = g_aResults[g_nResultSlot];
        // Example: 300 frames in 5 s give 60 fps and add 16.67 to mspf, which the pass start
        // zeroes. A step with no frames gives 0 fps and an infinite mspf.
        r.fps = g_nFrameCount / static_cast<double>(elapsed);
        r.mspf += 1000.0 / r.fps;
        r.frames = g_nFrameCount;
        if (!m_bWarmupPass && !m_bQualityRun) SeqStepMeasured(g_nResultSlot);
    }
    g_fStepStart = SeqNow();

    const LONG n = m_nTestCount;
    LONG skip;
    if (m_nBenchStep == -1) {
        // Pass start: all records are cleared, the modes are off, and record 0 is named after test
        // 0 with no profile. A disabled step 0 goes through the skip loop below.
        memset(g_aResults, 0, sizeof g_aResults);
        SetModes(0, 0, 0);
        m_nBenchStep = 0;
        m_nCurrentTest = 0;
        g_nResultSlot = 0;
        g_nFrameCount = 0;
        DescribeRecord(g_aResults[0], 0, nullptr);
        g_aResults[0].profile[0] = '\0';
        if (m_abStepEnabled[0]) return S_OK;
        skip = 0;
    } else {
        skip = -1;
    }

    for (;;) {
        if (skip >= 0) {
            // A skipped step takes no time but leaves the modes as if it had run.
            CopyBounded(g_aResults[g_nResultSlot].name, sizeof g_aResults[0].name, kNotSupportedName,
                        nullptr);
            // A skipped step sets the modes BeginStep would have set for it (step n leaves shadow
            // 1, step n + 6 leaves NPR 2, and so on), so the following step starts from the same
            // modes. Skipping step n + 7 reaches EndPass through BeginStep.
            if (skip == n - 1) {
                m_nCurrentTest = m_nExtraStepTest;
                SetModes(0, 0, 0);
            } else if (skip == n) {
                m_nCurrentTest = m_nExtraStepTest;
                SetModes(1, 0, 0);
            } else if (skip == n + 1) {
                m_nCurrentTest = m_nExtraStepTest;
                SetModes(2, 0, 0);
            } else if (skip == n + 2) {
                m_nCurrentTest = m_nExtraStepTest;
                SetModes(0, 1, 0);
            } else if (skip == n + 3) {
                m_nCurrentTest = m_nExtraStepTest;
                SetModes(0, 2, 0);
            } else if (skip == n + 4) {
                SetModes(0, 3, 0);
            } else if (skip == n + 5) {
                SetModes(0, 0, 1);
            } else if (skip >= n + 6) {
                SetModes(0, 0, 2);
                if (skip > n + 6) {
                    BeginStep();
                    return S_OK;
                }
            }
            g_fStepStart = SeqNow();
        }
        g_nFrameCount = 0;
        g_nResultSlot += 1;
        m_nBenchStep += 1;
        // The loop stops at the first enabled step, or once the step passes n + 7 or the last of
        // the 27 flags.
        if (m_nBenchStep > n + 7 || m_nBenchStep >= kStepCount || m_abStepEnabled[m_nBenchStep]) {
            BeginStep();
            return S_OK;
        }
        skip = m_nBenchStep;
    }
}

void BenchSequencer::BeginStep() {
    const LONG s = m_nBenchStep;
    const LONG n = m_nTestCount;
    // The slot is clamped to the last of the 64 records.
    BenchResult& r = g_aResults[g_nResultSlot < kResultCount ? g_nResultSlot : kResultCount - 1];
    if (s < n) {
        m_nCurrentTest = s;
        DescribeRecord(r, s, nullptr);
        return;
    }
    m_nCurrentTest = m_nExtraStepTest;
    // The modes left by the previous step choose this one. None gives shadow, shadow 1 gives
    // kSeqShadowFc, shadow 2 gives HDR, HDR 1 and 2 give the two linear tests, HDR 3 gives NPR in
    // two passes, NPR 1 gives two render targets, and NPR 2 ends the pass.
    if (g_nNprMode == 2) {
        EndPass();
    } else if (g_nNprMode == 1) {
        SetModes(0, 0, 2);
        // Without several render targets the record is marked unsupported, but the modes have
        // still changed.
        if (SeqHasMrts())
            DescribeRecord(r, kSeqNpr, " using 2 RTs and 1 Pass");
        else
            CopyBounded(r.name, sizeof r.name, kNotSupportedName, nullptr);
    } else if (g_nHdrMode == 3) {
        SetModes(0, 0, 1);
        DescribeRecord(r, kSeqNpr, " using 1 RT and 2 Passes");
    } else if (g_nHdrMode == 1 || g_nHdrMode == 2) {
        SetModes(0, g_nHdrMode + 1, 0);
        DescribeRecord(r, g_nHdrMode == 2 ? kSeqHdrLinearFb : kSeqHdrLinearPs, nullptr);
    } else if (g_nShadowMode == 2) {
        SetModes(0, 1, 0);
        DescribeRecord(r, kSeqHdr, nullptr);
    } else if (g_nShadowMode == 1) {
        SetModes(2, 0, 0);
        DescribeRecord(r, kSeqShadowFc, nullptr);
    } else {
        SetModes(1, 0, 0);
        DescribeRecord(r, kSeqShadow, nullptr);
    }
}

void BenchSequencer::EndPass() {
    // A report is written only at the end of a measured pass that is not a capture pass.
    if (m_nBenchState != 0 && !m_bWarmupPass && !m_bQualityRun) SeqWriteReport();
    if (!m_bQualityRun) {
        // Without capture, state 2 becomes 1, so the measured pass follows the warm-up, and state
        // 1 becomes 0. With capture, state 2 becomes 1 with the capture flag kept; the end of
        // state 1 clears the flags and the state, then runs the quality check.
        if (m_nBenchState == 1)
            m_nBenchState = 0;
        else if (m_nBenchState > 1)
            m_nBenchState -= 1;
        m_bWarmupPass = false;
        m_bQualityRun = false;
    } else if (m_nBenchState == 1) {
        m_bWarmupPass = false;
        m_bQualityRun = false;
        m_nBenchState = 0;
        SeqQualityCheck();
    } else if (m_nBenchState > 1) {
        m_nBenchState -= 1;
        m_bWarmupPass = false;
    }
    SetModes(0, 0, 0);
    m_nCurrentTest = 1;
    m_nBenchStep = -1;
    // Only a finished run reports its end, but input is re-enabled after every pass.
    if (m_nBenchState == 0) SeqRunEnded();
    SeqSetInputEnabled(true);
}

void BenchSequencer::AbortRun() {
    m_bQualityRun = false;
    m_bWarmupPass = false;
    m_nBenchState = 0;
    m_nCurrentTest = 1;
    SetModes(0, 0, 0);
}
