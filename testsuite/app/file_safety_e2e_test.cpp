// The built program against planted files and full disks: names in its
// directory that are symbolic links, hard links or FIFOs never lead it to
// write another file or to hang; results, mse.txt and pictures are written
// whole or reported as not written (block on stdout, exit status 4); the
// picture comparison reads both files as stored.
#include <gtest/gtest.h>

#include "exit_status.h"
#include "program_run.h"
#include "temp_dir.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

enum class Plant { Symlink, HardLink, Fifo };

const char* PlantName(Plant p) {
    return p == Plant::Symlink ? "symbolic link" : p == Plant::HardLink ? "hard link" : "FIFO";
}

// A run directory with planted names, each link pointing at its own victim
// file outside the directory.
struct PlantedRun {
    ScopedTempDir dir{false};
    ScopedTempDir outside{false};
    std::vector<std::string> names;

    PlantedRun(Plant plant, const std::vector<std::string>& planted) : names(planted) {
        CopyRunFiles(dir.path());
        for (const std::string& name : names) {
            const fs::path victim = outside.path() / name;
            WriteFileText(victim, "precious " + name);
            const fs::path at = dir.path() / name;
            if (plant == Plant::Symlink)
                fs::create_symlink(victim, at);
            else if (plant == Plant::HardLink)
                fs::create_hard_link(victim, at);
            else
                mkfifo(at.c_str(), 0666);
        }
    }
    void ExpectVictimsUntouched() const {
        for (const std::string& name : names)
            EXPECT_EQ(ReadFileText(outside.path() / name), "precious " + name)
                << name << " was written through";
    }
};

// Files the program writes under a fixed or formerly fixed name.
const std::vector<std::string> kWrittenNames = {"WriteAccessAllowed.txt",
                                                "error.log",
                                                "HAL_featureset.txt",
                                                "debug.log",
                                                "tmp.fx",
                                                "tmp.dds",
                                                "glimmerfen_results.csv",
                                                "glimmerfen_results.txt"};

TEST(FileSafetyE2e, LinksUnderFixedNamesAreNeverWrittenThrough) {
    for (Plant plant : {Plant::Symlink, Plant::HardLink}) {
        SCOPED_TRACE(PlantName(plant));
        PlantedRun run(plant, kWrittenNames);
        const ProgramRun r = RunGlimmerfen(run.dir.path(), {"s0", "p0", "x1024", "y768", "l2"});
        ASSERT_FALSE(r.timedOut);
        run.ExpectVictimsUntouched();
        // The results files are refused: said once, kept on stdout, exit status 4.
        EXPECT_EQ(r.exitCode, kExitResultsNotWritten) << r.err;
        EXPECT_NE(r.err.find("\"glimmerfen_results.csv\""), std::string::npos) << r.err;
        EXPECT_NE(r.out.find("\nresults:\nshader  2 ("), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("results:  "), std::string::npos) << "listed as written:\n" << r.out;
    }
}

TEST(FileSafetyE2e, FifosUnderInputAndOutputNamesNeverHang) {
    // With a FIFO as config_DX.ini the measurement must still reach its files.
    PlantedRun run(Plant::Fifo, {"WriteAccessAllowed.txt", "HAL_featureset.txt", "config_DX.ini", "error.log",
                                 "tmp.fx", "tmp.dds"});
    const ProgramRun r = RunGlimmerfen(run.dir.path(), {"s0", "p0", "x1024", "y768", "l2"}, {}, 240);
    ASSERT_FALSE(r.timedOut) << "hung on a FIFO";
    EXPECT_EQ(r.exitCode, kExitCompleted) << r.err;
    EXPECT_NE(r.err.find("\"HAL_featureset.txt\": it is not a regular file"), std::string::npos) << r.err;
    EXPECT_NE(ReadFileText(run.dir.path() / "glimmerfen_results.txt").find("shader  2 ("), std::string::npos);
    EXPECT_NE(r.out.find("results:  "), std::string::npos) << r.out;
}

// Runs with a file-size limit (a full disk as far as the program can tell).
ProgramRun RunWithFileSizeLimit(const fs::path& dir, const std::vector<std::string>& args, rlim_t limit) {
    struct rlimit previous;
    getrlimit(RLIMIT_FSIZE, &previous);
    struct rlimit limited = {limit, previous.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limited);
    ProgramRun r = RunGlimmerfen(dir, args);
    setrlimit(RLIMIT_FSIZE, &previous);
    return r;
}

