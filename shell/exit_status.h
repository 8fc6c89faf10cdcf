// Exit statuses of the process. An unattended run says how it ended; an
// interactive start that ends normally keeps 0. The README lists the same table.
#pragma once

enum GlimmerExitStatus : int {
    kExitCompleted = 0, // run completed and every result written (or a normal interactive end)
    kExitFailed = 1,    // unexpected internal error (caught at the top level)
    kExitRefused = 2,   // start refused: command line, write access, single instance, display, lock
    kExitAbandoned =
        3, // the run ended without its results (focus lost, device lost, data missing, fatal error)
    kExitResultsNotWritten = 4 // measured, but a results file, mse.txt or a picture could not be written
};

// The status the process returns when it ends. Any layer that finds the run
// cannot finish properly records it here; the first non-zero status recorded
// is kept, so a later, more general failure does not hide the real cause.
void SetExitStatus(int status);
int GetExitStatus();
