/*
 * One file-wide flag and record hold the first note; later notes return at once until a clear
 * resets both, and null texts are stored as empty strings.
 */
#include "archive_problem.h"

namespace {
bool g_bNoted = false;
ArchiveEntryProblem g_Problem;
} // namespace

void NoteArchiveEntryProblem(const char* entry, const char* reason) {
    if (g_bNoted) return;
    g_bNoted = true;
    g_Problem.entry = entry ? entry : "";
    g_Problem.reason = reason ? reason : "";
}

bool FirstArchiveEntryProblem(ArchiveEntryProblem* problem) {
    if (g_bNoted && problem) *problem = g_Problem;
    return g_bNoted;
}

void ClearArchiveEntryProblem() {
    g_bNoted = false;
    g_Problem = ArchiveEntryProblem();
}
