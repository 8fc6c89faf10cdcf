#include "fatal_error.h"

#include "debug_log.h"
#include "exit_status.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <stdexcept>

namespace {

[[noreturn]] void OnTerminate() noexcept {
    char line[512];
    FatalErrorLine(std::current_exception(), line, sizeof(line));
    std::fputs(line, stderr);
    std::fflush(stderr);
    DebugLog("%s", line);
    // No destructors and no atexit handlers: the program's state is unknown,
    // and files it keeps are only ever replaced whole.
    std::_Exit(kExitFailed);
}

} // namespace

const char* FatalErrorLine(std::exception_ptr error, char* buffer, unsigned size) {
    const char* what = "terminated without an exception";
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::bad_alloc&) {
            what = "out of memory";
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
            what = "unknown exception";
        }
    }
    std::snprintf(buffer, size, "glimmerfen: stopped by an internal error: %s\n", what);
    return buffer;
}

void InstallFatalErrorHandler() {
    std::set_terminate(OnTerminate);
}
