// Listing and extraction of RAR 2.x archives: stored and RAR 2.0 compressed
// entries (unpack versions 20 and 26), solid archives, RAR 2.0 encryption.
#pragma once

#include "byte_source.h"
#include "malloc_buffer.h"
#include "rar_headers.h"
#include "rar_status.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace glimmer::rar {

struct ArchiveListing {
    uint16_t mainFlags = 0;
    std::vector<FileEntry> entries;
};

Status ListArchive(ByteSource& source, ArchiveListing* listing);

// Entry names match ignoring ASCII case, as file names do on Windows; the
// first matching entry wins. password may be null for archives without
// encryption.
Status ExtractEntry(ByteSource& source, const char* entryName, const char* password, MallocBuffer* out);

// The largest entry this reader hands out (the callers keep sizes in 32 bits).
inline constexpr uint64_t kMaxEntrySize = 0xFFFFFFFFu;

} // namespace glimmer::rar
