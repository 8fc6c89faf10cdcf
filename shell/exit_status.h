// Exit statuses of the process. An unattended run says how it ended; an
// interactive start that ends normally keeps 0. The README lists the same table.
#pragma once

enum GlimmerExitStatus : int {
    // Run completed and every result written (or a normal interactive end).
    kExitCompleted = 0,
    // Unexpected internal error, caught at the top level.
    kExitFailed = 1,
    // Start refused: command line, write access, single instance, display, lock.
    kExitRefused = 2,
    // The run ended without its results: focus lost, device lost, data missing, fatal error.
    kExitAbandoned = 3,
    // Measured, but a results file, mse.txt or a picture could not be written.
    kExitResultsNotWritten = 4
};

// The status the process returns when it ends. Any layer that finds the run
// cannot finish properly records it here; the first non-zero status recorded
// is kept, so a later, more general failure does not hide the real cause.
void SetExitStatus(int status);
int GetExitStatus();
