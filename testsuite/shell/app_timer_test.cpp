// AppTimer semantics on both clocks (performance counter and the millisecond
// fallback). Times are compared with tolerances wide enough for a loaded machine;
// the assertions are about which intervals count, not about speed.
#include <gtest/gtest.h>

#include <windows.h>

#include "app_timer.h"

#include <ostream>
#include <string>

namespace {

class AppTimerTest : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override { AppTimerResetForTest(GetParam()); }
    void TearDown() override { AppTimerResetForTest(false); }
};

TEST_P(AppTimerTest, StoppedClockHoldsApplicationTime) {
    AppTimer(TIMER_START);
    Sleep(30);
    AppTimer(TIMER_STOP);
    float atStop = AppTimer(TIMER_GETAPPTIME);
    EXPECT_GE(atStop, 0.025f);
    Sleep(300);
    EXPECT_FLOAT_EQ(AppTimer(TIMER_GETAPPTIME), atStop);
    AppTimer(TIMER_STOP); // a second stop changes nothing
    EXPECT_FLOAT_EQ(AppTimer(TIMER_GETAPPTIME), atStop);

    // After the pause the clock continues at the stop value.
    AppTimer(TIMER_START);
    float resumed = AppTimer(TIMER_GETAPPTIME);
    EXPECT_GE(resumed, atStop);
    EXPECT_LT(resumed, atStop + 0.2f); // the 0.3 s pause does not count
}

TEST_P(AppTimerTest, ElapsedTimeWhileStopped) {
    AppTimer(TIMER_START);
    Sleep(20);
    AppTimer(TIMER_STOP);
    Sleep(20);
    // The stop itself set the last elapsed time, so the first query gives 0 too.
    EXPECT_FLOAT_EQ(AppTimer(TIMER_GETELAPSEDTIME), 0.0f);
    EXPECT_FLOAT_EQ(AppTimer(TIMER_GETELAPSEDTIME), 0.0f);
    // Advancing moves the stopped clock by 0.1 s.
    AppTimer(TIMER_ADVANCE);
    EXPECT_NEAR(AppTimer(TIMER_GETELAPSEDTIME), 0.1f, 0.002f);
    EXPECT_FLOAT_EQ(AppTimer(TIMER_GETELAPSEDTIME), 0.0f);
}

TEST_P(AppTimerTest, ElapsedAndAbsoluteTimeWhileRunning) {
    AppTimer(TIMER_RESET);
    Sleep(20);
    float first = AppTimer(TIMER_GETELAPSEDTIME);
    EXPECT_GE(first, 0.015f);
    EXPECT_LT(AppTimer(TIMER_GETELAPSEDTIME), first);

    AppTimer(TIMER_STOP);
    float absolute = AppTimer(TIMER_GETABSOLUTETIME);
    Sleep(30);
    // Absolute time reads the clock even while stopped.
    EXPECT_GE(AppTimer(TIMER_GETABSOLUTETIME) - absolute, 0.02f);
}

TEST_P(AppTimerTest, SecondStartOnlyResetsElapsed) {
    AppTimer(TIMER_START);
    Sleep(20);
    float before = AppTimer(TIMER_GETAPPTIME);
    AppTimer(TIMER_START);
    EXPECT_GE(AppTimer(TIMER_GETAPPTIME), before); // base time unchanged
    EXPECT_LT(AppTimer(TIMER_GETELAPSEDTIME), 0.015f);
}

TEST_P(AppTimerTest, UnknownCommandReturnsMinusOneAndChangesNothing) {
    AppTimer(TIMER_START);
    AppTimer(TIMER_STOP);
    float app = AppTimer(TIMER_GETAPPTIME);
    EXPECT_FLOAT_EQ(AppTimer(7), -1.0f);
    EXPECT_FLOAT_EQ(AppTimer(-1), -1.0f);
    EXPECT_FLOAT_EQ(AppTimer(TIMER_GETAPPTIME), app);
}

TEST_P(AppTimerTest, ResetRestartsAtZero) {
    AppTimer(TIMER_START);
    Sleep(50);
    ASSERT_GE(AppTimer(TIMER_GETAPPTIME), 0.04f);
    AppTimer(TIMER_RESET);
    EXPECT_LT(AppTimer(TIMER_GETAPPTIME), 0.03f);
    Sleep(30);
    EXPECT_GE(AppTimer(TIMER_GETAPPTIME), 0.02f); // and runs on
}

// An advance while running sets a stop time; a stop then keeps that time as
// "now" instead of reading the clock again.
TEST_P(AppTimerTest, StopAfterAdvanceKeepsTheAdvancedTime) {
    AppTimer(TIMER_RESET);
    AppTimer(TIMER_ADVANCE);
    const float beforeStop = AppTimer(TIMER_GETAPPTIME);
    Sleep(30);
    AppTimer(TIMER_STOP);
    EXPECT_EQ(AppTimer(TIMER_GETAPPTIME), beforeStop);
    EXPECT_EQ(AppTimer(TIMER_GETELAPSEDTIME), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Clocks, AppTimerTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Fallback" : "HighResolution"; });

// The machine's uptime must not cost resolution: the clock underneath is moved
// as if the machine had been up for a long time (116 days, where a float of
// seconds since boot only holds whole seconds; and just before the millisecond
// clock wraps at 2^32 ms), and short intervals still measure as they are.
struct Uptime {
    bool fallback;
    double seconds; // negative: the millisecond clock wraps that many seconds after the start
    const char* name;
    friend void PrintTo(const Uptime& u, std::ostream* os) { *os << u.name; }
};

class AppTimerUptimeTest : public ::testing::TestWithParam<Uptime> {
  protected:
    void SetUp() override {
        double seconds = GetParam().seconds;
        if (seconds < 0) seconds = (4294967296.0 - static_cast<double>(timeGetTime())) / 1000.0 + seconds;
        AppTimerResetForTest(GetParam().fallback, seconds);
    }
    void TearDown() override { AppTimerResetForTest(false); }
};

TEST_P(AppTimerUptimeTest, ShortIntervalsKeepTheirLength) {
    const float first = AppTimer(TIMER_GETABSOLUTETIME);
    EXPECT_GE(first, 0.0f);
    EXPECT_LT(first, 1.0f); // counted from the timer's first use, not from boot
    AppTimer(TIMER_START);

    Sleep(60); // the millisecond clock wraps during this sleep in the last case
    const float absolute = AppTimer(TIMER_GETABSOLUTETIME) - first;
    EXPECT_GE(absolute, 0.055f);
    EXPECT_LT(absolute, 0.5f);
    const float app = AppTimer(TIMER_GETAPPTIME);
    EXPECT_GE(app, 0.055f);
    EXPECT_LT(app, 0.5f);
    const float elapsed = AppTimer(TIMER_GETELAPSEDTIME);
    EXPECT_GE(elapsed, 0.055f);
    EXPECT_LT(elapsed, 0.5f);

    // Two absolute readings a few milliseconds apart differ by about that much.
    const float before = AppTimer(TIMER_GETABSOLUTETIME);
    Sleep(5);
    const float step = AppTimer(TIMER_GETABSOLUTETIME) - before;
    EXPECT_GE(step, 0.004f);
    EXPECT_LT(step, 0.2f);
}

INSTANTIATE_TEST_SUITE_P(LongUptime, AppTimerUptimeTest,
                         ::testing::Values(Uptime{false, 10000000.0, "HighResolution116Days"},
                                           Uptime{true, 10000000.0, "Fallback116Days"},
                                           Uptime{true, -0.03, "FallbackAtTheWrap"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
