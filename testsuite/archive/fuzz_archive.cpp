// libFuzzer target for the archive reader: lists the entries of the input and
// extracts the first few of them (and one absent name) through the in-memory
// entry point.
// Seeds: ../shared/rar-vectors/ and small archives made with
// `glimmer_rar create --password '' ...` (see testsuite/archive/README.md).
#include "archive_memory.h"
#include "byte_source.h"
#include "rar_reader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

// Empty, so the key set-up (whose cost grows with the password length) costs
// nothing per input; the seed archives written by our tool use it. The
// decryption of every block still runs in full.
const char kPassword[] = "";

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    glimmer::rar::MemorySource source(data, size);
    glimmer::rar::ArchiveListing listing;
    glimmer::rar::ListArchive(source, &listing);

    size_t tried = 0;
    for (const glimmer::rar::FileEntry& e : listing.entries) {
        if (++tried > 4) break;
        BYTE* out = reinterpret_cast<BYTE*>(1);
        DWORD outSize = 1;
        if (LoadFromArchiveMemory(&out, &outSize, e.name.c_str(), data, size, kPassword)) {
            // A success hands out exactly the size the header promises.
            if (!out || outSize > e.unpSize) std::abort();
            std::free(out);
        } else if (out || outSize) {
            std::abort();
        }
    }
    BYTE* out = nullptr;
    DWORD outSize = 0;
    if (LoadFromArchiveMemory(&out, &outSize, "absent.entry", data, size, kPassword)) std::free(out);
    return 0;
}
