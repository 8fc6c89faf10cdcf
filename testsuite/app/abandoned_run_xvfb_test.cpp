// An unattended run in a window loses the focus to another window: the run is
// abandoned (that protects the measurement), and the program says so on stderr
// and in debug.log, writes no results block and ends with the "abandoned"
// exit status instead of a silent 0.
#include <gtest/gtest.h>

#include "temp_dir.h"
#include "xdotool.h"

#include "exit_status.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {
namespace fs = std::filesystem;

bool WaitFor(const std::function<bool()>& done, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return done();
}

TEST(AbandonedRunXvfb, LosingTheFocusEndsTheRunWithAMessageAndItsStatus) {
    ScopedTempDir dir(false);
    for (const auto& entry : fs::directory_iterator(GLIMMER_RUN_DIR)) {
        const std::string name = entry.path().filename().string();
        const std::string ext = entry.path().extension().string();
        if (name == "data.dat" || ext == ".fx" || ext == ".fxh")
            fs::copy_file(entry.path(), dir.path() / name);
    }
    // The program on the fixture's display (DISPLAY and GLIMMER_WSI=sdl come
    // from the test's environment), its lock file in the test's directory.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("TMPDIR=", 0) != 0) env.push_back(*e);
    env.push_back("TMPDIR=" + dir.path().string());
    env.push_back("LIBGL_ALWAYS_SOFTWARE=1");
    std::vector<std::string> args = {GLIMMER_EXE, "s0", "p0", "x800", "y600", "l2,3,4"};
    std::vector<char*> cargs, cenv;
    for (auto& a : args)
        cargs.push_back(a.data());
    cargs.push_back(nullptr);
    for (auto& e : env)
        cenv.push_back(e.data());
    cenv.push_back(nullptr);
    const fs::path out = dir.path() / ".stdout", err = dir.path() / ".stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, cargs[0], &actions, nullptr, cargs.data(), cenv.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    bool exited = false;
    auto reap = [&] { return exited || (exited = waitpid(pid, &status, WNOHANG) == pid); };

    // Once the first step has its numbers, another window (here the root
    // window) takes the focus.
    const bool measuring =
        WaitFor([&] { return reap() || ReadFileText(out).find("shader  2") != std::string::npos; }, 240);
    const std::string root = Xdotool({"search", "--maxdepth", "0", "--name", ""});
    if (measuring && !exited) Xdotool({"windowfocus", root});
    if (!WaitFor(reap, 120)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "the program did not end after losing the focus\n" << ReadFileText(err);
    }
    ASSERT_TRUE(measuring) << ReadFileText(err) << ReadFileText(out);

    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kExitAbandoned) << ReadFileText(err);
    const std::string errText = ReadFileText(err);
    EXPECT_NE(
        errText.find("glimmerfen: run abandoned, its results were not written: the window lost the focus\n"),
        std::string::npos)
        << errText;
    EXPECT_NE(ReadFileText(dir.path() / "debug.log").find("run abandoned: the window lost the focus\n"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(dir.path() / "glimmerfen_results.txt"));
    EXPECT_FALSE(fs::exists(dir.path() / "glimmerfen_results.csv"));
    EXPECT_EQ(ReadFileText(out).find("results:"), std::string::npos) << ReadFileText(out);
}

} // namespace
