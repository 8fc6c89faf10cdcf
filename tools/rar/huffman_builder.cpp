/*
 * Turns symbol counts into prefix-code lengths no longer than a given maximum, then numbers those
 * lengths as canonical codes. BuildCodeLengths runs an unbounded Huffman construction and checks
 * the deepest length. If it is too deep, it halves every nonzero count, rounding up, and builds
 * again. CanonicalCodes takes the finished lengths, which must be at most 16, and gives each
 * symbol its code in order of length, then symbol number.
 */
#include "huffman_builder.h"

#include <algorithm>
#include <queue>
#include <stdexcept>

namespace glimmer::rarwriter {
namespace {

// Plain Huffman code lengths (unbounded). Ties are broken by node order, so
// the result is deterministic.
std::vector<uint8_t> HuffmanLengths(const std::vector<uint64_t>& counts) {
    struct Node {
        uint64_t weight;
        int order;
        int left, right; // -1 for leaves
        int symbol;
    };
    // Leaves are pushed first in symbol order and merged nodes are appended after them. Because
    // queue items are (weight, index) pairs, equal weights pop lowest index first.
    std::vector<Node> nodes;
    using Item = std::pair<uint64_t, int>; // (weight, node index)
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
    for (size_t s = 0; s < counts.size(); ++s) {
        if (!counts[s]) continue;
        nodes.push_back({counts[s], int(nodes.size()), -1, -1, int(s)});
        queue.push({counts[s], int(nodes.size()) - 1});
    }
    while (queue.size() > 1) {
        const Item a = queue.top();
        queue.pop();
        const Item b = queue.top();
        queue.pop();
        // Each merge appends its node last, so the root is the final element of nodes.
        nodes.push_back({a.first + b.first, int(nodes.size()), a.second, b.second, -1});
        queue.push({a.first + b.first, int(nodes.size()) - 1});
    }
    std::vector<uint8_t> lengths(counts.size(), 0);
    // With a single used symbol the lone leaf is the root and gets depth 0, which is why
    // BuildCodeLengths demands two.
    if (nodes.empty()) return lengths;
    // Walk from the root, depth-first.
    std::vector<std::pair<int, unsigned>> stack = {{int(nodes.size()) - 1, 0}};
    while (!stack.empty()) {
        auto [n, depth] = stack.back();
        stack.pop_back();
        if (nodes[size_t(n)].symbol >= 0) {
            // Depth is clamped so it cannot wrap in uint8_t. A clamped 255 still exceeds any
            // maximum and forces another round.
            lengths[size_t(nodes[size_t(n)].symbol)] = uint8_t(std::min(depth, 255u));
        } else {
            stack.push_back({nodes[size_t(n)].left, depth + 1});
            stack.push_back({nodes[size_t(n)].right, depth + 1});
        }
    }
    return lengths;
}

} // namespace

std::vector<uint8_t> BuildCodeLengths(const std::vector<uint32_t>& counts, unsigned maxLength) {
    std::vector<uint64_t> work(counts.begin(), counts.end());
    if (std::count_if(work.begin(), work.end(), [](uint64_t c) { return c != 0; }) < 2)
        throw std::logic_error("a prefix code needs at least two symbols");
    for (;;) {
        std::vector<uint8_t> lengths = HuffmanLengths(work);
        if (*std::max_element(lengths.begin(), lengths.end()) <= maxLength) return lengths;
        // Too deep: flatten the distribution and try again.
        for (uint64_t& c : work)
            if (c) c = (c + 1) / 2;
    }
}

std::vector<uint16_t> CanonicalCodes(const std::vector<uint8_t>& lengths) {
    // Indexed by length, so every length must be at most 16.
    unsigned count[17] = {};
    for (uint8_t l : lengths)
        ++count[l];
    // Unused symbols, with length 0, must not push back the first code of length 1.
    count[0] = 0;
    unsigned next[17] = {};
    unsigned code = 0;
    for (int len = 1; len <= 16; ++len) {
        // First code of each length is the previous first code plus that length's count, shifted
        // left. Lengths {2,1,3,3} give next[1]=0, next[2]=2, next[3]=6, so the codes are 0, 10,
        // 110 and 111.
        code = (code + count[len - 1]) << 1;
        next[len] = code;
    }
    std::vector<uint16_t> codes(lengths.size(), 0);
    for (size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s]) codes[s] = uint16_t(next[lengths[s]]++);
    return codes;
}

} // namespace glimmer::rarwriter
