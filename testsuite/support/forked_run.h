// Runs a piece of test code in a forked child, so that a crash, an abort or a
// hang in the code under test fails one case instead of the whole test
// program. The child's returned text comes back through a pipe; a child that
// is still running at the deadline is killed.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

struct ForkedRun {
    bool timedOut = false;
    bool exitedNormally = false; // the body returned (no signal, no sanitizer report)
    int status = -1;             // exit code, or 128 + signal
    std::string output;          // what the body returned

    // For failure messages.
    std::string Describe() const {
        if (timedOut) return "did not finish before the deadline";
        if (!exitedNormally) return "ended with status " + std::to_string(status) + " (crash or abort)";
        return "finished";
    }
};

inline ForkedRun RunForked(const std::function<std::string()>& body, int deadlineSeconds) {
    ForkedRun run;
    int fds[2];
    if (pipe(fds) != 0) return run;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string out = body();
        size_t done = 0;
        while (done < out.size()) {
            ssize_t n = write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        close(fds[1]);
        _exit(0);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return run;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(deadlineSeconds);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            run.timedOut = true;
            break;
        }
        pollfd p = {fds[0], POLLIN, 0};
        int r = poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0) continue;
        if (r == 0) continue;
        char buf[4096];
        ssize_t n = read(fds[0], buf, sizeof(buf));
        if (n <= 0) break;
        run.output.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (run.timedOut) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.exitedNormally = !run.timedOut && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}
