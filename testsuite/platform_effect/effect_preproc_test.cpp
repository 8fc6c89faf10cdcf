// Effect preprocessor: macros, conditionals, includes and the line map that
// lets compiler messages name the original file and line.
#include "d3dx9/d3dx9_effect_preproc.h"

#include <gtest/gtest.h>

using glimmer::fx::MacroDefinition;
using glimmer::fx::Preprocess;
using glimmer::fx::Preprocessed;

namespace {

// Preprocesses the text as t.fx and collapses every whitespace run, newlines included, into one
// space. For example, "#define N 4\nfloat a[N];" becomes "float a[4];".
std::string Expand(const std::string& text, const std::vector<MacroDefinition>& defs = {}) {
    Preprocessed out;
    std::string messages;
    EXPECT_TRUE(Preprocess("t.fx", text, defs, out, messages)) << messages;
    // Collapse whitespace so that expectations read naturally.
    std::string r;
    bool space = false;
    for (char c : out.text) {
        if (c == ' ' || c == '\t' || c == '\n') {
            // A space is only marked once output exists and is only written before the next
            // character, so no space appears at the start or the end.
            space = !r.empty();
            continue;
        }
        if (space) r += ' ';
        space = false;
        r += c;
    }
    return r;
}

} // namespace

TEST(EffectPreprocessor, ExpandsAndSelects) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"#define N 4\nfloat a[N];", "float a[4];"},
        {"#define SQ(x) ((x)*(x))\nfloat b = SQ(1 + 2);", "float b = ((1 + 2)*(1 + 2));"},
        {"#define A B\n#define B A\nA", "A"}, // no endless recursion
        {"#define P ps_2_0\ncompile P Main()", "compile ps_2_0 Main()"},
        {"#if 1 + 1 == 2 && !defined(X)\nyes\n#else\nno\n#endif", "yes"},
        {"#define X\n#ifdef X\na\n#elif 1\nb\n#endif", "a"},
        {"#if 0\na\n#elif defined X || 3 > 2\nb\n#else\nc\n#endif", "b"},
        {"#if 0\n#if 1\na\n#else\nb\n#endif\n#endif\nc", "c"},
        {"#ifndef Y\n#define Y 2\n#endif\nY", "2"},
        {"#define V 1\n#undef V\nV", "V"},
        {"float f = 1e5; float g = 0x1F;", "float f = 1e5; float g = 0x1F;"},
        {"// comment V\n/* block\n V */ x", "x"},
        {"#define S \"a // b\"\nS", "\"a // b\""},
        {"#define LONG 1 + \\\n 2\nLONG", "1 + 2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Expand(c.text), c.expected) << c.text;
    // Macros passed in by the caller work like #defines placed before the text.
    EXPECT_EQ(Expand("#if LEVEL > 1\nhigh\n#endif", {{"LEVEL", "2"}}), "high");
}

TEST(EffectPreprocessor, LineMapFollowsIncludesAndContinuations) {
    Preprocessed out;
    std::string messages;
    std::string text = "a\n#include \"common.fxh\"\nb\n#define X 1 + \\\n 2\nc\n";
    ASSERT_TRUE(Preprocess(GLIMMER_EFFECT_FIXTURES "/main.fx", text, {}, out, messages)) << messages;
    // main.fx plus the included common.fxh.
    ASSERT_EQ(out.files.size(), 2u);
    // Every output line maps back to its file and line.
    int bLine = 0, cLine = 0;
    // For each output line i, finds its start by skipping i newlines, then records the 1-based
    // output line numbers of b and c.
    for (size_t i = 0; i < out.lines.size(); ++i) {
        size_t start = 0;
        for (size_t k = 0; k < i; ++k)
            start = out.text.find('\n', start) + 1;
        std::string line = out.text.substr(start, out.text.find('\n', start) - start);
        if (line == "b") bLine = static_cast<int>(i) + 1;
        if (line == "c") cLine = static_cast<int>(i) + 1;
    }
    ASSERT_GT(bLine, 0);
    EXPECT_EQ(out.Where(bLine, 1), GLIMMER_EFFECT_FIXTURES "/main.fx(3,1)");
    EXPECT_EQ(out.Where(cLine, 1), GLIMMER_EFFECT_FIXTURES "/main.fx(6,1)");
    EXPECT_EQ(out.Where(3, 1), GLIMMER_EFFECT_FIXTURES "/common.fxh(2,1)");
}

