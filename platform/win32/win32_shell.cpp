// ShellExecuteA with the "open" verb: the desktop's handler (xdg-open) is
// started directly with an argument vector, so no character of the file name
// is ever interpreted by a shell. The call returns once the handler runs; a
// thread of its own collects the handler's exit.
#include <windows.h>

#include <fcntl.h>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

HINSTANCE Result(int code) {
    return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(code));
}

HINSTANCE Fail(int code, const std::string& why) {
    OutputDebugStringA(("ShellExecuteA: " + why + "\n").c_str());
    return Result(code);
}

bool HasDisplay() {
    const char* x = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

// Addresses ("scheme:...") go as they are; file names take the host's
// separators, and one that begins with '-' is written "./-..." so that the
// handler cannot read it as an option.
std::string Target(const char* file) {
    std::string s(file);
    size_t colon = s.find("://");
    bool address = colon != std::string::npos && colon > 0 && s.find_first_of("/\\") > colon;
    if (address || s.rfind("mailto:", 0) == 0) return s;
    std::vector<char> host(s.size() + 1);
    GlimmerHostPath(s.c_str(), host.data(), host.size());
    s = host.data();
    if (!s.empty() && s[0] == '-') s = "./" + s;
    return s;
}

} // namespace

HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT) {
    if (verb && *verb && strcasecmp(verb, "open") != 0)
        return Fail(SE_ERR_NOASSOC, std::string("the verb \"") + verb + "\" is not offered, only \"open\"");
    if (!file || !*file) return Fail(SE_ERR_FNF, "no file or address to open");
    // The handler opens one document; arguments for a program are not passed on.
    if (parameters && *parameters) return Fail(SE_ERR_NOASSOC, "parameters cannot be passed to the handler");
    if (!HasDisplay()) return Fail(SE_ERR_NOASSOC, std::string("no display to open \"") + file + "\" on");

    std::string target = Target(file);
    std::string program = "xdg-open";
    std::vector<char*> argv{program.data(), target.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string dir;
    if (directory && *directory) {
        std::vector<char> host(strlen(directory) + 1);
        GlimmerHostPath(directory, host.data(), host.size());
        dir = host.data();
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    }
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        if (rc == ENOENT && !dir.empty() && access(dir.c_str(), F_OK) != 0)
            return Fail(SE_ERR_PNF, "the directory \"" + dir + "\" does not exist");
        if (rc == ENOENT)
            return Fail(SE_ERR_NOASSOC, "xdg-open is not installed: cannot open \"" + target + "\"");
        if (rc == EACCES) return Fail(SE_ERR_ACCESSDENIED, "xdg-open could not be started (access denied)");
        return Fail(SE_ERR_OOM, std::string("xdg-open could not be started: ") + strerror(rc));
    }
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return Result(42);
}
