// Header features of RAR 2.x archives built block by block: embedded comments
// with their CRC exceptions, Unicode and large-file fields, extended times,
// skipped block types, refused volumes and versions, absurd sizes.
#include "crc32.h"
#include "rar_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using glimmer::rar::Crc32;
using glimmer::rar::Status;
using Bytes = std::vector<uint8_t>;

// Writes v little-endian, low byte first, so 0x1234 becomes 0x34 0x12; bits above 16 are dropped
// by the byte casts.
void Put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
// Two Put16 calls, low half first, so 0x3B6D0000 lands as 00 00 6D 3B.
void Put32(Bytes& b, uint32_t v) {
    Put16(b, v);
    Put16(b, v >> 16);
}

// A block: CRC, type, flags, size, body. The CRC covers the bytes after it up
// to crcEnd (the whole header by default).
Bytes Block(uint8_t type, uint16_t flags, const Bytes& body, size_t crcEnd = 0) {
    Bytes b;
    // Placeholder for the 16-bit CRC, which is filled in once the whole header exists.
    Put16(b, 0);
    b.push_back(type);
    Put16(b, flags);
    // Header size counts the 7 base bytes (CRC, type, flags, size) plus the body, but not any data
    // appended after the block.
    Put16(b, uint32_t(7 + body.size()));
    b.insert(b.end(), body.begin(), body.end());
    // Keeps the low 16 bits of the CRC32 taken from the type byte up to crcEnd. For example, a
    // main header with a comment passes crcEnd 13, so the 7 base bytes and 6 body bytes are
    // covered and the embedded comment is not.
    const uint16_t crc = uint16_t(Crc32(b.data() + 2, (crcEnd ? crcEnd : b.size()) - 2));
    b[0] = uint8_t(crc);
    b[1] = uint8_t(crc >> 8);
    return b;
}

// Archive places these 7 bytes first; the "not an archive" case changes only the last of them.
const Bytes kMarker = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
const std::string kText = "hello, archive";

// An embedded comment block: 13-byte header (sizes, version, method, CRC) plus data.
Bytes CommentBlock() {
    // Body is the unpacked size, version 20, method 0x30 and the low 16 bits of the CRC of "note":
    // 6 bytes, so crcEnd 13 makes the block's own CRC stop at the end of its header, before the
    // four data bytes.
    Bytes body;
    Put16(body, 4); // unpacked size
    body.push_back(20);
    body.push_back(0x30);
    Put16(body, Crc32("note", 4) & 0xFFFF);
    body.insert(body.end(), {'n', 'o', 't', 'e'});
    return Block(0x75, 0, body, 13);
}

// Six zero bytes form the fixed body. With flag 0x02 the CRC ends at 13, before the extra bytes,
// unless crcCoversAll is set, which is how the mismatch case is built.
Bytes MainHeader(uint16_t flags = 0, const Bytes& extra = {}, bool crcCoversAll = false) {
    Bytes body(6, 0);
    body.insert(body.end(), extra.begin(), extra.end());
    return Block(0x73, flags, body, (flags & 0x02) && !crcCoversAll ? 13 : 0);
}

// Defaults describe a stored (method 0x30) entry "a.txt" holding kText, so FileBlock({}) is the
// entry every successful case extracts.
struct FileFields {
    std::string name = "a.txt";
    Bytes nameField; // overrides name when set
    uint16_t flags = 0x8000;
    uint8_t unpVer = 20;
    uint8_t method = 0x30;
    Bytes data = Bytes(kText.begin(), kText.end());
    uint32_t unpSize = uint32_t(kText.size());
    uint32_t high[2] = {0, 0};  // high pack and unpacked size (flag 0x100)
    Bytes afterName;            // salt / extended time / comment
    size_t crcExtra = SIZE_MAX; // bytes of afterName the CRC covers (all by default)
};

