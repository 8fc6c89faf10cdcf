// Block types, flags and fixed sizes of the RAR 1.5 - 2.x archive layout.
//
// Every block starts with a 7-byte header: CRC (16 bits), type, flags (16
// bits), header size (16 bits). Blocks with the long-block flag carry a 32-bit
// data size after it; the data follows the header.
#pragma once

#include <cstdint>

namespace glimmer::rar {

inline constexpr uint8_t kMarker[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};

enum BlockType : uint8_t {
    kBlockMarker = 0x72,
    kBlockMain = 0x73,
    kBlockFile = 0x74,
    kBlockComment = 0x75,
    kBlockEnd = 0x7B,
};

// Flags of every block.
inline constexpr uint16_t kFlagLongBlock = 0x8000;

// Main header flags.
inline constexpr uint16_t kMainVolume = 0x0001;
inline constexpr uint16_t kMainComment = 0x0002;
inline constexpr uint16_t kMainSolid = 0x0008;
inline constexpr uint16_t kMainEncryptedHeaders = 0x0080;

// File header flags.
inline constexpr uint16_t kFileSplitBefore = 0x0001;
inline constexpr uint16_t kFileSplitAfter = 0x0002;
inline constexpr uint16_t kFileEncrypted = 0x0004;
inline constexpr uint16_t kFileComment = 0x0008;
inline constexpr uint16_t kFileSolid = 0x0010;
inline constexpr uint16_t kFileDictMask = 0x00E0;
inline constexpr uint16_t kFileDictDirectory = 0x00E0;
inline constexpr uint16_t kFileLarge = 0x0100;
inline constexpr uint16_t kFileUnicodeName = 0x0200;
inline constexpr uint16_t kFileSalt = 0x0400;
inline constexpr uint16_t kFileExtTime = 0x1000;

inline constexpr uint16_t kBaseHeaderSize = 7;
inline constexpr uint16_t kMainHeaderSize = 13;
inline constexpr uint16_t kCommentHeaderSize = 13;
inline constexpr uint16_t kFileHeaderSize = 32;
inline constexpr uint16_t kSaltSize = 8;

inline constexpr uint8_t kMethodStore = 0x30;
inline constexpr uint8_t kMethodBest = 0x35;

inline constexpr uint8_t kHostMsDos = 0;
inline constexpr uint8_t kHostWin32 = 2;

} // namespace glimmer::rar
