// Bad input end to end: each case starts the built program unattended (or
// with a command line that is not complete) in a run directory holding the
// results of an earlier run; it must say what is wrong, end with the exit
// status of its case and leave the earlier results byte for byte as they were.
#include <gtest/gtest.h>

#include "archive_password.h"
#include "exit_status.h"
#include "program_run.h"
#include "rar_reader.h"
#include "rar_writer.h"
#include "temp_dir.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

const std::string kEarlierTxt =
    "\n\nGlimmerfen v2.1 - an earlier block\r\nshader  2 (x - ps_2_0):\t 12 fps\n";
const std::string kEarlierCsv =
    "\n\nGlimmerfen v2.1 - an earlier block\r\nshader  2 (x - ps_2_0):;  12;fps\n";

// Cuts the file to half its size, dropping the tail: a 1000-byte archive keeps its first 500
// bytes.
void Truncate(const fs::path& file) {
    fs::resize_file(file, fs::file_size(file) / 2);
}

// Damages the file in place by XOR-ing every 97th byte with 0x5a, starting a third of the way in,
// so the first third stays as it was. For 300 bytes, offsets 100, 197 and 294 change. An empty
// file is written back unchanged because the loop never runs.
void FlipBytes(const fs::path& file) {
    std::string bytes = ReadFileText(file);
    for (size_t i = bytes.size() / 3; i < bytes.size(); i += 97)
        bytes[i] = char(bytes[i] ^ 0x5a);
    WriteFileText(file, bytes);
}

// Packs the archive again with one bit of one entry flipped. The entry's CRC
// is that of the flipped bytes, so the archive is intact and only the entry's
// contents are damaged.
void FlipBitInEntry(const fs::path& archive, const std::string& entry, size_t byte, uint8_t bit) {
    // Any ASSERT_* failure in this helper returns from the helper only. The gtest failure is still
    // recorded for the case that called it.
    glimmer::rar::FileSource source;
    ASSERT_TRUE(source.Open(archive.c_str()));
    glimmer::rar::ArchiveListing listing;
    ASSERT_EQ(glimmer::rar::ListArchive(source, &listing), glimmer::rar::Status::kOk);
    // Every listed entry is extracted and written out again in listing order. Only the named entry
    // differs from the input.
    std::vector<glimmer::rarwriter::ArchiveEntry> entries;
    bool found = false;
    for (const auto& e : listing.entries) {
        glimmer::rar::MallocBuffer data;
        // Extraction uses the same password the program reads the archive with. An entry that
        // cannot be read fails the helper and names the entry.
        ASSERT_EQ(glimmer::rar::ExtractEntry(source, e.name.c_str(), ArchivePassword(), &data),
                  glimmer::rar::Status::kOk)
            << e.name;
        glimmer::rarwriter::ArchiveEntry out;
        out.name = e.name;
        out.data.assign(data.data(), data.data() + data.size());
        if (e.name == entry) {
            // The byte offset must lie inside the entry's data. The HDR cube case, for example,
            // flips bit 0x10 of byte 14.
            ASSERT_LT(byte, out.data.size());
            out.data[byte] ^= bit;
            found = true;
        }
        entries.push_back(std::move(out));
    }
    // Fails when no entry matched the name, so a misspelled entry cannot leave the archive
    // silently undamaged.
    ASSERT_TRUE(found) << entry;
    glimmer::rarwriter::WriteOptions options;
    // The archive is rebuilt encrypted with that same password, so the program can still open the
    // archive and reaches the damaged entry.
    options.encrypt = true;
    options.password = ArchivePassword();
    const std::vector<uint8_t> packed = glimmer::rarwriter::BuildArchive(entries, options);
    WriteFileText(archive, std::string(packed.begin(), packed.end()));
}

} // namespace

