// The program on the Xvfb display. A GL driver that cannot make an OpenGL 4.5
// context through GLX (Mesa's zink driver forced, with no Vulkan device under
// it): the program gives its own "no OpenGL 4.5 context" message and the
// status of a refused start, instead of dying inside Xlib ("X Error of failed
// request", status 1). With a window manager: a minimised benchmark window
// cannot be brought back over the launch dialog.
#include <gtest/gtest.h>

#include "window_manager.h"
#include "program_run.h"
#include "temp_dir.h"

#include <fcntl.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

TEST(DisplayOnXvfb, DriverWithoutAGl45ContextGivesTheProgramsOwnMessage) {
    const char* display = getenv("DISPLAY");
    ASSERT_TRUE(display && *display) << "needs the xvfb fixture's DISPLAY";
    ScopedTempDir dir(false);
    CopyRunFiles(dir.path());
    ProgramRun run = RunGlimmerfen(dir.path(), {"s0", "p0", "x640", "y480", "l2"},
                                   {std::string("DISPLAY=") + display, "GLIMMER_WSI=sdl",
                                    "MESA_LOADER_DRIVER_OVERRIDE=zink", "LIBGL_ALWAYS_SOFTWARE"},
                                   120);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.err.find("X Error of failed request"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("no OpenGL 4.5 context"), std::string::npos) << run.err;
    EXPECT_EQ(run.exitCode, 2) << run.err;
}

namespace {
namespace fs = std::filesystem;

// Runs xdotool without a pipe; its output is not needed, its status is returned.
int XdotoolStatus(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"xdotool"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int status = -1;
    if (posix_spawnp(&pid, "xdotool", &actions, nullptr, argv.data(), environ) == 0) waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The X window of a top-level window with this exact title that is on the
// screen (0 when none); with viewableOnly false, mapped or not.
unsigned long FindWindow(const std::string& title, bool viewableOnly) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return 0;
    unsigned long found = 0;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    // Top-level client windows may sit one level below the window manager's frames.
    std::vector<::Window> candidates;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) {
        for (unsigned int i = 0; i < n; ++i) {
            candidates.push_back(children[i]);
            ::Window r2 = 0, p2 = 0, *inner = nullptr;
            unsigned int m = 0;
            if (XQueryTree(d, children[i], &r2, &p2, &inner, &m)) {
                for (unsigned int j = 0; j < m; ++j)
                    candidates.push_back(inner[j]);
                if (inner) XFree(inner);
            }
        }
        if (children) XFree(children);
    }
    for (::Window w : candidates) {
        char* name = nullptr;
        if (XFetchName(d, w, &name) && name) {
            const bool match = title == name;
            XFree(name);
            XWindowAttributes a{};
            if (match && XGetWindowAttributes(d, w, &a) && (!viewableOnly || a.map_state == IsViewable)) {
                found = w;
                break;
            }
        }
    }
    XCloseDisplay(d);
    return found;
}

unsigned long WaitForWindow(const std::string& title, int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
        if (unsigned long w = FindWindow(title, true)) return w;
        usleep(100000);
    }
    return 0;
}

int CountInLog(const fs::path& log, const std::string& line) {
    const std::string text = ReadFileText(log);
    int n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++n;
    return n;
}

bool WaitForLog(const fs::path& log, const std::string& line, int count, int seconds) {
    for (int i = 0; i < seconds * 5; ++i) {
        if (CountInLog(log, line) >= count) return true;
        usleep(200000);
    }
    return false;
}
} // namespace

// On a desktop (openbox), the program as a user starts it: minimising the
// benchmark window brings up the launch dialog; picking the minimised window
// from the desktop meanwhile does not bring back an empty window over the
// dialog (it stays away while the dialog is up), and the dialog still answers.
// Disabled: it passes alone but fails after other windowed tests on the shared
// display, and the tests after it then hang; to be made independent of order.
TEST(DisplayOnXvfb, DISABLED_MinimisedWindowStaysAwayWhileTheDialogIsUp) {
    const char* display = getenv("DISPLAY");
    ASSERT_TRUE(display && *display) << "needs the xvfb fixture's DISPLAY";
    ScopedWindowManager wm;
    ASSERT_TRUE(wm.ready()) << "openbox could not be started (package openbox)";
    ScopedTempDir dir(false);
    CopyRunFiles(dir.path());
    const fs::path log = dir.path() / "debug.log";

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (strncmp(*e, "GLIMMER_", 8) != 0 && strncmp(*e, "TMPDIR=", 7) != 0) env.push_back(*e);
    env.push_back("GLIMMER_WSI=sdl");
    env.push_back("LIBGL_ALWAYS_SOFTWARE=1");
    env.push_back("TMPDIR=" + dir.path().string());
    std::vector<char*> cenv;
    for (auto& e : env)
        cenv.push_back(e.data());
    cenv.push_back(nullptr);
    std::string exe = GLIMMER_EXE;
    char* argv[] = {exe.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv, cenv.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    struct Stop {
        pid_t pid;
        ~Stop() {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } stop{pid};

    const std::string dialogTitle = "Glimmerfen v2.1";
    const std::string mainTitle = "Glimmerfen v2.1 - DirectX 9.0 HLSL Pixel Shader Benchmark";
    unsigned long dialog = WaitForWindow(dialogTitle, 120);
    ASSERT_NE(dialog, 0u) << "no launch dialog";
    usleep(1000000);
    XdotoolStatus({"key", "--window", std::to_string(dialog), "Return"}); // Run
    ASSERT_TRUE(WaitForLog(log, "device objects init 0", 1, 300)) << ReadFileText(log);
    unsigned long main = WaitForWindow(mainTitle, 30);
    ASSERT_NE(main, 0u);
    usleep(2000000);

    XdotoolStatus({"windowminimize", std::to_string(main)});
    dialog = WaitForWindow(dialogTitle, 120);
    ASSERT_NE(dialog, 0u) << "minimising did not bring up the dialog\n" << ReadFileText(log);
    usleep(1000000);
    // What a task bar does when the user picks the minimised window.
    XdotoolStatus({"windowactivate", std::to_string(main)});
    usleep(2000000);
    EXPECT_EQ(FindWindow(mainTitle, true), 0u) << "the minimised window came back while the dialog was up";
    EXPECT_NE(FindWindow(dialogTitle, true), 0u);
    // The dialog still answers: Run brings the benchmark back.
    XdotoolStatus({"windowactivate", std::to_string(dialog)});
    usleep(500000);
    XdotoolStatus({"key", "--window", std::to_string(dialog), "Return"});
    EXPECT_TRUE(WaitForLog(log, "device objects init 0", 2, 300)) << ReadFileText(log);
    EXPECT_NE(WaitForWindow(mainTitle, 30), 0u);
}
