// The benchmark sequencer on a fake clock: pass structure, step selection,
// skipped and unsupported steps, the precision step, and the pass-end actions.
#include "sequencer.h"

#include "display_modes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {
// Runs the real sequencer on a fake clock. Every hook is overridden so it only counts or records,
// and Frame drives one frame at a time while counting the frames the measured pass would render.
class FakeHost : public BenchSequencer {
  public:
    // The fake time in seconds that SeqNow returns. Frame advances it by frameTime, so 0.01 means
    // 100 frames per second.
    float now = 100.0f;
    float frameTime = 0.01f;
    bool mrts = true;
    // Test numbers, including the mode constants, for which SeqSupported answers false.
    std::set<int> unsupported;
    int reports = 0, qualityChecks = 0, runsEnded = 0, gammaApplied = 0;
    bool inputEnabled = true;
    std::vector<int> measured;
    std::vector<std::string> frameLog; // what each measured frame drew

    // Sets up 19 tests with test 8 as the extra step test, and enables every step. g_fStepStart is
    // set to the fake clock so the first step's timing starts from now.
    FakeHost() {
        m_nTestCount = 19;
        m_nExtraStepTest = 8;
        memset(m_abStepEnabled, 1, sizeof m_abStepEnabled);
        g_fStepStart = now;
    }

    // One frame: the sequencer, then what the frame itself does (counting frames
    // of the measured pass for a test that can run).
    void Frame() {
        // An ASSERT failure here leaves only Frame; the caller keeps looping.
        ASSERT_EQ(RunBenchmarkFrame(), S_OK);
        bool running = m_nBenchStep >= 0;
        // A frame is counted only in the measured pass: state 1, not a warm-up pass, not a quality
        // run, and only when the current mode's test can draw.
        if (running && !m_bWarmupPass && m_nBenchState == 1 && !m_bQualityRun && DrawsSomething()) {
            g_nFrameCount += 1;
            frameLog.push_back(Current());
        }
        now += frameTime;
    }
    void RunToEnd(int maxFrames = 100000) {
        // i == 0 makes sure at least one frame runs, even if RunActive is still false right after
        // RequestRun.
        for (int i = 0; i < maxFrames && (RunActive() || i == 0); ++i)
            Frame();
    }
    std::string Current() const {
        char b[64];
        snprintf(b, sizeof b, "t%ld s%d h%d n%d", long(m_nCurrentTest), g_nShadowMode, g_nHdrMode,
                 g_nNprMode);
        return b;
    }
    bool DrawsSomething() {
        // Maps the active display mode to the test it draws: shadow mode 1 or 2, an HDR mode
        // counted down from kSeqHdr (mode 2 gives kSeqHdr - 1), NPR, or otherwise the current
        // test.
        int test = g_nShadowMode == 1   ? kSeqShadow
                   : g_nShadowMode == 2 ? kSeqShadowFc
                   : g_nHdrMode         ? kSeqHdr - (g_nHdrMode - 1)
                   : g_nNprMode         ? kSeqNpr
                                        : m_nCurrentTest;
        // NPR mode 2 draws nothing on a device without MRTs.
        if (g_nNprMode == 2 && !mrts) return false;
        return SeqSupported(test) && SeqSupported(m_nCurrentTest);
    }

  protected:
    float SeqNow() override { return now; }
    bool SeqSupported(int test) override { return !unsupported.count(test); }
    const char* SeqDescription(int test) override {
        // One static string is reused, so each returned pointer is only valid until the next call.
        // Negative mode numbers give names such as "desc-4".
        static std::string s;
        s = "desc" + std::to_string(test);
        return s.c_str();
    }
    const char* SeqProfileName(int test) override { return test == 16 ? "ps_2_b" : "ps_2_0"; }
    bool SeqHasMrts() override { return mrts; }
    void SeqSetInputEnabled(bool e) override { inputEnabled = e; }
    void SeqApplyGamma() override { ++gammaApplied; }
    // Records which result slot was current when the report was written.
    void SeqWriteReport() override {
        ++reports;
        reportSlot = g_nResultSlot;
    }
    void SeqQualityCheck() override { ++qualityChecks; }
    void SeqRunEnded() override { ++runsEnded; }
    void SeqStepMeasured(int slot) override { measured.push_back(slot); }

  public:
    int reportSlot = -1;
};

std::string Name(int i) {
    return g_aResults[i].name;
}
} // namespace

