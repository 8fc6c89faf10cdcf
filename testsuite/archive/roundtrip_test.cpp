// Writer -> reader round trips: every mode the writer has, the distance
// thresholds of the format, and damaged copies of our own archives.
#include "archive_memory.h"
#include "crc32.h"
#include "rar_reader.h"
#include "rar_writer.h"
#include "test_data.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

using glimmer::rarwriter::ArchiveEntry;
using glimmer::rarwriter::BuildArchive;
using glimmer::rarwriter::WriteOptions;
using namespace archive_test;

struct Loaded {
    int ok = 0;
    BYTE* data = nullptr;
    DWORD size = 0;
    ~Loaded() { std::free(data); }
};

void LoadMem(Loaded& x, const std::vector<uint8_t>& archive, const std::string& name, const char* password) {
    x.ok = LoadFromArchiveMemory(&x.data, &x.size, name.c_str(), archive.data(), archive.size(), password);
}

std::vector<ArchiveEntry> MixedEntries() {
    std::vector<ArchiveEntry> e = {
        {"empty.bin", {}, 0},
        {"one.bin", {0x42}, 0},
        {"text.txt", TextBytes(200000), 0},
        {"random.bin", RandomBytes(70000, 7), 0},
        {"EMPTY2.BIN", {}, 0},
        // More than one block of symbols, so tables change mid-entry.
        {"big.bin", RandomBytes(600000, 8), 0},
        {"text2.txt", TextBytes(150001), 0},
    };
    // A later entry that repeats an earlier one: in a solid stream its
    // matches reach back into the previous entries.
    e.push_back({"again.bin", e[3].data, 0});
    return e;
}

void ExpectAllEntriesRoundTrip(const std::vector<ArchiveEntry>& entries, const WriteOptions& o) {
    const std::vector<uint8_t> archive = BuildArchive(entries, o);
    const char* password = o.encrypt ? o.password.c_str() : nullptr;
    // Extract in reverse order: each call must stand on its own.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        SCOPED_TRACE(it->name);
        Loaded x;
        LoadMem(x, archive, it->name, password);
        ASSERT_TRUE(x.ok);
        ASSERT_NE(x.data, nullptr);
        ASSERT_EQ(x.size, it->data.size());
        EXPECT_TRUE(std::equal(it->data.begin(), it->data.end(), x.data));
    }
}

TEST(ArchiveRoundTrip, EveryWriterModeReadsBack) {
    struct Mode {
        const char* what;
        bool compress, solid, encrypt;
    } modes[] = {
        {"stored", false, false, false}, {"stored encrypted", false, false, true},
        {"lz", true, false, false},      {"lz encrypted", true, false, true},
        {"lz solid", true, true, false}, {"lz solid encrypted", true, true, true},
    };
    const std::vector<ArchiveEntry> entries = MixedEntries();
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.what);
        WriteOptions o;
        o.compress = m.compress;
        o.solid = m.solid;
        o.encrypt = m.encrypt;
        o.password = "quenbirt";
        ExpectAllEntriesRoundTrip(entries, o);
    }
}

TEST(ArchiveRoundTrip, DistanceThresholds) {
    // Around each distance at which match lengths change meaning, and the
    // largest distance the format has.
    for (size_t d :
         {0xFFu, 0x100u, 0x101u, 0x1FFFu, 0x2000u, 0x2001u, 0x3FFFFu, 0x40000u, 0xFFFFFu, 0x100000u}) {
        SCOPED_TRACE(d);
        WriteOptions o;
        const std::vector<ArchiveEntry> entries = {{"d.bin", RepeatAtDistance(d, uint32_t(d)), 0}};
        const std::vector<uint8_t> archive = BuildArchive(entries, o);
        // The copy must have been coded as matches, not literals.
        EXPECT_LT(archive.size(), d + d / 5 + 200);
        ExpectAllEntriesRoundTrip(entries, o);
    }
}

TEST(ArchiveRoundTrip, SolidEntryMatchesReachIntoEarlierEntries) {
    const std::vector<uint8_t> block = RandomBytes(300000, 3);
    const std::vector<ArchiveEntry> entries = {{"a", block, 0}, {"b", block, 0}, {"c", {1, 2, 3}, 0}};
    WriteOptions o;
    o.solid = true;
    const std::vector<uint8_t> archive = BuildArchive(entries, o);
    // The second copy costs next to nothing when the stream is solid.
    EXPECT_LT(archive.size(), block.size() + block.size() / 10);
    ExpectAllEntriesRoundTrip(entries, o);
}

