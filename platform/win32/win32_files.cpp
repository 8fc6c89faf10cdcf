// Files, directories and debugger output.
#include <windows.h>

#include <glimmer_log.h>

#include <errno.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Copies path into out with each backslash turned into a slash, at most outSize - 1 characters and
// always terminated: "a\b" gives "a/b", and with outSize 3 "abc" gives "ab"; a NULL path gives an
// empty string and outSize 0 writes nothing.
void GlimmerHostPath(const char* path, char* out, size_t outSize) {
    if (!out || outSize == 0) return;
    size_t i = 0;
    for (; path && path[i] && i + 1 < outSize; ++i)
        out[i] = path[i] == '\\' ? '/' : path[i];
    out[i] = '\0';
}

BOOL DeleteFileA(LPCSTR lpFileName) {
    if (!lpFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string host(lpFileName);
    for (char& c : host)
        if (c == '\\') c = '/';
    if (unlink(host.c_str()) != 0) {
        // ENOENT becomes ERROR_FILE_NOT_FOUND, EACCES and EPERM become ERROR_ACCESS_DENIED, and
        // any other errno, such as ENOTDIR, is reported as ERROR_PATH_NOT_FOUND.
        SetLastError(errno == ENOENT
                         ? ERROR_FILE_NOT_FOUND
                         : (errno == EACCES || errno == EPERM ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND));
        return FALSE;
    }
    return TRUE;
}

DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer) {
    char path[4096];
    // A failing getcwd returns 0 without setting an error code.
    if (!getcwd(path, sizeof(path))) return 0;
    DWORD len = static_cast<DWORD>(strlen(path));
    // As on Windows: when the buffer is too small, the size needed (with the
    // terminator) is returned and nothing is written.
    if (!lpBuffer || nBufferLength < len + 1) return len + 1;
    memcpy(lpBuffer, path, len + 1);
    return len;
}

DWORD GetModuleFileNameA(HMODULE, LPSTR lpFilename, DWORD nSize) {
    if (!lpFilename || nSize == 0) return 0;
    char path[4096];
    // readlink does not terminate what it writes, so the terminator is placed at n; the size - 1
    // limit leaves room for it.
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n < 0) return 0;
    path[n] = '\0';
    DWORD len = static_cast<DWORD>(n);
    // A name that does not fit is truncated with a terminator and nSize is returned: with nSize 5
    // and "/usr/bin/x" the buffer holds "/usr" and the result is 5.
    if (len >= nSize) {
        memcpy(lpFilename, path, nSize - 1);
        lpFilename[nSize - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    memcpy(lpFilename, path, len + 1);
    return len;
}

void OutputDebugStringA(LPCSTR lpOutputString) {
    // The variable is read once, on the first call; changing the environment afterwards has no
    // effect.
    static const bool enabled = getenv("GLIMMER_DEBUG_OUTPUT") != nullptr;
    if (enabled && lpOutputString) fputs(lpOutputString, stderr);
}

namespace {
// Atomic so that the sink may be set on one thread while another thread logs.
std::atomic<void (*)(const char*)> g_logSink{nullptr};
}

void GlimmerSetLogSink(void (*sink)(const char* text)) {
    g_logSink = sink;
}

void GlimmerLog(const char* text) {
    // The sink is loaded once, so the null test and the call use the same value even if another
    // thread replaces it in between.
    if (auto sink = g_logSink.load(); sink && text) sink(text);
}

HMODULE GetModuleHandleA(LPCSTR lpModuleName) {
    // The executable's handle is the one main() gives WinMain.
    if (!lpModuleName) return reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x00400000));
    // Only the executable itself (a NULL name) is known; every named module fails.
    SetLastError(126L); // ERROR_MOD_NOT_FOUND
    return nullptr;
}
