// Private profile (INI) files with Windows semantics: case-insensitive section
// and key names, whitespace around names and values ignored, and every other
// line of the file (comments, other sections and keys) kept on write.
#include <windows.h>

#include <glimmer_files.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {
std::string HostPath(LPCSTR name) {
    std::string p(name ? name : "");
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

bool SameName(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

std::vector<std::string> ReadLines(const std::string& path, bool* exists) {
    std::vector<std::string> lines;
    // A regular file only, opened without blocking: a FIFO in its place reads
    // as a missing file instead of hanging the program.
    std::string text, reason;
    *exists = GlimmerReadFile(path.c_str(), &text, &reason);
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// "[name]" -> name; nullopt for other lines.
std::optional<std::string> SectionName(const std::string& line) {
    std::string t = Trim(line);
    if (t.size() < 2 || t.front() != '[') return std::nullopt;
    size_t close = t.find(']');
    if (close == std::string::npos) return std::nullopt;
    return Trim(t.substr(1, close - 1));
}

// "key=value" -> key; nullopt for other lines.
std::optional<std::string> KeyName(const std::string& line) {
    std::string t = Trim(line);
    if (t.empty() || t[0] == ';') return std::nullopt;
    size_t eq = t.find('=');
    if (eq == std::string::npos) return std::nullopt;
    return Trim(t.substr(0, eq));
}

std::optional<std::string> LookUp(LPCSTR section, LPCSTR key, LPCSTR file) {
    bool exists = false;
    std::vector<std::string> lines = ReadLines(HostPath(file), &exists);
    bool inSection = false;
    for (const std::string& line : lines) {
        if (auto s = SectionName(line)) {
            inSection = SameName(*s, section);
            continue;
        }
        if (!inSection) continue;
        if (auto k = KeyName(line); k && SameName(*k, key)) {
            std::string v = Trim(line.substr(line.find('=') + 1));
            if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
                v = v.substr(1, v.size() - 2);
            return v;
        }
    }
    return std::nullopt;
}
} // namespace

UINT GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName) {
    if (!lpAppName || !lpKeyName || !lpFileName) return static_cast<UINT>(nDefault);
    std::optional<std::string> v = LookUp(lpAppName, lpKeyName, lpFileName);
    if (!v) return static_cast<UINT>(nDefault);
    // Leading digits (with an optional sign) count; "0x" introduces hexadecimal.
    const char* p = v->c_str();
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    long long value = 0;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
        value = strtoll(p + 2, nullptr, 16);
    else
        // Held at INT_MAX (INT_MIN with a minus sign), as the command line holds
        // its numbers, instead of overflowing on a long run of digits.
        for (const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
             *p >= '0' && *p <= '9'; ++p)
            value = std::min(value * 10 + (*p - '0'), limit);
    return static_cast<UINT>(negative ? -value : value);
}

DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                               DWORD nSize, LPCSTR lpFileName) {
    if (!lpReturnedString || nSize == 0) return 0;
    std::string value = lpDefault ? Trim(lpDefault) : "";
    if (lpAppName && lpKeyName && lpFileName)
        if (auto v = LookUp(lpAppName, lpKeyName, lpFileName)) value = *v;
    DWORD n = static_cast<DWORD>(value.size());
    if (n > nSize - 1) n = nSize - 1;
    memcpy(lpReturnedString, value.data(), n);
    lpReturnedString[n] = '\0';
    return n;
}

BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName) {
    if (!lpAppName || !lpFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string path = HostPath(lpFileName);
    bool exists = false;
    std::vector<std::string> lines = ReadLines(path, &exists);
    // A name that is there but cannot be read as a regular file is left alone:
    // writing would replace what it holds.
    struct stat st;
    if (!exists && lstat(path.c_str(), &st) == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }

    // Find the section: [begin, end) are its lines after the header.
    size_t header = lines.size(), end = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        auto s = SectionName(lines[i]);
        if (!s) continue;
        if (header == lines.size() && SameName(*s, lpAppName)) {
            header = i;
        } else if (header != lines.size()) {
            end = i;
            break;
        }
    }

    if (!lpKeyName) {
        // A null key removes the whole section.
        if (header != lines.size()) lines.erase(lines.begin() + header, lines.begin() + end);
    } else {
        size_t keyLine = lines.size();
        if (header != lines.size())
            for (size_t i = header + 1; i < end; ++i)
                if (auto k = KeyName(lines[i]); k && SameName(*k, lpKeyName)) {
                    keyLine = i;
                    break;
                }
        if (!lpString) {
            if (keyLine != lines.size()) lines.erase(lines.begin() + keyLine);
        } else {
            std::string entry = std::string(lpKeyName) + "=" + lpString;
            if (keyLine != lines.size()) {
                lines[keyLine] = entry;
            } else if (header != lines.size()) {
                // After the last non-blank line of the section.
                size_t at = end;
                while (at > header + 1 && Trim(lines[at - 1]).empty())
                    --at;
                lines.insert(lines.begin() + at, entry);
            } else {
                lines.push_back(std::string("[") + lpAppName + "]");
                lines.push_back(entry);
            }
        }
    }

    // The new text goes to a new, uniquely named file beside the old one, which
    // is then renamed over it: the file is never written through a link, and
    // a reader sees the old or the new text, never a part.
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    std::string tmp, reason;
    if (!GlimmerCreateUniqueFile((path + ".").c_str(), "", &tmp, &reason)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    FILE* out = GlimmerFopenWrite(tmp.c_str(), "wb");
    bool ok = out && fwrite(text.data(), 1, text.size(), out) == text.size();
    if (out && fclose(out) != 0) ok = false;
    if (!ok || !GlimmerCommitFile(tmp.c_str(), path.c_str(), &reason)) {
        remove(tmp.c_str());
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}