TEST(EffectPreprocessor, ErrorsNameFileAndLine) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"a\n#include \"nothere.fxh\"\n",
         "t.fx(2,1): error X1507: failed to open source file: 'nothere.fxh' (No such file or directory)"},
        {"#if 1\nx\n", "t.fx(2,1): error X1504: unexpected end of file in #if block"},
        {"x\n#endif\n", "t.fx(2,1): error X1501: #endif without #if"},
        {"#if (1\n#endif\n", "t.fx(1,1): error X1519: invalid expression in #if: '(1'"},
        {"#error stop here\n", "t.fx(1,1): error X1010: #error: stop here"},
        {"#define F(a, b) a\nF(1)\n", "t.fx(2,1): error X1003: wrong number of arguments to macro 'F'"},
    };
    // Each case gets fresh output and message buffers, so messages never carry over from an
    // earlier case.
    for (const auto& c : cases) {
        Preprocessed out;
        std::string messages;
        EXPECT_FALSE(Preprocess("t.fx", c.text, {}, out, messages)) << c.text;
        EXPECT_EQ(messages, std::string(c.expected) + "\n") << c.text;
    }
}

// #if arithmetic is defined for every input: 64-bit wrap-around, shifts out
// of range give 0 (the sanitizer build stops on any undefined operation).
TEST(EffectPreprocessor, IfArithmeticWrapsAndShiftsOutOfRangeGiveZero) {
    // Every condition must come out true. For example, 1 << 64 shifts out of range and gives 0,
    // and the largest 64-bit value plus 1 wraps to the smallest.
    const char* trueConditions[] = {
        "(1 << 64) == 0",
        "(1 << -1) == 0",
        "(-1 >> 64) == 0",
        "(1 << 63) < 0",
        "(-1 << 3) == -8",
        "0x7fffffffffffffff + 1 == -0x7fffffffffffffff - 1",
        "-(-0x7fffffffffffffff - 1) == -0x7fffffffffffffff - 1",
        "0x7fffffffffffffff * 2 == -2",
        "(-0x7fffffffffffffff - 1) / -1 == -0x7fffffffffffffff - 1",
        "(-0x7fffffffffffffff - 1) % -1 == 0",
        "-7 / 2 == -3 && -7 % 2 == -1",
    };
    for (const char* condition : trueConditions)
        EXPECT_EQ(Expand(std::string("#if ") + condition + "\nyes\n#else\nno\n#endif"), "yes") << condition;
}

// Deep nesting is an error, not a stack overflow; moderate nesting works.
TEST(EffectPreprocessor, IfNestingIsBounded) {
    const std::string deep = std::string(5000, '(') + "1" + std::string(5000, ')');
    const std::string unary = std::string(5000, '-') + "1";
    for (const std::string& expr : {deep, unary}) {
        Preprocessed out;
        std::string messages;
        EXPECT_FALSE(Preprocess("t.fx", "#if " + expr + "\n#endif\n", {}, out, messages));
        EXPECT_EQ(messages,
                  "t.fx(1,1): error X1519: expression in #if too deeply nested (more than 256 levels)\n");
    }
    // 60 levels is well under the 256 limit and must still evaluate.
    const std::string fine = std::string(60, '(') + "1" + std::string(60, ')');
    EXPECT_EQ(Expand("#if " + fine + "\nyes\n#endif"), "yes");
}
