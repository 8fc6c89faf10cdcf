// Win32 basics: message boxes, named mutex, command line, files and directories,
// debugger output, clocks, beep and sleep, private profile (INI) files.
#pragma once

#include "win32_types.h"

// MessageBoxA styles and answers.
#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
#define MB_TYPEMASK 0x0000000FL
#define MB_ICONHAND 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONMASK 0x000000F0L
#define MB_DEFBUTTON1 0x00000000L
#define MB_DEFBUTTON2 0x00000100L
#define MB_APPLMODAL 0x00000000L
#define MB_SYSTEMMODAL 0x00001000L
#define MB_TASKMODAL 0x00002000L
#define MB_SETFOREGROUND 0x00010000L
#define MB_TOPMOST 0x00040000L
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

typedef struct _SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

// Shows a message box. With a display (SDL video available) a real modal box;
// otherwise caption and text go to stderr and the safe default is answered:
// IDNO for MB_YESNO/MB_YESNOCANCEL, IDCANCEL for MB_OKCANCEL/MB_RETRYCANCEL,
// IDOK otherwise. GLIMMER_MSGBOX_ANSWER=<id> overrides the answer (tests).
int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);

// Named mutex: a lock file under the temp directory, held with flock() so that
// a second process sees ERROR_ALREADY_EXISTS while the first lives.
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCSTR lpName);
BOOL ReleaseMutex(HANDLE hMutex);
BOOL CloseHandle(HANDLE hObject);
DWORD GetLastError();
void SetLastError(DWORD dwErrCode);

// The command line as one string: the program path (quoted when it has a blank)
// followed by the arguments separated by single blanks.
LPSTR GetCommandLineA();
// Used by main() and by tests to set what GetCommandLineA returns.
void GlimmerSetCommandLine(int argc, char** argv);
void GlimmerSetCommandLineText(const char* text);

// Files and directories. Paths may use '\' as separator.
BOOL DeleteFileA(LPCSTR lpFileName);
DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer);
DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
// Module handle of the executable for a null name; other modules are not
// known here (null, ERROR_MOD_NOT_FOUND).
HMODULE GetModuleHandleA(LPCSTR lpModuleName);
#define GetModuleHandle GetModuleHandleA
// Converts a Windows-style path to the host's form ('\' becomes '/').
void GlimmerHostPath(const char* path, char* out, size_t outSize);

// Debugger output: written to stderr when GLIMMER_DEBUG_OUTPUT is set.
void OutputDebugStringA(LPCSTR lpOutputString);

// Clocks. QueryPerformanceCounter reads CLOCK_MONOTONIC in nanoseconds.
BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency);
DWORD timeGetTime();
DWORD GetTickCount();
void Sleep(DWORD dwMilliseconds);
// Waits for the duration of the tone (there is no speaker to drive).
BOOL Beep(DWORD dwFreq, DWORD dwDuration);

// Private profile (INI) files with Windows semantics: section and key names are
// case-insensitive, everything else in the file is kept when a value is written.
// A relative file name is taken relative to the current directory.
UINT GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName);
DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                               DWORD nSize, LPCSTR lpFileName);
BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName);

// The process entry the program defines.
int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow);
