// Benchmark sequencer: a warm-up pass and a measured (or picture-capture) pass
// over the 27 steps, one record per step. The application supplies the clock,
// the tests' answers and the actions at the pass ends through the hooks below.
#pragma once

#include <windows.h>

#include "report.h"

constexpr int kStepCount = 27;

// Index of the record being filled, frames of the current step, and the time at
// which the step (or, interactively, the previous input poll) began.
extern INT g_nResultSlot;
extern INT g_nFrameCount;
extern float g_fStepStart;

// The tests a step can describe besides the registered ones (index >= 0).
enum SequencerTest : int {
    kSeqShadow = -1,
    kSeqShadowFc = -2,
    kSeqHdr = -3,
    kSeqHdrLinearFb = -4,
    kSeqHdrLinearPs = -5,
    kSeqNpr = -6,
};

class BenchSequencer {
  public:
    virtual ~BenchSequencer() = default;

    LONG m_nBenchStep = -1;
    LONG m_nBenchState = 0; // 0 none, 2 requested / warm-up, 1 measured or capture pass
    bool m_bWarmupPass = false;
    bool m_bQualityRun = false;
    BYTE m_abStepEnabled[kStepCount] = {};
    LONG m_nTestCount = 0;
    LONG m_nCurrentTest = 1;
    LONG m_nExtraStepTest = 1;

    // Requests a run (the pose reset is the application's part).
    void RequestRun(bool quality);
    // True while a run owns the frame (no interactive input).
    bool RunActive() const { return m_nBenchState != 0 || m_bWarmupPass || m_bQualityRun; }
    HRESULT RunBenchmarkFrame();
    void BeginStep();
    void EndPass();
    // Activation change: the run stops; the step index is kept.
    void AbortRun();

  protected:
    // Absolute time in seconds.
    virtual float SeqNow() = 0;
    virtual bool SeqSupported(int test) = 0;
    virtual const char* SeqDescription(int test) = 0;
    virtual const char* SeqProfileName(int test) = 0;
    // Whether the device in use can draw to several render targets at once.
    virtual bool SeqHasMrts() = 0;
    virtual void SeqSetInputEnabled(bool enabled) = 0;
    virtual void SeqApplyGamma() = 0;
    virtual void SeqWriteReport() = 0;
    virtual void SeqQualityCheck() = 0;
    // The run is over (state back to 0); an unattended run ends the program here.
    virtual void SeqRunEnded() = 0;
    // A step of the measured pass has its numbers (called before the next step's
    // clock starts).
    virtual void SeqStepMeasured(int /*slot*/) {}

  private:
    void DescribeRecord(BenchResult& r, int test, const char* suffix);
    void SetModes(INT shadow, INT hdr, INT npr);
};
