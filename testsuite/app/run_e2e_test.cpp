// The built program, unattended and headless, in a temporary run directory: a
// benchmark run with a short step list appends one block to both results files
// and reports its progress; a picture-quality run writes pictures and "mse.txt"
// whose values match the references exactly, for any step list; the off-screen
// display modes render full pictures; a missing archive abandons the run with a
// message and the "abandoned" exit status.
#include <gtest/gtest.h>

#include "exit_status.h"
#include "temp_dir.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

extern char** environ;

namespace {
namespace fs = std::filesystem;

struct RunResult {
    int exitCode = -1;
    std::string out, err;
};

RunResult RunProgram(const fs::path& dir, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {GLIMMER_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
            entry.rfind("TMPDIR=", 0) == 0 || entry.rfind("XDG_RUNTIME_DIR=", 0) == 0)
            continue;
        env.push_back(entry);
    }
    env.push_back("GLIMMER_WSI=headless");
    env.push_back("LIBGL_ALWAYS_SOFTWARE=1");
    env.push_back("TMPDIR=" + dir.string());
    std::vector<char*> cargv, cenv;
    for (auto& a : argv)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);
    for (auto& e : env)
        cenv.push_back(e.data());
    cenv.push_back(nullptr);

    const std::string outPath = (dir / ".stdout").string(), errPath = (dir / ".stderr").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    pid_t pid = 0;
    RunResult result;
    if (posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data()) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = ReadFileText(outPath);
    result.err = ReadFileText(errPath);
    return result;
}

void LinkRunFiles(const fs::path& to, bool withArchive) {
    for (const auto& entry : fs::directory_iterator(GLIMMER_RUN_DIR)) {
        const std::string name = entry.path().filename().string();
        const std::string ext = entry.path().extension().string();
        if ((name == "data.dat" && withArchive) || ext == ".fx" || ext == ".fxh" ||
            name.rfind("ref_", 0) == 0)
            fs::copy_file(entry.path(), to / name);
    }
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A picture the program saved: 32-bit uncompressed BMP, bottom-up rows, BGRA.
struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> bgra;
};

Picture ReadPicture(const fs::path& path) {
    Picture p;
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(file[at] | file[at + 1] << 8 | file[at + 2] << 16 | file[at + 3] << 24);
    };
    if (file.size() < 54 || file[0] != 'B' || file[1] != 'M' || (file[28] | file[29] << 8) != 32) return p;
    const uint32_t offset = u32(10), width = u32(18), height = u32(22);
    if (offset + size_t(width) * height * 4 > file.size()) return p;
    p.width = static_cast<int>(width);
    p.height = static_cast<int>(height);
    p.bgra.assign(file.begin() + offset, file.begin() + offset + size_t(width) * height * 4);
    return p;
}

// Spread of the luminance (0..255) over the picture: near 0 for a flat or empty frame.
double LuminanceDeviation(const Picture& p) {
    double sum = 0.0, sumSq = 0.0;
    const size_t n = p.bgra.size() / 4;
    for (size_t i = 0; i < n; ++i) {
        const double y = 0.114 * p.bgra[4 * i] + 0.587 * p.bgra[4 * i + 1] + 0.299 * p.bgra[4 * i + 2];
        sum += y;
        sumSq += y * y;
    }
    if (n == 0) return 0.0;
    const double mean = sum / n;
    return std::sqrt(sumSq / n - mean * mean);
}

// Share of pixels whose colour differs by more than a rounding step.
double DifferingShare(const Picture& a, const Picture& b) {
    if (a.bgra.size() != b.bgra.size() || a.bgra.empty()) return 0.0;
    size_t differing = 0;
    for (size_t i = 0; i < a.bgra.size(); i += 4)
        for (size_t c = 0; c < 3; ++c)
            if (std::abs(int(a.bgra[i + c]) - int(b.bgra[i + c])) > 2) {
                ++differing;
                break;
            }
    return double(differing) / double(a.bgra.size() / 4);
}

// The value "mse.txt" gives picture n, or why there is none.
std::string MseOf(const fs::path& dir, const std::string& mse, int n) {
    if (!fs::exists(dir / ("ref_" + std::to_string(n) + ".bmp"))) return "no reference";
    std::smatch m;
    if (!std::regex_search(mse, m, std::regex("shader +" + std::to_string(n) + "   mse: ([0-9.]+)\n")))
        return "no value in:\n" + mse;
    return m[1];
}
} // namespace

