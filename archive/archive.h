// Data-archive access: extracts one named entry of a RAR 2.x archive into a
// heap buffer.
#pragma once

#include <windows.h>

// On success returns nonzero and stores the entry's bytes (a buffer the caller
// frees with free()) and their count. On any failure returns 0 and stores a
// null pointer and 0. Each call reads the archive from the start.
int LoadFromArchive(BYTE** ppData, DWORD* pSize, const char* entryName, const char* archivePath,
                    const char* password);
