// The built program as a real process: write-access refusal, single instance,
// the old-results question and the exit code when the framework cannot start.
#include <gtest/gtest.h>

#include <windows.h>

#include "temp_dir.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace {
namespace fs = std::filesystem;

struct RunResult {
    int exitCode = -1;
    std::string stderrText;
    // An unattended run renders until the application ends it: the run was
    // stopped once its device objects were made (the log says so).
    bool stoppedRunning = false;
};

// What an unattended start ends in: a clean exit, or frames being rendered.
bool EndedOrRendering(const RunResult& run) {
    return run.exitCode == 0 || run.stoppedRunning;
}

// Runs the program in dir with the given arguments and extra environment.
// When asNobody is set and we are root, the run drops to an unprivileged user
// (root ignores file permissions, which the write-access probe relies on).
RunResult RunProgram(const fs::path& dir, const std::vector<std::string>& args,
                     const std::vector<std::string>& extraEnv, bool asNobody = false) {
    std::vector<std::string> argv;
    if (asNobody && geteuid() == 0)
        argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    argv.push_back(GLIMMER_EXE);
    argv.insert(argv.end(), args.begin(), args.end());

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        if (entry.rfind("GLIMMER_MSGBOX_ANSWER=", 0) == 0 || entry.rfind("TMPDIR=", 0) == 0 ||
            entry.rfind("XDG_RUNTIME_DIR=", 0) == 0 || entry.rfind("DISPLAY=", 0) == 0 ||
            entry.rfind("WAYLAND_DISPLAY=", 0) == 0)
            continue;
        env.push_back(entry);
    }
    env.push_back("GLIMMER_WSI=headless");
    env.push_back("TMPDIR=" + dir.string());
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());

    std::vector<char*> cargv, cenv;
    for (auto& a : argv)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);
    for (auto& e : env)
        cenv.push_back(e.data());
    cenv.push_back(nullptr);

    fs::path errPath = dir / ".stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);

    // The child starts in dir: posix_spawn inherits the working directory.
    fs::path previous = fs::current_path();
    fs::current_path(dir);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data());
    fs::current_path(previous);
    posix_spawn_file_actions_destroy(&actions);

    RunResult result;
    if (rc != 0) return result;
    // Wait for the end; a run that has made its device objects renders frames
    // until the application ends it, and is stopped here.
    int status = 0;
    for (int waited = 0;; waited += 20) {
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        const bool rendering =
            ReadFileText(dir / "debug.log").find("device objects init 0\n") != std::string::npos;
        if (rendering || waited > 60000) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            result.stoppedRunning = rendering;
            break;
        }
        usleep(20000);
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.stderrText = ReadFileText(errPath);
    fs::remove(errPath);
    return result;
}

TEST(StartupProcess, ReadOnlyProbeFileRefusesWithoutLogOrMutex) {
    ScopedTempDir dir(false);
    // The run below may be an unprivileged user: it may enter the directory but
    // not write the probe file.
    chmod(dir.path().c_str(), 0777);
    WriteFileText(dir.path() / "WriteAccessAllowed.txt", "");
    chmod((dir.path() / "WriteAccessAllowed.txt").c_str(), 0444);

    RunResult run = RunProgram(dir.path(), {"s0", "p0", "x640", "y480"}, {}, /*asNobody=*/true);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(run.stoppedRunning);
    EXPECT_NE(run.stderrText.find("Glimmerfen v2.1 requires write access to the Glimmerfen v2.1 directory!"),
              std::string::npos)
        << run.stderrText;
    EXPECT_FALSE(fs::exists(dir.path() / "debug.log"));
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find("glimmer-mutex"), std::string::npos)
            << "mutex created";
}

TEST(StartupProcess, SecondInstanceIsRefusedAndFirstUndisturbed) {
    ScopedTempDir dir(false);
    // This test process holds the named mutex as the "first instance".
    std::string oldTmp = getenv("TMPDIR") ? getenv("TMPDIR") : "";
    setenv("TMPDIR", dir.path().c_str(), 1);
    unsetenv("XDG_RUNTIME_DIR"); // the lock file goes below TMPDIR, as for the program run
    HANDLE first = CreateMutexA(nullptr, TRUE, "Glimmerfen v2.1");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    WriteFileText(dir.path() / "debug.log", "first instance log\n");

    RunResult run = RunProgram(dir.path(), {"s0", "p0", "x640", "y480"}, {});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.stderrText.find("Only one instance of Glimmerfen v2.1 can be executed at the same time!"),
              std::string::npos)
        << run.stderrText;
    EXPECT_EQ(ReadFileText(dir.path() / "debug.log"), "first instance log\n");

    // Once the first instance is gone, the program starts (and reads its command line).
    CloseHandle(first);
    run = RunProgram(dir.path(), {"s0", "p0", "x640", "y480"}, {});
    EXPECT_TRUE(EndedOrRendering(run));
    EXPECT_NE(ReadFileText(dir.path() / "debug.log").find("2 Shader Version: 1\n"), std::string::npos);
    if (oldTmp.empty())
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", oldTmp.c_str(), 1);
}

// Files of an earlier run, and what must survive any answer.
std::vector<std::string> OldResultFiles() {
    std::vector<std::string> files = {"glimmerfen_results.csv", "glimmerfen_results.txt", "mse.txt"};
    for (int i = 2; i <= 26; ++i)
        files.push_back("pic_" + std::to_string(i) + ".bmp");
    return files;
}
const std::vector<std::string> kUnrelatedFiles = {"pic_1.bmp", "pic_27.bmp", "ref_2.bmp", "notes.txt"};