TEST(Sequencer, FullRunFillsEveryRecordAndReportsOnce) {
    FakeHost h;
    h.RequestRun(false);
    h.RunToEnd();
    EXPECT_EQ(h.reports, 1);
    // Slot 26 is one past the last of the 26 records.
    EXPECT_EQ(h.reportSlot, 26);
    EXPECT_EQ(h.runsEnded, 1);
    EXPECT_TRUE(h.inputEnabled);
    EXPECT_EQ(h.m_nBenchState, 0);
    EXPECT_EQ(h.m_nBenchStep, -1);
    EXPECT_EQ(h.m_nCurrentTest, 1);
    EXPECT_EQ(g_nHdrMode + g_nNprMode + g_nShadowMode, 0);

    // Slots 19 to 25 hold the mode steps under their negative descriptions. The two NPR slots have
    // the sequencer's suffix added.
    const char* expected[26] = {"desc0",
                                "desc1",
                                "desc2",
                                "desc3",
                                "desc4",
                                "desc5",
                                "desc6",
                                "desc7",
                                "desc8",
                                "desc9",
                                "desc10",
                                "desc11",
                                "desc12",
                                "desc13",
                                "desc14",
                                "desc15",
                                "desc16",
                                "desc17",
                                "desc18",
                                "desc-1",
                                "desc-2",
                                "desc-3",
                                "desc-4",
                                "desc-5",
                                "desc-6 using 1 RT and 2 Passes",
                                "desc-6 using 2 RTs and 1 Pass"};
    for (int i = 0; i < 26; ++i) {
        EXPECT_EQ(Name(i), expected[i]) << i;
        EXPECT_STREQ(g_aResults[i].profile, i == 0 ? "" : i == 16 ? "ps_2_b" : "ps_2_0") << i;
    }
    // Precision step: one frame, fps = 1 / frame time.
    EXPECT_EQ(g_aResults[0].frames, 1);
    // A 0.01 s frame time gives 1 / 0.01 = 100 fps for the one-frame step.
    EXPECT_NEAR(g_aResults[0].fps, 100.0, 1.0);
    // 5 s steps at 100 fps: about 500 frames each, mspf about 10.
    for (int i = 1; i < 26; ++i) {
        EXPECT_NEAR(g_aResults[i].frames, 500, 2) << i;
        EXPECT_NEAR(g_aResults[i].mspf, 10.0, 0.1) << i;
    }
    // Progress notices come once per measured step, 0 .. 25, in order.
    std::vector<int> all;
    for (int i = 0; i < 26; ++i)
        all.push_back(i);
    EXPECT_EQ(h.measured, all);
    // The mode steps draw with the envmap test in force.
    EXPECT_EQ(std::count(h.frameLog.begin(), h.frameLog.end(), "t8 s1 h0 n0"), g_aResults[19].frames);
    EXPECT_EQ(std::count(h.frameLog.begin(), h.frameLog.end(), "t8 s0 h0 n2"), g_aResults[25].frames);
}

TEST(Sequencer, WarmUpTakesQuarterSecondStepsAndMeasuredPassFiveSeconds) {
    FakeHost h;
    // 0.05 s per frame, which is 20 fps.
    h.frameTime = 0.05f;
    h.RequestRun(false);
    float start = h.now;
    // State 2 is the warm-up pass.
    while (h.m_nBenchState == 2)
        h.Frame();
    float warm = h.now - start;
    // 25 steps of 0.25 s plus the one-frame precision step (and the request's wait).
    EXPECT_GT(warm, 25 * 0.25f);
    EXPECT_LT(warm, 25 * 0.35f + 0.5f);
    EXPECT_EQ(h.reports, 0);
    // The measured pass starts once its first step's duration has passed since the
    // warm-up ended, then takes 25 steps of 5 s and one frame.
    start = h.now;
    h.RunToEnd();
    // This is 130 s in all, with 0.1 s of slack for each step.
    EXPECT_NEAR(h.now - start, 5.0f + 25 * 5.0f, 25 * 0.1f);
}

