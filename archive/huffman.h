// Canonical prefix-code decoder for the RAR 2.x tables: codes are assigned in
// order of length, then symbol number, with lengths of 1 to 15 bits.
#pragma once

#include "bit_input.h"

#include <cstdint>

namespace glimmer::rar {

class HuffmanDecoder {
  public:
    static constexpr int kMaxSymbols = 298;
    static constexpr int kMaxLength = 15;

    // Builds the decoder from one code length per symbol (0 = unused). Fails
    // on an over-subscribed set of lengths; an incomplete set is accepted and
    // its unassigned codes decode as errors.
    bool Build(const uint8_t* lengths, int count);

    // The next symbol, or -1 for a code no symbol owns.
    int Decode(BitInput& in) const {
        const uint32_t bits = in.Peek16();
        const uint16_t e = quick_[bits >> (16 - kQuickBits)];
        if (e) {
            in.Skip(e >> 12);
            return e & 0xFFF;
        }
        return DecodeLong(in, bits);
    }

  private:
    static constexpr int kQuickBits = 10;

    int DecodeLong(BitInput& in, uint32_t bits) const;

    // (length << 12) | symbol for codes of at most kQuickBits, else 0.
    uint16_t quick_[1 << kQuickBits];
    // Left-justified 16-bit bounds of the codes of each length.
    uint32_t start_[kMaxLength + 2];
    uint32_t end_[kMaxLength + 2];
    uint16_t firstIndex_[kMaxLength + 2];
    uint16_t sorted_[kMaxSymbols];
};

} // namespace glimmer::rar
