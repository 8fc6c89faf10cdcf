/*
 * Build turns per-symbol code lengths into canonical codes: each length owns a range of
 * left-aligned 16-bit codes in start_ and end_ and a run of symbols in sorted_, in symbol order.
 * Codes of up to kQuickBits bits are also spread over quick_ for one-lookup decoding; DecodeLong
 * scans longer lengths upward.
 */
#include "huffman.h"

#include <cstring>

namespace glimmer::rar {

bool HuffmanDecoder::Build(const uint8_t* lengths, int count) {
    if (count > kMaxSymbols) return false;
    uint32_t lengthCount[kMaxLength + 1] = {};
    for (int i = 0; i < count; ++i) {
        if (lengths[i] > kMaxLength) return false;
        ++lengthCount[lengths[i]];
    }
    lengthCount[0] = 0;

    uint32_t code = 0; // first code of the current length, as a length-bit number
    uint16_t index = 0;
    uint16_t nextIndex[kMaxLength + 1] = {};
    for (int len = 1; len <= kMaxLength; ++len) {
        code = (code + lengthCount[len - 1]) << 1;
        // Rejects over-subscribed lengths: three symbols of length 1 need 3 codes where only 2
        // exist.
        if (code + lengthCount[len] > (1u << len)) return false;
        start_[len] = code << (16 - len);
        end_[len] = (code + lengthCount[len]) << (16 - len);
        firstIndex_[len] = index;
        nextIndex[len] = index;
        index = uint16_t(index + lengthCount[len]);
    }
    for (int i = 0; i < count; ++i)
        if (lengths[i]) sorted_[nextIndex[lengths[i]]++] = uint16_t(i);

    std::memset(quick_, 0, sizeof(quick_));
    for (int len = 1; len <= kQuickBits; ++len) {
        const uint32_t first = start_[len] >> (16 - kQuickBits);
        const uint32_t span = 1u << (kQuickBits - len);
        for (uint32_t n = 0; n < lengthCount[len]; ++n) {
            // The length sits from bit 12 up and the symbol below; the entry fills span slots, one
            // per value of the unused quick bits.
            const uint16_t entry = uint16_t(len << 12 | sorted_[firstIndex_[len] + n]);
            for (uint32_t k = 0; k < span; ++k)
                quick_[first + n * span + k] = entry;
        }
    }
    return true;
}

int HuffmanDecoder::DecodeLong(BitInput& in, uint32_t bits) const {
    for (int len = kQuickBits + 1; len <= kMaxLength; ++len) {
        if (bits < end_[len]) {
            // Below this length's first code lies unassigned code space, so the stream cannot be
            // decoded.
            if (bits < start_[len]) return -1;
            in.Skip(len);
            return sorted_[firstIndex_[len] + ((bits - start_[len]) >> (16 - len))];
        }
    }
    return -1;
}

} // namespace glimmer::rar
