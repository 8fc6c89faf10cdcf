// Bad input end to end: each case starts the built program unattended (or
// with a command line that is not complete) in a run directory holding the
// results of an earlier run; it must say what is wrong, end with its exit
// status (an unattended run that cannot measure is abandoned; an interactive
// start keeps 0) and leave the earlier results byte for byte as they were.
#include <gtest/gtest.h>

#include "exit_status.h"
#include "program_run.h"
#include "temp_dir.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

const std::string kEarlierTxt =
    "\n\nGlimmerfen v2.1 - an earlier block\r\nshader  2 (x - ps_2_0):\t 12 fps\n";
const std::string kEarlierCsv =
    "\n\nGlimmerfen v2.1 - an earlier block\r\nshader  2 (x - ps_2_0):;  12;fps\n";

void Truncate(const fs::path& file) {
    fs::resize_file(file, fs::file_size(file) / 2);
}

void FlipBytes(const fs::path& file) {
    std::string bytes = ReadFileText(file);
    for (size_t i = bytes.size() / 3; i < bytes.size(); i += 97)
        bytes[i] = char(bytes[i] ^ 0x5a);
    WriteFileText(file, bytes);
}

} // namespace

TEST(BadInputE2E, EachCaseSaysWhatIsWrongExitsCleanlyAndKeepsResults) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> prepare;
        std::vector<std::string> args;
        std::vector<std::string> env;
        const char* message; // expected on stderr
    };
    const std::vector<std::string> run = {"s0", "p0", "x640", "y480", "l2"};
    const char* kArchive = "File <data.dat> is corrupt or missing.";
    const std::vector<Case> cases = {
        {"missing archive", [](const fs::path& d) { fs::remove(d / "data.dat"); }, run, {}, kArchive},
        {"truncated archive", [](const fs::path& d) { Truncate(d / "data.dat"); }, run, {}, kArchive},
        {"damaged archive", [](const fs::path& d) { FlipBytes(d / "data.dat"); }, run, {}, kArchive},
        {"wrong archive password",
         [](const fs::path&) {},
         run,
         {"GLIMMER_ARCHIVE_PASSWORD=not-the-password"},
         kArchive},
        {"missing effect file",
         [](const fs::path& d) { fs::remove(d / "hlsl_diffuse.fx"); },
         run,
         {},
         "HLSL compilation error"},
        {"broken effect file",
         [](const fs::path& d) {
             WriteFileText(d / "hlsl_diffuse.fx", ReadFileText(d / "hlsl_diffuse.fx") + "\n}}}");
         },
         run,
         {},
         "HLSL compilation error"},
        {"incomplete command line without a display",
         [](const fs::path&) {},
         {"s9", "p0", "x640", "y480"},
         {},
         "an interactive start needs the launch dialog"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedTempDir dir(false);
        CopyRunFiles(dir.path());
        WriteFileText(dir.path() / "glimmerfen_results.txt", kEarlierTxt);
        WriteFileText(dir.path() / "glimmerfen_results.csv", kEarlierCsv);
        c.prepare(dir.path());
        ProgramRun r = RunGlimmerfen(dir.path(), c.args, c.env, 240);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, c.args == run ? kExitAbandoned : kExitCompleted) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(ReadFileText(dir.path() / "glimmerfen_results.txt"), kEarlierTxt);
        EXPECT_EQ(ReadFileText(dir.path() / "glimmerfen_results.csv"), kEarlierCsv);
        for (const auto& entry : fs::directory_iterator(dir.path()))
            EXPECT_NE(entry.path().filename().string().rfind("tmp", 0), 0u) << "left over: " << entry.path();
    }
}
