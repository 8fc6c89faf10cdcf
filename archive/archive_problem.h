// The first archive entry the program could not use, and why. LoadFromArchive
// notes entries it cannot extract; the loaders note entries whose contents do
// not decode (a damaged texture or mesh in an intact archive). When creating
// the device objects fails, the application reports the note, so the message
// names the entry instead of the program ending silently.
#pragma once

#include <string>

struct ArchiveEntryProblem {
    std::string entry;  // entry name as asked for, e.g. "noise.dds"
    std::string reason; // e.g. "entry not found", "not a readable texture"
};

// Keeps the first note since the last clear; later ones are ignored, because
// the first failure is the one that stopped the work.
void NoteArchiveEntryProblem(const char* entry, const char* reason);
// False when nothing was noted.
bool FirstArchiveEntryProblem(ArchiveEntryProblem* problem);
void ClearArchiveEntryProblem();
