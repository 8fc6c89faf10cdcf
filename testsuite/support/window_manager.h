// A window manager (openbox) on the test display for as long as the object
// lives, for tests of what a desktop does with windows (full-screen requests,
// decorations). The manager dies with the test process if the test crashes,
// so no later test finds it running.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

class ScopedWindowManager {
  public:
    ScopedWindowManager() {
        ForgetAnnouncement(); // one left by a manager that was killed
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid_ < 0) return;
        // Ready when the root window names a supporting window (EWMH).
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!ready_ && pid_ > 0 && std::chrono::steady_clock::now() < end) {
            ready_ = Announced();
            if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~ScopedWindowManager() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        ForgetAnnouncement();
    }
    ScopedWindowManager(const ScopedWindowManager&) = delete;
    ScopedWindowManager& operator=(const ScopedWindowManager&) = delete;

    bool ready() const { return ready_; }

  private:
    // The property stays on the root window after a manager has gone: remove
    // it, so that a later check sees no manager.
    static void ForgetAnnouncement() {
        if (Display* d = XOpenDisplay(nullptr)) {
            XDeleteProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False));
            XCloseDisplay(d);
        }
    }

    bool Announced() {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1; // it ended at once (not installed, or another manager runs)
            return false;
        }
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

    pid_t pid_ = -1;
    bool ready_ = false;
};
