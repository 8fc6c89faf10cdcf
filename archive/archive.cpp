#include "archive.h"

#include "archive_memory.h"
#include "rar_reader.h"

namespace {

int LoadFromSource(BYTE** ppData, DWORD* pSize, const char* entryName, glimmer::rar::ByteSource& source,
                   const char* password) {
    glimmer::rar::MallocBuffer buffer;
    if (glimmer::rar::ExtractEntry(source, entryName, password, &buffer) != glimmer::rar::Status::kOk)
        return 0;
    *pSize = DWORD(buffer.size());
    *ppData = buffer.Release();
    return 1;
}

bool ClearOutputs(BYTE** ppData, DWORD* pSize) {
    if (ppData) *ppData = nullptr;
    if (pSize) *pSize = 0;
    return ppData && pSize;
}

} // namespace

int LoadFromArchive(BYTE** ppData, DWORD* pSize, const char* entryName, const char* archivePath,
                    const char* password) {
    if (!ClearOutputs(ppData, pSize) || !entryName || !archivePath) return 0;
    glimmer::rar::FileSource source;
    if (!source.Open(archivePath)) return 0;
    return LoadFromSource(ppData, pSize, entryName, source, password);
}

int LoadFromArchiveMemory(BYTE** ppData, DWORD* pSize, const char* entryName, const BYTE* archive,
                          size_t archiveSize, const char* password) {
    if (!ClearOutputs(ppData, pSize) || !entryName || (!archive && archiveSize)) return 0;
    glimmer::rar::MemorySource source(archive, archiveSize);
    return LoadFromSource(ppData, pSize, entryName, source, password);
}
