#include "app_timer.h"

#include <windows.h>

namespace {
// Times are whole clock ticks counted from the moment the timer was first used
// (the process start, in practice), never from the machine's boot: the results
// are handed out as 32-bit floats, whose resolution at the uptime of a machine
// that ran for weeks is a large fraction of a second (one second after about
// 97 days). Counted from the process start they keep sub-millisecond
// resolution for days of running.
struct TimerState {
    bool initialised = false;
    bool highResolution = false;
    bool forceFallback = false;
    LONGLONG clockOffsetTicks = 0; // tests: the clock's reading is moved by this
    LONGLONG ticksPerSecond = 0;
    // The clock's first reading (performance counter), or the last millisecond
    // reading and the milliseconds counted since the first one (fallback clock,
    // which wraps at 2^32 ms).
    LONGLONG originTicks = 0;
    DWORD lastMilliseconds = 0;
    LONGLONG countedMilliseconds = 0;

    bool stopped = true;
    bool stopSet = false;
    LONGLONG stopTicks = 0, lastElapsedTicks = 0, baseTicks = 0;
};
TimerState g_timer;

LONGLONG RawCounter() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart + g_timer.clockOffsetTicks;
}

DWORD RawMilliseconds() {
    return timeGetTime() + static_cast<DWORD>(g_timer.clockOffsetTicks);
}

// Ticks since the first use of the timer.
LONGLONG ReadClock() {
    TimerState& t = g_timer;
    if (t.highResolution) return RawCounter() - t.originTicks;
    const DWORD ms = RawMilliseconds();
    t.countedMilliseconds += static_cast<DWORD>(ms - t.lastMilliseconds);
    t.lastMilliseconds = ms;
    return t.countedMilliseconds;
}

void Initialise() {
    TimerState& t = g_timer;
    LARGE_INTEGER frequency;
    t.highResolution = !t.forceFallback && QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0;
    if (t.highResolution) {
        t.ticksPerSecond = frequency.QuadPart;
        t.originTicks = RawCounter();
    } else {
        // The multimedia clock counts milliseconds.
        t.ticksPerSecond = 1000;
        t.lastMilliseconds = RawMilliseconds();
        t.countedMilliseconds = 0;
    }
    t.initialised = true;
}

float Seconds(LONGLONG ticks) {
    return static_cast<float>(static_cast<double>(ticks) / static_cast<double>(g_timer.ticksPerSecond));
}
} // namespace

float AppTimer(int command) {
    TimerState& t = g_timer;
    if (!t.initialised) Initialise();
    if (command < TIMER_RESET || command > TIMER_GETELAPSEDTIME) return -1.0f;

    // The stop time stands in for "now" while set, except for start and absolute time.
    const LONGLONG now =
        t.stopSet && command != TIMER_START && command != TIMER_GETABSOLUTETIME ? t.stopTicks : ReadClock();
    switch (command) {
    case TIMER_RESET:
        t.baseTicks = t.lastElapsedTicks = now;
        t.stopTicks = 0;
        t.stopSet = false;
        t.stopped = false;
        return 0.0f;
    case TIMER_START:
        if (t.stopped) t.baseTicks += now - t.stopTicks;
        t.stopTicks = 0;
        t.stopSet = false;
        t.lastElapsedTicks = now;
        t.stopped = false;
        return 0.0f;
    case TIMER_STOP:
        // "now" is already the stop time when one is set (an advance while running).
        if (!t.stopped) {
            t.stopTicks = now;
            t.stopSet = true;
            t.lastElapsedTicks = now;
            t.stopped = true;
        }
        return 0.0f;
    case TIMER_ADVANCE:
        t.stopTicks += t.ticksPerSecond / 10;
        t.stopSet = true;
        return 0.0f;
    case TIMER_GETABSOLUTETIME:
        return Seconds(now);
    case TIMER_GETAPPTIME:
        return Seconds(now - t.baseTicks);
    default: { // TIMER_GETELAPSEDTIME
        const LONGLONG elapsed = now - t.lastElapsedTicks;
        t.lastElapsedTicks = now;
        return Seconds(elapsed);
    }
    }
}

void AppTimerResetForTest(bool forceFallback, double clockOffsetSeconds) {
    g_timer = TimerState{};
    g_timer.forceFallback = forceFallback;
    LARGE_INTEGER frequency;
    const bool highResolution =
        !forceFallback && QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0;
    const double ticksPerSecond = highResolution ? static_cast<double>(frequency.QuadPart) : 1000.0;
    g_timer.clockOffsetTicks = static_cast<LONGLONG>(clockOffsetSeconds * ticksPerSecond);
}
