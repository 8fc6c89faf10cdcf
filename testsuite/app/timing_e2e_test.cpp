// The built program's measurements on a machine that has been up for a long
// time: the program runs in a time namespace whose monotonic clock is 116 days
// ahead (where a float of seconds since boot holds whole seconds only), and
// the measured step still lasts 5 s, not a whole number of seconds.
#include "program_run.h"

#include <cstdlib>
#include <regex>

namespace {
namespace fs = std::filesystem;

const char kUnshare[] = "/usr/bin/unshare";

bool TimeNamespacesWork() {
    if (!fs::exists(kUnshare)) return false;
    const std::string probe = std::string(kUnshare) + " --time --monotonic 1 true >/dev/null 2>&1";
    return std::system(probe.c_str()) == 0;
}

TEST(TimingE2E, StepsKeepTheirLengthAfter116DaysOfUptime) {
    if (!TimeNamespacesWork()) GTEST_SKIP() << "time namespaces are not available here (needs root)";
    ScopedTempDir dir(false);
    CopyRunFiles(dir.path());
    const ProgramRun r = RunGlimmerfen(dir.path(), {"s0", "p0", "x640", "y480", "r0", "g2", "l1,2"}, {}, 300,
                                       {kUnshare, "--time", "--monotonic", "10000000"});
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;

    std::smatch m;
    // The measured step: frames x milliseconds per frame is the step's length,
    // 5 s plus at most the frame that crossed the end.
    const std::string txt = ReadFileText(dir.path() / "glimmerfen_results.txt");
    ASSERT_TRUE(std::regex_search(
        txt, m,
        std::regex("shader  2 \\([^\n]*\\):\\t *[0-9]+ fps\\t *([0-9.]+) mspf\\t *([0-9]+) rendered")))
        << txt;
    const double seconds = std::stod(m[1]) * std::stoi(m[2]) / 1000.0;
    EXPECT_GT(seconds, 5.0) << txt;
    EXPECT_LT(seconds, 5.9) << "the step's length is rounded to whole seconds\n" << txt;
}

} // namespace
