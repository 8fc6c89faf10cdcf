#include "archive.h"

// Placeholder until the RAR 2.x reader lands: every extraction fails cleanly.
int LoadFromArchive(BYTE** ppData, DWORD* pSize, const char*, const char*, const char*) {
    if (ppData) *ppData = nullptr;
    if (pSize) *pSize = 0;
    return 0;
}
