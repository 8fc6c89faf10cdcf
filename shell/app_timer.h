// AppTimer: the program's one clock. Application time stops while the clock is
// stopped; absolute time always reads the clock. Every time counts from the
// timer's first use, so the float seconds keep their resolution whatever the
// machine's uptime.
#pragma once

enum AppTimerCommand {
    TIMER_RESET = 0,
    TIMER_START = 1,
    TIMER_STOP = 2,
    TIMER_ADVANCE = 3,
    TIMER_GETABSOLUTETIME = 4,
    TIMER_GETAPPTIME = 5,
    TIMER_GETELAPSEDTIME = 6,
};

// Runs one command and returns its time in seconds (0 for the control commands,
// -1.0 for an unknown command).
float AppTimer(int command);

// Back to the never-used state; the next call asks for the clock frequency again.
// forceFallback selects the millisecond multimedia clock (tests of that path);
// clockOffsetSeconds moves every reading of the underlying clock, as if the
// machine had been up that much longer.
void AppTimerResetForTest(bool forceFallback, double clockOffsetSeconds = 0.0);