TEST(ArchiveRoundTrip, WrongPasswordFailsOnOurArchives) {
    WriteOptions o;
    o.encrypt = true;
    o.password = "quenbirt";
    for (bool compress : {false, true}) {
        o.compress = compress;
        const std::vector<uint8_t> archive = BuildArchive({{"t.txt", TextBytes(5000), 0}}, o);
        for (const char* wrong : {"quenbirT", "", "quenbirtx"}) {
            Loaded x;
            LoadMem(x, archive, "t.txt", wrong);
            EXPECT_EQ(x.ok, 0) << wrong;
            EXPECT_EQ(x.data, nullptr);
        }
    }
}

// Every truncation and every single-byte change of a small archive either
// fails cleanly or (when the change hits only padding) still yields the
// exact contents.
TEST(ArchiveRoundTrip, DamagedCopiesNeverYieldWrongData) {
    const std::vector<ArchiveEntry> entries = {{"a.txt", TextBytes(700), 0},
                                               {"b.bin", RandomBytes(300, 2), 0}};
    for (bool solid : {false, true}) {
        WriteOptions o;
        o.encrypt = true;
        o.password = "pw";
        o.solid = solid;
        const std::vector<uint8_t> archive = BuildArchive(entries, o);
        auto check = [&](const std::vector<uint8_t>& damaged, const char* what, size_t at) {
            for (const ArchiveEntry& e : entries) {
                Loaded x;
                LoadMem(x, damaged, e.name, "pw");
                if (x.ok) {
                    ASSERT_EQ(x.size, e.data.size()) << what << " at " << at;
                    ASSERT_TRUE(std::equal(e.data.begin(), e.data.end(), x.data)) << what << " at " << at;
                } else {
                    ASSERT_EQ(x.data, nullptr);
                    ASSERT_EQ(x.size, 0u);
                }
            }
        };
        for (size_t n = 0; n < archive.size(); ++n)
            check(std::vector<uint8_t>(archive.begin(), archive.begin() + std::ptrdiff_t(n)), "cut", n);
        for (size_t i = 0; i < archive.size(); ++i) {
            std::vector<uint8_t> damaged = archive;
            damaged[i] ^= 0x24;
            check(damaged, "flip", i);
        }
    }
}

// Rewrites fields of the first file header (right after marker and main
// header) and restores its header CRC.
void PatchFirstEntry(std::vector<uint8_t>& archive, uint32_t unpSize, uint32_t crc, uint8_t unpVer) {
    uint8_t* h = archive.data() + 7 + 13;
    const size_t headSize = size_t(h[5] | h[6] << 8);
    for (int i = 0; i < 4; ++i) {
        h[11 + i] = uint8_t(unpSize >> (8 * i));
        h[16 + i] = uint8_t(crc >> (8 * i));
    }
    h[24] = unpVer;
    const uint32_t headerCrc = glimmer::rar::Crc32(h + 2, headSize - 2);
    h[0] = uint8_t(headerCrc);
    h[1] = uint8_t(headerCrc >> 8);
}

// A header claiming fewer bytes than the data codes: the last match is cut at
// the claimed size and nothing beyond it is written.
TEST(ArchiveRoundTrip, OutputStopsAtTheUnpackedSize) {
    std::vector<uint8_t> data = RandomBytes(1000, 4);
    data.insert(data.end(), data.begin(), data.begin() + 200); // ends in one long match
    std::vector<uint8_t> archive = BuildArchive({{"m.bin", data, 0}}, WriteOptions{});
    for (uint32_t cut : {1u, 5u, 199u}) {
        const uint32_t size = uint32_t(data.size()) - cut;
        std::vector<uint8_t> patched = archive;
        PatchFirstEntry(patched, size, glimmer::rar::Crc32(data.data(), size), 20);
        Loaded x;
        LoadMem(x, patched, "m.bin", nullptr);
        ASSERT_TRUE(x.ok) << cut;
        ASSERT_EQ(x.size, size);
        EXPECT_TRUE(std::equal(data.begin(), data.begin() + size, x.data));
    }
}

// Unpack version 26 (large-file capable) uses the same compression and cipher.
TEST(ArchiveRoundTrip, UnpackVersion26ReadsLike20) {
    const std::vector<uint8_t> data = TextBytes(3000);
    for (bool encrypt : {false, true}) {
        WriteOptions o;
        o.encrypt = encrypt;
        o.password = "quenbirt";
        std::vector<uint8_t> archive = BuildArchive({{"v.txt", data, 0}}, o);
        PatchFirstEntry(archive, uint32_t(data.size()), glimmer::rar::Crc32(data.data(), data.size()), 26);
        Loaded x;
        LoadMem(x, archive, "v.txt", encrypt ? "quenbirt" : nullptr);
        ASSERT_TRUE(x.ok) << encrypt;
        EXPECT_TRUE(x.size == data.size() && std::equal(data.begin(), data.end(), x.data));
    }
}

} // namespace
