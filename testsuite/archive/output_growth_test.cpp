// The decoder's output grows with the bytes really decoded: a size claim that
// the packed data does not back reserves no memory for the claim.
#include "rar_reader.h"
#include "rar_writer.h"
#include "test_data.h"
#include "unpack20.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using glimmer::rar::BitInput;
using glimmer::rar::MallocBuffer;
using glimmer::rar::Unpack20;
using glimmer::rar::UnpackResult;

} // namespace

// Decode gets only the packed bytes, never the archive around them, so its own claim argument is
// the sole size hint it has. The cases compare how big the output grew against that claim.
TEST(ArchiveOutputGrowth, FalseSizeClaimsReserveOnlyWhatIsDecoded) {
    const std::vector<uint8_t> text = archive_test::TextBytes(300000);
    const std::vector<uint8_t> archive = glimmer::rarwriter::BuildArchive({{"t.txt", text, 0}}, {});
    glimmer::rar::MemorySource source(archive.data(), archive.size());
    glimmer::rar::ArchiveListing listing;
    ASSERT_EQ(glimmer::rar::ListArchive(source, &listing), glimmer::rar::Status::kOk);
    ASSERT_EQ(listing.entries.size(), 1u);
    const glimmer::rar::FileEntry& e = listing.entries[0];
    ASSERT_LT(e.packSize, text.size() / 4); // really compressed

    // The entry's packed data is cut out of the archive at dataOffset through dataOffset +
    // packSize, the range the listing reports.
    std::vector<uint8_t> packed(archive.begin() + std::ptrdiff_t(e.dataOffset),
                                archive.begin() + std::ptrdiff_t(e.dataOffset + e.packSize));
    // Zeroed tail bytes let the bit reader look ahead past the last real byte. Decode is later
    // told the length without them, so they are never decoded as data.
    packed.resize(packed.size() + BitInput::kPadding, 0);
    struct Case {
        const char* what;
        std::vector<uint8_t> input;
        size_t claim;
        UnpackResult expected;
        size_t maxReserved;
    };
    // After the padding is subtracted again at the call, 1000 noise bytes are offered as data,
    // with seed 3.
    const std::vector<uint8_t> noise = archive_test::RandomBytes(1000 + BitInput::kPadding, 3);
    // maxReserved is the bound on out.size() after decoding. With 300000 text bytes it is 300000
    // for the true size, 2 * 300000 + 1024 = 601024 for the truncated claim, and 1 << 20 = 1048576
    // for noise.
    const Case cases[] = {
        {"true size", packed, text.size(), UnpackResult::Ok, text.size()},
        // The data ends long before the claimed 4 GiB: what was reserved
        // follows what was decoded, not the claim.
        {"4 GiB claim over real data", packed, 0xFFFFFFFFu, UnpackResult::Truncated, 2 * text.size() + 1024},
        {"4 GiB claim over noise", noise, 0xFFFFFFFFu, UnpackResult::BadData, 1 << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Unpack20 unpack;
        MallocBuffer out;
        const UnpackResult r =
            unpack.Decode(c.input.data(), c.input.size() - BitInput::kPadding, &out, c.claim, false, false);
        if (c.expected == UnpackResult::Ok) {
            ASSERT_EQ(r, UnpackResult::Ok);
            ASSERT_EQ(out.size(), text.size());
            EXPECT_EQ(std::memcmp(out.data(), text.data(), text.size()), 0);
        } else {
            // A false claim must end as an ordinary decode failure. NoMemory would mean the claim
            // itself drove an allocation.
            EXPECT_NE(r, UnpackResult::Ok);
            EXPECT_NE(r, UnpackResult::NoMemory);
        }
        // Checked after failures too: the buffer may only be as large as the bytes the packed data
        // really produced.
        EXPECT_LE(out.size(), c.maxReserved);
    }
}
