// Decoder for RAR 2.0 compressed data (unpack versions 20 and 26): LZ matches
// and literals under three prefix-code tables, or the multimedia (audio) mode
// with one table per channel and adaptive linear prediction.
//
// One Unpack20 object carries the state of a solid stream from entry to entry:
// tables, recent distances, audio predictors and the tail of the output.
#pragma once

#include "bit_input.h"
#include "huffman.h"
#include "malloc_buffer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace glimmer::rar {

enum class UnpackResult { Ok, BadData, Truncated, BadDistance, NoMemory };

class Unpack20 {
  public:
    // The largest match distance the format can express.
    static constexpr size_t kMaxDistance = 0x100000;

    // Decodes one entry of outSize bytes into out. `packed` must be followed
    // by BitInput::kPadding readable bytes. The output buffer is grown as the
    // decoded bytes arrive, never beyond outSize, so a size claim that the
    // data does not back costs no memory; on success out holds exactly
    // outSize bytes. Matches running past the end are cut there. With `solid`
    // the entry continues the state left by the previous Decode; otherwise all
    // state starts afresh. With `keepHistory` the end of the output is kept
    // for a following solid entry to copy from.
    UnpackResult Decode(const uint8_t* packed, size_t packedSize, MallocBuffer* out, size_t outSize,
                        bool solid, bool keepHistory);

    // The longest output one symbol produces (a match).
    static constexpr size_t kMaxSymbolOutput = 261;

  private:
    struct AudioChannel {
        int k[5];
        int d[4];
        int lastDelta;
        uint32_t dif[11];
        uint32_t byteCount;
        int lastChar;
    };

    void ResetState();
    bool ReadTables(BitInput& in);
    void ReadTrailingTables(BitInput& in);
    uint8_t DecodeAudio(int delta);
    bool CopyMatch(uint32_t length, uint32_t distance, uint8_t* out, size_t& pos, size_t outSize);
    void KeepHistory(const uint8_t* out, size_t outSize);

    HuffmanDecoder literal_, distance_, length_;
    HuffmanDecoder audioTables_[4];
    uint8_t oldLengths_[257 * 4];
    bool tablesRead_ = false;

    uint32_t oldDist_[4];
    uint32_t oldDistPtr_;
    uint32_t lastDist_;
    uint32_t lastLength_;

    bool audioMode_;
    int channels_;
    int curChannel_;
    int channelDelta_;
    AudioChannel audio_[4];

    std::vector<uint8_t> history_;
};

} // namespace glimmer::rar
