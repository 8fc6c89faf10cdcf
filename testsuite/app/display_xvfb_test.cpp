// A GL driver that cannot make an OpenGL 4.5 context through GLX on a real X
// display (Mesa's zink driver forced, with no Vulkan device under it): the
// program gives its own "no OpenGL 4.5 context" message and the status of a
// refused start, instead of dying inside Xlib ("X Error of failed request",
// status 1).
#include <gtest/gtest.h>

#include "program_run.h"
#include "temp_dir.h"

#include <cstdlib>
#include <string>

TEST(DisplayOnXvfb, DriverWithoutAGl45ContextGivesTheProgramsOwnMessage) {
    const char* display = getenv("DISPLAY");
    ASSERT_TRUE(display && *display) << "needs the xvfb fixture's DISPLAY";
    ScopedTempDir dir(false);
    CopyRunFiles(dir.path());
    ProgramRun run = RunGlimmerfen(dir.path(), {"s0", "p0", "x640", "y480", "l2"},
                                   {std::string("DISPLAY=") + display, "GLIMMER_WSI=sdl",
                                    "MESA_LOADER_DRIVER_OVERRIDE=zink", "LIBGL_ALWAYS_SOFTWARE"},
                                   120);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.err.find("X Error of failed request"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("no OpenGL 4.5 context"), std::string::npos) << run.err;
    EXPECT_EQ(run.exitCode, 2) << run.err;
}
