// Fuzzes command-line reading and validation: any text must be parsed without
// crashing or reading out of bounds.
#include "benchmark_app.h"
#include "startup.h"

#include <cstdint>
#include <string>
#include <stdlib.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool inTemp = [] {
        char dir[] = "/tmp/glimmer-fuzz-XXXXXX";
        return mkdtemp(dir) && chdir(dir) == 0;
    }();
    (void)inTemp;
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str(); // the command line is a C string
    GlimmerSetCommandLineText(text.c_str());
    BenchmarkApp app;
    ReadCommandLine(app);
    ValidateArguments(app);
    unlink("debug.log");
    return 0;
}
