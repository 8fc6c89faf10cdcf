/*
 * Serializes entries into one in-memory RAR 2.x archive: the marker, a main header, then a file
 * header followed by the packed bytes of each entry. Every header starts with a two-byte zero
 * placeholder, which AppendHeader fills with a CRC over the rest. Entry data is stored as is,
 * compressed on its own, or, in solid mode, compressed as a slice of one concatenated buffer by a
 * single encoder. Encryption runs last, on the packed bytes.
 */
#include "rar_writer.h"

#include "crc32.h"
#include "crypt20.h"
#include "lz20_encoder.h"
#include "rar_format.h"

#include <stdexcept>

namespace glimmer::rarwriter {
namespace {

using namespace glimmer::rar;

constexpr uint8_t kUnpackVersion = 20;
constexpr uint16_t kDict1M = 0x0080;
constexpr uint32_t kAttrArchive = 0x20;
constexpr uint8_t kMethodNormal = 0x33;

void Put16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
    Put16(v, uint16_t(x));
    Put16(v, uint16_t(x >> 16));
}

// Fills in the header CRC and appends the header.
void AppendHeader(std::vector<uint8_t>& out, std::vector<uint8_t> header) {
    // The CRC skips the two CRC bytes themselves, and only the low 16 bits of the CRC-32 are kept,
    // stored little-endian.
    const uint16_t crc = uint16_t(Crc32(header.data() + 2, header.size() - 2));
    header[0] = uint8_t(crc);
    header[1] = uint8_t(crc >> 8);
    out.insert(out.end(), header.begin(), header.end());
}

uint32_t DosTime(std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    // Times before 1980 cannot be encoded, so they map to year offset 0, month 1, day 1, which is
    // 0x00210000.
    if (tm.tm_year < 80) return (0u << 25) | (1u << 21) | (1u << 16); // 1980-01-01 00:00
    // The year field holds offsets 0..127 in 7 bits, so later years clamp to 2107; seconds are
    // stored halved.
    if (tm.tm_year > 80 + 127) tm.tm_year = 80 + 127;
    return uint32_t(tm.tm_year - 80) << 25 | uint32_t(tm.tm_mon + 1) << 21 | uint32_t(tm.tm_mday) << 16 |
           uint32_t(tm.tm_hour) << 11 | uint32_t(tm.tm_min) << 5 | uint32_t(tm.tm_sec / 2);
}

} // namespace

std::vector<uint8_t> BuildArchive(const std::vector<ArchiveEntry>& entries, const WriteOptions& options) {
    for (const ArchiveEntry& e : entries) {
        // All entries are checked before any byte is produced, so a bad entry throws without
        // partial output.
        if (e.name.empty() || e.name.size() > 1023) throw std::invalid_argument("bad entry name: " + e.name);
        if (e.data.size() >= 0xFFFFFFF0u) throw std::invalid_argument("entry too large: " + e.name);
    }
    // With compress off the archive is never solid.
    const bool solid = options.solid && options.compress;

    std::vector<uint8_t> out(std::begin(kMarker), std::end(kMarker));
    std::vector<uint8_t> main;
    Put16(main, 0);
    main.push_back(kBlockMain);
    Put16(main, solid ? kMainSolid : 0);
    Put16(main, kMainHeaderSize);
    Put16(main, 0); // reserved
    Put32(main, 0); // reserved
    AppendHeader(out, main);

    // A solid stream runs through one buffer holding all its entries.
    std::vector<uint8_t> stream;
    if (solid)
        for (const ArchiveEntry& e : entries)
            stream.insert(stream.end(), e.data.begin(), e.data.end());

    Lz20Encoder encoder;
    bool streamStarted = false;
    size_t streamPos = 0;
    for (const ArchiveEntry& e : entries) {
        // Empty entries are stored: there is nothing to compress, and a
        // stored entry leaves a solid stream untouched.
        const bool compress = options.compress && !e.data.empty();
        std::vector<uint8_t> packed;
        uint16_t flags = kFlagLongBlock | kDict1M;
        if (compress && solid) {
            // The encoder sees the whole concatenated buffer but emits only the slice [streamPos,
            // streamPos + size); the last argument continues the state of earlier entries, and
            // each compressed entry after the first gets the solid flag.
            packed = encoder.Encode(stream.data(), stream.size(), streamPos, streamPos + e.data.size(),
                                    streamStarted);
            if (streamStarted) flags |= kFileSolid;
            streamStarted = true;
        } else if (compress) {
            packed = encoder.Encode(e.data.data(), e.data.size(), 0, e.data.size(), false);
        } else {
            packed = e.data;
        }
        if (solid) streamPos += e.data.size();

        if (options.encrypt) {
            flags |= kFileEncrypted;
            // Zero padding rounds the packed size up to a whole cipher block; the header records
            // this padded size, while the unpacked size and CRC describe the original data.
            packed.resize((packed.size() + Rar20Cipher::kBlockSize - 1) / Rar20Cipher::kBlockSize *
                              Rar20Cipher::kBlockSize,
                          0);
            // A fresh cipher per entry restarts the cipher state for each file.
            Rar20Cipher cipher(options.password.c_str());
            cipher.Encrypt(packed.data(), packed.size());
        }
        if (packed.size() > 0xFFFFFFFFu) throw std::invalid_argument("packed entry too large: " + e.name);

        std::vector<uint8_t> h;
        Put16(h, 0);
        h.push_back(kBlockFile);
        Put16(h, flags);
        Put16(h, uint16_t(kFileHeaderSize + e.name.size()));
        Put32(h, uint32_t(packed.size()));
        Put32(h, uint32_t(e.data.size()));
        h.push_back(kHostWin32);
        Put32(h, Crc32(e.data.data(), e.data.size()));
        Put32(h, DosTime(e.mtime));
        h.push_back(kUnpackVersion);
        h.push_back(compress ? kMethodNormal : kMethodStore);
        Put16(h, uint16_t(e.name.size()));
        Put32(h, kAttrArchive);
        h.insert(h.end(), e.name.begin(), e.name.end());
        AppendHeader(out, std::move(h));
        out.insert(out.end(), packed.begin(), packed.end());
    }
    return out;
}

} // namespace glimmer::rarwriter
