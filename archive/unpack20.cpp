/*
 * Decodes RAR 2.0 compressed entry data into a caller's MallocBuffer. Decode reads the code tables
 * through ReadTables, unless it continues a solid stream, then loops over symbols: in LZ mode it
 * writes literals or copies matches through CopyMatch, and in audio mode each symbol is turned
 * into a byte by DecodeAudio's per-channel predictor. Several pieces of state outlive one call so
 * the next solid entry can go on from them: the previous code lengths (new ones are read as deltas
 * from them), the ring of four recent distances, the last match, the audio predictors and
 * history_, the tail of earlier output. ResetState clears all of it for an entry that starts
 * afresh, so the entries of one solid stream must be decoded in archive order on the same object.
 */
#include "unpack20.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace glimmer::rar {
namespace {

// As Decode reads them: 0-255 literals, 256 repeats the last match, 257-260 reuse one of four
// recent distances, 261-268 are short matches, 269 switches tables, and 270-297 pick a length
// code.
constexpr int kLiteralCodes = 298; // 256 literals, repeats, short matches, table switch, lengths
constexpr int kDistanceCodes = 48;
constexpr int kLengthCodes = 28; // lengths after a repeated distance
constexpr int kLevelCodes = 19;  // the code that carries the table's code lengths
constexpr int kAudioCodes = 257; // 256 deltas and the table switch
// The literal, distance and length code lengths are read as one run of 374 values and then split
// in that order.
constexpr int kLzTableSize = kLiteralCodes + kDistanceCodes + kLengthCodes;

constexpr uint8_t kLengthBits[kLengthCodes] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                               2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
constexpr uint8_t kDistanceBits[kDistanceCodes] = {
    0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,  7,  7,  8,  8,  9,  9,  10, 10,
    11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
constexpr uint8_t kShortBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

// The output reserved before decoding starts, when the entry is at least this long.
constexpr size_t kInitialOutput = 64 * 1024;

// Each code's base value follows from the extra-bit counts of the codes before it.
template <size_t N> struct Bases {
    uint32_t v[N];
    // Example from kShortBits {2,2,3,4,5,6,6,6}: the bases are 0, 4, 8, 16, 32, 64, 128, 192. Each
    // base is the previous one plus 2 to the power of the previous code's extra-bit count.
    constexpr explicit Bases(const uint8_t (&bits)[N]) : v() {
        uint32_t base = 0;
        for (size_t i = 0; i < N; ++i) {
            v[i] = base;
            base += 1u << bits[i];
        }
    }
};
constexpr Bases kLengthBase(kLengthBits);
constexpr Bases kDistanceBase(kDistanceBits);
constexpr Bases kShortBase(kShortBits);
static_assert(kLengthBase.v[27] == 224 && kDistanceBase.v[47] == 983040 && kShortBase.v[7] == 192);

// A code with no extra bits takes nothing from the input.
uint32_t ReadExtra(BitInput& in, unsigned bits) {
    return bits ? in.Read(bits) : 0;
}

} // namespace

void Unpack20::ResetState() {
    tablesRead_ = false;
    std::memset(oldLengths_, 0, sizeof(oldLengths_));
    std::memset(oldDist_, 0, sizeof(oldDist_));
    oldDistPtr_ = 0;
    lastDist_ = 0;
    lastLength_ = 0;
    audioMode_ = false;
    channels_ = 1;
    curChannel_ = 0;
    channelDelta_ = 0;
    std::memset(audio_, 0, sizeof(audio_));
    history_.clear();
}

bool Unpack20::ReadTables(BitInput& in) {
    // Cleared first, so a failure partway leaves a later solid entry failing with BadData instead
    // of decoding with half-built tables.
    tablesRead_ = false;
    const uint32_t header = in.Peek16();
    audioMode_ = (header & 0x8000) != 0;
    // The new lengths are added mod 16 to the old ones, so without this flag they are taken as
    // deltas from zero.
    if (!(header & 0x4000)) std::memset(oldLengths_, 0, sizeof(oldLengths_));
    in.Skip(2);
    int tableSize = kLzTableSize;
    if (audioMode_) {
        channels_ = int((header >> 12) & 3) + 1;
        // The current channel is kept when the new channel count still has it.
        if (curChannel_ >= channels_) curChannel_ = 0;
        in.Skip(2);
        tableSize = kAudioCodes * channels_;
    }

    uint8_t levelLengths[kLevelCodes];
    for (uint8_t& l : levelLengths)
        l = uint8_t(in.Read(4));
    HuffmanDecoder levels;
    if (!levels.Build(levelLengths, kLevelCodes)) return false;

    // Sized for four audio channels (1028 values), which also covers the 374 LZ lengths.
    uint8_t lengths[kAudioCodes * 4];
    int i = 0;
    while (i < tableSize) {
        // Past the end of the input only padding is read, and without this check it could go on
        // producing symbols.
        if (in.Overrun()) return false;
        const int sym = levels.Decode(in);
        if (sym < 0) return false;
        if (sym < 16) {
            lengths[i] = uint8_t((sym + oldLengths_[i]) & 0xF);
            ++i;
        } else if (sym == 16) {
            // Symbol 16 repeats the previous length 3 to 6 times, so it cannot come first.
            if (i == 0) return false;
            for (uint32_t n = in.Read(2) + 3; n > 0 && i < tableSize; --n, ++i)
                lengths[i] = lengths[i - 1];
        } else {
            // Symbol 17 writes 3 to 10 zeros and 18 writes 11 to 138. Runs that would pass
            // tableSize are cut short.
            const uint32_t zeros = sym == 17 ? in.Read(3) + 3 : in.Read(7) + 11;
            for (uint32_t n = zeros; n > 0 && i < tableSize; --n)
                lengths[i++] = 0;
        }
    }
    if (in.Overrun()) return false;

    if (audioMode_) {
        for (int c = 0; c < channels_; ++c)
            if (!audioTables_[c].Build(lengths + c * kAudioCodes, kAudioCodes)) return false;
    } else {
        if (!literal_.Build(lengths, kLiteralCodes) ||
            !distance_.Build(lengths + kLiteralCodes, kDistanceCodes) ||
            !length_.Build(lengths + kLiteralCodes + kDistanceCodes, kLengthCodes))
            return false;
    }
    // Only tableSize values are saved, so in audio mode the lengths beyond the current channel
    // count stay as they were.
    std::memcpy(oldLengths_, lengths, size_t(tableSize));
    tablesRead_ = true;
    return true;
}

// An encoder may end an entry with a table switch meant for the next entry of
// a solid stream; it is read here so that entry starts with the new tables.
void Unpack20::ReadTrailingTables(BitInput& in) {
    if (in.BytesLeft() < 5) return;
    const int sym = audioMode_ ? audioTables_[curChannel_].Decode(in) : literal_.Decode(in);
    // 256 is the table switch in audio mode and 269 in LZ mode. Any other symbol decoded here is
    // discarded.
    if (sym == (audioMode_ ? 256 : 269)) ReadTables(in);
}

// Predicts the byte from the last byte and the last four deltas, weighted by k, plus the other
// channel's delta, then subtracts the sent delta. Example: lastChar 100 with all weights 0
// predicts (800 >> 3) & 0xFF = 100, and a delta of 3 gives 97.
uint8_t Unpack20::DecodeAudio(int delta) {
    AudioChannel& v = audio_[curChannel_];
    ++v.byteCount;
    v.d[3] = v.d[2];
    v.d[2] = v.d[1];
    v.d[1] = v.lastDelta - v.d[0];
    v.d[0] = v.lastDelta;
    const int predicted = ((8 * v.lastChar + v.k[0] * v.d[0] + v.k[1] * v.d[1] + v.k[2] * v.d[2] +
                            v.k[3] * v.d[3] + v.k[4] * channelDelta_) >>
                           3) &
                          0xFF;
    const uint32_t ch = uint32_t(predicted - delta) & 0xFF;

    // Track how each predictor weight would have fared, and every 32 bytes
    // nudge the weight whose change would have given the smallest error.
    const int d = int(int8_t(uint8_t(delta))) * 8;
    const int candidates[5] = {v.d[0], v.d[1], v.d[2], v.d[3], channelDelta_};
    v.dif[0] += uint32_t(std::abs(d));
    for (int n = 0; n < 5; ++n) {
        v.dif[1 + 2 * n] += uint32_t(std::abs(d - candidates[n]));
        v.dif[2 + 2 * n] += uint32_t(std::abs(d + candidates[n]));
    }
    v.lastDelta = int8_t(uint8_t(ch - uint32_t(v.lastChar)));
    channelDelta_ = v.lastDelta;
    v.lastChar = int(ch);

    // Every 32nd byte all eleven sums are cleared. The weights stay within -17 to 16.
    if ((v.byteCount & 0x1F) == 0) {
        uint32_t minDif = v.dif[0];
        int best = 0;
        v.dif[0] = 0;
        for (int n = 1; n < 11; ++n) {
            if (v.dif[n] < minDif) {
                minDif = v.dif[n];
                best = n;
            }
            v.dif[n] = 0;
        }
        if (best > 0) {
            int& k = v.k[(best - 1) / 2];
            if (best & 1) {
                if (k >= -16) --k;
            } else {
                if (k < 16) ++k;
            }
        }
    }
    return uint8_t(ch);
}

bool Unpack20::CopyMatch(uint32_t length, uint32_t distance, uint8_t* out, size_t& pos, size_t outSize) {
    // The distance enters the ring even when nothing is copied, so the ring advances the same way
    // for every match.
    lastDist_ = oldDist_[oldDistPtr_++ & 3] = distance;
    lastLength_ = length;
    // A match is cut off at outSize. A zero distance fails only when some bytes remain to be
    // copied.
    const size_t n = std::min<size_t>(length, outSize - pos);
    if (n == 0) return true;
    if (distance == 0) return false;
    uint8_t* dst = out + pos;
    if (distance <= pos) {
        const uint8_t* src = dst - distance;
        if (distance >= n) {
            std::memcpy(dst, src, n);
        } else if (distance >= 8) {
            size_t i = 0;
            for (; i + 8 <= n; i += 8)
                std::memcpy(dst + i, src + i, 8);
            for (; i < n; ++i)
                dst[i] = src[i];
        } else {
            for (size_t i = 0; i < n; ++i)
                dst[i] = src[i];
        }
    } else {
        // The match starts in the output of earlier entries of a solid stream.
        if (distance > pos + history_.size()) return false;
        // Example: pos 10 and distance 15 give back 5. The first five bytes come from the last
        // five bytes of history_, and the rest from out[0] onward.
        size_t back = distance - pos; // bytes before this entry's start
        size_t i = 0;
        for (; i < n && back > 0; ++i, --back)
            dst[i] = history_[history_.size() - back];
        for (; i < n; ++i)
            dst[i] = out[pos + i - distance];
    }
    pos += n;
    return true;
}

// Keeps at most kMaxDistance bytes: only this entry's tail when it is that long, otherwise the
// newest old bytes that still fit, followed by this entry.
void Unpack20::KeepHistory(const uint8_t* out, size_t outSize) {
    if (outSize >= kMaxDistance) {
        history_.assign(out + outSize - kMaxDistance, out + outSize);
        return;
    }
    const size_t keepOld = std::min(history_.size(), kMaxDistance - outSize);
    history_.erase(history_.begin(), history_.end() - std::ptrdiff_t(keepOld));
    history_.insert(history_.end(), out, out + outSize);
}

UnpackResult Unpack20::Decode(const uint8_t* packed, size_t packedSize, MallocBuffer* output, size_t outSize,
                              bool solid, bool keepHistory) {
    BitInput in(packed, packedSize);
    // What is reserved up front is bounded by the input; the rest is added
    // as output is really produced.
    const size_t initial = std::min(outSize, std::max<size_t>(kInitialOutput, packedSize * 4));
    if (!output->Allocate(initial)) return UnpackResult::NoMemory;
    uint8_t* out = output->data();
    size_t capacity = initial;
    if (outSize == 0 && packedSize == 0) {
        // An empty entry stored with a compression method: nothing to decode.
        if (!solid) ResetState();
        return UnpackResult::Ok;
    }
    if (!solid) {
        ResetState();
        if (!ReadTables(in)) return in.Overrun() ? UnpackResult::Truncated : UnpackResult::BadData;
    } else if (!tablesRead_) {
        // A solid entry needs tables from an earlier entry of the same stream.
        return UnpackResult::BadData;
    }

    size_t pos = 0;
    while (pos < outSize) {
        if (in.Overrun()) return UnpackResult::Truncated;
        // Keeps at least kMaxSymbolOutput bytes of room past pos, or the whole outSize, by
        // doubling the capacity or going to pos plus that room, whichever is larger.
        if (capacity - pos < kMaxSymbolOutput && capacity < outSize) {
            const size_t grown = std::min(outSize, std::max(capacity * 2, pos + kMaxSymbolOutput));
            if (!output->Resize(grown)) return UnpackResult::NoMemory;
            out = output->data();
            capacity = grown;
        }
        if (audioMode_) {
            const int sym = audioTables_[curChannel_].Decode(in);
            if (sym < 0) return UnpackResult::BadData;
            if (sym == 256) {
                if (!ReadTables(in)) return UnpackResult::BadData;
                continue;
            }
            out[pos++] = DecodeAudio(sym);
            if (++curChannel_ == channels_) curChannel_ = 0;
            continue;
        }

        const int sym = literal_.Decode(in);
        if (sym < 256) {
            if (sym < 0) return UnpackResult::BadData;
            out[pos++] = uint8_t(sym);
            continue;
        }
        uint32_t length, distance;
        if (sym >= 270) {
            const int lc = sym - 270;
            length = kLengthBase.v[lc] + 3 + ReadExtra(in, kLengthBits[lc]);
            const int dc = distance_.Decode(in);
            if (dc < 0) return UnpackResult::BadData;
            distance = kDistanceBase.v[dc] + 1 + ReadExtra(in, kDistanceBits[dc]);
            // Long distances lengthen the match: +1 from 0x2000 and +2 from 0x40000.
            if (distance >= 0x2000) {
                ++length;
                if (distance >= 0x40000) ++length;
            }
        } else if (sym == 269) {
            if (!ReadTables(in)) return in.Overrun() ? UnpackResult::Truncated : UnpackResult::BadData;
            continue;
        } else if (sym == 256) {
            length = lastLength_;
            distance = lastDist_;
        } else if (sym < 261) {
            // Symbol 257 takes the most recent distance and 260 the fourth most recent, since
            // CopyMatch stores each one at oldDistPtr_ before incrementing it.
            distance = oldDist_[(oldDistPtr_ - uint32_t(sym - 256)) & 3];
            const int lc = length_.Decode(in);
            if (lc < 0) return UnpackResult::BadData;
            length = kLengthBase.v[lc] + 2 + ReadExtra(in, kLengthBits[lc]);
            // Example: a reused distance of 0x3000 with length code 0 gives 2 + 1 + 1 = 4.
            if (distance >= 0x101) {
                ++length;
                if (distance >= 0x2000) {
                    ++length;
                    if (distance >= 0x40000) ++length;
                }
            }
        } else {
            const int sc = sym - 261;
            // Example: symbol 268 gives distances 193 to 256 with 6 extra bits.
            distance = kShortBase.v[sc] + 1 + ReadExtra(in, kShortBits[sc]);
            length = 2;
        }
        if (!CopyMatch(length, distance, out, pos, outSize)) return UnpackResult::BadDistance;
    }
    // Reading past the end here means the last symbols were decoded from padding.
    if (in.Overrun()) return UnpackResult::Truncated;

    // Only after a fully decoded entry are trailing tables looked for and the history kept.
    ReadTrailingTables(in);
    if (keepHistory) KeepHistory(out, outSize);
    return UnpackResult::Ok;
}

} // namespace glimmer::rar
