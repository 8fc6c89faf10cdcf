#include "lz20_encoder.h"

#include "bit_output.h"
#include "huffman_builder.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace glimmer::rarwriter {
namespace {

constexpr int kLiteralCodes = 298;
constexpr int kDistanceCodes = 48;
constexpr int kLengthCodes = 28;
constexpr int kLevelCodes = 19;
constexpr unsigned kMaxCodeLength = 15;

constexpr int kRepeatLast = 256;  // the last match again
constexpr int kRepeatFirst = 257; // 257..260: one of the four recent distances, new length
constexpr int kShortFirst = 261;  // 261..268: length 2, distance up to 256
constexpr int kNewTables = 269;
constexpr int kLongFirst = 270; // 270..297: length code, then a distance code

constexpr uint8_t kLengthBits[kLengthCodes] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                               2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
constexpr uint8_t kDistanceBits[kDistanceCodes] = {
    0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,  7,  7,  8,  8,  9,  9,  10, 10,
    11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
constexpr uint8_t kShortBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

constexpr size_t kWindow = 0x100000; // largest distance
constexpr size_t kMaxMatch = 260;    // longest length any code can carry
constexpr int kHashBits = 17;
constexpr int kMaxChain = 48;
constexpr size_t kBlockSymbols = 1 << 18; // symbols between table changes

struct CodeBase {
    uint32_t base[kDistanceCodes];
    int count;
};

template <size_t N> constexpr CodeBase MakeBases(const uint8_t (&bits)[N]) {
    CodeBase b{};
    uint32_t v = 0;
    for (size_t i = 0; i < N; ++i) {
        b.base[i] = v;
        v += 1u << bits[i];
    }
    b.count = int(N);
    return b;
}
constexpr CodeBase kLengthBase = MakeBases(kLengthBits);
constexpr CodeBase kDistanceBase = MakeBases(kDistanceBits);
constexpr CodeBase kShortBase = MakeBases(kShortBits);

int CodeFor(const CodeBase& b, uint32_t value) {
    return int(std::upper_bound(b.base, b.base + b.count, value) - b.base) - 1;
}

// Lengths grow by one at each distance threshold; the thresholds differ
// between the repeat codes (from 0x101) and the long codes (from 0x2000).
unsigned RepeatBonus(uint32_t d) {
    return (d >= 0x101) + (d >= 0x2000) + (d >= 0x40000);
}
unsigned LongBonus(uint32_t d) {
    return (d >= 0x2000) + (d >= 0x40000);
}

// One coded symbol: the main-table symbol, then the fields that follow it.
struct Symbol {
    uint16_t sym;
    uint8_t extraBits; // extra bits right after sym (length of a long match, short distance)
    int8_t second;     // distance code (long) or length code (repeat), -1 if none
    uint8_t secondBits;
    uint32_t extra;
    uint32_t secondExtra;
};

struct Tables {
    std::vector<uint8_t> len[3];
    std::vector<uint16_t> code[3];
};

} // namespace

struct Lz20Encoder::State {
    // Decoder mirror.
    uint32_t oldDist[4] = {};
    uint32_t oldDistPtr = 0;
    uint32_t lastDist = 0;
    uint32_t lastLength = 0;
    Tables current; // tables in force at the end of the last block
    bool haveTables = false;

    // Match finder over the solid stream, by absolute position.
    std::vector<int32_t> head;
    std::vector<int32_t> prev;
    std::vector<int32_t> head2; // last position of each 2-byte sequence
    size_t inserted = 0;        // positions below this are in the chains

    void Reset() {
        std::memset(oldDist, 0, sizeof(oldDist));
        oldDistPtr = 0;
        lastDist = lastLength = 0;
        haveTables = false;
        head.assign(size_t(1) << kHashBits, -1);
        prev.assign(kWindow, -1);
        head2.assign(65536, -1);
        inserted = 0;
    }

    static uint32_t Hash(const uint8_t* p) {
        return ((uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]) * 2654435761u) >> (32 - kHashBits);
    }

    void InsertUpTo(const uint8_t* data, size_t dataSize, size_t pos) {
        for (; inserted < pos; ++inserted) {
            const size_t i = inserted;
            if (i + 1 < dataSize) head2[size_t(data[i]) << 8 | data[i + 1]] = int32_t(i);
            if (i + 3 > dataSize) continue;
            const uint32_t h = Hash(data + i);
            prev[i & (kWindow - 1)] = head[h];
            head[h] = int32_t(i);
        }
    }

    void Push(uint32_t length, uint32_t distance) {
        lastDist = oldDist[oldDistPtr++ & 3] = distance;
        lastLength = length;
    }
};

namespace {

size_t MatchLength(const uint8_t* a, const uint8_t* b, size_t max) {
    size_t n = 0;
    while (n + 8 <= max) {
        uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y) return n + size_t(__builtin_ctzll(x ^ y) / 8);
        n += 8;
    }
    while (n < max && a[n] == b[n])
        ++n;
    return n;
}

