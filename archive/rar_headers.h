// Walks the blocks of a RAR 2.x archive: marker, main header, then file
// headers (other blocks are skipped), checking each header's CRC.
#pragma once

#include "byte_source.h"
#include "rar_format.h"
#include "rar_status.h"

#include <cstdint>
#include <string>

namespace glimmer::rar {

struct FileEntry {
    std::string name; // the 8-bit name (the part before the Unicode form, if any)
    uint16_t flags = 0;
    uint64_t packSize = 0;
    uint64_t unpSize = 0;
    uint8_t hostOs = 0;
    uint32_t crc = 0;
    uint32_t dosTime = 0;
    uint8_t unpVer = 0;
    uint8_t method = 0;
    uint32_t attributes = 0;
    uint64_t dataOffset = 0;

    bool IsDirectory() const { return (flags & kFileDictMask) == kFileDictDirectory; }
    bool IsEncrypted() const { return (flags & kFileEncrypted) != 0; }
    bool IsSolid() const { return (flags & kFileSolid) != 0; }
    bool IsSplit() const { return (flags & (kFileSplitBefore | kFileSplitAfter)) != 0; }
    bool IsStored() const { return method == kMethodStore; }
};

class HeaderReader {
  public:
    explicit HeaderReader(ByteSource& source) : source_(source) {}

    // Checks the marker and reads the main header.
    Status Open();
    uint16_t MainFlags() const { return mainFlags_; }
    bool IsSolid() const { return (mainFlags_ & kMainSolid) != 0; }

    // The next file header; kEnd after the last one.
    Status Next(FileEntry* entry);

  private:
    ByteSource& source_;
    uint64_t offset_ = 0;
    uint16_t mainFlags_ = 0;
};

} // namespace glimmer::rar
