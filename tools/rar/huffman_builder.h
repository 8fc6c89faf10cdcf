// Prefix codes for the writer: code lengths from symbol counts (limited to
// 15 bits) and the canonical codes the reader expects for those lengths.
#pragma once

#include <cstdint>
#include <vector>

namespace glimmer::rarwriter {

// Code lengths for the given counts; unused symbols get 0. At least two
// symbols must be used, so the code is always complete.
std::vector<uint8_t> BuildCodeLengths(const std::vector<uint32_t>& counts, unsigned maxLength);

// Canonical codes (in order of length, then symbol number) for those lengths.
std::vector<uint16_t> CanonicalCodes(const std::vector<uint8_t>& lengths);

} // namespace glimmer::rarwriter
