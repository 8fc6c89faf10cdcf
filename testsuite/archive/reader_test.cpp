// The reader against real RAR 2.x archives and hand-damaged ones.
#include "archive.h"
#include "archive_memory.h"
#include "crc32.h"
#include "crypt20.h"
#include "rar_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using glimmer::rar::Crc32;
using glimmer::rar::Status;

// The vector archives are read from the rar-vectors folder under the directory the
// GLIMMER_SHARED_DIR build macro names.
const std::string kVectors = std::string(GLIMMER_SHARED_DIR) + "/rar-vectors/";

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    // If the file cannot be opened, the stream yields no characters and the result is an empty
    // vector. The size assertions in the callers then fail.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Owns the buffer LoadFromArchive hands back and releases it with free, which does nothing for a
// null pointer. The failure tests preload data with a non-null sentinel, so they depend on the
// load resetting it to null before this destructor runs.
struct Extracted {
    int ok = 0;
    BYTE* data = nullptr;
    DWORD size = 0;
    ~Extracted() { std::free(data); }
};

void Load(Extracted& x, const std::string& archive, const char* entry, const char* password) {
    // The int result is kept as is; the tests treat nonzero as success and 0 as failure.
    x.ok = LoadFromArchive(&x.data, &x.size, entry, archive.c_str(), password);
}

struct GoodCase {
    const char* archive;
    const char* entry;
    const char* password;
    uint32_t size;
    uint32_t crc;
};

TEST(ArchiveVectors, GoodEntriesExtractWithMatchingBytes) {
    // Holds the 16384 reference bytes that all entries of that size must reproduce exactly.
    const std::vector<uint8_t> etalon = ReadFile(kVectors + "etalon.bin");
    ASSERT_EQ(etalon.size(), 16384u);
    const uint32_t etalonCrc = 0x10751aba;
    // The compressed password archive is asked for secret.txt here and SECRET.TXT in the test
    // below, and both must succeed.
    const GoodCase cases[] = {
        {"test_v2.rar", "p0.bin", nullptr, 16384, etalonCrc},
        {"test_v2.rar", "p1.bin", nullptr, 16384, etalonCrc},
        {"test_v2.rar", "p2.bin", nullptr, 16384, etalonCrc},
        {"test_v2.rar", "p3.bin", nullptr, 16384, etalonCrc},
        {"test_v2.rar", "p4.bin", nullptr, 16384, etalonCrc},
        {"test_v2.rar", "p5.bin", nullptr, 16384, etalonCrc},
        {"test_v2.rar", "pMM.bin", nullptr, 16384, etalonCrc},
        {"mm.rar", "1.M", nullptr, 99072, 0xa12f1264},
        {"rar20-password-stored.rar", "SECRET.TXT", "password", 87, 0x967e05a2},
        {"rar20-password-compressed.rar", "secret.txt", "password", 87, 0x967e05a2},
    };
    for (const GoodCase& c : cases) {
        SCOPED_TRACE(std::string(c.archive) + ":" + c.entry);
        Extracted x;
        Load(x, kVectors + c.archive, c.entry, c.password);
        ASSERT_TRUE(x.ok);
        ASSERT_EQ(x.size, c.size);
        EXPECT_EQ(Crc32(x.data, x.size), c.crc);
        // A byte comparison is only possible for 16384-byte entries. mm.rar's 1.M and the 87-byte
        // secrets are checked by size and CRC alone.
        if (c.size == etalon.size()) {
            EXPECT_EQ(0, memcmp(x.data, etalon.data(), etalon.size()));
        }
    }
}

