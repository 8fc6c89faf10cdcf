// The last line of defence against exceptions nobody caught: instead of an
// abort with a core dump, the program prints one line naming the error on
// stderr, adds it to "debug.log" and exits with kExitFailed.
#pragma once

#include <exception>

// Installs the handler (std::set_terminate); WinMain calls it first.
void InstallFatalErrorHandler();

// One line for an exception that ended the program:
// "glimmerfen: stopped by an internal error: <what>".
const char* FatalErrorLine(std::exception_ptr error, char* buffer, unsigned size);