void CreateFiles(const fs::path& dir, const std::vector<std::string>& names) {
    for (const auto& name : names)
        WriteFileText(dir / name, "x");
}

TEST(StartupProcess, OldResultsQuestion) {
    struct Case {
        const char* name;
        std::vector<std::string> present; // before the start
        std::vector<std::string> env;     // message box answer
        std::vector<std::string> args;    // command line
        bool asked;
        bool deleted;
    };
    const std::vector<std::string> txtOnly = {"glimmerfen_results.txt"};
    const std::vector<Case> cases = {
        {"headless default answers No", OldResultFiles(), {}, {}, true, false},
        {"answered Yes", OldResultFiles(), {"GLIMMER_MSGBOX_ANSWER=6"}, {}, true, true},
        {"mse.txt alone triggers", {"mse.txt", "pic_5.bmp"}, {"GLIMMER_MSGBOX_ANSWER=6"}, {}, true, true},
        {"results txt alone does not", txtOnly, {"GLIMMER_MSGBOX_ANSWER=6"}, {}, false, false},
        {"unattended run never asks",
         OldResultFiles(),
         {"GLIMMER_MSGBOX_ANSWER=6"},
         {"s0", "p0", "x640", "y480"},
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedTempDir dir(false);
        CreateFiles(dir.path(), c.present);
        CreateFiles(dir.path(), kUnrelatedFiles);
        RunResult run = RunProgram(dir.path(), c.args, c.env);
        EXPECT_TRUE(EndedOrRendering(run));
        EXPECT_EQ(run.stderrText.find("Old Glimmerfen v2.1 results found, should I delete them?") !=
                      std::string::npos,
                  c.asked)
            << run.stderrText;
        for (const auto& name : c.present)
            EXPECT_EQ(fs::exists(dir.path() / name), !c.deleted) << name;
        for (const auto& name : kUnrelatedFiles)
            EXPECT_TRUE(fs::exists(dir.path() / name)) << name;
    }
}

// An interactive start without a display cannot show the launch dialog: it
// says so, names the letters of an unattended run and ends with code 0.
TEST(StartupProcess, InteractiveStartWithoutDisplayExplainsAndExits) {
    ScopedTempDir dir(false);
    RunResult run = RunProgram(dir.path(), {"s0", "p0"}, {});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(run.stoppedRunning);
    EXPECT_NE(
        run.stderrText.find("Start an unattended run with a complete command line instead: s<profile 0-3> "
                            "p<precision 0-2> x<width> y<height>"),
        std::string::npos)
        << run.stderrText;
    EXPECT_NE(ReadFileText(dir.path() / "debug.log").find("an interactive start needs the launch dialog"),
              std::string::npos);
}

// An unattended start needs no display: it reaches the device objects with the
// full-screen size it asked for (the 320 x 200 probe device is made at once:
// full-screen takes any size the driver renders).
TEST(StartupProcess, UnattendedStartReachesTheDeviceWithoutDisplay) {
    ScopedTempDir dir(false);
    RunResult run = RunProgram(dir.path(), {"s0", "p0", "x1024", "y768"}, {});
    EXPECT_TRUE(EndedOrRendering(run));
    std::string log = ReadFileText(dir.path() / "debug.log");
    // Between the first settings and the device the window's activation reaches the input devices.
    const size_t settings = log.find("fsaa: 0\nCleanup3DEnvironment\nm_pd3dDevice == NULL\n");
    ASSERT_NE(settings, std::string::npos) << log;
    const size_t created = log.find("Initialize3DEnvironment\nCleanup3DEnvironment\nm_pd3dDevice == NULL\n"
                                    "createDevice 0\ncreateDevice 0\ndevice settings: adapter 0 "
                                    "D3DDEVTYPE_HAL, full-screen, adapter format X8R8G8B8, 1024x768 at 60 Hz",
                                    settings);
    ASSERT_NE(created, std::string::npos) << log;
    // The device objects are then built; this directory has neither the data
    // archive nor the effect files, so that step reports its failure.
    EXPECT_NE(log.find("\nInitDeviceObjects\n", created), std::string::npos) << log;
    EXPECT_NE(log.find("\ndevice objects init 80004005\n", created), std::string::npos) << log;
}

TEST(StartupProcess, UnattendedLogUntilFrameworkStep) {
    ScopedTempDir dir(false);
    WriteFileText(dir.path() / "debug.log", "stale\n");
    RunResult run = RunProgram(dir.path(), {"S3", "P0", "X1024", "Y768", "F4", "R1", "G1"}, {});
    EXPECT_TRUE(EndedOrRendering(run));
    std::string log = ReadFileText(dir.path() / "debug.log");
    EXPECT_EQ(log.find("stale"), std::string::npos);
    EXPECT_NE(
        log.find(
            "cl: s3\nparameter s:3\nparameter p:0\nparameter x:1024\nparameter y:768\n"
            "parameter f:4\nparameter r:1\nparameter g:1\n1 Shader Version: 3\n2 Shader Version: 1023\n"),
        std::string::npos)
        << log;
    EXPECT_TRUE(fs::exists(dir.path() / "WriteAccessAllowed.txt"));
}

} // namespace
