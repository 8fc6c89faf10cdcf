// Hostile effect files: nesting deep enough to exhaust the stack of a
// recursive-descent reader, includes of things that are not files or are
// huge, macros that expand without end. Each must end in a compile error that
// says what is wrong; every case runs in a forked child with a deadline, so a
// crash or a hang fails that case only.
#include "d3dx9/d3dx9_effect_build.h"
#include "d3dx9/d3dx9_effect_nesting.h"

#include <gtest/gtest.h>

#include "forked_run.h"
#include "temp_dir.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

using namespace glimmer;

#ifndef __has_feature
#define __has_feature(x) 0
#endif

namespace {
namespace fs = std::filesystem;

// Deep enough that an unguarded recursive reader runs out of an 8 MB stack:
// the HLSL front end, and the effect parser, whose frames are smaller.
constexpr int kDeep = 50000;
constexpr int kDeeper = 500000;

// Repeats `unit` n times.
std::string Repeat(const std::string& unit, int n) {
    std::string s;
    s.reserve(unit.size() * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        s += unit;
    return s;
}

// An effect whose pixel shader returns `expr`, with `globals` before it.
std::string EffectReturning(const std::string& expr, const std::string& globals = "") {
    return globals + "\nfloat4 PS() : COLOR {\n    return " + expr +
           ";\n}\ntechnique T { pass P { PixelShader = compile ps_2_0 PS(); } }\n";
}

// Builds the effect in a child; the child returns "ok" or the messages. Its
// address space is capped (outside the sanitizer build, which needs a large
// one), so that input that makes the code allocate without bound fails the
// case instead of taking the machine's memory.
ForkedRun BuildForked(const std::string& path, const std::string& text, int deadlineSeconds = 120) {
    return RunForked(
        [&] {
#if !defined(__SANITIZE_ADDRESS__) && !__has_feature(address_sanitizer)
            rlimit cap = {rlim_t(4) << 30, rlim_t(4) << 30};
            setrlimit(RLIMIT_AS, &cap);
#endif
            fx::CompiledEffect out;
            std::string messages;
            return fx::BuildEffect(path, text, {}, 0, out, messages) ? std::string("ok") : messages;
        },
        deadlineSeconds);
}

struct Case {
    const char* name;
    std::function<std::string(const fs::path& dir)> text; // the effect text (may create files in dir)
    const char* message;                                  // expected in the compile messages
};

void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedTempDir dir(false);
        const std::string text = c.text(dir.path());
        ForkedRun r = BuildForked((dir.path() / "hostile.fx").string(), text);
        ASSERT_TRUE(r.exitedNormally) << r.Describe();
        EXPECT_NE(r.output, "ok");
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    }
}

void MakeFifo(const fs::path& p) {
    ASSERT_EQ(mkfifo(p.c_str(), 0600), 0);
}

// A sparse file of `bytes` zeros.
void MakeSparse(const fs::path& p, off_t bytes) {
    int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, bytes), 0);
    close(fd);
}

} // namespace

