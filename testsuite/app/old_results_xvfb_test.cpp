// The old-results question where an interactive start can happen (a display):
// asked, and on Yes the files of the working directory itself are deleted, also
// when the directory's name contains a backslash. The headless cases, where it
// is never asked, are in startup_process_test.cpp.
#include <gtest/gtest.h>

#include "temp_dir.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {
namespace fs = std::filesystem;

const std::vector<std::string> kOldResults = {"glimmerfen_results.csv", "glimmerfen_results.txt", "mse.txt",
                                              "pic_2.bmp", "pic_26.bmp"};

// Starts the program without arguments in dir on the fixture's display with the
// question answered Yes, waits until the question was asked (and the launch
// dialog is up), then ends it. Returns its standard error.
std::string StartInteractive(const fs::path& dir) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("TMPDIR=", 0) != 0 &&
            std::string(*e).rfind("GLIMMER_MSGBOX_ANSWER=", 0) != 0)
            env.push_back(*e);
    env.push_back("GLIMMER_MSGBOX_ANSWER=6");
    env.push_back("TMPDIR=" + dir.parent_path().string());
    std::vector<char*> cenv;
    for (auto& e : env)
        cenv.push_back(e.data());
    cenv.push_back(nullptr);
    std::string exe = GLIMMER_EXE;
    char* argv[] = {exe.data(), nullptr};
    const fs::path err = dir.parent_path() / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv, cenv.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    for (int waited = 0; waited < 60000 && waitpid(pid, &status, WNOHANG) == 0; waited += 50) {
        if (ReadFileText(err).find("should I delete them?") != std::string::npos &&
            !fs::exists(dir / "pic_26.bmp"))
            break;
        usleep(50000);
    }
    usleep(300000);
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGTERM);
        usleep(300000);
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    return ReadFileText(err);
}

TEST(OldResultsXvfb, AskedWhenTheDialogCanOpenAndDeletesHereOnly) {
    for (const char* name : {"run", "run\\dir"}) {
        SCOPED_TRACE(name);
        ScopedTempDir temp(false);
        const fs::path dir = temp.path() / name;
        fs::create_directories(dir);
        // What "run\dir" would name if its path were rebuilt with separators.
        fs::create_directories(temp.path() / "run" / "dir");
        for (const std::string& file : kOldResults) {
            WriteFileText(dir / file, "old");
            WriteFileText(temp.path() / "run" / "dir" / file, "other");
        }
        const std::string err = StartInteractive(dir);
        EXPECT_NE(err.find("Old Glimmerfen v2.1 results found, should I delete them?"), std::string::npos)
            << err;
        for (const std::string& file : kOldResults) {
            EXPECT_FALSE(fs::exists(dir / file)) << file;
            EXPECT_EQ(ReadFileText(temp.path() / "run" / "dir" / file), "other") << file;
        }
    }
}

} // namespace
