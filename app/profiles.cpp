/*
 * Holds the twelve shader profile codes in one table, each with a display name and a warning text,
 * and answers lookups by a linear search over that table. ProfilePrecisionCode and
 * FirstProfileCode work differently: they derive a new code from arithmetic on the codes and from
 * a device's best profile name, not from the table. Both therefore rely on each family keeping the
 * pattern base, 2*base+1, 4*base+3.
 */
#include "profiles.h"

#include <cstring>

namespace {
// Both strings are literals with static storage, so the pointers the lookups return stay valid for
// the whole program.
struct ProfileEntry {
    LONG code;
    const char* name;
    const char* warning;
};

#define GLIMMER_UNSUPPORTED_TAIL                                                                             \
    " not supported on this card! Switching to an unsupported shader version will cause errors!\n"
// Each family's three codes follow base, 2*base+1, 4*base+3; for ps_2_a that is 15, 31, 63. The
// tail macro is pasted onto each warning at compile time, so every warning is one literal.
constexpr ProfileEntry kProfiles[] = {
    {1, "Pixel Shader 2_0", "Pixel Shader 2_0" GLIMMER_UNSUPPORTED_TAIL},
    {3, "Pixel Shader 2_0 - all fp16", "Pixel Shader 2_0 with partial precision" GLIMMER_UNSUPPORTED_TAIL},
    {7, "Pixel Shader 2_0 - all fp32", "Pixel Shader 2_0 with full precision" GLIMMER_UNSUPPORTED_TAIL},
    {15, "Pixel Shader 2_a", "Pixel Shader 2_a" GLIMMER_UNSUPPORTED_TAIL},
    {31, "Pixel Shader 2_a - all fp16", "Pixel Shader 2_a with partial precision" GLIMMER_UNSUPPORTED_TAIL},
    {63, "Pixel Shader 2_a - all fp32", "Pixel Shader 2_a with full precision" GLIMMER_UNSUPPORTED_TAIL},
    {127, "Pixel Shader 2_b", "Pixel Shader 2_b" GLIMMER_UNSUPPORTED_TAIL},
    {255, "Pixel Shader 2_b - all fp16", "Pixel Shader 2_b with partial precision" GLIMMER_UNSUPPORTED_TAIL},
    {511, "Pixel Shader 2_b - all fp32", "Pixel Shader 2_b with full precision" GLIMMER_UNSUPPORTED_TAIL},
    {1023, "Pixel Shader 3_0", "Pixel Shader 3_0" GLIMMER_UNSUPPORTED_TAIL},
    {2047, "Pixel Shader 3_0 - all fp16", "Pixel Shader 3_0 with partial precision" GLIMMER_UNSUPPORTED_TAIL},
    {4095, "Pixel Shader 3_0 - all fp32", "Pixel Shader 3_0 with full precision" GLIMMER_UNSUPPORTED_TAIL},
};
#undef GLIMMER_UNSUPPORTED_TAIL

// Returns the first entry with an equal code. Any code outside the table, such as 0 or 2, gives
// null, which the callers turn into the unknown name or a null warning.
const ProfileEntry* FindProfile(LONG code) {
    for (const ProfileEntry& e : kProfiles)
        if (e.code == code) return &e;
    return nullptr;
}
} // namespace

bool IsProfileCode(LONG code) {
    return FindProfile(code) != nullptr;
}

const char* ProfileDisplayName(LONG code) {
    const ProfileEntry* e = FindProfile(code);
    return e ? e->name : "unknown shader profile";
}

const char* ProfileWarning(LONG code) {
    const ProfileEntry* e = FindProfile(code);
    return e ? e->warning : nullptr;
}

// Families come in enum order: 0 ps_2_0, 1 ps_2_b, 2 ps_2_a, 3 ps_3_0. Any other number falls back
// to ps_2_0.
LONG ProfileFamilyCode(int family) {
    switch (family) {
    case kFamilyPs2b:
        return kProfilePs2b;
    case kFamilyPs2a:
        return kProfilePs2a;
    case kFamilyPs30:
        return kProfilePs30;
    default:
        return kProfilePs20;
    }
}

LONG ProfilePrecisionCode(LONG current, int precision) {
    // Family thresholds compare unsigned, so a negative code counts as the largest.
    DWORD cur = static_cast<DWORD>(current);
    // Example: current 255 (ps_2_b, fp16) is at least 127, so base is 127, and fp32 then gives
    // 127*4+3 = 511. A code not in the table, such as 100, still lands in a family, here ps_2_a.
    LONG base = cur >= 1023  ? kProfilePs30
                : cur >= 127 ? kProfilePs2b
                : cur >= 15  ? kProfilePs2a
                             : kProfilePs20;
    // Within a family the codes are base, 2*base+1, 4*base+3.
    if (precision == kPrecisionFp16) return base * 2 + 1;
    if (precision == kPrecisionFp32) return base * 4 + 3;
    // Any precision other than fp16 or fp32 gives the family's default code.
    return base;
}

LONG FirstProfileCode(const char* bestProfile, DWORD slots, LONG current) {
    if (!bestProfile) return current;
    // ps_2_b is tested first. A ps_2_0 device with more than 511 instruction slots is also given
    // ps_2_b, while one with 511 or fewer keeps ps_2_0.
    if (strcmp(bestProfile, "ps_2_b") == 0 || (strcmp(bestProfile, "ps_2_0") == 0 && slots > 511))
        return kProfilePs2b;
    if (strcmp(bestProfile, "ps_2_a") == 0) return kProfilePs2a;
    if (strcmp(bestProfile, "ps_3_0") == 0) return kProfilePs30;
    if (strcmp(bestProfile, "ps_2_0") == 0) return kProfilePs20;
    return current;
}
