// Message boxes, the named mutex, the command line and the last-error value.
#include <windows.h>

#include "wsi/wsi.h"

#include <SDL.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {
thread_local DWORD t_lastError = ERROR_SUCCESS;
std::string g_commandLine;

// True when a window system is reachable and not overridden to headless (the
// window system's own check: a named display that is dead does not count).
bool DisplayAvailable() {
    return wsi::VideoAvailable();
}

int SafeDefaultAnswer(UINT type) {
    switch (type & MB_TYPEMASK) {
    case MB_YESNO:
    case MB_YESNOCANCEL:
        return IDNO;
    case MB_OKCANCEL:
    case MB_RETRYCANCEL:
        return IDCANCEL;
    case MB_ABORTRETRYIGNORE:
        return IDABORT;
    default:
        return IDOK;
    }
}

int ShowSdlMessageBox(LPCSTR text, LPCSTR caption, UINT type) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return -1;
    SDL_MessageBoxButtonData buttons[3];
    int count = 0;
    auto add = [&](int id, const char* label, Uint32 flags) { buttons[count++] = {flags, id, label}; };
    switch (type & MB_TYPEMASK) {
    case MB_YESNO:
        add(IDYES, "Yes", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT);
        add(IDNO, "No", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
        break;
    case MB_YESNOCANCEL:
        add(IDYES, "Yes", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT);
        add(IDNO, "No", 0);
        add(IDCANCEL, "Cancel", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
        break;
    case MB_OKCANCEL:
        add(IDOK, "OK", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT);
        add(IDCANCEL, "Cancel", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
        break;
    default:
        add(IDOK, "OK", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
        break;
    }
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    if ((type & MB_ICONMASK) == MB_ICONERROR)
        flags = SDL_MESSAGEBOX_ERROR;
    else if ((type & MB_ICONMASK) == MB_ICONWARNING)
        flags = SDL_MESSAGEBOX_WARNING;
    SDL_MessageBoxData data{flags,   nullptr, caption ? caption : "", text ? text : "", count,
                            buttons, nullptr};
    int answer = -1;
    if (SDL_ShowMessageBox(&data, &answer) != 0) return -1;
    return answer < 0 ? SafeDefaultAnswer(type) : answer;
}
} // namespace

int MessageBoxA(HWND, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
    if (const char* forced = getenv("GLIMMER_MSGBOX_ANSWER")) {
        fprintf(stderr, "[%s] %s\n", lpCaption ? lpCaption : "", lpText ? lpText : "");
        return atoi(forced);
    }
    if (DisplayAvailable()) {
        int answer = ShowSdlMessageBox(lpText, lpCaption, uType);
        if (answer >= 0) return answer;
    }
    fprintf(stderr, "[%s] %s\n", lpCaption ? lpCaption : "", lpText ? lpText : "");
    return SafeDefaultAnswer(uType);
}

// ---- named mutex ----------------------------------------------------------

namespace {
struct MutexObject {
    int fd;
    bool owned;
};

// The directory for this user's named objects: the runtime directory when
// there is one of ours, else a private directory below TMPDIR (or /tmp) that
// only this user can enter. Empty when neither is safe to use.
std::string MutexDirectory() {
    const uid_t uid = geteuid();
    struct stat st;
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime && stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid)
        return runtime;

    const char* tmp = getenv("TMPDIR");
    std::string dir = (tmp && *tmp) ? tmp : "/tmp";
    dir += "/glimmer-mutex-" + std::to_string(uid);
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
    // A directory planted by someone else (or a link to one) is not used.
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid || (st.st_mode & 077) != 0)
        return {};
    return dir;
}

std::string MutexFileName(LPCSTR name) {
    std::string file = "/glimmer-mutex-";
    // Keep the name readable but free of separators.
    for (const char* p = name; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        file += (isalnum(c) || c == '.' || c == '-' || c == '_') ? static_cast<char>(c) : '_';
    }
    return file + ".lock";
}
} // namespace

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCSTR lpName) {
    if (!lpName) {
        // An unnamed mutex cannot be shared between processes; a plain object suffices.
        SetLastError(ERROR_SUCCESS);
        return new MutexObject{-1, bInitialOwner != 0};
    }
    const std::string dir = MutexDirectory();
    if (dir.empty()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // Private to this user, and never through a symbolic link.
    const std::string path = dir + MutexFileName(lpName);
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    struct stat st;
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid())) {
        close(fd);
        fd = -1;
    }
    if (fd < 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // The first handle holds an exclusive lock for as long as it lives: the
    // named object exists while it is held, and later creators see that.
    bool exists = flock(fd, LOCK_EX | LOCK_NB) != 0;
    SetLastError(exists ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return new MutexObject{fd, bInitialOwner != 0 && !exists};
}

BOOL ReleaseMutex(HANDLE hMutex) {
    auto* m = static_cast<MutexObject*>(hMutex);
    if (!m) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Ownership is given up; the object itself (and so the name) lives until
    // the handle is closed or the process ends.
    m->owned = false;
    return TRUE;
}

BOOL CloseHandle(HANDLE hObject) {
    auto* m = static_cast<MutexObject*>(hObject);
    if (!m) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (m->fd >= 0) close(m->fd);
    delete m;
    return TRUE;
}

DWORD GetLastError() {
    return t_lastError;
}
void SetLastError(DWORD dwErrCode) {
    t_lastError = dwErrCode;
}

// ---- command line ---------------------------------------------------------

void GlimmerSetCommandLine(int argc, char** argv) {
    std::string line;
    for (int i = 0; i < argc; ++i) {
        if (i > 0) line += ' ';
        const char* arg = argv[i];
        if (strchr(arg, ' ') || strchr(arg, '\t') || (i == 0 && *arg == '\0')) {
            line += '"';
            line += arg;
            line += '"';
        } else {
            line += arg;
        }
    }
    g_commandLine = line;
}

void GlimmerSetCommandLineText(const char* text) {
    g_commandLine = text ? text : "";
}

LPSTR GetCommandLineA() {
    return g_commandLine.data();
}
