// Deterministic test inputs shared by the archive tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace archive_test {

inline std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : v) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = uint8_t(x >> 24);
    }
    return v;
}

// Text-like data: numbered words, compresses well with mixed match lengths.
inline std::vector<uint8_t> TextBytes(size_t n) {
    static const char* words[] = {"shader ", "pixel ", "texture ", "bench ", "light ", "fur ", "cube\n"};
    std::string s;
    for (uint32_t i = 0; s.size() < n; ++i)
        s += words[(i * 7 + i / 3) % 7] + std::to_string(i % 1000);
    return std::vector<uint8_t>(s.begin(), s.begin() + std::ptrdiff_t(n));
}

// A random block followed by a copy of itself with every 97th byte changed:
// the compressor's matches sit at exactly `distance`, broken by literals, so
// both the long-match and the repeated-distance codes meet that distance.
inline std::vector<uint8_t> RepeatAtDistance(size_t distance, uint32_t seed) {
    std::vector<uint8_t> v = RandomBytes(distance, seed);
    v.reserve(2 * distance);
    for (size_t i = 0; i < distance; ++i)
        v.push_back(uint8_t(v[i] ^ (i % 97 == 50 ? 0x5A : 0)));
    return v;
}

} // namespace archive_test
