// Fuzzes the INI reader and writer with arbitrary file contents.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <stdlib.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Runs once per process: it makes a private directory and moves into it, so the relative name
    // fuzz.ini refers to it.
    static bool inTemp = [] {
        char dir[] = "/tmp/glimmer-fuzz-XXXXXX";
        return mkdtemp(dir) && chdir(dir) == 0;
    }();
    (void)inTemp;
    // If fopen fails, the calls below run on whatever fuzz.ini held before.
    if (FILE* f = fopen("fuzz.ini", "wb")) {
        fwrite(data, 1, size, f);
        fclose(f);
    }
    char value[64];
    // Reads, rewrites a key, deletes a section, then reads again with different case.
    GetPrivateProfileIntA("Glimmerfen", "ModShaders", 0, "fuzz.ini");
    GetPrivateProfileStringA("a", "b", "", value, sizeof(value), "fuzz.ini");
    WritePrivateProfileStringA("Glimmerfen", "ModShaders", "0", "fuzz.ini");
    WritePrivateProfileStringA("a", nullptr, nullptr, "fuzz.ini");
    GetPrivateProfileIntA("glimmerfen", "modshaders", 0, "fuzz.ini");
    return 0;
}