TEST(HostileEffect, DeepNestingIsACompileErrorNotAStackOverflow) {
    const char* kTooDeep = "nested too deeply";
    RunCases({
        {"parentheses in a shader",
         [](const fs::path&) { return EffectReturning(Repeat("(", kDeep) + "1" + Repeat(")", kDeep)); },
         kTooDeep},
        {"unary minus in a shader",
         [](const fs::path&) { return EffectReturning(Repeat("- ", kDeep) + "1"); }, kTooDeep},
        {"logical not in a shader", [](const fs::path&) { return EffectReturning(Repeat("!", kDeep) + "1"); },
         kTooDeep},
        {"casts in a shader",
         [](const fs::path&) { return EffectReturning(Repeat("(float4)", kDeep) + "1"); }, kTooDeep},
        {"blocks in a shader",
         [](const fs::path&) {
             return "float4 PS() : COLOR {\n" + Repeat("{", kDeep) + Repeat("}", kDeep) +
                    " return 1; }\ntechnique T { pass P { PixelShader = compile ps_2_0 PS(); } }\n";
         },
         kTooDeep},
        {"nested ifs in a shader",
         [](const fs::path&) {
             return "float4 PS(float4 c : COLOR0) : COLOR {\n" + Repeat("if (c.x > 0) ", kDeep) +
                    "c.y = 1;\n return c; }\ntechnique T { pass P { PixelShader = compile ps_2_0 PS(); } }\n";
         },
         kTooDeep},
        {"an else-if chain in a shader",
         [](const fs::path&) {
             return "float4 PS(float4 c : COLOR0) : COLOR {\n if (c.x > 0) c.y = 0;" +
                    Repeat(" else if (c.x > 1) c.y = 1;", kDeep) +
                    "\n return c; }\ntechnique T { pass P { PixelShader = compile ps_2_0 PS(); } }\n";
         },
         kTooDeep},
        {"chained conditionals in a shader",
         [](const fs::path&) { return EffectReturning("1" + Repeat(" ? 1 : 1", kDeep)); }, kTooDeep},
        {"chained assignments in a shader",
         [](const fs::path&) {
             return "float4 PS(float4 c : COLOR0) : COLOR {\n float a;\n" + Repeat("a = ", kDeep) +
                    "1;\n return a; }\ntechnique T { pass P { PixelShader = compile ps_2_0 PS(); } }\n";
         },
         kTooDeep},
        {"braces in a parameter's default value",
         [](const fs::path&) {
             return EffectReturning("v",
                                    "float4 v = " + Repeat("{", kDeeper) + "1" + Repeat("}", kDeeper) + ";");
         },
         kTooDeep},
        {"unary minus in a parameter's default value",
         [](const fs::path&) { return EffectReturning("v", "float v = " + Repeat("-", kDeeper) + "1;"); },
         kTooDeep},
        {"parentheses in a parameter's default value",
         [](const fs::path&) {
             return EffectReturning("v", "float v = " + Repeat("(", kDeep) + "1" + Repeat(")", kDeep) + ";");
         },
         kTooDeep},
    });
}

// Found by fuzz_fx_build: the HLSL front end dereferences null when a global
// is declared again with another type.
TEST(HostileEffect, RedeclaredGlobalIsACompileError) {
    RunCases({
        {"a global declared again with another type",
         [](const fs::path&) { return EffectReturning("m[0]", "float3x4 m;\nfloat4x4 m;"); },
         "error X3003: redefinition of 'm'"},
    });
}

TEST(HostileEffect, IncludesOnlyReadBoundedRegularFiles) {
    RunCases({
        {"a device that never ends", [](const fs::path&) { return std::string("#include \"/dev/zero\"\n"); },
         "failed to open source file: '/dev/zero' (not a regular file)"},
        {"a FIFO without a writer",
         [](const fs::path& d) {
             MakeFifo(d / "pipe.fxh");
             return std::string("#include \"pipe.fxh\"\n");
         },
         "failed to open source file: 'pipe.fxh' (not a regular file)"},
        {"a directory",
         [](const fs::path& d) {
             fs::create_directory(d / "dir.fxh");
             return std::string("#include \"dir.fxh\"\n");
         },
         "failed to open source file: 'dir.fxh' (not a regular file)"},
        {"a huge file",
         [](const fs::path& d) {
             MakeSparse(d / "huge.fxh", off_t(64) << 20);
             return std::string("#include \"huge.fxh\"\n");
         },
         "failed to open source file: 'huge.fxh' (larger than 4 MB)"},
        {"a file included again and again",
         [](const fs::path& d) {
             WriteFileText(d / "big.fxh", Repeat("float a;\n", 350000)); // about 3 MB
             return Repeat("#include \"big.fxh\"\n", 10);
         },
         "preprocessed text larger than 8 MB"},
    });
}

