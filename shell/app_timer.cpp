#include "app_timer.h"

#include <windows.h>

namespace {
struct TimerState {
    bool initialised = false;
    bool highResolution = false;
    bool forceFallback = false;
    LONGLONG ticksPerSecond = 0;
    bool stopped = true;
    // Counter values with the high-resolution clock, seconds otherwise.
    LONGLONG stopTicks = 0, lastElapsedTicks = 0, baseTicks = 0;
    double stopSeconds = 0, lastElapsedSeconds = 0, baseSeconds = 0;
};
TimerState g_timer;

float HighResolution(int command) {
    TimerState& t = g_timer;
    LARGE_INTEGER now;
    // The stop time stands in for "now" while set, except for start and absolute time.
    if (t.stopTicks != 0 && command != TIMER_START && command != TIMER_GETABSOLUTETIME)
        now.QuadPart = t.stopTicks;
    else
        QueryPerformanceCounter(&now);
    const double tps = static_cast<double>(t.ticksPerSecond);

    switch (command) {
    case TIMER_RESET:
        t.baseTicks = t.lastElapsedTicks = now.QuadPart;
        t.stopTicks = 0;
        t.stopped = false;
        return 0.0f;
    case TIMER_START:
        if (t.stopped) t.baseTicks += now.QuadPart - t.stopTicks;
        t.stopTicks = 0;
        t.lastElapsedTicks = now.QuadPart;
        t.stopped = false;
        return 0.0f;
    case TIMER_STOP:
        // "now" is already the stop time when one is set (an advance while running).
        if (!t.stopped) {
            t.stopTicks = now.QuadPart;
            t.lastElapsedTicks = now.QuadPart;
            t.stopped = true;
        }
        return 0.0f;
    case TIMER_ADVANCE:
        t.stopTicks += t.ticksPerSecond / 10;
        return 0.0f;
    case TIMER_GETABSOLUTETIME:
        return static_cast<float>(static_cast<double>(now.QuadPart) / tps);
    case TIMER_GETAPPTIME:
        return static_cast<float>(static_cast<double>(now.QuadPart - t.baseTicks) / tps);
    case TIMER_GETELAPSEDTIME: {
        double elapsed = static_cast<double>(now.QuadPart - t.lastElapsedTicks) / tps;
        t.lastElapsedTicks = now.QuadPart;
        return static_cast<float>(elapsed);
    }
    default:
        return -1.0f;
    }
}

float Fallback(int command) {
    TimerState& t = g_timer;
    double now;
    if (t.stopSeconds != 0.0 && command != TIMER_START && command != TIMER_GETABSOLUTETIME)
        now = t.stopSeconds;
    else
        now = timeGetTime() * 0.001;

    switch (command) {
    case TIMER_RESET:
        t.baseSeconds = t.lastElapsedSeconds = now;
        t.stopSeconds = 0.0;
        t.stopped = false;
        return 0.0f;
    case TIMER_START:
        if (t.stopped) t.baseSeconds += now - t.stopSeconds;
        t.stopSeconds = 0.0;
        t.lastElapsedSeconds = now;
        t.stopped = false;
        return 0.0f;
    case TIMER_STOP:
        if (!t.stopped) {
            t.stopSeconds = now;
            t.lastElapsedSeconds = now;
            t.stopped = true;
        }
        return 0.0f;
    case TIMER_ADVANCE:
        t.stopSeconds += 0.1;
        return 0.0f;
    case TIMER_GETABSOLUTETIME:
        return static_cast<float>(now);
    case TIMER_GETAPPTIME:
        return static_cast<float>(now - t.baseSeconds);
    case TIMER_GETELAPSEDTIME: {
        double elapsed = now - t.lastElapsedSeconds;
        t.lastElapsedSeconds = now;
        return static_cast<float>(elapsed);
    }
    default:
        return -1.0f;
    }
}
} // namespace

float AppTimer(int command) {
    if (!g_timer.initialised) {
        LARGE_INTEGER frequency;
        g_timer.highResolution = !g_timer.forceFallback && QueryPerformanceFrequency(&frequency);
        if (g_timer.highResolution) g_timer.ticksPerSecond = frequency.QuadPart;
        g_timer.initialised = true;
    }
    return g_timer.highResolution ? HighResolution(command) : Fallback(command);
}

void AppTimerResetForTest(bool forceFallback) {
    g_timer = TimerState{};
    g_timer.forceFallback = forceFallback;
}
