// Results block text, byte for byte, and appending to both files.
#include "report.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

namespace {
// Right-aligns s in a field of width by putting spaces in front, and returns a longer string
// whole. For example, Pad("Diffuse", 70) gives 63 spaces followed by "Diffuse".
std::string Pad(const std::string& s, size_t width) {
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

// The whole record is zeroed first, so the bytes after each string's terminator and any fields not
// set here are zero. snprintf keeps name and profile within their array sizes.
void SetRecord(BenchResult& r, const char* name, const char* profile, double fps, double mspf, INT frames) {
    memset(&r, 0, sizeof r);
    snprintf(r.name, sizeof r.name, "%s", name);
    snprintf(r.profile, sizeof r.profile, "%s", profile);
    r.fps = fps;
    r.mspf = mspf;
    r.frames = frames;
}

// Record 0 is the precision test with one frame. Records 1 to 22 start as "not supported", then
// record 1 (Diffuse) and record 16 (a 75-character name) are given real results. In the report,
// record i prints as "shader i+1", so these become shader 2 and shader 17.
struct Fixture {
    BenchResult records[23];
    ReportInput in;
    Fixture() {
        memset(records, 0, sizeof records);
        SetRecord(records[0], "Precision", "", 1.0, 1000.0, 1);
        for (int i = 1; i < 23; ++i)
            SetRecord(records[i], kNotSupportedName, "", 0.0, 0.0, 0);
        SetRecord(records[1], "Diffuse", "ps_2_0", 123.5, 8.0972, 617);
        SetRecord(records[16], std::string(75, 'L').c_str(), "ps_2_b", 10.49, 95.3, 52);
        in.modeStats = "1024x768, X8R8G8B8";
        in.deviceDesc = "HAL (hw vp): llvmpipe";
        in.gammaDac = true;
        in.profileDisplayName = "Pixel Shader 2_0";
        in.precisionSupported = true;
        // The twelve values 10 to 21 are read in pairs, so the six precision lines expected below
        // show s10e11, s12e13 and so on up to s20e21.
        for (int i = 0; i < 12; ++i)
            in.precision[i] = i + 10;
        in.results = records;
        in.resultCount = 23;
    }
};

// The head text FormatReportHead is expected to produce for the fixture, with the DAC gamma word.
const char kHead[] =
    "\n\nGlimmerfen v2.1 - DirectX 9 HLSL Pixel Shader Benchmark - Brindlewick (www.brindlewick.example)\n\n"
    "video mode / device info\n1024x768, X8R8G8B8\nHAL (hw vp): llvmpipe (gamma correction: DAC)\n\n"
    "\n\noptions\n\npixel shader version: Pixel Shader 2_0\n";

std::string Expected(bool csv, bool precision) {
    std::string s = kHead;
    s += "\nresults:\n";
    if (precision) {
        std::string n = Pad("Precision", 70);
        s += "shader  1 (" + n + "): pixel shader 1.1 full precision: s10e11\n";
        s += "          (" + n + "): pixel shader 1.4 full precision: s12e13\n";
        s += "          (" + n + "): pixel shader 2.0 full precision: s14e15\n";
        s += "          (" + n + "): pixel shader 2.0 partial precision: s16e17\n";
        s += "          (" + n + "): pixel shader 3.0 full precision: s18e19\n";
        s += "          (" + n + "): pixel shader 3.0 partial precision: s20e21\n\n";
    }
    const std::string notSupported = Pad("not supported", 70);
    for (int line = 2; line <= 23; ++line) {
        char num[8];
        snprintf(num, sizeof num, "%2d", line);
        if (line == 2) {
            // The fps is printed as a whole number of width 4 in both forms: 123.5 becomes " 124".
            // The mspf is a width-8 whole number in CSV ("       8") and has four decimals in text
            // ("  8.0972").
            s += std::string("shader ") + num + " (" + Pad("Diffuse", 70) + " -   ps_2_0):" +
                 (csv ? "; 124;fps;       8;mspf;     617;rendered frames\n"
                      : "\t 124 fps\t  8.0972 mspf\t     617 rendered frames\n");
        } else if (line == 17) {
            // Longer than the field: printed whole, the rest moves right.
            s += std::string("shader ") + num + " (" + std::string(75, 'L') + " -   ps_2_b):" +
                 (csv ? ";  10;fps;      95;mspf;      52;rendered frames\n"
                      : "\t  10 fps\t 95.3000 mspf\t      52 rendered frames\n");
        } else {
            s += std::string("shader ") + num + " (" + notSupported + ")\n";
        }
        // Each section title comes after the shader line it follows: 17, 18, 19 and 21.
        if (line == 17) s += "\nperformance impact of heavy alpha blending\n\n";
        if (line == 18) s += "\nperformance impact of multiple shaders switches\n\n";
        if (line == 19) s += "\nperformance impact of dynamic flow control\n\n";
        if (line == 21) s += "\nperformance impact of floating point filtering\n\n";
    }
    return s;
}

std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}
} // namespace