TEST(ArchiveVectors, SolidArchiveEntriesContinueTheStream) {
    const std::vector<uint8_t> etalon = ReadFile(kVectors + "etalon.bin");
    glimmer::rar::FileSource src;
    ASSERT_TRUE(src.Open((kVectors + "test_v2solid5.rar").c_str()));
    glimmer::rar::ArchiveListing listing;
    ASSERT_EQ(glimmer::rar::ListArchive(src, &listing), Status::kOk);
    ASSERT_EQ(listing.entries.size(), 2u);
    // The second entry is flagged solid, so its packed data continues the first entry's stream.
    // Loading it by name alone must still give the full reference bytes.
    EXPECT_TRUE(listing.entries[1].IsSolid());
    for (const auto& e : listing.entries) {
        SCOPED_TRACE(e.name);
        Extracted x;
        // Each entry is loaded in its own call with a fresh Extracted, so no decoder state carries
        // over between the two loads.
        Load(x, kVectors + "test_v2solid5.rar", e.name.c_str(), nullptr);
        ASSERT_TRUE(x.ok);
        ASSERT_EQ(x.size, etalon.size());
        EXPECT_EQ(0, memcmp(x.data, etalon.data(), etalon.size()));
    }
}

TEST(ArchiveVectors, DecryptedSecretMatchesPlainCopy) {
    const std::vector<uint8_t> secret = ReadFile(kVectors + "SECRET.TXT");
    // The decrypted bytes must equal the plain copy exactly, for the stored archive and for the
    // compressed one.
    for (const char* archive : {"rar20-password-stored.rar", "rar20-password-compressed.rar"}) {
        Extracted x;
        Load(x, kVectors + archive, "SECRET.TXT", "password");
        ASSERT_TRUE(x.ok) << archive;
        EXPECT_EQ(std::vector<uint8_t>(x.data, x.data + x.size), secret) << archive;
    }
}

// Every failure leaves a null buffer and size 0, whatever went wrong.
TEST(ArchiveVectors, DamagedArchivesAndWrongPasswordsFailCleanly) {
    struct BadCase {
        std::string archive;
        const char* entry;
        const char* password;
        Status expected;
    };
    // These file names are relative; the loop below prefixes them with the damaged folder before
    // the wrong-password cases are added.
    std::vector<BadCase> cases = {
        {"void-dist-v20.rar", "void20", nullptr, Status::kBadData},
        {"v20-solid-negative-backref.rar", "f0", nullptr, Status::kCrcMismatch},
        {"v20-solid-negative-backref.rar", "f1", nullptr, Status::kBadData},
        {"clam-v2.truncated.rar", "clam.exe", nullptr, Status::kTruncated},
        {"clam-v2.databitflip.rar", "clam.exe", nullptr, Status::kCrcMismatch},
        {"clam-v2.headercrc.rar", "clbm.exe", nullptr, Status::kBadHeader},
        {"clam-v2.headercrc.rar", "clam.exe", nullptr, Status::kBadHeader},
        {"rar20-password-compressed.packsize95.rar", "SECRET.TXT", "password", Status::kBadData},
    };
    for (BadCase& c : cases)
        c.archive = kVectors + "damaged/" + c.archive;
    // On the stored archive, decrypting with a wrong key still yields the right number of bytes,
    // so only the CRC check catches it. On the compressed archive the decoder meets garbage first
    // and reports bad data.
    for (const char* wrong : {"Password", "passwor", "", "quenbirt"}) {
        cases.push_back({kVectors + "rar20-password-stored.rar", "SECRET.TXT", wrong, Status::kCrcMismatch});
        cases.push_back({kVectors + "rar20-password-compressed.rar", "SECRET.TXT", wrong, Status::kBadData});
    }
    // A null password on an encrypted stored entry is expected to fail the same way as a wrong
    // one, as a CRC mismatch.
    cases.push_back({kVectors + "rar20-password-stored.rar", "SECRET.TXT", nullptr, Status::kCrcMismatch});
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.archive + ":" + c.entry + " / " + (c.password ? c.password : "(null)"));
        Extracted x;
        // A non-null sentinel and a nonzero size prove that a failing load actively resets both
        // outputs instead of leaving them untouched.
        x.data = reinterpret_cast<BYTE*>(0x1);
        x.size = 77;
        Load(x, c.archive, c.entry, c.password);
        EXPECT_EQ(x.ok, 0);
        EXPECT_EQ(x.data, nullptr);
        EXPECT_EQ(x.size, 0u);

        // ... and fails for the reason the damage calls for.
        glimmer::rar::FileSource src;
        // The same damage is run a second time through ExtractEntry, which reports the Status
        // value rather than a bare int.
        ASSERT_TRUE(src.Open(c.archive.c_str()));
        glimmer::rar::MallocBuffer out;
        EXPECT_EQ(glimmer::rar::ExtractEntry(src, c.entry, c.password, &out), c.expected);
        // The output buffer must stay unallocated on every failure path, whatever the status.
        EXPECT_EQ(out.data(), nullptr);
    }
}

