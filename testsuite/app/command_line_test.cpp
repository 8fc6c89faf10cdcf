// Command-line reading and validation: the exact debug.log lines, the stored
// values, the unattended flag and the step flags, for every notable case.
#include <gtest/gtest.h>

#include "benchmark_app.h"
#include "startup.h"
#include "temp_dir.h"

#include <string>
#include <vector>

namespace {

// One row of the command-line table: the input text, the exact debug.log lines it must produce,
// and the values and flags stored after validation.
struct CommandLineCase {
    const char* name;
    const char* commandLine;
    std::vector<std::string> log; // expected lines, in order, without "\n"
    bool autoRun;
    // Values as stored after ValidateArguments. Rejected input shows up here reset, for example
    // run mode 5 becomes 0.
    LONG shader, precision, width, height, multiSample, runMode, gamma;
    // Step indices are zero-based; the command line "l2,5" gives {1, 4}. An empty list expects
    // every flag checked by the test loop to be on.
    std::vector<int> steps; // enabled step flags; empty = all 27
};

// Ends every line with "\n", so {"a", "b"} gives "a\nb\n" and an empty list gives "". This matches
// a log written one line at a time.
std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// The 26 lines of an "l" piece for the given set entries.
std::vector<std::string> StepLines(std::initializer_list<int> set) {
    // Produces lines for indices 0 to 25, each ending in "(1)" when the index is in the set and
    // "(0)" otherwise. A set of {1, 4} gives "parameter l:1(1)" and "parameter l:4(1)", with every
    // other index ending in "(0)".
    std::vector<std::string> lines;
    for (int i = 0; i < 26; ++i) {
        bool on = std::find(set.begin(), set.end(), i) != set.end();
        lines.push_back("parameter l:" + std::to_string(i) + "(" + (on ? "1" : "0") + ")");
    }
    return lines;
}

// Flattens the parts in the order given. This keeps the expected log in the order the program
// writes it.
std::vector<std::string> Concat(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

const std::vector<CommandLineCase>& Cases() {
    // Built once on first use. The returned reference stays valid for the whole run, which
    // ValuesIn and the name generator rely on.
    static const std::vector<CommandLineCase> cases = {
        {"NoParameters",
         "\"C:\\Glimmerfen\\glimmerfen.exe\"",
         {"cl: _\"", "cl: (null)", "1 Shader Version: 1", "2 Shader Version: 1"},
         false,
         1,
         0,
         0,
         0,
         0,
         0,
         0,
         {}},
        {"UnattendedBenchmarkDefaultsForFRG",
         "glimmerfen s1 p2 x1280 y1024",
         {"cl: glimmerfen s1 p2 x1280 y1024", "cl: s1", "parameter s:1", "parameter p:2", "parameter x:1280",
          "parameter y:1024", "1 Shader Version: 1", "2 Shader Version: 511"},
         true,
         511,
         2,
         1280,
         1024,
         0,
         0,
         0,
         {}},
        {"UpperCaseQualityRun",
         "\"C:\\Bench\\GLIMMERFEN.EXE\" S3 P0 X1024 Y768 F4 R1 G1",
         {"cl: _\" s3 p0 x1024 y768 f4 r1 g1", "cl: s3", "parameter s:3", "parameter p:0", "parameter x:1024",
          "parameter y:768", "parameter f:4", "parameter r:1", "parameter g:1", "1 Shader Version: 3",
          "2 Shader Version: 1023"},
         true,
         1023,
         0,
         1024,
         768,
         4,
         1,
         1,
         {}},
        {"InvalidShaderStaysInLog",
         "glimmerfen s4 p0 x1024 y768",
         {"cl: glimmerfen s4 p0 x1024 y768", "cl: s4", "parameter s:4", "parameter p:0", "parameter x:1024",
          "parameter y:768", "1 Shader Version: 4", "2 Shader Version: 4"},
         false,
         4,
         0,
         1024,
         768,
         0,
         0,
         0,
         {}},
        {"MultiSampleAbove16ClearsAfterProfileCode",
         "glimmerfen s0 p0 x1024 y768 f17",
         {"cl: glimmerfen s0 p0 x1024 y768 f17", "cl: s0", "parameter s:0", "parameter p:0",
          "parameter x:1024", "parameter y:768", "parameter f:17", "1 Shader Version: 0",
          "2 Shader Version: 1"},
         false,
         1,
         0,
         1024,
         768,
         17,
         0,
         0,
         {}},
        {"BadRunModeIsReset",
         "glimmerfen r5 s0 p0 x1024 y768",
         {"cl: glimmerfen r5 s0 p0 x1024 y768", "cl: r5", "parameter r:5", "parameter s:0", "parameter p:0",
          "parameter x:1024", "parameter y:768", "1 Shader Version: 0", "2 Shader Version: 0"},
         false,
         0,
         0,
         1024,
         768,
         0,
         0,
         0,
         {}},
        {"StepListIgnoresZeroAndAbove26",
         "glimmerfen l2,27,0,5 s0 p0 x640 y480",
         Concat({{"cl: glimmerfen l2,27,0,5 s0 p0 x640 y480", "cl: l2,27,0,5"},
                 StepLines({1, 4}),
                 {"parameter s:0", "parameter p:0", "parameter x:640", "parameter y:480",
                  "1 Shader Version: 0", "2 Shader Version: 1"}}),
         true,
         1,
         0,
         640,
         480,
         0,
         0,
         0,
         {1, 4}},
        {"SeveralStepListsAccumulate",
         "glimmerfen l1,,3 l26 s2 p1 x800 y600 g2",
         Concat({{"cl: glimmerfen l1,,3 l26 s2 p1 x800 y600 g2", "cl: l1,,3"},
                 StepLines({0, 2}),
                 StepLines({0, 2, 25}),
                 {"parameter s:2", "parameter p:1", "parameter x:800", "parameter y:600", "parameter g:2",
                  "1 Shader Version: 2", "2 Shader Version: 31"}}),
         true,
         31,
         1,
         800,
         600,
         0,
         0,
         2,
         {0, 2, 25}},
        {"SlashesDigitsOnlyUnknownLettersAndRepeats",
         "glimmerfen /x800 -- 42 q7 s3 p2 x640 y-480 r1",
         {"cl: glimmerfen /x800 -- 42 q7 s3 p2 x640 y-480 r1", "cl: /x800", "parameter x:800",
          "parameter s:3", "parameter p:2", "parameter x:640", "parameter y:480", "parameter r:1",
          "1 Shader Version: 3", "2 Shader Version: 4095"},
         true,
         4095,
         2,
         640,
         480,
         0,
         1,
         0,
         {}},
        {"ExeInsideDirectoryName",
         "/srv/tools.exe games/glimmerfen s0 p1 x800 y600",
         {"cl: _ games/glimmerfen s0 p1 x800 y600", "cl: games/glimmerfen", "parameter g:0", "parameter s:0",
          "parameter p:1", "parameter x:800", "parameter y:600", "1 Shader Version: 0",
          "2 Shader Version: 3"},
         true,
         3,
         1,
         800,
         600,
         0,
         0,
         0,
         {}},
        {"MissingHeightIsInteractive",
         "glimmerfen s0 p0 x800 y",
         {"cl: glimmerfen s0 p0 x800 y", "cl: s0", "parameter s:0", "parameter p:0", "parameter x:800",
          "parameter y:0", "1 Shader Version: 0", "2 Shader Version: 0"},
         false,
         0,
         0,
         800,
         0,
         0,
         0,
         0,
         {}},
        {"HugeNumberDoesNotOverflow",
         "glimmerfen s0 p0 x999999999999999999 y600",
         {"cl: glimmerfen s0 p0 x999999999999999999 y600", "cl: s0", "parameter s:0", "parameter p:0",
          "parameter x:2147483647", "parameter y:600", "1 Shader Version: 0", "2 Shader Version: 1"},
         true,
         1,
         0,
         2147483647,
         600,
         0,
         0,
         0,
         {}},
    };
    return cases;
}

class CommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLine, LogValuesAndFlags) {
    const CommandLineCase& c = GetParam();
    // debug.log is later read by its relative name, so this case depends on the working directory
    // holding only this case's log.
    ScopedTempDir dir;
    // The text must be set before ReadCommandLine, which reads it. ValidateArguments then works on
    // what was read.
    GlimmerSetCommandLineText(c.commandLine);
    BenchmarkApp app;
    ReadCommandLine(app);
    ValidateArguments(app);

