/*
 * Both public loaders clear the outputs, check their arguments, wrap the archive in a byte source
 * (an opened file or a memory block) and pass it to one shared extraction step. That step notes
 * the first failure under the entry name with the reader's status text, and on success hands the
 * buffer's bytes to the caller.
 */
#include "archive.h"

#include "archive_memory.h"
#include "archive_problem.h"
#include "rar_reader.h"

namespace {

int LoadFromSource(BYTE** ppData, DWORD* pSize, const char* entryName, glimmer::rar::ByteSource& source,
                   const char* password) {
    glimmer::rar::MallocBuffer buffer;
    const glimmer::rar::Status status = glimmer::rar::ExtractEntry(source, entryName, password, &buffer);
    if (status != glimmer::rar::Status::kOk) {
        NoteArchiveEntryProblem(entryName, glimmer::rar::StatusText(status));
        return 0;
    }
    *pSize = DWORD(buffer.size());
    *ppData = buffer.Release();
    return 1;
}

bool ClearOutputs(BYTE** ppData, DWORD* pSize) {
    if (ppData) *ppData = nullptr;
    if (pSize) *pSize = 0;
    // Whichever output pointer exists is cleared even when the other is null, so a refused call
    // still leaves defined outputs.
    return ppData && pSize;
}

} // namespace

int LoadFromArchive(BYTE** ppData, DWORD* pSize, const char* entryName, const char* archivePath,
                    const char* password) {
    if (!ClearOutputs(ppData, pSize) || !entryName || !archivePath) return 0;
    glimmer::rar::FileSource source;
    if (!source.Open(archivePath)) {
        NoteArchiveEntryProblem(entryName, glimmer::rar::StatusText(glimmer::rar::Status::kOpenFailed));
        return 0;
    }
    return LoadFromSource(ppData, pSize, entryName, source, password);
}

int LoadFromArchiveMemory(BYTE** ppData, DWORD* pSize, const char* entryName, const BYTE* archive,
                          size_t archiveSize, const char* password) {
    if (!ClearOutputs(ppData, pSize) || !entryName || (!archive && archiveSize)) return 0;
    glimmer::rar::MemorySource source(archive, archiveSize);
    return LoadFromSource(ppData, pSize, entryName, source, password);
}
