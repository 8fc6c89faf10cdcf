// The built program as a real process: write-access refusal, single instance,
// the old-results question and the exit code when the framework cannot start.
#include <gtest/gtest.h>

#include <windows.h>

#include "exit_status.h"
#include "program_run.h"
#include "temp_dir.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>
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

// What an unattended start ends in: a clean exit, the status of a run that
// could not take place (these directories hold no data archive), or frames
// being rendered.
bool EndedOrRendering(const RunResult& run) {
    return run.exitCode == kExitCompleted || run.exitCode == kExitAbandoned || run.stoppedRunning;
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

// The write-access probe creates a new file in the directory itself: files
// left under fixed names by another user change nothing, and a read-only
// directory is refused even when it holds a writable file of the old name.
TEST(StartupProcess, WriteAccessProbeTestsTheDirectory) {
    struct Case {
        const char* name;
        mode_t directoryMode;
        std::vector<std::pair<std::string, mode_t>> files; // left by root, with their modes
        bool refused;
    };
    const Case cases[] = {
        {"stale read-only probe file and tmp.fx of another user",
         0777,
         {{"WriteAccessAllowed.txt", 0444}, {"tmp.fx", 0644}, {"tmp.dds", 0644}},
         false},
        {"read-only directory with a writable probe file", 0555, {{"WriteAccessAllowed.txt", 0666}}, true},
        {"read-only directory", 0555, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedTempDir dir(false);
        for (const auto& [file, mode] : c.files) {
            WriteFileText(dir.path() / file, "");
            chmod((dir.path() / file).c_str(), mode);
        }
        // The run below is an unprivileged user (root ignores permissions).
        chmod(dir.path().c_str(), c.directoryMode);
        RunResult run = RunProgram(dir.path(), {"s0", "p0", "x640", "y480"}, {}, /*asNobody=*/true);
        chmod(dir.path().c_str(), 0700);
        const bool refused =
            run.stderrText.find("Glimmerfen v2.1 requires write access to the Glimmerfen v2.1 directory!") !=
            std::string::npos;
        EXPECT_EQ(refused, c.refused) << run.stderrText;
        if (c.refused) {
            EXPECT_EQ(run.exitCode, 2); // an unattended start refused
            EXPECT_FALSE(run.stoppedRunning);
            EXPECT_FALSE(fs::exists(dir.path() / "debug.log"));
        } else {
            EXPECT_TRUE(EndedOrRendering(run)) << run.stderrText;
            EXPECT_TRUE(fs::exists(dir.path() / "debug.log"));
        }
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            const std::string name = entry.path().filename().string();
            if (c.refused) {
                EXPECT_EQ(name.find("glimmer-mutex"), std::string::npos) << "mutex created";
            }
            EXPECT_EQ(name.rfind("WriteAccessAllowed-", 0), std::string::npos) << "probe file left: " << name;
        }
        for (const auto& [file, mode] : c.files)
            EXPECT_EQ(ReadFileText(dir.path() / file), "") << file;
    }
}

// Without a private lock directory the single-instance rule cannot hold: the
// start is refused and says why (fail closed).
TEST(StartupProcess, UnsafeLockDirectoryRefusesTheStart) {
    ScopedTempDir dir(false);
    // The lock directory below TMPDIR exists already, open to everybody.
    const fs::path lockDir = dir.path() / ("glimmer-mutex-" + std::to_string(geteuid()));
    fs::create_directory(lockDir);
    chmod(lockDir.c_str(), 0777);
    RunResult run = RunProgram(dir.path(), {"s0", "p0", "x640", "y480"}, {});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_FALSE(run.stoppedRunning);
    EXPECT_NE(run.stderrText.find("cannot make sure that only one instance runs"), std::string::npos)
        << run.stderrText;
    EXPECT_FALSE(fs::exists(dir.path() / "debug.log"));
    // An interactive start is refused the same way, with exit status 0.
    run = RunProgram(dir.path(), {}, {});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.stderrText.find("cannot make sure that only one instance runs"), std::string::npos);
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
    EXPECT_EQ(run.exitCode, 2); // an unattended start refused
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

// A process killed between the two results files left the block in the CSV
// only, with its undo record: the next start takes the block back out.
TEST(StartupProcess, InterruptedResultsAppendIsUndoneAtStart) {
    ScopedTempDir dir(false);
    WriteFileText(dir.path() / "glimmerfen_results.csv", "earlier csv\nhalf of a killed run's block\n");
    WriteFileText(dir.path() / "glimmerfen_results.txt", "earlier txt\n");
    struct stat csv, txt;
    ASSERT_EQ(stat((dir.path() / "glimmerfen_results.csv").c_str(), &csv), 0);
    ASSERT_EQ(stat((dir.path() / "glimmerfen_results.txt").c_str(), &txt), 0);
    auto entry = [](const struct stat& st, long before, long after, const char* name) {
        return std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " " + std::to_string(before) +
               " " + std::to_string(after) + " 0 " + name + "\n";
    };
    WriteFileText(dir.path() / "glimmerfen_results.undo", "glimmerfen append journal 1\n" +
                                                              entry(csv, 12, 200, "glimmerfen_results.csv") +
                                                              entry(txt, 12, 200, "glimmerfen_results.txt"));
    RunResult run = RunProgram(dir.path(), {"s0", "p0", "x640", "y480"}, {});
    EXPECT_TRUE(EndedOrRendering(run)) << run.stderrText;
    EXPECT_EQ(ReadFileText(dir.path() / "glimmerfen_results.csv"), "earlier csv\n");
    EXPECT_EQ(ReadFileText(dir.path() / "glimmerfen_results.txt"), "earlier txt\n");
    EXPECT_FALSE(fs::exists(dir.path() / "glimmerfen_results.undo"));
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
    // Headless, no interactive start can happen: the question is never asked,
    // whatever the answer would be (the windowed test asks it).
    const std::vector<Case> cases = {
        {"no arguments", OldResultFiles(), {}, {}, false, false},
        {"no arguments, Yes ready", OldResultFiles(), {"GLIMMER_MSGBOX_ANSWER=6"}, {}, false, false},
        {"invalid profile s4, Yes ready",
         OldResultFiles(),
         {"GLIMMER_MSGBOX_ANSWER=6"},
         {"s4", "p0", "x1024", "y768"},
         false,
         false},
        {"mse.txt alone, Yes ready", {"mse.txt", "pic_5.bmp"}, {"GLIMMER_MSGBOX_ANSWER=6"}, {}, false, false},
        {"results txt alone", txtOnly, {"GLIMMER_MSGBOX_ANSWER=6"}, {}, false, false},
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

// A help request prints the letters and exits 0 before anything else: no
// probe file, no log, no dialog. A near miss is an ordinary piece.
TEST(StartupProcess, HelpWordsPrintTheLettersAndExit) {
    for (const char* word : {"--help", "-h", "-?"}) {
        SCOPED_TRACE(word);
        ScopedTempDir dir(false);
        ProgramRun run = RunGlimmerfen(dir.path(), {word}, {}, 60);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_NE(run.out.find("Usage: glimmerfen"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("  s  0-3    profile: 0 ps_2_0, 1 ps_2_b, 2 ps_2_a, 3 ps_3_0\n"),
                  std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("  l  list   steps to run"), std::string::npos) << run.out;
        EXPECT_EQ(run.err, "");
        EXPECT_FALSE(fs::exists(dir.path() / "WriteAccessAllowed.txt"));
        EXPECT_FALSE(fs::exists(dir.path() / "debug.log"));
    }
    ScopedTempDir dir(false);
    ProgramRun run = RunGlimmerfen(dir.path(), {"-help"}, {}, 60);
    EXPECT_EQ(run.out.find("Usage: glimmerfen"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("an interactive start needs the launch dialog"), std::string::npos) << run.err;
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
    // The write-access probe leaves nothing behind.
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().rfind("WriteAccessAllowed", 0), std::string::npos);
}

} // namespace
