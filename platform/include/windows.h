// Win32 stand-in: the subset of the Windows API this program uses, declared for
// Linux. Types follow the Windows ILP32/LLP64 model (DWORD, LONG, UINT, BOOL and
// HRESULT are 32 bits wide) so that printed values and struct layouts match.
#pragma once

#include "win32/win32_types.h"
#include "win32/win32_base.h"
#include "win32/win32_window.h"
#include "win32/win32_resource.h"
#include "win32/win32_dialog.h"
#include "win32/win32_gdi.h"
#include "win32/win32_shell.h"