// Covered here: an absent file, an absent entry, a name that is only a prefix of p0.bin, an empty
// name, a file that is not an archive, and a directory. A password is passed throughout, and on
// the unencrypted archive it must not change the outcome.
TEST(ArchiveVectors, MissingArchiveAndMissingEntryFail) {
    struct Case {
        std::string archive;
        const char* entry;
    } cases[] = {
        {kVectors + "no-such.rar", "p0"},
        {kVectors + "test_v2.rar", "p6.bin"},
        {kVectors + "test_v2.rar", "p"},
        {kVectors + "test_v2.rar", ""},
        {kVectors + "etalon.bin", "p0"}, // not an archive at all
        {kVectors, "p0"},                // a directory
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive + ":" + c.entry);
        Extracted x;
        x.data = reinterpret_cast<BYTE*>(0x1);
        x.size = 5;
        Load(x, c.archive, c.entry, "quenbirt");
        EXPECT_EQ(x.ok, 0);
        EXPECT_EQ(x.data, nullptr);
        EXPECT_EQ(x.size, 0u);
    }
}

TEST(Rar20Cipher, KnownAnswers) {
    EXPECT_EQ(Crc32(glimmer::rar::Rar20Cipher::InitialSubstitution(), 256), 0x9a7e6312u);
    glimmer::rar::Rar20Cipher cipher("password");
    const uint32_t expected[4] = {0xe916e9b7, 0x906709bb, 0xb0af998b, 0x6debd1a5};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(cipher.Keys()[i], expected[i]) << i;

    // The 16 bytes at offset 62 are first compared with the expected ciphertext, so a changed
    // vector file fails at this point rather than inside the decryption check.
    const std::vector<uint8_t> file = ReadFile(kVectors + "rar20-password-stored.rar");
    ASSERT_GE(file.size(), 78u);
    uint8_t block[16];
    memcpy(block, &file[62], 16);
    const uint8_t cipherText[16] = {0x2d, 0x42, 0x2a, 0xe3, 0xe5, 0x20, 0x6e, 0x81,
                                    0x32, 0x39, 0xc6, 0x37, 0xf0, 0xae, 0xff, 0x18};
    ASSERT_EQ(0, memcmp(block, cipherText, 16));
    cipher.DecryptBlock(block);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 16), "RAR 1.5 and 2.0 ");

    // Encryption is the inverse, including the key update after each block.
    glimmer::rar::Rar20Cipher enc("odd-length pw"), dec("odd-length pw");
    uint8_t data[48];
    // data[i] = i * 7 truncated to a byte, for example 0, 7, 14, ... 252, 3 for i = 36, so every
    // position differs from its neighbours.
    for (int i = 0; i < 48; ++i)
        data[i] = uint8_t(i * 7);
    enc.Encrypt(data, 48);
    dec.Decrypt(data, 48);
    for (int i = 0; i < 48; ++i)
        ASSERT_EQ(data[i], uint8_t(i * 7)) << i;
}

} // namespace