// Main table: symbols, with 269 always present so a later block or a solid
// successor can switch tables, and a literal holding the shortest code so
// that zero padding after the data never reads as a table switch.
Tables BuildTables(const std::vector<Symbol>& symbols) {
    std::vector<uint32_t> counts[3] = {std::vector<uint32_t>(kLiteralCodes),
                                       std::vector<uint32_t>(kDistanceCodes),
                                       std::vector<uint32_t>(kLengthCodes)};
    for (const Symbol& s : symbols) {
        ++counts[0][s.sym];
        if (s.second >= 0) ++counts[s.sym >= kLongFirst ? 1 : 2][size_t(s.second)];
    }
    counts[0][kNewTables] = std::max(counts[0][kNewTables], 1u);
    counts[0][0] = std::max(counts[0][0], 1u);
    for (int t = 1; t < 3; ++t) {
        counts[t][0] = std::max(counts[t][0], 1u);
        counts[t][1] = std::max(counts[t][1], 1u);
    }
    Tables tables;
    for (int t = 0; t < 3; ++t)
        tables.len[t] = BuildCodeLengths(counts[t], kMaxCodeLength);

    std::vector<uint8_t>& ld = tables.len[0];
    const auto shortestLiteral = std::min_element(
        ld.begin(), ld.begin() + 256, [](uint8_t a, uint8_t b) { return (a ? a : 255) < (b ? b : 255); });
    if (ld[kNewTables] < *shortestLiteral) std::swap(ld[kNewTables], *shortestLiteral);

    for (int t = 0; t < 3; ++t)
        tables.code[t] = CanonicalCodes(tables.len[t]);
    return tables;
}

// The table header: mode bits, the level code, then all code lengths
// run-length coded (no deltas against the previous tables).
void WriteTables(BitOutput& out, const Tables& tables) {
    std::vector<uint8_t> all;
    for (int t = 0; t < 3; ++t)
        all.insert(all.end(), tables.len[t].begin(), tables.len[t].end());

    struct Level {
        uint8_t sym, bits;
        uint32_t extra;
    };
    std::vector<Level> levels;
    for (size_t i = 0; i < all.size();) {
        const uint8_t v = all[i];
        size_t run = 1;
        while (i + run < all.size() && all[i + run] == v)
            ++run;
        if (v == 0 && run >= 3) {
            run = std::min<size_t>(run, 138);
            if (run >= 11)
                levels.push_back({18, 7, uint32_t(run - 11)});
            else
                levels.push_back({17, 3, uint32_t(run - 3)});
            i += run;
        } else if (v != 0 && i > 0 && all[i - 1] == v && run >= 3) {
            run = std::min<size_t>(run, 6);
            levels.push_back({16, 2, uint32_t(run - 3)});
            i += run;
        } else {
            levels.push_back({v, 0, 0});
            ++i;
        }
    }
    std::vector<uint32_t> counts(kLevelCodes, 0);
    for (const Level& l : levels)
        ++counts[l.sym];
    counts[0] = std::max(counts[0], 1u);
    counts[18] = std::max(counts[18], 1u);
    const std::vector<uint8_t> lengths = BuildCodeLengths(counts, kMaxCodeLength);
    const std::vector<uint16_t> codes = CanonicalCodes(lengths);

    out.Put(0, 2); // LZ mode, fresh lengths
    for (uint8_t l : lengths)
        out.Put(l, 4);
    for (const Level& l : levels) {
        out.Put(codes[l.sym], lengths[l.sym]);
        out.Put(l.extra, l.bits);
    }
}

void PutSymbol(BitOutput& out, const Tables& t, int table, int sym) {
    out.Put(t.code[table][size_t(sym)], t.len[table][size_t(sym)]);
}

void WriteSymbols(BitOutput& out, const Tables& t, const std::vector<Symbol>& symbols) {
    for (const Symbol& s : symbols) {
        PutSymbol(out, t, 0, s.sym);
        out.Put(s.extra, s.extraBits);
        if (s.second >= 0) {
            PutSymbol(out, t, s.sym >= kLongFirst ? 1 : 2, s.second);
            out.Put(s.secondExtra, s.secondBits);
        }
    }
}

} // namespace

Lz20Encoder::Lz20Encoder() : s_(std::make_unique<State>()) {
    s_->Reset();
}
Lz20Encoder::~Lz20Encoder() = default;

