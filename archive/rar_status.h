// Outcome of an archive operation.
#pragma once

namespace glimmer::rar {

enum class Status {
    kOk,
    kEnd,         // no more entries
    kOpenFailed,  // the archive cannot be opened or read
    kNotRar,      // no RAR marker at the start
    kBadHeader,   // a header is malformed or fails its CRC
    kTruncated,   // the archive ends inside a header or an entry's data
    kUnsupported, // volumes, other compression or encryption versions
    kNotFound,    // no entry of that name
    kBadData,     // compressed data cannot be decoded (or wrong password)
    kCrcMismatch, // decoded data does not match the stored CRC (or wrong password)
    kTooLarge,    // sizes beyond what the entry's data can hold or the caller can take
    kNoMemory,
};

const char* StatusText(Status status);

} // namespace glimmer::rar
