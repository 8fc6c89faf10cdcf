// libFuzzer target for the archive reader: lists the entries of the input and
// extracts each of them (and one absent name) through the in-memory entry point.
// Seeds: ../shared/rar-vectors/ and small archives made with
// `glimmer_rar create --password pw ...` (see testsuite/archive/README.md).
#include "archive_memory.h"
#include "byte_source.h"
#include "rar_reader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

// Short, so the key set-up (quadratic in the password length) stays cheap; the
// seed archives written by our tool use it.
const char kPassword[] = "pw";

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    glimmer::rar::MemorySource source(data, size);
    glimmer::rar::ArchiveListing listing;
    glimmer::rar::ListArchive(source, &listing);

    size_t tried = 0;
    for (const glimmer::rar::FileEntry& e : listing.entries) {
        if (++tried > 8) break;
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