    // The whole log is compared as one string, so a missing, extra or reordered line fails the
    // case.
    EXPECT_EQ(ReadFileText("debug.log"), Lines(c.log));
    EXPECT_EQ(app.m_bAutoRun, c.autoRun);
    EXPECT_EQ(app.m_nArgShader, c.shader);
    EXPECT_EQ(app.m_nArgPrecision, c.precision);
    EXPECT_EQ(app.m_nArgWidth, c.width);
    EXPECT_EQ(app.m_nArgHeight, c.height);
    EXPECT_EQ(app.m_nArgMultiSample, c.multiSample);
    EXPECT_EQ(app.m_nArgRunMode, c.runMode);
    EXPECT_EQ(app.m_nArgGamma, c.gamma);
    // Every step flag is checked, not only the ones listed. This catches a flag switched on by
    // mistake.
    for (int i = 0; i < kStepFlagCount; ++i) {
        bool expected = c.steps.empty() || std::find(c.steps.begin(), c.steps.end(), i) != c.steps.end();
        EXPECT_EQ(app.m_abStepEnabled[i], expected ? 1 : 0) << "step " << i;
    }
    // Only an unattended run hands its display size and multisampling to the framework.
    EXPECT_EQ(app.m_dwStartWidth, c.autoRun ? static_cast<DWORD>(c.width) : 1024u);
    // An attended start keeps the 1024 x 768 start size whatever x and y said, as in the
    // "MissingHeightIsInteractive" case with x800.
    EXPECT_EQ(app.m_dwStartHeight, c.autoRun ? static_cast<DWORD>(c.height) : 768u);
    // In the f17 case the argument keeps 17 but the run is attended, so the framework's
    // multisample count stays 0.
    EXPECT_EQ(app.m_nMultiSample, c.autoRun ? c.multiSample : 0);
}

// The case name becomes the gtest name, so names must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, CommandLine, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ParseArg, NumbersAndLists) {
    // Skips the leading letter, or a dash and letter, then reads digits up to the first other
    // character. "x12y34" gives 12, and a bare "p" gives 0.
    EXPECT_EQ(ParseArgNumber("x1024"), 1024);
    EXPECT_EQ(ParseArgNumber("-s3"), 3);
    EXPECT_EQ(ParseArgNumber("p"), 0);
    EXPECT_EQ(ParseArgNumber("x12y34"), 12);
    // At most 15 digits are taken.
    EXPECT_EQ(ParseArgNumber("x0000000000000051"), 5);

