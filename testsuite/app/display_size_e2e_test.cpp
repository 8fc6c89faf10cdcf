// Display sizes of an unattended headless run, end to end: every size the GL
// driver can render runs at exactly that size (listed by the virtual display or
// not), and a size beyond it is refused with the framework's message and exit
// status 2 before anything of that size is allocated.
#include <gtest/gtest.h>

#include "program_run.h"
#include "temp_dir.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

TEST(DisplaySizeE2E, EveryRenderableSizeRunsAsAsked) {
    struct Case {
        const char *x, *y, *header;
    };
    const Case cases[] = {
        {"x2560", "y1600", "(2560x1600)"}, // listed, beyond the old built-in modes
        {"x1000", "y700", "(1000x700)"},   // listed by no display
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        ScopedTempDir dir(false);
        CopyRunFiles(dir.path());
        const ProgramRun run = RunGlimmerfen(dir.path(), {"s0", "p0", c.x, c.y, "l2"});
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const std::string results = ReadFileText(dir.path() / "glimmerfen_results.txt");
        EXPECT_NE(results.find(c.header), std::string::npos) << results << run.err;
        EXPECT_EQ(run.err.find("cannot switch"), std::string::npos) << run.err;
        const std::string log = ReadFileText(dir.path() / "debug.log");
        EXPECT_NE(log.find("full-screen"), std::string::npos) << log;
    }
}

TEST(DisplaySizeE2E, SizesBeyondTheDeviceAreRefusedBeforeAnythingIsMade) {
    const char* kNoDevice = "Could not find any compatible Direct3D";
    struct Case {
        const char *x, *y;
        const char* message;
        bool beyondRenderTargets; // refused before the window, else at device creation
    };
    const Case cases[] = {
        {"x99999999", "y99999999", kNoDevice, true},
        {"x65536", "y65536", kNoDevice, true},
        {"x40000", "y40000", kNoDevice, true},
        {"x640", "y40000", kNoDevice, true},
        {"x40000", "y480", kNoDevice, true},
        // Within the render-target limit, but the swap chain (3 GiB) exceeds
        // the texture memory (at most 2 GiB): refused before it is allocated.
        {"x16384", "y16384", "Not enough video memory.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.x) + " " + c.y);
        ScopedTempDir dir(false);
        CopyRunFiles(dir.path());
        const ProgramRun run = RunGlimmerfen(dir.path(), {"s0", "p0", c.x, c.y, "l2"}, {}, 120);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("bad_alloc"), std::string::npos) << run.err;
        // Nothing of that size was made: the process stayed small.
        EXPECT_LT(run.peakKb, 400L * 1024) << "peak resident set in KiB";
        EXPECT_FALSE(fs::exists(dir.path() / "glimmerfen_results.txt"));
        const std::string log = ReadFileText(dir.path() / "debug.log");
        if (c.beyondRenderTargets) {
            EXPECT_NE(log.find("is beyond what the device can render"), std::string::npos) << log;
            EXPECT_EQ(log.find("Initialize3DEnvironment"), std::string::npos) << log;
        }
    }
}

} // namespace