TEST(HostileEffect, MacroExpansionIsBounded) {
    RunCases({
        {"each macro twice the one before",
         [](const fs::path&) {
             std::string s = "#define M0 x\n";
             for (int i = 1; i <= 48; ++i)
                 s += "#define M" + std::to_string(i) + " M" + std::to_string(i - 1) + " M" +
                      std::to_string(i - 1) + "\n";
             return s + "M48\n";
         },
         "macro expansion larger than 8 MB"},
        {"a bomb hidden in an argument that is never used",
         [](const fs::path&) {
             std::string s = "#define M0 x\n#define DROP(a) 1\n";
             for (int i = 1; i <= 48; ++i)
                 s += "#define M" + std::to_string(i) + " M" + std::to_string(i - 1) + " M" +
                      std::to_string(i - 1) + "\n";
             return s + "DROP(M48)\n";
         },
         "macro expansion larger than 8 MB"},
        {"a long chain of macros",
         [](const fs::path&) {
             std::string s = "#define M0 x\n";
             for (int i = 1; i <= kDeep; ++i)
                 s += "#define M" + std::to_string(i) + " M" + std::to_string(i - 1) + "\n";
             return s + "M" + std::to_string(kDeep) + "\n";
         },
         "macros nested too deeply"},
        {"a macro nested in its own arguments",
         [](const fs::path&) {
             return "#define F(a) a\n" + Repeat("F(", kDeep) + "1" + Repeat(")", kDeep) + "\n";
         },
         "macros nested too deeply"},
    });
}

// The bounds leave room for what real effects do: the program's own effect
// files nest far below the limit, and moderately deep code still compiles.
TEST(HostileEffect, RealEffectsStayFarBelowTheBounds) {
    int deepest = 0;
    std::string deepestFile;
    for (const auto& entry : fs::directory_iterator(GLIMMER_SOURCE_DIR "/data")) {
        if (entry.path().extension() != ".fx") continue;
        std::string text, messages;
        ASSERT_TRUE(fx::ReadTextFile(entry.path().string(), text));
        fx::Preprocessed pp;
        ASSERT_TRUE(fx::Preprocess(entry.path().string(), text, {}, pp, messages)) << messages;
        int level = fx::MeasureNesting(pp.text, fx::kMaxNesting);
        if (level > deepest) {
            deepest = level;
            deepestFile = entry.path().filename().string();
        }
    }
    EXPECT_GT(deepest, 0);
    EXPECT_LT(deepest, fx::kMaxNesting / 4) << deepestFile;

    fx::CompiledEffect out;
    std::string messages;
    EXPECT_TRUE(fx::BuildEffect("t.fx", EffectReturning(Repeat("(", 100) + "1" + Repeat(")", 100)), {}, 0,
                                out, messages))
        << messages;
    // Binary operators are read in a loop, however long the chain.
    EXPECT_TRUE(fx::BuildEffect("t.fx", EffectReturning("1" + Repeat(" + 1", 20000)), {}, 0, out, messages))
        << messages;
}

TEST(HostileEffect, NestingEstimateCountsOnlyWhatNests) {
    struct Row {
        const char* text;
        int level;
    } rows[] = {
        {"((a))", 2},
        {"- - a", 2},
        {"a = b = c;", 2},
        {"(float4)(float4)a", 2}, // the second cast is inside the first
        {"if (a) x; else if (b) y; else z;", 3},
        // Nothing adds up along a list, a chain of binary operators or a
        // sequence of statements and blocks.
        {"a + b * c - d / e + f;", 0},
        {"x = {1, 2, 3, 4};", 2},
        {"{ a = 1; } { b = 2; } { c = 3; }", 2},
    };
    for (const Row& r : rows)
        EXPECT_EQ(fx::MeasureNesting(r.text, fx::kMaxNesting), r.level) << r.text;
}
