// Resources of the program's own file. The build embeds the resource files
// into the executable and registers them in a table at start-up; the
// functions below look them up there. There is one module: every module
// handle (including NULL) names the executable.
//
// Data follows the Windows resource layouts: RT_BITMAP holds a packed DIB
// (BITMAPINFOHEADER and bottom-up pixels, no file header), RT_GROUP_ICON a
// group directory whose entries name RT_ICON resources by number, RT_ICON one
// icon image (DIB with XOR and AND masks), RT_DIALOG an extended dialog
// template (DLGTEMPLATEEX). Other types (such as a named "RT_RCDATA" type)
// hold the file as it was given.
#pragma once

#include "win32_types.h"

#ifndef MAKEINTRESOURCEA
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
#define MAKEINTRESOURCE MAKEINTRESOURCEA
#endif

// Predefined resource types.
#define RT_CURSOR MAKEINTRESOURCE(1)
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_MENU MAKEINTRESOURCE(4)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_RCDATA MAKEINTRESOURCE(10)
#define RT_GROUP_CURSOR MAKEINTRESOURCE(12)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)

#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L

// Names and types are numbers (MAKEINTRESOURCE, or a "#123" string) or
// strings compared without regard to case. NULL when absent, with
// GetLastError telling whether the type or the name was missing.
HRSRC FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType);
HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo);
// The resource's bytes; they stay valid for the life of the process.
LPVOID LockResource(HGLOBAL hResData);
DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo);
// Embedded resources need no freeing: always FALSE, as on Windows.
BOOL FreeResource(HGLOBAL hResData);

// One embedded resource. A type or name is either a number (the string is
// NULL) or a string (the number is 0).
struct GlimmerResource {
    const char* typeName;
    WORD typeId;
    const char* name;
    WORD nameId;
    const BYTE* data;
    DWORD size;
};
// Adds a table of resources; the generated resource file of the build calls
// it from a static initialiser. The table must outlive the process.
void GlimmerRegisterResources(const GlimmerResource* table, size_t count);