// Pack size comes from the data length and the data CRC from the data bytes, so changing data or
// unpSize alone gives size mismatches the reader must catch.
Bytes FileBlock(const FileFields& f) {
    const Bytes name = f.nameField.empty() ? Bytes(f.name.begin(), f.name.end()) : f.nameField;
    Bytes body;
    Put32(body, uint32_t(f.data.size()));
    Put32(body, f.unpSize);
    body.push_back(2); // Win32
    Put32(body, Crc32(f.data.data(), f.data.size()));
    Put32(body, 0x3B6D0000); // some DOS time
    body.push_back(f.unpVer);
    body.push_back(f.method);
    Put16(body, uint32_t(name.size()));
    Put32(body, 0x20);
    // The two high size words appear only with flag 0x100, between the attributes and the name.
    if (f.flags & 0x100) {
        Put32(body, f.high[0]);
        Put32(body, f.high[1]);
    }
    body.insert(body.end(), name.begin(), name.end());
    // Length of the header through the name: for "a.txt" the fixed fields take 25 bytes and the
    // name 5, so 7 + 30 = 37.
    const size_t beforeExtra = 7 + body.size();
    body.insert(body.end(), f.afterName.begin(), f.afterName.end());
    // crcExtra 0 ends the CRC right after the name, leaving all of afterName outside it; the
    // default covers the whole header.
    const size_t crcEnd = f.crcExtra == SIZE_MAX ? 0 : beforeExtra + f.crcExtra;
    Bytes b = Block(0x74, f.flags, body, crcEnd);
    // Entry data follows the header and is not counted in its size field.
    b.insert(b.end(), f.data.begin(), f.data.end());
    return b;
}

// Marker followed by the parts back to back, with nothing between blocks.
Bytes Archive(std::initializer_list<Bytes> parts) {
    Bytes a = kMarker;
    for (const Bytes& p : parts)
        a.insert(a.end(), p.begin(), p.end());
    return a;
}

// Starts from the defaults and applies one change, so each case states only how it differs.
FileFields With(std::function<void(FileFields&)> change) {
    FileFields f;
    change(f);
    return f;
}

