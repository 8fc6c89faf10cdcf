/*
 * Tests the results parser and the HTML chart on text built the way the benchmark appends blocks
 * to its CSV file. Block builds one block, ParseResults turns concatenated blocks into RunBlocks
 * carrying device, mode, precision and per-step figures, and RenderChart turns those into a page.
 * The tests cover field extraction, carriage returns and leading junk, HTML escaping, ratios
 * between runs, and an empty run list.
 */
#include "chart_html.h"
#include "results_csv.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace resultchart;

namespace {

// One block as the program appends it to the CSV file.
std::string Block(const char* device, const char* fps2, bool precision) {
    std::string s;
    s += "\n\nGlimmerfen v2.1 - DirectX 9 HLSL Pixel Shader Benchmark - Brindlewick (example)\n\n";
    s += "video mode / device info\n1024x768, X8R8G8B8 (D24S8)\n";
    s += std::string(device) + " (gamma correction: DAC)\n\n";
    s += "\n\noptions\n\npixel shader version: ps_2_0\n";
    s += "\nresults:\n";
    // The precision section is optional. The second block of the first test leaves it out, so
    // runs[1].precision must come out empty.
    if (precision) {
        char line[400];
        // Both variant lines are padded to 70 columns. The exponent pair prints as "s23e8", which
        // the first test reads back as the value.
        std::snprintf(line, sizeof(line),
                      "shader  1 (%70s): pixel shader 1.1 full precision: s%lie%li\n          (%70s): pixel "
                      "shader 2.0 partial precision: s%lie%li\n\n",
                      "Precision", 23L, 8L, "Precision", 23L, 8L);
        s += line;
    }
    char line[400];
    // %4.0f prints 123.5 as 124, so the test expects 124 fps rather than the string passed in.
    std::snprintf(line, sizeof(line), "shader %2li (%70s - %8s):;%4.0f;fps;%8li;mspf;%8li;rendered frames\n",
                  2L, "Per Pixel Diffuse Lighting", "ps_2_0", std::atof(fps2), 8L, 617L);
    s += line;
    // An unsupported step has only the name slot, with no colon and no figures, yet it still
    // counts as one of the three steps.
    std::snprintf(line, sizeof(line), "shader %2li (%70s)\n", 3L, "not supported");
    s += line;
    // Step 17's name contains " - " twice, so a split at the first " - " would cut the name short.
    std::snprintf(line, sizeof(line), "shader %2li (%70s - %8s):;%4.0f;fps;%8li;mspf;%8li;rendered frames\n",
                  17L, "A - name with - dashes", "ps_3_0", 40.0, 25L, 200L);
    s += line;
    s += "\nperformance impact of heavy alpha blending\n\n";
    return s;
}

} // namespace

TEST(ResultChart, ParsesBlocksStepsAndPrecision) {
    std::string text =
        Block("llvmpipe (LLVM 15.0.6, 256 bits)", "123.5", true) + Block("GPU two", "250", false);
    std::vector<RunBlock> runs = ParseResults(text, "a.csv");
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].deviceDesc, "llvmpipe (LLVM 15.0.6, 256 bits)");
    EXPECT_EQ(runs[0].gamma, "DAC");
    EXPECT_EQ(runs[0].modeStats, "1024x768, X8R8G8B8 (D24S8)");
    EXPECT_EQ(runs[0].profile, "ps_2_0");
    ASSERT_EQ(runs[0].precision.size(), 2u);
    EXPECT_EQ(runs[0].precision[1].variant, "pixel shader 2.0 partial precision");
    EXPECT_EQ(runs[0].precision[1].value, "s23e8");
    ASSERT_EQ(runs[0].steps.size(), 3u);
    EXPECT_EQ(runs[0].steps[0].number, 2);
    EXPECT_EQ(runs[0].steps[0].name, "Per Pixel Diffuse Lighting");
    EXPECT_EQ(runs[0].steps[0].profile, "ps_2_0");
    EXPECT_DOUBLE_EQ(runs[0].steps[0].fps, 124); // printed rounded by the program
    EXPECT_EQ(runs[0].steps[0].frames, 617);
    EXPECT_FALSE(runs[0].steps[1].supported);
    // The profile is split off at the last " - ", so dashes in names survive.
    EXPECT_EQ(runs[0].steps[2].name, "A - name with - dashes");
    EXPECT_EQ(runs[0].steps[2].profile, "ps_3_0");
    // The second block of the file carries index 2.
    EXPECT_EQ(runs[1].indexInFile, 2);
    EXPECT_TRUE(runs[1].precision.empty());
}

TEST(ResultChart, CarriageReturnsAndStrayTextAreTolerated) {
    std::string text = "garbage before any block\r\n" + Block("dev", "10", false);
    // Inserts a \r before every \n and steps 2 past the inserted \r and the \n. The first line
    // already ended in \r\n, so it ends up as \r\r\n.
    for (size_t p = 0; (p = text.find('\n', p)) != std::string::npos; p += 2)
        text.insert(p, "\r");
    std::vector<RunBlock> runs = ParseResults(text, "b.csv");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].deviceDesc, "dev");
    EXPECT_EQ(runs[0].steps.size(), 3u);
}

TEST(ResultChart, PageComparesRunsAndEscapesText) {
    std::vector<RunBlock> runs =
        ParseResults(Block("<dev & co>", "100", false) + Block("two", "50", false), "x");
    std::string html = RenderChart(runs);
    EXPECT_NE(html.find("&lt;dev &amp; co&gt;"), std::string::npos);
    EXPECT_EQ(html.find("<dev & co>"), std::string::npos);
    // Run 2 renders step 2 at 50 fps against run 1's 100 fps, so 50 / 100 gives 0.50.
    EXPECT_NE(html.find("0.50\u00d7"), std::string::npos); // run 2 against run 1 on step 2
    EXPECT_NE(html.find("not supported"), std::string::npos);
    EXPECT_EQ(html.find("<script"), std::string::npos); // self-contained, nothing to run or fetch
    EXPECT_EQ(html.find("http://www.w3.org/2000/svg\" width"), html.find("http://"));
}

TEST(ResultChart, NoRunsGivesAPlainPage) {
    // An empty run list still yields a page, with a message in place of the chart.
    EXPECT_NE(RenderChart({}).find("No results found."), std::string::npos);
}
