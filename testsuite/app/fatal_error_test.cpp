// An exception nobody catches ends the program with one line on stderr and
// kExitFailed, not with an abort. Each case runs in a forked child.
#include "exit_status.h"
#include "fatal_error.h"

#include <gtest/gtest.h>

#include "forked_run.h"
#include "temp_dir.h"

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

namespace {

[[noreturn]] void Throw(const std::function<void()>& thrower) noexcept(false) {
    thrower();
    throw 0;
}

// Escapes a noexcept function, as an exception from deep inside a callback would.
void EscapeNoexcept(const std::function<void()>& thrower) noexcept {
    Throw(thrower);
}

} // namespace

TEST(FatalError, UncaughtExceptionsEndWithOneLineAndTheFailedStatus) {
    struct Case {
        const char* name;
        std::function<void()> thrower;
        const char* line;
    } cases[] = {
        {"out of memory", [] { throw std::bad_alloc(); },
         "glimmerfen: stopped by an internal error: out of memory\n"},
        {"a standard exception", [] { throw std::runtime_error("splash image too large"); },
         "glimmerfen: stopped by an internal error: splash image too large\n"},
        {"anything else", [] { throw 42; }, "glimmerfen: stopped by an internal error: unknown exception\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedTempDir dir(false);
        const std::string errPath = (dir.path() / "stderr.txt").string();
        ForkedRun r = RunForked(
            [&]() -> std::string {
                int fd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                dup2(fd, 2);
                close(fd);
                // debug.log goes to the temporary directory.
                if (chdir(dir.path().c_str()) != 0) return "chdir failed";
                InstallFatalErrorHandler();
                EscapeNoexcept(c.thrower);
                return "returned";
            },
            60);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.status, kExitFailed) << r.Describe();
        EXPECT_EQ(ReadFileText(errPath), c.line);
        EXPECT_EQ(ReadFileText(dir.path() / "debug.log"), c.line);
    }
}
