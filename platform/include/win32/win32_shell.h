// Shell: opening documents and addresses with the desktop's handler.
#pragma once

#include "win32_types.h"

// Opens a document or address with the desktop's handler ("open": xdg-open,
// started directly with an argument vector, never through a shell).
// Greater than 32 on success; otherwise an SE_ERR_* value, and a line on the
// debugger output says why.
HINSTANCE ShellExecuteA(HWND hwnd, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters, LPCSTR lpDirectory,
                        INT nShowCmd);
#define ShellExecute ShellExecuteA
#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_NOASSOC 31
