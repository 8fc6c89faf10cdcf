/*
 * Keeps the process exit status; only the first non-zero status sticks.
 */
#include "exit_status.h"

namespace {
int g_nExitStatus = kExitCompleted;
}

void SetExitStatus(int status) {
    if (g_nExitStatus == kExitCompleted) g_nExitStatus = status;
}

int GetExitStatus() {
    return g_nExitStatus;
}
