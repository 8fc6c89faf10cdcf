// Builds RAR 2.x archives (unpack version 20): stored or RAR 2.0 compressed
// entries, optionally solid, optionally RAR 2.0 encrypted.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace glimmer::rarwriter {

struct ArchiveEntry {
    std::string name; // stored as given (8-bit, no Unicode form)
    std::vector<uint8_t> data;
    std::time_t mtime = 0; // written as a DOS date and time in UTC (clamped to 1980..2107)
};

struct WriteOptions {
    bool compress = true;
    bool solid = false; // compressed entries continue one stream
    bool encrypt = false;
    std::string password; // used when encrypt is set
};

// The complete archive. Throws std::invalid_argument for entries it cannot
// hold (names of 0 or more than 1023 bytes, entries of 4 GiB or more).
std::vector<uint8_t> BuildArchive(const std::vector<ArchiveEntry>& entries, const WriteOptions& options);

} // namespace glimmer::rarwriter