TEST(Sequencer, StepListRunsOnlyListedStepsAndSkipsTakeNoTime) {
    FakeHost h;
    memset(h.m_abStepEnabled, 0, sizeof h.m_abStepEnabled);
    // Slots 1 and 4 correspond to shaders 2 and 5.
    h.m_abStepEnabled[1] = h.m_abStepEnabled[4] = 1; // shaders 2 and 5
    h.RequestRun(false);
    float start = h.now;
    h.RunToEnd();
    EXPECT_EQ(h.reports, 1);
    EXPECT_EQ(h.reportSlot, 26);
    EXPECT_EQ(h.m_nBenchStep, -1);
    for (int i = 0; i < 26; ++i) {
        if (i == 1 || i == 4) {
            EXPECT_EQ(Name(i), "desc" + std::to_string(i));
            EXPECT_GT(g_aResults[i].frames, 400);
        } else {
            EXPECT_EQ(Name(i), kNotSupportedName) << i;
            EXPECT_EQ(g_aResults[i].frames, 0) << i;
        }
    }
    // Two warm-up steps, the wait before the measured pass and two measured steps:
    // the 24 skipped steps add nothing.
    EXPECT_LT(h.now - start, 2 * 0.25f + 5.0f + 2 * 5.0f + 1.0f);
    EXPECT_EQ(h.measured, (std::vector<int>{1, 4}));
}

TEST(Sequencer, SkippedModeStepsLeaveLaterModesInPlace) {
    FakeHost h;
    memset(h.m_abStepEnabled, 0, sizeof h.m_abStepEnabled);
    // Slot 22 is HDR mode 2.
    h.m_abStepEnabled[22] = 1; // HDR mode 2 alone
    h.RequestRun(false);
    h.RunToEnd();
    EXPECT_EQ(Name(22), "desc-4");
    ASSERT_FALSE(h.frameLog.empty());
    // If the first and last logged frames both show h2, no other mode took over during the step.
    EXPECT_EQ(h.frameLog.front(), "t8 s0 h2 n0");
    EXPECT_EQ(h.frameLog.back(), "t8 s0 h2 n0");
}

TEST(Sequencer, DeviceWithoutMrtsAndUnsupportedTests) {
    FakeHost h;
    h.mrts = false;
    // The missing MRTs rule out slot 25, kSeqHdrLinearPs rules out slot 23, and 0 rules out the
    // precision slot.
    h.unsupported = {3, kSeqHdrLinearPs, 0};
    h.RequestRun(false);
    h.RunToEnd();
    EXPECT_EQ(Name(25), kNotSupportedName);
    EXPECT_EQ(Name(3), kNotSupportedName);
    EXPECT_EQ(Name(23), kNotSupportedName);
    EXPECT_EQ(Name(0), kNotSupportedName);
    EXPECT_STREQ(g_aResults[0].profile, "");
    // The two-pass NPR variant still runs without MRTs.
    EXPECT_EQ(Name(24), "desc-6 using 1 RT and 2 Passes");
    EXPECT_EQ(g_aResults[25].frames, 0);
    EXPECT_EQ(g_aResults[3].frames, 0);
    EXPECT_GT(g_aResults[24].frames, 400);
}

TEST(Sequencer, QualityRunCapturesOneFramePerStepWithFbwGammaThenChecks) {
    FakeHost h;
    // The quality run is expected to switch from DAC to FBW gamma.
    g_bGammaDac = 1;
    g_bGammaFbw = 0;
    h.RequestRun(true);
    int captureFrames = 0;
    for (int i = 0; i < 100000 && h.RunActive(); ++i) {
        if (h.m_nBenchState == 1) ++captureFrames;
        h.Frame();
    }
    EXPECT_EQ(h.reports, 0);
    EXPECT_EQ(h.qualityChecks, 1);
    EXPECT_EQ(h.runsEnded, 1);
    EXPECT_EQ(g_bGammaFbw, 1);
    EXPECT_GT(h.gammaApplied, 0);
    // One frame per step (27 steps) plus the frame that starts the pass.
    EXPECT_LE(captureFrames, 30);
    EXPECT_GE(captureFrames, 26);
}

// After 40 frames the warm-up is in progress. Aborting keeps the step index but resets the current
// test to 1, and the next request completes a full run with about 500 frames for slot 1.
TEST(Sequencer, AbortKeepsStepAndNextRunStartsWarmUpFromThere) {
    FakeHost h;
    h.RequestRun(false);
    for (int i = 0; i < 40; ++i)
        h.Frame();
    LONG step = h.m_nBenchStep;
    ASSERT_GT(step, 0);
    h.AbortRun();
    EXPECT_FALSE(h.RunActive());
    EXPECT_EQ(h.m_nBenchStep, step);
    EXPECT_EQ(h.m_nCurrentTest, 1);
    h.RequestRun(false);
    h.RunToEnd();
    EXPECT_EQ(h.reports, 1);
    EXPECT_NEAR(g_aResults[1].frames, 500, 2);
}
