// Clocks, sleep and beep.
#include <windows.h>

#include <time.h>

namespace {
int64_t MonotonicNanoseconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Seconds scaled to nanoseconds plus the fraction, e.g. 2 s and 500 ns gives 2000000500.
    return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}
} // namespace

BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount) {
    if (!lpPerformanceCount) return FALSE;
    lpPerformanceCount->QuadPart = MonotonicNanoseconds();
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency) {
    if (!lpFrequency) return FALSE;
    // Counts are nanoseconds, so a counter difference divided by this value gives seconds.
    lpFrequency->QuadPart = 1000000000LL;
    return TRUE;
}

// Milliseconds since an arbitrary start; wraps at 2^32 like the Windows clocks.
DWORD timeGetTime() {
    return static_cast<DWORD>(MonotonicNanoseconds() / 1000000LL);
}
DWORD GetTickCount() {
    return timeGetTime();
}

void Sleep(DWORD dwMilliseconds) {
    timespec ts{static_cast<time_t>(dwMilliseconds / 1000),
                static_cast<long>(dwMilliseconds % 1000) * 1000000L};
    // nanosleep writes the unslept remainder back into ts, so an interrupted sleep resumes for
    // only what is left.
    while (nanosleep(&ts, &ts) != 0) {
    }
}

BOOL Beep(DWORD, DWORD dwDuration) {
    // No sound is made; the frequency is ignored and only the duration is waited out.
    Sleep(dwDuration);
    return TRUE;
}