std::vector<uint8_t> Lz20Encoder::Encode(const uint8_t* data, size_t dataSize, size_t start, size_t end,
                                         bool continueSolid) {
    State& st = *s_;
    if (!continueSolid) {
        if (start != 0) throw std::logic_error("a fresh stream starts at offset 0");
        st.Reset();
    } else if (!st.haveTables || st.inserted > start) {
        throw std::logic_error("solid continuation without a preceding entry");
    }
    if (end > dataSize || start > end) throw std::logic_error("entry outside the buffer");

    std::vector<uint8_t> packed;
    BitOutput out(packed);
    std::vector<Symbol> block;
    block.reserve(std::min(kBlockSymbols, end - start + 1));
    bool firstBlock = true;

    auto flushBlock = [&]() {
        Tables t = BuildTables(block);
        // A fresh stream opens with its tables; anything later switches
        // tables with symbol 269 under the tables in force.
        if (!firstBlock || continueSolid) PutSymbol(out, st.current, 0, kNewTables);
        WriteTables(out, t);
        WriteSymbols(out, t, block);
        st.current = std::move(t);
        st.haveTables = true;
        block.clear();
        firstBlock = false;
    };

    size_t pos = start;
    while (pos < end) {
        st.InsertUpTo(data, dataSize, pos);
        const size_t maxLen = std::min(end - pos, kMaxMatch);
        const uint8_t* cur = data + pos;

        // Longest match through the hash chain.
        uint32_t longLen = 0, longDist = 0;
        if (maxLen >= 3 && pos + 3 <= dataSize) {
            int32_t cand = st.head[State::Hash(cur)];
            for (int depth = 0; cand >= 0 && depth < kMaxChain; ++depth) {
                const uint32_t d = uint32_t(pos - size_t(cand));
                if (d > kWindow || size_t(cand) >= pos) break;
                const size_t cap = std::min<size_t>(maxLen, 258 + LongBonus(d));
                if (cap > longLen && data[size_t(cand) + longLen] == cur[longLen]) {
                    const size_t l = MatchLength(data + cand, cur, cap);
                    if (l >= 3 + LongBonus(d) && l > longLen) {
                        longLen = uint32_t(l);
                        longDist = d;
                        if (l == cap) break;
                    }
                }
                const int32_t next = st.prev[size_t(cand) & (kWindow - 1)];
                if (next >= cand) break;
                cand = next;
            }
        }

        // Matches at the four recent distances.
        uint32_t repLen = 0;
        int repIndex = -1;
        for (int k = 0; k < 4; ++k) {
            const uint32_t d = st.oldDist[(st.oldDistPtr - 1 - uint32_t(k)) & 3];
            if (d == 0 || d > pos) continue;
            const size_t l = MatchLength(cur - d, cur, std::min<size_t>(maxLen, 257 + RepeatBonus(d)));
            if (l >= 2 + RepeatBonus(d) && l > repLen) {
                repLen = uint32_t(l);
                repIndex = k;
            }
        }

        Symbol s{};
        s.second = -1;
        uint32_t length = 0, distance = 0;
        const bool lastFits = st.lastLength > 0 && st.lastLength <= maxLen && st.lastDist <= pos &&
                              MatchLength(cur - st.lastDist, cur, st.lastLength) == st.lastLength;
        if (lastFits && st.lastLength + 1 >= std::max(repLen, longLen)) {
            s.sym = kRepeatLast;
            length = st.lastLength;
            distance = st.lastDist;
        } else if (repIndex >= 0 && repLen + 1 >= longLen) {
            distance = st.oldDist[(st.oldDistPtr - 1 - uint32_t(repIndex)) & 3];
            length = repLen;
            s.sym = uint16_t(kRepeatFirst + repIndex);
            const uint32_t v = length - 2 - RepeatBonus(distance);
            const int lc = CodeFor(kLengthBase, v);
            s.second = int8_t(lc);
            s.secondBits = kLengthBits[lc];
            s.secondExtra = v - kLengthBase.base[lc];
        } else if (longLen) {
            length = longLen;
            distance = longDist;
            const uint32_t v = length - 3 - LongBonus(distance);
            const int lc = CodeFor(kLengthBase, v);
            s.sym = uint16_t(kLongFirst + lc);
            s.extraBits = kLengthBits[lc];
            s.extra = v - kLengthBase.base[lc];
            const int dc = CodeFor(kDistanceBase, distance - 1);
            s.second = int8_t(dc);
            s.secondBits = kDistanceBits[dc];
            s.secondExtra = distance - 1 - kDistanceBase.base[dc];
        } else if (maxLen >= 2 && st.head2[size_t(cur[0]) << 8 | cur[1]] >= 0 &&
                   pos - size_t(st.head2[size_t(cur[0]) << 8 | cur[1]]) <= 256) {
            distance = uint32_t(pos - size_t(st.head2[size_t(cur[0]) << 8 | cur[1]]));
            length = 2;
            const int sc = CodeFor(kShortBase, distance - 1);
            s.sym = uint16_t(kShortFirst + sc);
            s.extraBits = kShortBits[sc];
            s.extra = distance - 1 - kShortBase.base[sc];
        }

        if (length) {
            st.Push(length, distance);
            pos += length;
        } else {
            s.sym = *cur;
            ++pos;
        }
        block.push_back(s);
        if (block.size() == kBlockSymbols) flushBlock();
    }
    st.InsertUpTo(data, dataSize, end);
    if (!block.empty() || firstBlock) flushBlock();
    out.Flush();
    // Some extractors read a little beyond the final code; two zero bytes
    // keep them inside the entry. They are too few to be taken for a table
    // switch at the end of the entry, and zero bits decode as a literal anyway.
    packed.resize(packed.size() + 2, 0);
    return packed;
}

} // namespace glimmer::rarwriter
