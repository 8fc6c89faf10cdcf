// DebugLog: printf-style writer that appends each text to "debug.log" in the
// current directory and sends it to the debugger output.
#pragma once

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void DebugLog(const char* format, ...);
