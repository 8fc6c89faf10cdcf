// The twelve profile / precision variants of an effect file, made the way the
// program makes them: the profile names in the text are rewritten character by
// character (the last character of the text never takes part in a match), and
// the full-precision variant has every "half" rewritten to "float".
#pragma once

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

namespace fxcheck {

enum class Target { Ps20, Ps2a, Ps2b, Ps30 };

// Tries the pattern at i; on a match rewrites in place. Returns the index at
// which the scan resumes minus one (the caller advances by one).
inline size_t RewriteProfileAt(std::string& t, size_t i, Target target) {
    auto has = [&](size_t k) { return k + 1 < t.size(); };
    auto lower = [&](size_t k) { return static_cast<char>(std::tolower(static_cast<unsigned char>(t[k]))); };
    size_t k = i;
    if (!has(k) || (lower(k) != 'p' && lower(k) != 'v')) return k;
    bool vertex = lower(k) == 'v';
    const char* middle = "s_2";
    for (const char* m = middle; *m; ++m) {
        ++k;
        if (!has(k) || lower(k) != *m) return k;
    }
    size_t two = k;
    if (target == Target::Ps30) t[two] = '3';
    ++k;
    if (!has(k) || lower(k) != '_') return k;
    ++k;
    if (!has(k)) return k;
    char c = lower(k);
    if (c != '0' && c != 'b' && c != 'a' && c != 'x') return k;
    switch (target) {
    case Target::Ps20:
        break;
    case Target::Ps2a:
        t[k] = 'a';
        break;
    case Target::Ps2b:
        t[k] = vertex ? '0' : 'b';
        break;
    case Target::Ps30:
        t[k] = '0';
        break;
    }
    return k;
}

inline std::string RewriteProfiles(std::string t, Target target) {
    if (target == Target::Ps20) return t;
    for (size_t i = 0; i < t.size(); ++i)
        i = RewriteProfileAt(t, i, target);
    return t;
}

inline std::string RewriteHalfToFloat(std::string t) {
    for (size_t i = 0; i < t.size(); ++i) {
        size_t k = i;
        bool match = true;
        for (const char* p = "half"; *p; ++p, ++k) {
            if (k + 1 >= t.size() || t[k] != *p) {
                match = false;
                break;
            }
        }
        if (match) {
            t.replace(i, 4, "float");
            i += 4;
        } else if (k > i) {
            i = k; // resume one past the character that mismatched
        }
    }
    return t;
}

struct Variant {
    const char* profile;   // pixel-shader profile name of the entry
    const char* precision; // "default", "partial" or "full"
    Target target;
    uint32_t flags;
    bool halfToFloat;
};

inline std::vector<Variant> TwelveVariants() {
    std::vector<Variant> v;
    const std::pair<const char*, Target> profiles[] = {{"ps_2_0", Target::Ps20},
                                                       {"ps_2_a", Target::Ps2a},
                                                       {"ps_2_b", Target::Ps2b},
                                                       {"ps_3_0", Target::Ps30}};
    for (const auto& [name, target] : profiles) {
        v.push_back({name, "default", target, 0x100, false});
        v.push_back({name, "partial", target, 0x120, false});
        v.push_back({name, "full", target, 0x100, true});
    }
    return v;
}

inline std::string MakeVariant(const std::string& source, const Variant& v) {
    std::string t = RewriteProfiles(source, v.target);
    return v.halfToFloat ? RewriteHalfToFloat(t) : t;
}

} // namespace fxcheck