TEST(BadInputE2E, EachCaseSaysWhatIsWrongExitsCleanlyAndKeepsResults) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> prepare;
        std::vector<std::string> args;
        std::vector<std::string> env;
        const char* message; // expected on stderr
        int status;          // exit status
    };
    // Complete command line shared by the archive and effect-file cases. Each of those cases fails
    // on its prepared input, not on its arguments.
    const std::vector<std::string> run = {"s0", "p0", "x640", "y480", "l2"};
    // One message covers the missing, truncated, damaged and wrong-password archive cases.
    const char* kArchive = "File <data.dat> is corrupt or missing.";
    const std::vector<Case> cases = {
        {"missing archive",
         [](const fs::path& d) { fs::remove(d / "data.dat"); },
         run,
         {},
         kArchive,
         kExitAbandoned},
        {"truncated archive",
         [](const fs::path& d) { Truncate(d / "data.dat"); },
         run,
         {},
         kArchive,
         kExitAbandoned},
        {"damaged archive",
         [](const fs::path& d) { FlipBytes(d / "data.dat"); },
         run,
         {},
         kArchive,
         kExitAbandoned},
        {"wrong archive password",
         [](const fs::path&) {},
         run,
         {"GLIMMER_ARCHIVE_PASSWORD=not-the-password"},
         kArchive,
         kExitAbandoned},
        // An intact archive with one damaged texture: the message names the entry.
        {"bit flip in the noise volume's header",
         [](const fs::path& d) { FlipBitInEntry(d / "data.dat", "noise.dds", 0, 0x04); },
         run,
         {},
         "Entry <noise.dds> of <data.dat> is damaged or missing (not a readable texture)",
         kExitAbandoned},
        {"bit flip in the HDR cube's height",
         [](const fs::path& d) { FlipBitInEntry(d / "data.dat", "_hdr_cube_512_512.dds", 14, 0x10); },
         run,
         {},
         "Entry <_hdr_cube_512_512.dds> of <data.dat> is damaged or missing (not a readable texture)",
         kExitAbandoned},
        {"missing effect file",
         [](const fs::path& d) { fs::remove(d / "hlsl_diffuse.fx"); },
         run,
         {},
         "HLSL compilation error",
         kExitAbandoned},
        {"broken effect file",
         [](const fs::path& d) {
             WriteFileText(d / "hlsl_diffuse.fx", ReadFileText(d / "hlsl_diffuse.fx") + "\n}}}");
         },
         run,
         {},
         "HLSL compilation error",
         kExitAbandoned},
        {"empty effect file",
         [](const fs::path& d) { WriteFileText(d / "hlsl_diffuse.fx", ""); },
         run,
         {},
         "hlsl_diffuse.fx: the effect file is empty or defines no technique.",
         kExitAbandoned},
        {"incomplete command line without a display",
         [](const fs::path&) {},
         {"s9", "p0", "x640", "y480"},
         {},
         "an interactive start needs the launch dialog",
         kExitCompleted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh directory, so the damage done by one case never reaches the next.
        ScopedTempDir dir(false);
        CopyRunFiles(dir.path());
        // The earlier results are written after the run files are copied. They are compared byte
        // for byte once the program ends.
        WriteFileText(dir.path() / "glimmerfen_results.txt", kEarlierTxt);
        WriteFileText(dir.path() / "glimmerfen_results.csv", kEarlierCsv);
        // Damage is applied last, so it hits only the inputs named by the case and never the
        // earlier results.
        c.prepare(dir.path());
        // The last argument bounds how long the run may take, and timedOut reports when the run
        // hit that bound.
        ProgramRun r = RunGlimmerfen(dir.path(), c.args, c.env, 240);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, c.status) << r.err;
        // Checks only that the message appears somewhere in stderr; other output around it is
        // allowed.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(ReadFileText(dir.path() / "glimmerfen_results.txt"), kEarlierTxt);
        EXPECT_EQ(ReadFileText(dir.path() / "glimmerfen_results.csv"), kEarlierCsv);
        // rfind("tmp", 0) == 0 is a prefix test. A file left behind such as "tmp_results.txt"
        // fails the case.
        for (const auto& entry : fs::directory_iterator(dir.path()))
            EXPECT_NE(entry.path().filename().string().rfind("tmp", 0), 0u) << "left over: " << entry.path();
    }
}
