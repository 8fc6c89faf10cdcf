#include "debug_log.h"

#include <glimmer_files.h>
#include <glimmer_log.h>
#include <windows.h>

#include <cstdarg>
#include <cstdio>

void DebugLog(const char* format, ...) {
    // At most 4095 characters; longer output is cut.
    char text[4096];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    text[sizeof(text) - 1] = '\0';

    // Opened and closed on every call, so the log survives a crash up to here.
    if (FILE* f = GlimmerFopenWrite("debug.log", "a+")) {
        fprintf(f, "%s", text);
        fclose(f);
    }
    OutputDebugStringA(text);
}

namespace {
// The platform's own notices (such as a refused cache directory) go to the log too.
[[maybe_unused]] const bool g_platformLogRegistered = [] {
    GlimmerSetLogSink([](const char* text) { DebugLog("%s", text); });
    return true;
}();
} // namespace
