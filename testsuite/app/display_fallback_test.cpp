// The display the environment names cannot be reached: an unattended run goes
// on headless and says so in one line; an interactive start says that the
// display cannot be reached; GLIMMER_WSI=sdl with no reachable display refuses
// the run with its own message and a non-zero status.
#include <gtest/gtest.h>

#include "program_run.h"
#include "temp_dir.h"

#include <filesystem>
#include <string>

namespace {
namespace fs = std::filesystem;

// A display number nobody serves on this machine.
std::string DeadDisplay() {
    for (int n = 1900; n < 2000; ++n)
        if (!fs::exists("/tmp/.X" + std::to_string(n) + "-lock") &&
            !fs::exists("/tmp/.X11-unix/X" + std::to_string(n)))
            return ":" + std::to_string(n);
    return ":1999";
}

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST(DisplayFallback, UnattendedRunGoesOnHeadlessAndSaysSoOnce) {
    ScopedTempDir dir(false);
    CopyRunFiles(dir.path());
    const std::string display = DeadDisplay();
    // GLIMMER_WSI unset: the program chooses by the environment.
    ProgramRun run = RunGlimmerfen(dir.path(), {"s0", "p0", "x640", "y480", "l2"},
                                   {"DISPLAY=" + display, "GLIMMER_WSI"}, 300);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Count(run.err, "the display \"" + display + "\" cannot be reached"), 1) << run.err;
    EXPECT_EQ(run.err.find("XDG_RUNTIME_DIR"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("goes on headless"), std::string::npos) << run.err;
    // The run itself happened: its step and the results files.
    EXPECT_NE(run.out.find("shader  2  Per Pixel Diffuse Lighting"), std::string::npos) << run.out;
    EXPECT_TRUE(fs::exists(dir.path() / "glimmerfen_results.txt"));
}

TEST(DisplayFallback, InteractiveStartSaysTheDisplayCannotBeReached) {
    ScopedTempDir dir(false);
    const std::string display = DeadDisplay();
    ProgramRun run = RunGlimmerfen(dir.path(), {}, {"DISPLAY=" + display, "GLIMMER_WSI"}, 60);
    ASSERT_FALSE(run.timedOut);
    EXPECT_NE(run.err.find("an interactive start needs the launch dialog, which cannot be shown here: the "
                           "display \"" +
                           display + "\" cannot be reached"),
              std::string::npos)
        << run.err;
    // Nothing from a window system it never should have tried.
    EXPECT_EQ(run.err.find("XDG_RUNTIME_DIR"), std::string::npos) << run.err;
    EXPECT_NE(ReadFileText(dir.path() / "debug.log").find("cannot be reached"), std::string::npos);
}

TEST(DisplayFallback, ForcedWindowSystemWithoutDisplayRefusesTheRun) {
    ScopedTempDir dir(false);
    CopyRunFiles(dir.path());
    const std::string display = DeadDisplay();
    ProgramRun run = RunGlimmerfen(dir.path(), {"s0", "p0", "x640", "y480", "l2"},
                                   {"DISPLAY=" + display, "GLIMMER_WSI=sdl"}, 60);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 2) << run.err; // refused
    EXPECT_EQ(Count(run.err, "cannot be reached"), 1) << run.err;
    EXPECT_NE(run.err.find("GLIMMER_WSI=sdl"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir.path() / "glimmerfen_results.txt"));
}

} // namespace
