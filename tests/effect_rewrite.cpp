#include "effect_rewrite.h"

#include <glimmer_files.h>
#include <windows.h>

#include <cctype>
#include <cstdio>

namespace {

// Matching walks forward from a start position. Before each comparison at least
// one more character must follow the current one, so a match never touches the
// last character of the text. A mismatch ends the attempt, and the scan resumes
// one past the mismatched character.
class Matcher {
  public:
    Matcher(const std::string& text, size_t start, bool foldCase)
        : m_text(text), m_pos(start), m_fold(foldCase) {}

    // Compares the current character with any of `accepted`; on success moves on.
    bool Next(const char* accepted) {
        if (m_pos + 1 >= m_text.size()) {
            m_failedAt = m_pos;
            return false;
        }
        char c = m_text[m_pos];
        if (m_fold) c = char(std::tolower(static_cast<unsigned char>(c)));
        for (const char* a = accepted; *a; ++a) {
            if (c == *a) {
                ++m_pos;
                return true;
            }
        }
        m_failedAt = m_pos;
        return false;
    }
    // Index of the character just matched.
    size_t Last() const { return m_pos - 1; }
    // Where the scan's index goes after a failed attempt (before its own +1).
    size_t FailedAt() const { return m_failedAt; }

  private:
    const std::string& m_text;
    size_t m_pos;
    bool m_fold;
    size_t m_failedAt = 0;
};

// The profile rewriters share the pattern p|v, s, _, 2, _, 0|b|a|x.
enum class Target { Ps2a, Ps2b, Ps30 };

std::string RewriteProfiles(std::string text, Target target) {
    for (size_t i = 0; i < text.size(); ++i) {
        Matcher m(text, i, true);
        if (!m.Next("pv")) {
            i = m.FailedAt();
            continue;
        }
        const bool vertex = std::tolower(static_cast<unsigned char>(text[m.Last()])) == 'v';
        if (!m.Next("s") || !m.Next("_") || !m.Next("2")) {
            i = m.FailedAt();
            continue;
        }
        if (target == Target::Ps30) text[m.Last()] = '3';
        if (!m.Next("_") || !m.Next("0bax")) {
            i = m.FailedAt();
            continue;
        }
        switch (target) {
        case Target::Ps2a:
            text[m.Last()] = 'a';
            break;
        case Target::Ps2b:
            text[m.Last()] = vertex ? '0' : 'b';
            break;
        case Target::Ps30:
            text[m.Last()] = '0';
            break;
        }
        i = m.Last();
    }
    return text;
}

bool ReadText(const char* file, std::string* text) {
    if (!file) return false;
    FILE* f = GlimmerFopenRead(file, "rt");
    if (!f) return false;
    text->clear();
    int c;
    while ((c = fgetc(f)) != EOF)
        text->push_back(char(c));
    fclose(f);
    return true;
}

// Name of the temporary file that exists now (empty when none does).
std::string g_sCurrentTemp;

// Writes the text to a new, uniquely named temporary file and removes the one
// before it, so that only one exists at a time and no name can be planted.
const char* WriteTemp(const std::string& text) {
    std::string name, reason;
    if (!GlimmerCreateUniqueFile(kRewriteTempPrefix, kRewriteTempSuffix, &name, &reason)) return nullptr;
    FILE* f = GlimmerFopenWrite(name.c_str(), "w+t");
    bool ok = f && fwrite(text.data(), 1, text.size(), f) == text.size();
    if (f && fclose(f) != 0) ok = false;
    if (!ok) {
        DeleteFileA(name.c_str());
        return nullptr;
    }
    DeleteRewriteTemp();
    g_sCurrentTemp = name;
    return g_sCurrentTemp.c_str();
}

template <class F> const char* RewriteFile(const char* sourceFile, F rewrite) {
    std::string text;
    if (!ReadText(sourceFile, &text)) return nullptr;
    return WriteTemp(rewrite(std::move(text)));
}

} // namespace

std::string RewriteHalfToFloatText(std::string text) {
    for (size_t i = 0; i < text.size(); ++i) {
        Matcher m(text, i, false);
        if (!m.Next("h") || !m.Next("a") || !m.Next("l") || !m.Next("f")) {
            i = m.FailedAt();
            continue;
        }
        // "half" -> "float": one character more; go on after the new word.
        text.insert(i, 1, 'f');
        text.replace(i + 1, 4, "loat");
        i += 4;
    }
    return text;
}

std::string RewriteToPs2aText(std::string text) {
    return RewriteProfiles(std::move(text), Target::Ps2a);
}
std::string RewriteToPs2bText(std::string text) {
    return RewriteProfiles(std::move(text), Target::Ps2b);
}
std::string RewriteToPs30Text(std::string text) {
    return RewriteProfiles(std::move(text), Target::Ps30);
}

void DeleteRewriteTemp() {
    if (g_sCurrentTemp.empty()) return;
    DeleteFileA(g_sCurrentTemp.c_str());
    g_sCurrentTemp.clear();
}

const char* RewriteHalfToFloat(const char* sourceFile) {
    return RewriteFile(sourceFile, RewriteHalfToFloatText);
}
const char* RewriteToPs2a(const char* sourceFile) {
    return RewriteFile(sourceFile, RewriteToPs2aText);
}
const char* RewriteToPs2b(const char* sourceFile) {
    return RewriteFile(sourceFile, RewriteToPs2bText);
}
const char* RewriteToPs30(const char* sourceFile) {
    return RewriteFile(sourceFile, RewriteToPs30Text);
}