    // The list is one-based while the flags are zero-based: "l1,3,,20" sets indices 0, 2 and 19,
    // and the empty item between commas sets nothing.
    BYTE flags[kStepFlagCount] = {};
    ParseArgList("l1,3,,20", flags);
    for (int i = 0; i < kStepFlagCount; ++i)
        EXPECT_EQ(flags[i], (i == 0 || i == 2 || i == 19) ? 1 : 0) << i;

    // Reading stops at the first character that is neither digit nor comma.
    BYTE stop[kStepFlagCount] = {};
    // The ';' ends reading, so only the "4" is taken and index 3 is the only flag set.
    ParseArgList("l4;5", stop);
    EXPECT_EQ(stop[3], 1);
    EXPECT_EQ(stop[4], 0);
}

// Only the exact words ask for help; anything near them is an ordinary piece.
TEST(HelpRequest, ExactWordsOnly) {
    struct Case {
        const char* commandLine;
        bool help;
    } cases[] = {
        {"./glimmerfen --help", true},
        {"./glimmerfen -h", true},
        {"./glimmerfen -?", true},
        {"\"/opt/my games/glimmerfen\" -h", true},
        {"./glimmerfen s0 p0 x1024 y768 --help", true},
        {"./glimmerfen", false},
        {"./glimmerfen -help", false},
        {"./glimmerfen --HELP", false},
        {"./glimmerfen -H", false},
        {"./glimmerfen help", false},
        {"./glimmerfen /?", false},
        {"./glimmerfen -hs0", false},
        {"./glimmerfen s0 p0 x1024 y768", false},
        {"\"/tmp/-h dir/glimmerfen\" s0", false}, // the program path is no parameter
        {"-h", false},
    };
    // The whole command line is passed, including the program path. Only the pieces after the path
    // are checked for a help word.
    for (const Case& c : cases)
        EXPECT_EQ(IsHelpRequest(c.commandLine), c.help) << c.commandLine;
}

} // namespace
