// CRC-32 (reflected polynomial 0xEDB88320), as used for RAR entry data and,
// truncated to 16 bits, for RAR block headers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace glimmer::rar {

// The byte-wise lookup table; the cipher's key schedule uses it too.
const uint32_t* Crc32Table();

// Continues a CRC over more data: start with crc = 0, feed the previous result.
uint32_t Crc32Update(uint32_t crc, const void* data, size_t size);

inline uint32_t Crc32(const void* data, size_t size) {
    return Crc32Update(0, data, size);
}

} // namespace glimmer::rar
