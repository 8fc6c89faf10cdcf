// Process entry: hands the arguments to the Win32 layer and calls WinMain, as
// the Windows start-up code does.
#include <windows.h>

#include <csignal>
#include <cstring>

int main(int argc, char** argv) {
    // A file-size limit makes a write fail (EFBIG), which the program reports,
    // instead of ending the process in the middle of writing its results.
    signal(SIGXFSZ, SIG_IGN);
    GlimmerSetCommandLine(argc, argv);
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x00400000));
    // lpCmdLine is the text after the program name.
    char* tail = GetCommandLineA();
    if (*tail == '"') {
        char* close = strchr(tail + 1, '"');
        tail = close ? close + 1 : tail + strlen(tail);
    } else {
        while (*tail && *tail != ' ')
            ++tail;
    }
    while (*tail == ' ')
        ++tail;
    return WinMain(instance, nullptr, tail, 10 /* SW_SHOWDEFAULT */);
}
