// The twelve profile/precision variants of the benchmark effect, made the way
// the program makes them: profile names rewritten to ps_2_0 / ps_2_a / ps_2_b /
// ps_3_0 (with the matching vertex profile), each compiled with default and
// partial-precision flags and once with half rewritten to float.
#pragma once

#include "d3dx9/d3dx9_effect_build.h"

#include <cstdint>
#include <regex>
#include <string>
#include <utility>
#include <vector>

inline std::string BenchEffectSource() {
    std::string text;
    glimmer::fx::ReadTextFile(GLIMMER_BENCH_EFFECT, text);
    return text;
}

// (effect text, compile flags) for each of the twelve variants.
inline std::vector<std::pair<std::string, uint32_t>> BenchEffectVariants() {
    std::string base = BenchEffectSource();
    std::vector<std::pair<std::string, uint32_t>> out;
    for (const char* ps : {"ps_2_0", "ps_2_a", "ps_2_b", "ps_3_0"}) {
        std::string vs = std::string(ps) == "ps_3_0"   ? "vs_3_0"
                         : std::string(ps) == "ps_2_a" ? "vs_2_a"
                                                       : "vs_2_0";
        std::string text =
            std::regex_replace(std::regex_replace(base, std::regex("ps_2_0"), ps), std::regex("vs_2_0"), vs);
        out.push_back({text, 0x100});
        out.push_back({text, 0x120});
        out.push_back({std::regex_replace(text, std::regex("half"), "float"), 0x100});
    }
    return out;
}
