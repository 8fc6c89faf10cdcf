// Cross-check of the writer with an independent extractor: unar must unpack
// our archives, encrypted and solid ones included, to the same bytes.
#include "rar_writer.h"
#include "test_data.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Declared so that posix_spawnp can hand the test's own environment, PATH included, to the child.
extern char** environ;

namespace {

using glimmer::rarwriter::ArchiveEntry;
using glimmer::rarwriter::BuildArchive;
using glimmer::rarwriter::WriteOptions;
using namespace archive_test;
namespace fs = std::filesystem;

// Runs a program with an argument vector (no shell); returns its exit status.
int RunProgram(std::vector<std::string> args) {
    // argv points into the strings of args, which is held by value, so the pointers stay valid
    // until the spawn returns.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout goes to /dev/null to keep the test log quiet; stderr still reaches the
    // log.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    // posix_spawnp looks argv[0] up in PATH. A nonzero rc, for example when unar is not installed,
    // makes the result -1.
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    // A child that was killed by a signal also reports -1, so only a normal exit with status 0
    // passes.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class UnarCrossCheck : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp rewrites the XXXXXX in place and creates the directory, which is why the
        // template is a writable array.
        char tmpl[] = "/tmp/glimmer_unar_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    // Deletes the directory and everything unar wrote into it, even when the test has failed.
    void TearDown() override { fs::remove_all(dir_); }

    void ExpectUnarExtracts(const std::vector<ArchiveEntry>& entries, const WriteOptions& o,
                            const char* tag) {
        SCOPED_TRACE(tag);
        // Each tag has its own archive file and output folder, so the modes run in one test cannot
        // overwrite each other's results.
        const fs::path archive = dir_ / (std::string(tag) + ".rar");
        const fs::path out = dir_ / tag;
        fs::create_directories(out);
        const std::vector<uint8_t> bytes = BuildArchive(entries, o);
        // The temporary stream is closed at the end of this statement, so the archive is on disk
        // before unar is started.
        std::ofstream(archive, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // -D stops unar from adding a folder of its own, so each entry ends up at out/name, where
        // the loop below looks for it.
        std::vector<std::string> args = {"unar", "-q", "-f", "-D", "-o", out.string()};
        if (o.encrypt) args.insert(args.end(), {"-p", o.password});
        args.push_back(archive.string());
        ASSERT_EQ(RunProgram(args), 0) << "unar failed (is the package installed? scripts/setup.sh)";
        for (const ArchiveEntry& e : entries) {
            std::ifstream f(out / e.name, std::ios::binary);
            ASSERT_TRUE(f.good()) << e.name;
            // Reads the whole extracted file. A size or byte mismatch is reported per entry
            // without stopping the others.
            const std::vector<uint8_t> got{std::istreambuf_iterator<char>(f), {}};
            EXPECT_EQ(got.size(), e.data.size()) << e.name;
            EXPECT_TRUE(got == e.data) << e.name;
        }
    }

    fs::path dir_;
};

TEST_F(UnarCrossCheck, WriterModes) {
    const std::vector<ArchiveEntry> entries = {
        {"empty.bin", {}, 0},
        {"one.bin", {0x7F}, 0},
        {"text.txt", TextBytes(120000), 0},
        {"random.bin", RandomBytes(600000, 11), 0},
        {"text_again.txt", TextBytes(90000), 0},
    };
    struct Mode {
        const char* tag;
        bool compress, solid, encrypt;
    } modes[] = {
        {"stored", false, false, false}, {"stored_enc", false, false, true}, {"lz", true, false, false},
        {"lz_enc", true, false, true},   {"solid", true, true, false},       {"solid_enc", true, true, true},
    };
    for (const Mode& m : modes) {
        WriteOptions o;
        o.compress = m.compress;
        o.solid = m.solid;
        o.encrypt = m.encrypt;
        o.password = "quenbirt";
        ExpectUnarExtracts(entries, o, m.tag);
    }
}

TEST_F(UnarCrossCheck, DistanceThresholds) {
    std::vector<ArchiveEntry> entries;
    for (size_t d : {0x100u, 0x101u, 0x1FFFu, 0x2000u, 0x3FFFFu, 0x40000u, 0x100000u})
        entries.push_back({"d" + std::to_string(d) + ".bin", RepeatAtDistance(d, uint32_t(d) + 5), 0});
    WriteOptions o;
    ExpectUnarExtracts(entries, o, "thresholds");
    o.encrypt = true;
    // A 43-byte password with spaces checks that unar derives the same key from a long password of
    // odd length.
    o.password = "a longer password with spaces, 43 bytes....";
    ExpectUnarExtracts(entries, o, "thresholds_enc");
}

} // namespace
