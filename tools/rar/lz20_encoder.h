// Compressor for RAR 2.0 data: greedy LZ matching over a window of up to
// 1 MiB, coded with the format's three prefix-code tables, new tables every
// block of symbols.
//
// The encoder mirrors the decoder's state (recent distances, the last match,
// the tables in force) so it can use the cheap repeat codes and continue a
// solid stream from one entry to the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace glimmer::rarwriter {

class Lz20Encoder {
  public:
    Lz20Encoder();
    ~Lz20Encoder();

    // Compresses data[start, end). Bytes of data before `start` are earlier
    // entries of the same solid stream and may be copied from; with
    // `continueSolid` false the stream starts afresh and start must be 0.
    // Successive calls of one solid stream must pass the same buffer, with
    // `start` equal to the previous `end`.
    std::vector<uint8_t> Encode(const uint8_t* data, size_t dataSize, size_t start, size_t end,
                                bool continueSolid);

  private:
    struct State;
    std::unique_ptr<State> s_;
};

} // namespace glimmer::rarwriter
