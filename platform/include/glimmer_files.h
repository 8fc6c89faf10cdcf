// Careful access to the files the program keeps in its directory, which may be
// shared with other users. Every file written is opened without following a
// final symbolic link, must be a regular file (a FIFO or device is refused, so
// nothing blocks) and, when it exists already, must have a single hard link:
// nothing written here ever reaches another file through a link. Inputs are
// opened non-blocking and must be regular files. Names may use '\' as
// separator, as everywhere in the Win32 layer.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

enum class GlimmerWriteMode {
    Truncate, // the file's old content is dropped (after the checks)
    Append    // every write goes to the end of the file
};

// Opens name for writing; a missing file is created (0666 less the umask).
// Returns a descriptor, or -1 with the reason in *reason. *created (optional)
// tells whether the file was created by this call.
int GlimmerOpenWrite(const char* name, GlimmerWriteMode mode, std::string* reason, bool* created = nullptr);
// The same as a stdio stream; mode "w", "wb", "wt", "w+" ... or "a", "a+" ...
// A refusal is reported once per name on stderr (GlimmerReportFileProblem).
FILE* GlimmerFopenWrite(const char* name, const char* mode);

// Opens an input for reading: non-blocking, regular files only.
int GlimmerOpenRead(const char* name, std::string* reason);
// The same as a stdio stream ("r", "rb", "rt"); null without a message when
// the file is missing, with a message (once per name) when it is refused.
FILE* GlimmerFopenRead(const char* name, const char* mode);
// Reads a whole input file into *data.
bool GlimmerReadFile(const char* name, std::string* data, std::string* reason);

// Creates a new, empty file named prefix + six random characters + suffix
// (O_EXCL: a name planted in advance is never used) and returns its
// descriptor, or -1. The file is private to the user (0600).
int GlimmerCreateUnique(const char* prefix, const char* suffix, std::string* name, std::string* reason);
// The same, closed again: the name is reserved for the caller to write into.
bool GlimmerCreateUniqueFile(const char* prefix, const char* suffix, std::string* name, std::string* reason);
// Gives the finished file temp the usual permissions (0666 less the umask),
// makes it durable (fsync) and renames it to name, so that name holds either
// its old content or all of the new one.
bool GlimmerCommitFile(const char* temp, const char* name, std::string* reason);

// One block of text for one file of GlimmerAppendAll.
struct GlimmerAppendItem {
    const char* name;
    const std::string* text;
};
// Appends each item's text to its file, all or nothing: checked writes, fsync
// of every file, and on any failure every file is truncated back to its
// earlier length (a file this call created is removed again). A journal file
// (journalName) records the earlier lengths while the files are written, so
// that a process killed between two files leaves its undo record behind;
// GlimmerRecoverAppends (also called first by GlimmerAppendAll) completes it.
// On failure, *failedName and *reason say which file and why.
bool GlimmerAppendAll(const GlimmerAppendItem* items, size_t count, const char* journalName,
                      std::string* failedName, std::string* reason);
// Finishes what an interrupted GlimmerAppendAll left: files whose block was
// written only in part, or only to some files, are truncated back to their
// earlier length. A journal that is not the user's own is ignored. Returns
// whether a journal was found and applied.
bool GlimmerRecoverAppends(const char* journalName);

// Writes "glimmerfen: <name>: <reason>" to stderr, once per name and process.
void GlimmerReportFileProblem(const char* name, const std::string& reason);

// Test hook: called after each file of GlimmerAppendAll was written (index of
// the file); null in the program.
extern void (*g_pfnGlimmerAppendStep)(size_t index);
