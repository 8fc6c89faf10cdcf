// Runs the built program as a real process in a given directory, headless on
// software GL (unless the extra environment says otherwise), with standard
// input from /dev/null and its output captured. A run that does not end within
// the deadline is killed and reported. A launcher (a command that runs the
// program, such as unshare) may be put in front.
#pragma once

#include <gtest/gtest.h>

#include "temp_dir.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

struct ProgramRun {
    int exitCode = -1; // 128 + signal when killed
    bool timedOut = false;
    long peakKb = 0; // largest resident set of the process
    std::string out, err;
};

// The program a test runs: GLIMMER_TEST_EXE when set (to measure another
// build, such as the one before a change, with the same tests), else this build's.
inline std::string ProgramUnderTest() {
    const char* other = getenv("GLIMMER_TEST_EXE");
    return other && *other ? other : GLIMMER_EXE;
}

inline ProgramRun RunGlimmerfen(const std::filesystem::path& dir, const std::vector<std::string>& args,
                                const std::vector<std::string>& extraEnv = {}, int deadlineSeconds = 300,
                                const std::vector<std::string>& launcher = {}) {
    std::vector<std::string> argv = launcher;
    argv.push_back(ProgramUnderTest());
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
            entry.rfind("TMPDIR=", 0) == 0 || entry.rfind("XDG_RUNTIME_DIR=", 0) == 0 ||
            (entry.rfind("GLIMMER_", 0) == 0 && entry.rfind("GLIMMER_TEST_EXE=", 0) != 0))
            continue;
        env.push_back(entry);
    }
    env.push_back("GLIMMER_WSI=headless");
    env.push_back("LIBGL_ALWAYS_SOFTWARE=1");
    env.push_back("TMPDIR=" + dir.string());
    // An extra entry replaces one of the same name ("NAME" alone removes it).
    for (const std::string& extra : extraEnv) {
        const std::string name = extra.substr(0, extra.find('='));
        std::erase_if(env,
                      [&](const std::string& e) { return e.compare(0, name.size() + 1, name + "=") == 0; });
        if (extra.find('=') != std::string::npos) env.push_back(extra);
    }
    std::vector<char*> cargv, cenv;
    for (auto& a : argv)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);
    for (auto& e : env)
        cenv.push_back(e.data());
    cenv.push_back(nullptr);

    const std::string outPath = (dir / ".stdout").string(), errPath = (dir / ".stderr").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    ProgramRun result;
    pid_t pid = 0;
    if (posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data()) == 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(deadlineSeconds);
        int status = 0;
        struct rusage usage = {};
        while (wait4(pid, &status, WNOHANG, &usage) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                wait4(pid, &status, 0, &usage);
                result.timedOut = true;
                break;
            }
            usleep(20000);
        }
        result.peakKb = usage.ru_maxrss;
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = ReadFileText(outPath);
    result.err = ReadFileText(errPath);
    std::error_code ec;
    std::filesystem::remove(outPath, ec);
    std::filesystem::remove(errPath, ec);
    return result;
}

// Copies what a run needs from the build's run directory: the archive (unless
// left out), the effect files and the reference pictures.
inline void CopyRunFiles(const std::filesystem::path& to, bool withArchive = true) {
    for (const auto& entry : std::filesystem::directory_iterator(GLIMMER_RUN_DIR)) {
        const std::string name = entry.path().filename().string();
        const std::string ext = entry.path().extension().string();
        if ((name == "data.dat" && withArchive) || ext == ".fx" || ext == ".fxh" ||
            name.rfind("ref_", 0) == 0)
            std::filesystem::copy_file(entry.path(), to / name);
    }
}