TEST(RunE2E, ShortBenchmarkRunAppendsOneBlockToBothFilesAndReportsProgress) {
    ScopedTempDir dir(false);
    LinkRunFiles(dir.path(), true);
    {
        std::ofstream earlier(dir.path() / "glimmerfen_results.txt");
        earlier << "an earlier run\n";
    }
    RunResult r = RunProgram(dir.path(), {"s0", "p0", "x640", "y480", "r0", "g2", "l2,5"});
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    ASSERT_NE(r.out.find("results:"), std::string::npos) << r.err << r.out;

    const std::string txt = ReadFileText(dir.path() / "glimmerfen_results.txt");
    const std::string csv = ReadFileText(dir.path() / "glimmerfen_results.csv");
    EXPECT_EQ(txt.rfind("an earlier run\n\n\nGlimmerfen v2.1 - DirectX 9 HLSL Pixel Shader Benchmark", 0),
              0u);
    for (const std::string* file : {&txt, &csv}) {
        EXPECT_EQ(Count(*file, "Glimmerfen v2.1 - DirectX 9 HLSL Pixel Shader Benchmark"), 1u);
        EXPECT_EQ(Count(*file, "(gamma correction: DAC)"), 1u);
        EXPECT_EQ(Count(*file, "pixel shader version: Pixel Shader 2_0\n"), 1u);
        // Shaders 2 and 5 ran; 3, 4 and 6 to 26 are "not supported" lines; no precision block.
        EXPECT_EQ(Count(*file, "                                                         not supported)\n"),
                  23u);
        EXPECT_EQ(Count(*file, "shader  1 ("), 0u);
        for (const char* title : {"heavy alpha blending", "multiple shaders switches", "dynamic flow control",
                                  "floating point filtering", "multiple render targets"})
            EXPECT_EQ(Count(*file, title), 1u) << title;
    }
    std::smatch m;
    EXPECT_TRUE(std::regex_search(
        txt, m,
        std::regex(
            "shader  2 \\( *[^\n]+ -   ps_2_0\\):\\t *[0-9]+ fps\\t *[0-9.]+ mspf\\t *[0-9]+ rendered")))
        << txt;
    EXPECT_TRUE(std::regex_search(
        csv, m,
        std::regex("shader  5 \\( *[^\n]+ -   ps_2_0\\):; *[0-9]+;fps; *[0-9]+;mspf; *[0-9]+;rendered")))
        << csv;
    // Progress on stdout: one line per finished step, then where the results went and the block.
    EXPECT_TRUE(std::regex_search(r.out, m, std::regex("shader  2 +\\S.* fps")));
    EXPECT_TRUE(std::regex_search(r.out, m, std::regex("shader  5 +\\S.* fps")));
    // The columns after the names line up, whatever the names' lengths.
    const size_t line2 = r.out.find("shader  2  "), line5 = r.out.find("shader  5  ");
    ASSERT_NE(line2, std::string::npos) << r.out;
    ASSERT_NE(line5, std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(" fps", line2) - line2, r.out.find(" fps", line5) - line5) << r.out;
    EXPECT_NE(r.out.find("glimmerfen_results.txt"), std::string::npos);
    EXPECT_NE(r.out.find("\nresults:\n"), std::string::npos);
    EXPECT_EQ(ReadFileText(dir.path() / "debug.log").find("memory leak"), std::string::npos);
}

TEST(RunE2E, PictureQualityRunWritesPicturesAndMse) {
    ScopedTempDir dir(false);
    LinkRunFiles(dir.path(), true);
    // Steps of a plain test, an environment-mapped one, the fifteen-object grid
    // and the first high-dynamic-range mode, on the reference configuration.
    RunResult r = RunProgram(dir.path(), {"s0", "p0", "x1024", "y768", "r1", "g1", "l2,9,19,22"});
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    for (int n : {2, 9, 19, 22})
        EXPECT_TRUE(fs::exists(dir.path() / ("pic_" + std::to_string(n) + ".bmp"))) << n;
    const std::string mse = ReadFileText(dir.path() / "mse.txt");
    // A picture depends only on its step and the display settings: a short run
    // reproduces the shipped references (made by a full run on this driver)
    // exactly, whatever steps ran before.
    for (int n : {2, 9, 19, 22})
        EXPECT_EQ(MseOf(dir.path(), mse, n), "0.00000000")
            << "picture " << n << " differs from its reference";
    EXPECT_EQ(Count(mse, "video mode / device info"), 1u);
    EXPECT_EQ(Count(mse, "\nresults:\n"), 0u);
    // 24 entries: a value for each picture that exists with its reference, the
    // two error lines for the rest.
    EXPECT_EQ(Count(mse, "   mse: ") + Count(mse, "shader not supported\n"), 24u) << mse;
    EXPECT_EQ(Count(mse, "shader 18"), 0u);
    // The terminal shows the values too, one per compared picture, and the worst.
    EXPECT_EQ(Count(r.out, "  mse: "), 24u) << r.out;
    EXPECT_EQ(Count(r.out, "\nworst:     shader "), 1u) << r.out;
    EXPECT_NE(r.out.find("values:   "), std::string::npos) << r.out;
}

