/*
 * Checks that DebugLog appends formatted text to debug.log in the working directory, adding no
 * newline, and cuts each call's output at 4095 characters.
 */
#include <gtest/gtest.h>

#include "debug_log.h"
#include "temp_dir.h"

#include <string>

TEST(DebugLog, AppendsAcrossCallsWithoutAddingAnything) {
    ScopedTempDir dir;
    DebugLog("a%d", 1);
    DebugLog(" %s\n", "b");
    // An empty result writes nothing, so the expected text is unchanged.
    DebugLog("%s", "");
    EXPECT_EQ(ReadFileText("debug.log"), "a1 b\n");
}

TEST(DebugLog, CutsAt4095Characters) {
    ScopedTempDir dir;
    std::string longText(5000, 'x');
    DebugLog("%s", longText.c_str());
    DebugLog("end\n");
    // The 5000 characters are cut to 4095, and "end\n" follows directly, so the cut adds nothing
    // either.
    EXPECT_EQ(ReadFileText("debug.log"), std::string(4095, 'x') + "end\n");
}