TEST(FileSafetyE2e, ResultsThatDoNotFitAreUndoneAndReported) {
    ScopedTempDir dir(false);
    CopyRunFiles(dir.path());
    // The text file is just below the limit: the CSV block fits, the text one not.
    constexpr rlim_t kLimit = 32u << 20;
    WriteFileText(dir.path() / "glimmerfen_results.csv", "earlier csv\n");
    {
        std::ofstream txt(dir.path() / "glimmerfen_results.txt", std::ios::binary);
        txt << std::string(kLimit - 200, 'x');
    }
    const ProgramRun r = RunWithFileSizeLimit(dir.path(), {"s0", "p0", "x1024", "y768", "l2"}, kLimit);
    EXPECT_EQ(r.exitCode, kExitResultsNotWritten) << r.err;
    EXPECT_NE(r.err.find("\"glimmerfen_results.txt\" could not be written (File too large)"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(ReadFileText(dir.path() / "glimmerfen_results.csv"), "earlier csv\n");
    EXPECT_EQ(fs::file_size(dir.path() / "glimmerfen_results.txt"), kLimit - 200);
    EXPECT_NE(r.out.find("\nresults:\nshader  2 ("), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("results:  "), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(dir.path() / "glimmerfen_results.undo"));
}

TEST(FileSafetyE2e, PicturesThatDoNotFitAreNeitherLeftNorListed) {
    ScopedTempDir dir(false);
    CopyRunFiles(dir.path());
    // A picture takes 3 MB; the limit is below it.
    const ProgramRun r =
        RunWithFileSizeLimit(dir.path(), {"s0", "p0", "x1024", "y768", "r1", "g1", "l2"}, 2u << 20);
    EXPECT_EQ(r.exitCode, kExitResultsNotWritten) << r.err;
    EXPECT_NE(r.err.find("\"pic_2.bmp\" could not be written"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("pictures: none written"), std::string::npos) << r.out;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_NE(entry.path().filename().string().rfind("pic_", 0), 0u) << entry.path();
    // mse.txt is small and written: picture 2 reads as missing.
    EXPECT_NE(
        ReadFileText(dir.path() / "mse.txt").find("error reading image files...\nshader not supported\n"),
        std::string::npos);
}

// The value of picture n in mse.txt, or -1.
double MseValue(const std::string& mse, int n) {
    std::smatch m;
    const std::regex line("shader +" + std::to_string(n) + "   mse: ([0-9.]+)\n");
    return std::regex_search(mse, m, line) ? std::stod(m[1].str()) : -1.0;
}

TEST(FileSafetyE2e, QualityRunComparesStoredBytesAndSkipsFifoInputs) {
    ScopedTempDir dir(false);
    CopyRunFiles(dir.path());
    // Reference 2 with every alpha byte 0 (a 32-bit BMP as stored): against an
    // opaque picture each alpha byte differs by 255, a quarter of all bytes.
    {
        std::string ref = ReadFileText(dir.path() / "ref_2.bmp");
        ASSERT_GE(ref.size(), 54u + 1024u * 768u * 4u);
        for (size_t i = 54 + 3; i < ref.size(); i += 4)
            ref[i] = 0;
        fs::remove(dir.path() / "ref_2.bmp");
        WriteFileText(dir.path() / "ref_2.bmp", ref);
    }
    fs::remove(dir.path() / "ref_3.bmp");
    ASSERT_EQ(mkfifo((dir.path() / "ref_3.bmp").c_str(), 0666), 0);
    ASSERT_EQ(mkfifo((dir.path() / "config_DX.ini").c_str(), 0666), 0);
    const ProgramRun r =
        RunGlimmerfen(dir.path(), {"s0", "p0", "x1024", "y768", "r1", "g1", "l2,3"}, {}, 240);
    ASSERT_FALSE(r.timedOut) << "hung on a FIFO";
    EXPECT_EQ(r.exitCode, kExitCompleted) << r.err;
    const std::string mse = ReadFileText(dir.path() / "mse.txt");
    EXPECT_GE(MseValue(mse, 2), 63.75) << mse;
    EXPECT_LT(MseValue(mse, 2), 64.5) << mse;
    EXPECT_NE(mse.find("error reading image files...\nshader not supported\n"), std::string::npos) << mse;
    EXPECT_NE(r.out.find("/pic_2.bmp pic_3.bmp\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("/mse.txt\n"), std::string::npos) << r.out;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name.rfind("pic_", 0) != 0 || name == "pic_2.bmp" || name == "pic_3.bmp") << name;
        EXPECT_NE(name.rfind("tmp", 0), 0u) << "left-over temporary file " << name;
    }
}

} // namespace
