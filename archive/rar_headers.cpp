#include "rar_headers.h"

#include "crc32.h"

#include <cstring>
#include <vector>

namespace glimmer::rar {
namespace {

uint16_t LE16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
uint32_t LE32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A header's CRC is the low half of the CRC-32 of its bytes after the CRC
// field, up to `end`.
bool HeaderCrcMatches(const uint8_t* header, size_t end) {
    return (Crc32(header + 2, end - 2) & 0xFFFF) == LE16(header);
}

// Length of the extended-time record at p (at most `avail` bytes), or 0 when
// it does not fit.
size_t ExtTimeLength(const uint8_t* p, size_t avail) {
    if (avail < 2) return 0;
    const uint16_t flags = LE16(p);
    size_t len = 2;
    for (int i = 0; i < 4; ++i) {
        const unsigned mode = flags >> ((3 - i) * 4);
        if (!(mode & 8)) continue;
        if (i != 0) len += 4; // the modification time reuses the DOS time of the header
        len += mode & 3;
    }
    return len <= avail ? len : 0;
}

} // namespace

const char* StatusText(Status status) {
    switch (status) {
    case Status::kOk:
        return "ok";
    case Status::kEnd:
        return "end of archive";
    case Status::kOpenFailed:
        return "cannot open or read the archive";
    case Status::kNotRar:
        return "not a RAR archive";
    case Status::kBadHeader:
        return "damaged header";
    case Status::kTruncated:
        return "archive is truncated";
    case Status::kUnsupported:
        return "unsupported archive feature";
    case Status::kNotFound:
        return "entry not found";
    case Status::kBadData:
        return "damaged data or wrong password";
    case Status::kCrcMismatch:
        return "CRC mismatch (damaged data or wrong password)";
    case Status::kTooLarge:
        return "entry sizes out of range";
    case Status::kNoMemory:
        return "out of memory";
    }
    return "unknown error";
}

Status HeaderReader::Open() {
    uint8_t marker[sizeof(kMarker)];
    if (!source_.ReadAt(0, marker, sizeof(marker))) return Status::kNotRar;
    if (std::memcmp(marker, kMarker, sizeof(kMarker)) != 0) return Status::kNotRar;

    uint8_t head[kMainHeaderSize];
    if (!source_.ReadAt(sizeof(kMarker), head, kBaseHeaderSize)) return Status::kTruncated;
    const uint16_t size = LE16(head + 5);
    if (head[2] != kBlockMain || size < kMainHeaderSize) return Status::kBadHeader;
    std::vector<uint8_t> header(size);
    if (!source_.ReadAt(sizeof(kMarker), header.data(), size)) return Status::kTruncated;
    mainFlags_ = LE16(&header[3]);
    // An embedded archive comment is not covered by the main header's CRC.
    const size_t crcEnd = (mainFlags_ & kMainComment) ? kMainHeaderSize : size;
    if (!HeaderCrcMatches(header.data(), crcEnd)) return Status::kBadHeader;
    if (mainFlags_ & (kMainVolume | kMainEncryptedHeaders)) return Status::kUnsupported;
    offset_ = sizeof(kMarker) + uint64_t(size);
    return Status::kOk;
}

Status HeaderReader::Next(FileEntry* entry) {
    for (;;) {
        const uint64_t total = source_.Size();
        if (offset_ >= total || total - offset_ < kBaseHeaderSize) return Status::kEnd;
        uint8_t base[kBaseHeaderSize];
        if (!source_.ReadAt(offset_, base, sizeof(base))) return Status::kOpenFailed;
        const uint8_t type = base[2];
        const uint16_t flags = LE16(base + 3);
        const uint16_t size = LE16(base + 5);
        if (size < kBaseHeaderSize) return Status::kBadHeader;
        if (type == kBlockEnd) return Status::kEnd;

        std::vector<uint8_t> h(size);
        if (!source_.ReadAt(offset_, h.data(), size)) return Status::kTruncated;
        uint64_t dataSize = 0;
        if (flags & kFlagLongBlock) {
            if (size < kBaseHeaderSize + 4) return Status::kBadHeader;
            dataSize = LE32(&h[7]);
        }

        if (type == kBlockComment) {
            // A comment block's CRC covers its fixed part only.
            if (size < kCommentHeaderSize || !HeaderCrcMatches(h.data(), kCommentHeaderSize))
                return Status::kBadHeader;
        }
        if (type != kBlockFile) {
            offset_ += size + dataSize;
            continue;
        }

        if (size < kFileHeaderSize) return Status::kBadHeader;
        FileEntry e;
        e.flags = flags;
        e.packSize = LE32(&h[7]);
        e.unpSize = LE32(&h[11]);
        e.hostOs = h[15];
        e.crc = LE32(&h[16]);
        e.dosTime = LE32(&h[20]);
        e.unpVer = h[24];
        e.method = h[25];
        const uint16_t nameSize = LE16(&h[26]);
        e.attributes = LE32(&h[28]);
        size_t pos = kFileHeaderSize;
        if (flags & kFileLarge) {
            if (size < pos + 8) return Status::kBadHeader;
            e.packSize |= uint64_t(LE32(&h[pos])) << 32;
            e.unpSize |= uint64_t(LE32(&h[pos + 4])) << 32;
            pos += 8;
        }
        if (nameSize == 0 || size < pos + nameSize) return Status::kBadHeader;
        const char* name = reinterpret_cast<const char*>(&h[pos]);
        // A Unicode name follows the 8-bit one after a NUL; without the NUL
        // the whole field is the name.
        e.name.assign(name, strnlen(name, nameSize));
        pos += nameSize;
        if (flags & kFileSalt) {
            if (size < pos + kSaltSize) return Status::kBadHeader;
            pos += kSaltSize;
        }
        if (flags & kFileExtTime) {
            const size_t len = ExtTimeLength(h.data() + pos, size - pos);
            if (!len) return Status::kBadHeader;
            pos += len;
        }
        // An embedded file comment follows the parsed fields and is not
        // covered by the header's CRC.
        if (!HeaderCrcMatches(h.data(), (flags & kFileComment) ? pos : size)) return Status::kBadHeader;

        e.dataOffset = offset_ + size;
        if (e.packSize > total || e.dataOffset > total - e.packSize) {
            // The header is sound but its data runs past the end of the file.
            offset_ = total;
        } else {
            offset_ = e.dataOffset + e.packSize;
        }
        *entry = std::move(e);
        return Status::kOk;
    }
}

} // namespace glimmer::rar