// Pictures that came out differently alone than in a full run: the normal-mapped
// step (10) read its normal map with the colour decoding an earlier step left on
// its sampler, and the grid (19) held objects of such steps. Alone, in another
// order, or in a pair, each matches its reference exactly.
TEST(RunE2E, PictureQualityStepsAloneMatchTheirReferences) {
    for (const char* steps : {"l19", "l10", "l19,10,5"}) {
        ScopedTempDir dir(false);
        LinkRunFiles(dir.path(), true);
        RunResult r = RunProgram(dir.path(), {"s0", "p0", "x1024", "y768", "r1", "g1", steps});
        ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
        const std::string mse = ReadFileText(dir.path() / "mse.txt");
        for (int n : {5, 10, 19}) {
            if (std::string(steps).find(std::to_string(n)) == std::string::npos) continue;
            EXPECT_EQ(MseOf(dir.path(), mse, n), "0.00000000") << steps << ": picture " << n;
        }
    }
}

// The off-screen display modes in the running program: the shadow-map steps (20,
// 21), the three HDR variants (22 to 24) and the NPR steps (25, 26) each render a
// full frame with content; the HDR variants differ in their filters, while the
// two NPR modes (two passes or two targets at once) give the same picture, as do
// the two shadow-map variants up to a few pixels; no mode hook fails and nothing
// is left held.
TEST(RunE2E, OffScreenModeStepsRenderInTheProgram) {
    ScopedTempDir dir(false);
    LinkRunFiles(dir.path(), true);
    RunResult r = RunProgram(dir.path(), {"s0", "p0", "x1024", "y768", "r1", "g1", "l20,21,22,23,24,25,26"});
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    const std::string log = ReadFileText(dir.path() / "debug.log");
    EXPECT_EQ(log.find(" mode: "), std::string::npos) << log;
    EXPECT_EQ(log.find("memory leak"), std::string::npos) << log;
    EXPECT_EQ(log.find("StretchRect failed"), std::string::npos) << log;
    Picture pictures[27];
    for (int step = 20; step <= 26; ++step) {
        Picture& p = pictures[step];
        p = ReadPicture(dir.path() / ("pic_" + std::to_string(step) + ".bmp"));
        ASSERT_EQ(p.width, 1024) << step;
        ASSERT_EQ(p.height, 768) << step;
        EXPECT_GT(LuminanceDeviation(p), 30.0) << step;
    }
    const std::pair<int, int> differing[] = {{22, 23}, {22, 24}, {20, 22}, {22, 25}};
    for (auto [a, b] : differing)
        EXPECT_GT(DifferingShare(pictures[a], pictures[b]), 0.005) << a << " " << b;
    EXPECT_LT(DifferingShare(pictures[25], pictures[26]), 0.001);
    EXPECT_LT(DifferingShare(pictures[20], pictures[21]), 0.01);
}

TEST(RunE2E, MissingArchiveAbandonsTheRunWithAMessage) {
    ScopedTempDir dir(false);
    LinkRunFiles(dir.path(), false);
    RunResult r = RunProgram(dir.path(), {"s0", "p0", "x640", "y480", "r0", "g2", "l2"});
    EXPECT_EQ(r.exitCode, kExitAbandoned) << r.err;
    EXPECT_NE(r.err.find("File <data.dat> is corrupt or missing."), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("glimmerfen: run abandoned, its results were not written: data.dat is corrupt or "
                         "missing\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(ReadFileText(dir.path() / "debug.log").find("run abandoned: data.dat is corrupt or missing\n"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(dir.path() / "glimmerfen_results.txt"));
}
