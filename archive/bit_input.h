// MSB-first bit reader over a packed RAR 2.x stream.
//
// The buffer must be followed by BitInput::kPadding readable bytes (zeros), so
// that peeking never needs a bounds test; the decoder instead checks Overrun()
// once per symbol, and a stream that consumes more bits than it holds is
// rejected as truncated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace glimmer::rar {

class BitInput {
  public:
    static constexpr size_t kPadding = 64;

    BitInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // The next 16 bits, first bit in the top position.
    uint32_t Peek16() const {
        uint32_t v;
        std::memcpy(&v, data_ + (bitPos_ >> 3), 4);
        return (__builtin_bswap32(v) << (bitPos_ & 7)) >> 16;
    }
    void Skip(unsigned bits) { bitPos_ += bits; }
    uint32_t Read(unsigned bits) {
        const uint32_t v = Peek16() >> (16 - bits);
        Skip(bits);
        return v;
    }

    bool Overrun() const { return bitPos_ > size_ * 8; }
    // Whole bytes not yet touched by the read position.
    size_t BytesLeft() const { return Overrun() ? 0 : size_ - (bitPos_ >> 3); }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t bitPos_ = 0;
};

} // namespace glimmer::rar
