// A window manager (openbox) on the test display for the duration of a test:
// minimising, restoring and stacking behave as on a desktop. Started as a child
// process and stopped by its own pid at the end.
#pragma once

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char** environ;

class OpenboxSession {
  public:
    OpenboxSession() {
        char arg0[] = "openbox", arg1[] = "--sm-disable";
        char* argv[] = {arg0, arg1, nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 01, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 01, 0);
        if (posix_spawnp(&pid_, "openbox", &actions, nullptr, argv, environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_NE(pid_, 0) << "openbox could not be started (package openbox)";
        // Ready once it announces itself on the root window.
        for (int i = 0; i < 200 && pid_ && !Running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        EXPECT_TRUE(Running()) << "openbox did not take the display";
    }
    ~OpenboxSession() {
        if (!pid_) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    OpenboxSession(const OpenboxSession&) = delete;
    OpenboxSession& operator=(const OpenboxSession&) = delete;

    // Whether a window manager runs on the display (_NET_SUPPORTING_WM_CHECK).
    static bool Running() {
        Display* d = XOpenDisplay(nullptr);
        if (!d) return false;
        Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        bool found = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type,
                                        &format, &count, &after, &data) == Success &&
                     count == 1;
        if (data) XFree(data);
        XCloseDisplay(d);
        return found;
    }

  private:
    pid_t pid_ = 0;
};
