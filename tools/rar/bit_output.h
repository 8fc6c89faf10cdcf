// MSB-first bit writer, the mirror of the reader's bit order.
#pragma once

#include <cstdint>
#include <vector>

namespace glimmer::rarwriter {

class BitOutput {
  public:
    explicit BitOutput(std::vector<uint8_t>& out) : out_(out) {}

    // Appends the low `count` bits of value (count <= 32), highest first.
    void Put(uint32_t value, unsigned count) {
        if (!count) return;
        acc_ = (acc_ << count) | (value & ((uint64_t(1) << count) - 1));
        pending_ += count;
        while (pending_ >= 8) {
            pending_ -= 8;
            out_.push_back(uint8_t(acc_ >> pending_));
        }
        acc_ &= (uint64_t(1) << pending_) - 1;
    }
    // Pads the last byte with zero bits.
    void Flush() {
        if (pending_) Put(0, 8 - pending_);
    }

  private:
    std::vector<uint8_t>& out_;
    uint64_t acc_ = 0;
    unsigned pending_ = 0;
};

} // namespace glimmer::rarwriter
