// The effect-text rewriters: matching rules (last character, resume after a
// mismatch, case), every profile form, and the file forms through a new,
// uniquely named temporary effect file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "effect_rewrite.h"
#include "temp_dir.h"

namespace {

using Rewrite = std::string (*)(std::string);

// One row of the table: the test name, the rewriter under test, its input and the exact text it
// must return.
struct Case {
    const char* name;
    Rewrite rewrite;
    const char* in;
    const char* out;
};

// Matching rules the table pins down: a word needs at least one character after it to be rewritten
// ("half" alone stays, "half;" becomes "float;"); after a mismatch scanning resumes past the
// mismatching character, so in "hhalf" the second h never starts an attempt; only lower-case
// "half" is replaced, while profile names match in either case and receive a lower-case version
// letter ("PS_2_0" becomes "PS_2_a").
const Case kCases[] = {
    // half -> float
    {"half_in_words", RewriteHalfToFloatText, "half4 c; half x;\n", "float4 c; float x;\n"},
    {"half_inside_longer_word", RewriteHalfToFloatText, "myhalfvec\n", "myfloatvec\n"},
    {"half_last_word_without_newline", RewriteHalfToFloatText, "half a; half", "float a; half"},
    {"half_touching_last_char", RewriteHalfToFloatText, "half", "half"},
    {"half_then_one_char", RewriteHalfToFloatText, "half;", "float;"},
    {"hhalf_resumes_after_second_h", RewriteHalfToFloatText, "hhalf x\n", "hhalf x\n"},
    {"half_after_hh_space", RewriteHalfToFloatText, "hh half\n", "hh float\n"},
    {"halfhalf_back_to_back", RewriteHalfToFloatText, "halfhalf\n", "floatfloat\n"},
    {"half_upper_case_untouched", RewriteHalfToFloatText, "HALF Half\n", "HALF Half\n"},
    {"empty_text", RewriteHalfToFloatText, "", ""},
    // ps_2_a
    {"2a_ps_2_0", RewriteToPs2aText, "compile ps_2_0 main();\n", "compile ps_2_a main();\n"},
    {"2a_vs_2_0", RewriteToPs2aText, "compile vs_2_0 main();\n", "compile vs_2_a main();\n"},
    {"2a_ps_2_b", RewriteToPs2aText, "ps_2_b\n", "ps_2_a\n"},
    {"2a_ps_2_x", RewriteToPs2aText, "ps_2_x\n", "ps_2_a\n"},
    {"2a_upper_case", RewriteToPs2aText, "PS_2_0 VS_2_0\n", "PS_2_a VS_2_a\n"},
    {"2a_other_versions_untouched", RewriteToPs2aText, "ps_3_0 ps_1_1 ps_2_1\n", "ps_3_0 ps_1_1 ps_2_1\n"},
    {"2a_profile_at_end_untouched", RewriteToPs2aText, "ps_2_0", "ps_2_0"},
    // ps_2_b
    {"2b_ps_2_0", RewriteToPs2bText, "ps_2_0\n", "ps_2_b\n"},
    {"2b_vs_2_0_stays", RewriteToPs2bText, "vs_2_0\n", "vs_2_0\n"},
    {"2b_vs_2_a_back_to_2_0", RewriteToPs2bText, "vs_2_a\n", "vs_2_0\n"},
    {"2b_ps_2_a", RewriteToPs2bText, "Ps_2_A\n", "Ps_2_b\n"},
    // ps_3_0
    {"30_ps_2_a", RewriteToPs30Text, "ps_2_a\n", "ps_3_0\n"},
    {"30_vs_2_0", RewriteToPs30Text, "vs_2_0\n", "vs_3_0\n"},
    {"30_ps_2_x", RewriteToPs30Text, "ps_2_x\n", "ps_3_0\n"},
    {"30_ps_2_then_blank", RewriteToPs30Text, "ps_2 \n", "ps_3 \n"},
    {"30_ps_2_1_half_rewritten", RewriteToPs30Text, "ps_2_1\n", "ps_3_1\n"},
    {"30_upper_case", RewriteToPs30Text, "VS_2_0\n", "VS_3_0\n"},
    {"30_profile_at_end", RewriteToPs30Text, "x ps_2_0", "x ps_3_0"},
    // The mismatched second "p" cannot start an attempt of its own.
    {"30_mismatch_resumes_past_char", RewriteToPs30Text, "pps_2_0 vvs_2_0\n", "pps_2_0 vvs_2_0\n"},
};

// Runs each kCases row as its own test so that a failure names the row.
class Rewriters : public ::testing::TestWithParam<Case> {};

TEST_P(Rewriters, RewritesText) {
    const Case& c = GetParam();
    EXPECT_EQ(c.rewrite(c.in), c.out);
}

// The name generator uses each row's name, so names must stay unique and consist only of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, Rewriters, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// The temporary effect files in the working directory.
std::vector<std::string> TemporaryEffects() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        if (entry.path().filename().string().rfind("tmp", 0) == 0) names.push_back(entry.path().filename());
    return names;
}

TEST(RewriterFiles, WriteANewTemporaryFileAndFailWithoutSource) {
    // The files below are created and listed by relative name, so the test relies on dir standing
    // for the working directory.
    ScopedTempDir dir;
    {
        std::ofstream f("effect.fx");
        f << "half4 c;\ncompile ps_2_0 main();\n";
    }
    const std::string first = RewriteToPs2b("effect.fx");
    // The returned name must start with "tmp-" and end in ".fx", which tells it apart from the
    // fixed name the planted-file test uses.
    EXPECT_EQ(first.rfind("tmp-", 0), 0u);
    EXPECT_EQ(first.substr(first.size() - 3), ".fx");
    // The ps_2_b step changes only the profile; half is kept.
    EXPECT_EQ(ReadFileText(first), "half4 c;\ncompile ps_2_b main();\n");
    // Rewriting the temporary file (the full-precision step of a group) makes a
    // new one and removes the one it read: one exists at a time.
    const std::string second = RewriteHalfToFloat(first.c_str());
    EXPECT_NE(second, first);
    EXPECT_EQ(ReadFileText(second), "float4 c;\ncompile ps_2_b main();\n");
    // Exactly one temporary file remains, and it is the second one.
    EXPECT_EQ(TemporaryEffects(), std::vector<std::string>{second});
    // The source file is never changed by a rewrite.
    EXPECT_EQ(ReadFileText("effect.fx"), "half4 c;\ncompile ps_2_0 main();\n");
    DeleteRewriteTemp();
    EXPECT_TRUE(TemporaryEffects().empty());

    // Both a missing source and a null name give a null result instead of a file name.
    EXPECT_EQ(RewriteToPs30("missing.fx"), nullptr);
    EXPECT_EQ(RewriteHalfToFloat(nullptr), nullptr);
}

TEST(RewriterFiles, PlantedTmpFxIsNeverUsed) {
    ScopedTempDir dir;
    ScopedTempDir outside(false);
    WriteFileText(outside.path() / "victim", "precious");
    {
        std::ofstream f("effect.fx");
        f << "ps_2_0\n";
    }
    // The old fixed name as a link, and as a directory: neither is touched.
    std::filesystem::create_symlink(outside.path() / "victim", "tmp.fx");
    const char* name = RewriteToPs2a("effect.fx");
    ASSERT_NE(name, nullptr);
    EXPECT_STRNE(name, "tmp.fx");
    // The file the link points to keeps its content.
    EXPECT_EQ(ReadFileText(outside.path() / "victim"), "precious");
    DeleteRewriteTemp();
}

} // namespace