TEST(ArchiveHeaders, FeaturesAndRefusals) {
    // Extended time, flags 0x9800: modification time with one extra byte,
    // creation time (4 bytes) with none.
    const Bytes extTime = {0x00, 0x98, 0x07, 0x00, 0x00, 0x00, 0x00};
    const Bytes fileComment = CommentBlock();
    // Type 0x7A with flag 0x8000 and a 4-byte data size of 5, followed by those 5 bytes; the walk
    // must skip them to reach the file block.
    const Bytes unknownBlock = [] {
        Bytes body;
        Put32(body, 5); // data size after the header
        Bytes b = Block(0x7A, 0x8000, body);
        b.insert(b.end(), {1, 2, 3, 4, 5});
        return b;
    }();

    struct Case {
        const char* what;
        Bytes archive;
        Status expected;
    } cases[] = {
        {"plain stored entry", Archive({MainHeader(), FileBlock({})}), Status::kOk},
        {"archive comment outside the main header CRC",
         Archive({MainHeader(0x02, CommentBlock()), FileBlock({})}), Status::kOk},
        {"archive comment inside the main header CRC is a mismatch",
         Archive({MainHeader(0x02, CommentBlock(), true), FileBlock({})}), Status::kBadHeader},
        {"file comment outside the file header CRC",
         Archive({MainHeader(), FileBlock(With([&](FileFields& f) {
                      f.flags |= 0x08;
                      f.afterName = fileComment;
                      // CRC stops at the name, so the comment is outside it and the header still
                      // checks out.
                      f.crcExtra = 0;
                  }))}),
         Status::kOk},
        {"file comment inside the file header CRC is a mismatch",
         Archive({MainHeader(), FileBlock(With([&](FileFields& f) {
                      // No crcExtra, so the CRC covers the appended comment; the expected result
                      // is kBadHeader.
                      f.flags |= 0x08;
                      f.afterName = fileComment;
                  }))}),
         Status::kBadHeader},
        {"Unicode name: the 8-bit part matches", Archive({MainHeader(), FileBlock(With([](FileFields& f) {
                                                              f.flags |= 0x200;
                                                              // The 8-bit name, a zero, then the Unicode part; the
                                                              // name length field counts all 10 bytes.
                                                              f.nameField = {'a', '.',  't',  'x',  't',
                                                                             0,   0x61, 0x00, 0x2E, 0x74};
                                                          }))}),
         Status::kOk},
        {"large-file fields of zero",
         Archive({MainHeader(), FileBlock(With([](FileFields& f) { f.flags |= 0x100; }))}), Status::kOk},
        {"unpacked size of 4 GiB or more", Archive({MainHeader(), FileBlock(With([](FileFields& f) {
                                                        f.flags |= 0x100;
                                                        // High unpacked word 1 makes the size 4 GiB + 14
                                                        // bytes, which is refused as kTooLarge.
                                                        f.high[1] = 1;
                                                    }))}),
         Status::kTooLarge},
        {"extended time record", Archive({MainHeader(), FileBlock(With([&](FileFields& f) {
                                              f.flags |= 0x1000;
                                              f.afterName = extTime;
                                          }))}),
         Status::kOk},
        {"extended time record running past the header",
         Archive({MainHeader(), FileBlock(With([&](FileFields& f) {
                      f.flags |= 0x1000;
                      // Only 4 of the 7 bytes: flags 0x9800 promise more than the header holds.
                      f.afterName = Bytes(extTime.begin(), extTime.begin() + 4);
                  }))}),
         Status::kBadHeader},
        {"other block types are skipped with their data",
         Archive({MainHeader(), CommentBlock(), unknownBlock, FileBlock({})}), Status::kOk},
        {"a directory of the same name is passed over",
         Archive({MainHeader(), FileBlock(With([](FileFields& f) {
                      // Flags 0xE0 with no data make a directory named a.txt; the later file block
                      // of the same name is the one extracted.
                      f.flags |= 0xE0;
                      f.data.clear();
                      f.unpSize = 0;
                  })),
                  FileBlock({})}),
         Status::kOk},
        {"end-of-archive block stops the walk",
         Archive({MainHeader(), Block(0x7B, 0x4000, {}), FileBlock({})}), Status::kNotFound},
        {"volume archive", Archive({MainHeader(0x01), FileBlock({})}), Status::kUnsupported},
        {"entry continued in the next volume",
         Archive({MainHeader(), FileBlock(With([](FileFields& f) { f.flags |= 0x02; }))}),
         Status::kUnsupported},
        {"RAR 2.9 compression", Archive({MainHeader(), FileBlock(With([](FileFields& f) {
                                             // Version 29 with method 0x33 is reported as
                                             // kUnsupported, not as a bad header.
                                             f.unpVer = 29;
                                             f.method = 0x33;
                                         }))}),
         Status::kUnsupported},
        {"RAR 1.5 encryption", Archive({MainHeader(), FileBlock(With([](FileFields& f) {
                                            // Version 15 with flag 0x04 and 16 data bytes is
                                            // refused as kUnsupported.
                                            f.unpVer = 15;
                                            f.flags |= 0x04;
                                            f.data.resize(16);
                                        }))}),
         Status::kUnsupported},
        {"extended-time flag with the header ending right after the name",
         Archive({MainHeader(), FileBlock(With([](FileFields& f) { f.flags = 0x8000 | 0x1000; }))}),
         Status::kBadHeader},
        {"stored entry larger than its data",
         Archive({MainHeader(), FileBlock(With([](FileFields& f) { f.unpSize = 1000; }))}),
         Status::kTooLarge},
        {"compressed entry claiming an impossible size",
         Archive({MainHeader(), FileBlock(With([](FileFields& f) {
                      // Only the method changes (the version stays 20); a 0xFFFFFFFF size must
                      // give kTooLarge.
                      f.method = 0x33;
                      f.unpSize = 0xFFFFFFFF;
                  }))}),
         Status::kTooLarge},
        {"header size below the base header", Archive({MainHeader(), Bytes{0, 0, 0x74, 0, 0x80, 5, 0}}),
         Status::kBadHeader},
        {"header running past the end of the file",
         Archive({MainHeader(), Bytes{0, 0, 0x74, 0, 0x80, 0xFF, 0x00, 1, 2}}), Status::kTruncated},
        {"no main header after the marker", Archive({FileBlock({})}), Status::kBadHeader},
        {"not an archive", Bytes{'R', 'a', 'r', '!', 0x1A, 0x07, 0x01}, Status::kNotRar},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        glimmer::rar::MemorySource src(c.archive.data(), c.archive.size());
        glimmer::rar::MallocBuffer out;
        // The name asked for is "A.TXT" while the entries store "a.txt", so every kOk case
        // requires a lookup that ignores case.
        ASSERT_EQ(glimmer::rar::ExtractEntry(src, "A.TXT", nullptr, &out), c.expected);
        if (c.expected == Status::kOk) {
            ASSERT_EQ(out.size(), kText.size());
            EXPECT_EQ(0, std::memcmp(out.data(), kText.data(), kText.size()));
        } else {
            // Every failure must leave the output buffer without data.
            EXPECT_EQ(out.data(), nullptr);
        }
    }
}

} // namespace