TEST(Report, BlocksAreByteExact) {
    Fixture f;
    EXPECT_EQ(FormatReportBlock(f.in, false), Expected(false, true));
    EXPECT_EQ(FormatReportBlock(f.in, true), Expected(true, true));
}

// The precision block is dropped in two cases: when precisionSupported is false, or when record 0
// is named as not supported even though precisionSupported is true.
TEST(Report, NoPrecisionBlockWhenTestZeroCannotRunOrDidNotRun) {
    Fixture f;
    f.in.precisionSupported = false;
    EXPECT_EQ(FormatReportBlock(f.in, false), Expected(false, false));
    f.in.precisionSupported = true;
    snprintf(f.records[0].name, sizeof f.records[0].name, "%s", kNotSupportedName);
    EXPECT_EQ(FormatReportBlock(f.in, true), Expected(true, false));
}

// A false gammaDac switches the head's word to FBW. Record 2 (shader 3) gets an infinite mspf, and
// the CSV prints 2147483647, the largest INT, in its place.
TEST(Report, FbwGammaWordAndNoFramesStaysFinite) {
    Fixture f;
    f.in.gammaDac = false;
    EXPECT_NE(FormatReportHead(f.in).find("(gamma correction: FBW)"), std::string::npos);
    // A record with no frames but a name: mspf is infinite; the CSV whole number stays in range.
    SetRecord(f.records[2], "Phong", "ps_2_0", 0.0, std::numeric_limits<double>::infinity(), 0);
    std::string csv = FormatReportBlock(f.in, true);
    EXPECT_NE(csv.find(";   0;fps;2147483647;mspf;       0;rendered frames\n"), std::string::npos) << csv;
}

// Text already in the CSV is kept, and each call appends one block to each file. Because the txt
// path's directory does not exist, the call returns false and leaves second.csv empty; a file that
// was never created also reads as empty.
TEST(Report, TwoRunsAppendTwoBlocksAndAnUnwritableFileWritesNeither) {
    ScopedTempDir dir(false);
    Fixture f;
    std::string csv = dir.path().string() + "/r.csv", txt = dir.path().string() + "/r.txt";
    {
        std::ofstream pre(csv);
        pre << "earlier run\n";
    }
    ASSERT_TRUE(AppendReportFiles(csv.c_str(), txt.c_str(), f.in));
    ASSERT_TRUE(AppendReportFiles(csv.c_str(), txt.c_str(), f.in));
    EXPECT_EQ(ReadAll(csv), "earlier run\n" + Expected(true, true) + Expected(true, true));
    EXPECT_EQ(ReadAll(txt), Expected(false, true) + Expected(false, true));

    std::string csv2 = dir.path().string() + "/second.csv";
    std::string badTxt = dir.path().string() + "/missing-dir/r.txt";
    EXPECT_FALSE(AppendReportFiles(csv2.c_str(), badTxt.c_str(), f.in));
    EXPECT_EQ(ReadAll(csv2), "");
}
