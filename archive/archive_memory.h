// LoadFromArchive over an archive already in memory: the same reader and the
// same contract, for fuzzing and tests that build archives on the fly.
#pragma once

#include <windows.h>

#include <cstddef>

int LoadFromArchiveMemory(BYTE** ppData, DWORD* pSize, const char* entryName, const BYTE* archive,
                          size_t archiveSize, const char* password);
