// Effect-file preprocessor (see d3dx9_effect_preproc.h).
#include "d3dx9_effect_preproc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>

namespace glimmer::fx {

// Maps a line of the preprocessed text back to the file and line it came from, using the one-based
// index into `lines`. For example, if `lines[4]` is {1, 12}, then `Where(5, 3)` gives `files[1] +
// "(12,3)"`. A line outside the table falls back to the first file and prints the output line
// number itself.
std::string Preprocessed::Where(int outLine, int col) const {
    char buf[64];
    if (outLine < 1 || outLine > static_cast<int>(lines.size())) {
        std::snprintf(buf, sizeof(buf), "(%d,%d)", outLine, col);
        return (files.empty() ? std::string() : files[0]) + buf;
    }
    const SourceLine& sl = lines[outLine - 1];
    std::snprintf(buf, sizeof(buf), "(%d,%d)", sl.line, col);
    return files[sl.file] + buf;
}

// Backslashes are turned into slashes first, so Windows-style paths in `#include` also open on
// this host. Failures return false and, when `why` is given, store a short reason such as the
// `strerror` text or "not a regular file".
bool ReadTextFile(const std::string& path, std::string& out, std::string* why) {
    auto fail = [&](const std::string& reason) {
        if (why) *why = reason;
        return false;
    };
    std::string host = path;
    for (char& c : host)
        if (c == '\\') c = '/';
    // Non-blocking, so that opening a FIFO does not wait for a writer; the
    // type check below then refuses it.
    int fd = open(host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return fail(std::strerror(errno));
    struct stat st = {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return fail("not a regular file");
    }
    // The shift shows the byte limit in whole megabytes, rounded down.
    const std::string tooLarge = "larger than " + std::to_string(kMaxSourceFileBytes >> 20) + " MB";
    if (static_cast<unsigned long long>(st.st_size) > kMaxSourceFileBytes) {
        close(fd);
        return fail(tooLarge);
    }
    std::string raw;
    raw.resize(static_cast<size_t>(st.st_size));
    size_t have = 0;
    // Read to the end, whatever the size said: the file may have grown since.
    for (;;) {
        // When the buffer is full it grows in steps of 4096 bytes. The limit is checked before
        // each step, so a file that keeps growing stops being read soon after it passes the bound.
        if (have == raw.size()) {
            if (raw.size() > kMaxSourceFileBytes) {
                close(fd);
                return fail(tooLarge);
            }
            raw.resize(raw.size() + 4096);
        }
        ssize_t n = read(fd, raw.data() + have, raw.size() - have);
        // A read interrupted by a signal is simply retried.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            close(fd);
            return fail(std::strerror(err));
        }
        if (n == 0) break;
        have += static_cast<size_t>(n);
    }
    close(fd);
    raw.resize(have);
    // Text mode: CR LF reads as LF.
    out.clear();
    out.reserve(raw.size());
    // A CR is dropped only when an LF follows it. A lone CR, or a CR at the very end, is kept.
    for (size_t i = 0; i < raw.size(); ++i)
        if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')) out += raw[i];
    return true;
}

namespace {

// A macro from `#define` or `Define`. When `function` is set, `body` is scanned for the names in
// `params`, which are replaced by whole identifier.
struct Macro {
    bool function = false;
    std::vector<std::string> params;
    std::string body;
};

bool IsIdStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool IsIdChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Replaces comments by blanks (newlines inside block comments stay) so that
// line numbers and columns are unchanged.
std::string StripComments(const std::string& s) {
    std::string out = s;
    size_t i = 0;
    while (i < out.size()) {
        char c = out[i];
        if (c == '"') {
            ++i;
            while (i < out.size() && out[i] != '"' && out[i] != '\n') {
                if (out[i] == '\\') ++i;
                ++i;
            }
            ++i;
        } else if (c == '/' && i + 1 < out.size() && out[i + 1] == '/') {
            while (i < out.size() && out[i] != '\n')
                out[i++] = ' ';
        } else if (c == '/' && i + 1 < out.size() && out[i + 1] == '*') {
            out[i] = out[i + 1] = ' ';
            i += 2;
            while (i < out.size() && !(out[i] == '*' && i + 1 < out.size() && out[i + 1] == '/')) {
                if (out[i] != '\n') out[i] = ' ';
                ++i;
            }
            if (i < out.size()) {
                out[i] = out[i + 1] = ' ';
                i += 2;
            }
        } else {
            ++i;
        }
    }
    return out;
}

// Only horizontal blanks and CR are trimmed. A newline inside the string is kept.
std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\f\v");
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(" \t\r\f\v");
    return s.substr(a, b - a + 1);
}

// The trailing separator is kept so that a file name can be appended directly. With no separator
// the result is empty, and relative includes then resolve against the process's working directory.
std::string DirOf(const std::string& path) {
    size_t p = path.find_last_of("/\\");
    return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

// One instance serves the main file and every file it includes, so macros defined in an included
// file stay defined for the includer. `failed_` and `stopped_` are also shared across all of them.
class Processor {
  public:
    Processor(Preprocessed& out, std::string& messages) : out_(out), messages_(messages) {}

    // Defines an object-like macro, replacing any earlier definition of the same name.
    void Define(const std::string& name, const std::string& value) {
        Macro m;
        m.body = value;
        macros_[name] = m;
    }

    bool Run(const std::string& path, const std::string& source, int depth);
    bool failed() const { return failed_; }

  private:
    // One entry per open `#if`/`#ifdef`/`#ifndef` in the current file. `#elif`, `#else` and
    // `#endif` act on the last entry.
    struct Cond {
        bool active;     // this branch is being emitted
        bool taken;      // some branch of this #if was taken
        bool parentLive; // the enclosing block is being emitted
    };

    // Formats as `file(line,col): error CODE: text`, and marks the whole run as failed.
    void Error(int file, int line, int col, const std::string& code, const std::string& text) {
        char buf[64];
        std::snprintf(buf, sizeof(buf), "(%d,%d): error %s: ", line, col, code.c_str());
        messages_ += out_.files[file] + buf + text + "\n";
        failed_ = true;
    }
    // Each call adds exactly one line of text and one entry in `lines`, so output line n always
    // maps to `lines[n-1]`. The bound counts the newline as well.
    void Emit(const std::string& text, int file, int line) {
        if (stopped_) return;
        if (out_.text.size() + text.size() + 1 > kMaxPreprocessedBytes) {
            Stop(file, line, "X1022",
                 "preprocessed text larger than " + std::to_string(kMaxPreprocessedBytes >> 20) + " MB");
            return;
        }
        out_.text += text;
        out_.text += '\n';
        out_.lines.push_back({file, line});
    }
    // A bound was reached: report it and stop processing, so that the rest of
    // a hostile input costs nothing.
    void Stop(int file, int line, const char* code, const std::string& text) {
        if (stopped_) return;
        Error(file, line, 1, code, text);
        stopped_ = true;
    }

    std::string Expand(const std::string& text, std::set<std::string>& active, int file, int line);
    // Appends expansion output, counting it against the expansion budget.
    void Put(std::string& out, const char* piece, size_t n, int file, int line);
    void Put(std::string& out, const std::string& piece, int file, int line) {
        Put(out, piece.data(), piece.size(), file, line);
    }
    bool EvalCondition(const std::string& expr, int file, int line, long& value);

    // Output written in place: `text` and `lines` grow together, and `files` holds each file in
    // the order `Run` first sees it.
    Preprocessed& out_;
    std::string& messages_;
    std::map<std::string, Macro> macros_;
    bool failed_ = false;
    bool stopped_ = false;
    // The current recursion depth of `Expand`, kept correct by its `Depth` guard.
    int expandDepth_ = 0;
    size_t expandedBytes_ = 0; // everything macro expansion produced, at every level
};

// Splits the argument list of a function-like macro starting at text[pos] ==
// '('. Returns the index after ')' or npos when unbalanced.
size_t SplitArgs(const std::string& text, size_t pos, std::vector<std::string>& args) {
    // The outer parentheses are not part of any argument, and only commas at depth 1 split. For
    // example, `(a, f(b,c))` yields `a` and `f(b,c)`. Quotes are not treated specially.
    int depth = 0;
    std::string cur;
    for (size_t i = pos; i < text.size(); ++i) {
        char c = text[i];
        if (c == '(') {
            if (depth++ > 0) cur += c;
        } else if (c == ')') {
            if (--depth == 0) {
                args.push_back(Trim(cur));
                return i + 1;
            }
            cur += c;
        } else if (c == ',' && depth == 1) {
            args.push_back(Trim(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    return std::string::npos;
}

// Bytes are counted before they are appended. Once the total passes the bound, this piece and all
// later output are dropped. Text produced by a nested expansion is counted again when the outer
// level appends it.
void Processor::Put(std::string& out, const char* piece, size_t n, int file, int line) {
    expandedBytes_ += n;
    if (expandedBytes_ > kMaxPreprocessedBytes) {
        Stop(file, line, "X1021",
             "macro expansion larger than " + std::to_string(kMaxPreprocessedBytes >> 20) + " MB");
        return;
    }
    out.append(piece, n);
}

// Scans one logical line and copies string literals, numbers and other characters through
// unchanged. Identifiers that name a macro are replaced, and the replacement is then rescanned.
// `active` holds the macros currently being expanded, so a macro is never expanded inside itself.
// For example, `#define SQ(x) ((x)*(x))` turns `SQ(a+1)` into `((a+1)*(a+1))`, and that text is
// rescanned with `SQ` in `active`.
std::string Processor::Expand(const std::string& text, std::set<std::string>& active, int file, int line) {
    std::string out;
    if (stopped_) return out;
    // Nested expansions (a macro whose body or argument holds macros) recurse;
    // their depth is bounded so that no chain of macros exhausts the stack.
    struct Depth {
        // The guard restores the counter on every return path, including the early ones after
        // errors.
        int& d;
        explicit Depth(int& depth) : d(depth) { ++d; }
        ~Depth() { --d; }
    } depth(expandDepth_);
    if (expandDepth_ > kMaxMacroNesting) {
        Stop(file, line, "X1020",
             "macros nested too deeply (more than " + std::to_string(kMaxMacroNesting) + " levels)");
        return out;
    }
    size_t i = 0;
    while (i < text.size() && !stopped_) {
        char c = text[i];
        if (c == '"') {
            size_t j = i + 1;
            while (j < text.size() && text[j] != '"') {
                if (text[j] == '\\') ++j;
                ++j;
            }
            // `min` clamps the copy of an unterminated string to the end of the text.
            Put(out, text.data() + i, std::min(j + 1, text.size()) - i, file, line);
            i = j + 1;
            continue;
        }
        if (std::isdigit(static_cast<unsigned char>(c))) {
            // Numbers like 1e5 or 0x1F must not be read as identifiers.
            size_t j = i;
            // Dots and identifier characters are consumed together, so `1.5f`, `1e5` and `0x1F`
            // each pass through as a single token.
            while (j < text.size() && (IsIdChar(text[j]) || text[j] == '.'))
                ++j;
            Put(out, text.data() + i, j - i, file, line);
            i = j;
            continue;
        }
        if (!IsIdStart(c)) {
            Put(out, &text[i], 1, file, line);
            ++i;
            continue;
        }
        size_t j = i;
        while (j < text.size() && IsIdChar(text[j]))
            ++j;
        std::string id = text.substr(i, j - i);
        auto it = macros_.find(id);
        // A name already in `active` is copied unchanged, so `#define A A` expands once and then
        // stops.
        if (it == macros_.end() || active.count(id)) {
            Put(out, id, file, line);
            i = j;
            continue;
        }
        const Macro& m = it->second;
        std::string replacement;
        if (m.function) {
            size_t k = j;
            // Only spaces and tabs may sit between the name and `(`. A function-like name with no
            // `(` after it is left as plain text.
            while (k < text.size() && (text[k] == ' ' || text[k] == '\t'))
                ++k;
            if (k >= text.size() || text[k] != '(') {
                Put(out, id, file, line);
                i = j;
                continue;
            }
            std::vector<std::string> args;
            size_t end = SplitArgs(text, k, args);
            if (end == std::string::npos) {
                Error(file, line, static_cast<int>(i) + 1, "X1004",
                      "unexpected end of line in macro '" + id + "' arguments");
                return out;
            }
            // `F()` splits into one empty argument; for a macro with no parameters this counts as
            // zero arguments.
            if (args.size() == 1 && args[0].empty() && m.params.empty()) args.clear();
            // On a count mismatch the whole call is skipped and produces no output.
            if (args.size() != m.params.size()) {
                Error(file, line, static_cast<int>(i) + 1, "X1003",
                      "wrong number of arguments to macro '" + id + "'");
                i = end;
                continue;
            }
            // Arguments are expanded before substitution.
            for (auto& a : args)
                a = Expand(a, active, file, line);
            // Parameter names are matched against whole identifiers in the body, and all other
            // characters are copied one by one. `#` and `##` get no special treatment here.
            const std::string& b = m.body;
            size_t p = 0;
            while (p < b.size()) {
                if (IsIdStart(b[p])) {
                    size_t q = p;
                    while (q < b.size() && IsIdChar(b[q]))
                        ++q;
                    std::string word = b.substr(p, q - p);
                    size_t n = 0;
                    for (; n < m.params.size(); ++n)
                        if (m.params[n] == word) break;
                    replacement += n < m.params.size() ? args[n] : word;
                    p = q;
                } else {
                    replacement += b[p++];
                }
            }
            i = end;
        } else {
            replacement = m.body;
            i = j;
        }
        // The name is active only while its own replacement is rescanned. It is removed
        // afterwards, so later occurrences on the same line expand again.
        active.insert(id);
        Put(out, Expand(replacement, active, file, line), file, line);
        active.erase(id);
    }
    return out;
}

// Integer expression evaluator for #if / #elif (after 'defined' and macros
// have been replaced). Arithmetic is on 64-bit two's-complement values and
// wraps around; a shift by a negative count or by 64 or more gives 0, and
// division or remainder by zero is an error. Nesting (parentheses, unary
// operators, conditional operators) is limited so that no expression can
// exhaust the stack.
class ExprParser {
  public:
    static constexpr int kMaxNesting = 256;

    explicit ExprParser(const std::string& s) : s_(s) {}
    // Succeeds only if the whole string was consumed and no error was flagged. `v` is set even
    // when parsing fails.
    bool Parse(long& v) {
        v = Ternary();
        Skip();
        return ok_ && p_ == s_.size();
    }
    bool TooDeep() const { return tooDeep_; }

  private:
    using U = unsigned long;

    // Counts one level of nesting for as long as it lives.
    class Nest {
      public:
        explicit Nest(ExprParser& p) : p_(p) {
            if (++p_.nesting_ > kMaxNesting) {
                p_.tooDeep_ = true;
                p_.ok_ = false;
            }
        }
        ~Nest() { --p_.nesting_; }
        Nest(const Nest&) = delete;
        Nest& operator=(const Nest&) = delete;

      private:
        ExprParser& p_;
    };

    static long Wrap(U v) { return static_cast<long>(v); }
    // A shift count below 0 or of 64 or more gives 0 rather than undefined behaviour. For example,
    // `1 << 63` gives the most negative value, while `1 << 64` gives 0.
    static long Shift(long v, long r, bool left) {
        if (r < 0 || r >= 64) return 0;
        return left ? Wrap(static_cast<U>(v) << r) : v >> r;
    }

    void Skip() {
        while (p_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[p_])))
            ++p_;
    }
    // Skips leading blanks and then matches `op` literally. The check below keeps a one-character
    // operator from claiming the start of a two-character one. For example, at `a && b` the `&`
    // level fails, so the `&&` level sees the operator; and `Eat("!")` does not match `!=`.
    bool Eat(const char* op) {
        Skip();
        size_t n = std::char_traits<char>::length(op);
        if (s_.compare(p_, n, op) != 0) return false;
        // Do not read '&&' as '&', '<<' as '<' and so on.
        if (n == 1 && p_ + 1 < s_.size()) {
            char a = s_[p_], b = s_[p_ + 1];
            if ((a == '&' || a == '|' || a == '<' || a == '>' || a == '=') && b == a) return false;
            if ((a == '<' || a == '>' || a == '!') && b == '=') return false;
        }
        p_ += n;
        return true;
    }
    // The condition, the true branch and the false branch are all parsed and evaluated, and the
    // result is chosen afterwards. Recursing on the branches makes `a ? b : c ? d : e` group to
    // the right.
    long Ternary() {
        Nest nest(*this);
        if (tooDeep_) return 0;
        long c = Binary(0);
        if (tooDeep_) return 0;
        if (Eat("?")) {
            long a = Ternary();
            if (!Eat(":")) ok_ = false;
            long b = Ternary();
            return c ? a : b;
        }
        return c;
    }
    // Precedence climbing: level 0 (`||`) binds loosest, and the last level hands over to `Unary`.
    // The loop makes operators of equal precedence group to the left. For example, `1+2*3` gives 7
    // because `*` sits one level deeper than `+`.
    long Binary(int level) {
        static const std::vector<std::vector<const char*>> ops = {
            {"||"},       {"&&"},     {"|"},          {"^"}, {"&"}, {"==", "!="}, {"<=", ">=", "<", ">"},
            {"<<", ">>"}, {"+", "-"}, {"*", "/", "%"}};
        if (level == static_cast<int>(ops.size())) return Unary();
        long v = Binary(level + 1);
        for (;;) {
            if (tooDeep_) return 0;
            const char* hit = nullptr;
            for (const char* op : ops[level])
                if (Eat(op)) {
                    hit = op;
                    break;
                }
            if (!hit) return v;
            long r = Binary(level + 1);
            std::string o = hit;
            if (o == "||")
                v = v || r;
            else if (o == "&&")
                v = v && r;
            else if (o == "|")
                v |= r;
            else if (o == "^")
                v ^= r;
            else if (o == "&")
                v &= r;
            else if (o == "==")
                v = v == r;
            else if (o == "!=")
                v = v != r;
            else if (o == "<=")
                v = v <= r;
            else if (o == ">=")
                v = v >= r;
            else if (o == "<")
                v = v < r;
            else if (o == ">")
                v = v > r;
            else if (o == "<<")
                v = Shift(v, r, true);
            else if (o == ">>")
                v = Shift(v, r, false);
            else if (o == "+")
                v = Wrap(static_cast<U>(v) + static_cast<U>(r));
            else if (o == "-")
                v = Wrap(static_cast<U>(v) - static_cast<U>(r));
            else if (o == "*")
                v = Wrap(static_cast<U>(v) * static_cast<U>(r));
            else if (r == 0)
                ok_ = false;
            else if (r == -1)
                // The one quotient that does not fit wraps around; the remainder is 0.
                v = o == "/" ? Wrap(0 - static_cast<U>(v)) : 0;
            else if (o == "/")
                v /= r;
            else
                v %= r;
        }
    }
    // Prefix operators recurse, and each level counts toward `kMaxNesting`. Numbers are read by
    // `strtol` with base 0, so `0x` (hexadecimal) and a leading 0 (octal) both work. Letters right
    // after a number, such as the `L` in `10L`, are skipped.
    long Unary() {
        Nest nest(*this);
        if (tooDeep_) return 0;
        if (Eat("!")) return !Unary();
        if (Eat("-")) return Wrap(0 - static_cast<U>(Unary()));
        if (Eat("+")) return Unary();
        if (Eat("~")) return ~Unary();
        if (Eat("(")) {
            long v = Ternary();
            if (!Eat(")")) ok_ = false;
            return v;
        }
        Skip();
        if (p_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[p_]))) {
            char* end = nullptr;
            long v = std::strtol(s_.c_str() + p_, &end, 0);
            p_ = end - s_.c_str();
            while (p_ < s_.size() && std::isalpha(static_cast<unsigned char>(s_[p_])))
                ++p_;
            return v;
        }
        if (p_ < s_.size() && IsIdStart(s_[p_])) {
            // An identifier that is not a macro counts as 0.
            while (p_ < s_.size() && IsIdChar(s_[p_]))
                ++p_;
            return 0;
        }
        ok_ = false;
        return 0;
    }
    // Held by reference, so the string must outlive the parser.
    const std::string& s_;
    size_t p_ = 0;
    bool ok_ = true;
    bool tooDeep_ = false;
    int nesting_ = 0;
};

// Replaces each `defined X` and `defined(X)` by 1 or 0 before macro expansion, so that the name
// tested is not expanded itself. The word-boundary checks keep names like `undefined` from
// matching. For example, with `FOO` defined and `BAR` defined as 3, `defined(FOO) && BAR > 2`
// becomes ` 1  && 3 > 2`, which evaluates to 1.
bool Processor::EvalCondition(const std::string& expr, int file, int line, long& value) {
    // Resolve defined(X) / defined X before expanding macros.
    std::string s;
    size_t i = 0;
    while (i < expr.size()) {
        if (expr.compare(i, 7, "defined") == 0 && (i == 0 || !IsIdChar(expr[i - 1])) &&
            (i + 7 >= expr.size() || !IsIdChar(expr[i + 7]))) {
            size_t j = i + 7;
            while (j < expr.size() && std::isspace(static_cast<unsigned char>(expr[j])))
                ++j;
            bool paren = j < expr.size() && expr[j] == '(';
            if (paren) ++j;
            while (j < expr.size() && std::isspace(static_cast<unsigned char>(expr[j])))
                ++j;
            size_t k = j;
            while (k < expr.size() && IsIdChar(expr[k]))
                ++k;
            std::string name = expr.substr(j, k - j);
            if (paren) {
                while (k < expr.size() && std::isspace(static_cast<unsigned char>(expr[k])))
                    ++k;
                if (k < expr.size() && expr[k] == ')') ++k;
            }
            // The spaces keep the replacement separate from neighbouring tokens.
            s += macros_.count(name) ? " 1 " : " 0 ";
            i = k;
        } else {
            s += expr[i++];
        }
    }
    std::set<std::string> active;
    std::string expanded = Expand(s, active, file, line);
    ExprParser p(expanded);
    if (!p.Parse(value)) {
        if (p.TooDeep())
            Error(file, line, 1, "X1519",
                  "expression in #if too deeply nested (more than " +
                      std::to_string(ExprParser::kMaxNesting) + " levels)");
        else
            Error(file, line, 1, "X1519", "invalid expression in #if: '" + Trim(expr) + "'");
        return false;
    }
    return true;
}

// Registers the file before anything else so that errors can name it, and strips comments before
// splitting the text into lines. `conds` is local to each call, so an `#if` block cannot span an
// `#include`; one left open at the end of a file is reported in that file.
bool Processor::Run(const std::string& path, const std::string& rawSource, int depth) {
    int file = static_cast<int>(out_.files.size());
    out_.files.push_back(path);
    std::string source = StripComments(rawSource);
    std::vector<Cond> conds;
    auto live = [&] { return conds.empty() || conds.back().active; };

    size_t pos = 0;
    int lineNo = 0;
    while (pos <= source.size() && !stopped_) {
        // A trailing newline does not produce an extra empty line. For example, both `a\nb` and
        // `a\nb\n` give two lines.
        if (pos == source.size() && (source.empty() || source.back() == '\n')) break;
        // One logical line: backslash-newline joins lines; the joined lines
        // become empty output lines so that numbering stays in step.
        std::string logical;
        int firstLine = lineNo + 1;
        int extra = 0;
        for (;;) {
            size_t nl = source.find('\n', pos);
            std::string phys = source.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
            // When no newline is left, `pos` moves one past the end, which ends both loops.
            pos = nl == std::string::npos ? source.size() + 1 : nl + 1;
            ++lineNo;
            if (!phys.empty() && phys.back() == '\r') phys.pop_back();
            // A line is joined to the next only if another physical line follows. A backslash on
            // the very last line without a newline stays in the text.
            if (!phys.empty() && phys.back() == '\\' && pos <= source.size()) {
                phys.pop_back();
                logical += phys;
                ++extra;
                continue;
            }
            logical += phys;
            break;
        }

        std::string t = Trim(logical);
        if (!t.empty() && t[0] == '#') {
            std::string rest = Trim(t.substr(1));
            size_t k = 0;
            while (k < rest.size() && IsIdChar(rest[k]))
                ++k;
            std::string dir = rest.substr(0, k);
            std::string arg = Trim(rest.substr(k));
            // The column of `#` in the joined line, counting from one.
            int col = static_cast<int>(logical.find('#')) + 1;
            // Inside a skipped block the condition is not evaluated. `parentLive` records this so
            // that a later `#elif` or `#else` cannot switch the block on.
            if (dir == "if" || dir == "ifdef" || dir == "ifndef") {
                bool parent = live();
                long v = 0;
                if (parent) {
                    if (dir == "if")
                        EvalCondition(arg, file, firstLine, v);
                    else {
                        std::string name = arg.substr(0, arg.find_first_of(" \t"));
                        v = macros_.count(name) ? 1 : 0;
                        if (dir == "ifndef") v = !v;
                    }
                }
                conds.push_back({parent && v != 0, parent && v != 0, parent});
            } else if (dir == "elif") {
                if (conds.empty())
                    Error(file, firstLine, col, "X1501", "#elif without #if");
                else {
                    Cond& c = conds.back();
                    long v = 0;
                    // Once a branch has been taken, later `#elif` expressions are not evaluated,
                    // so errors in them are not reported either.
                    if (c.parentLive && !c.taken) EvalCondition(arg, file, firstLine, v);
                    c.active = c.parentLive && !c.taken && v != 0;
                    c.taken = c.taken || c.active;
                }
            } else if (dir == "else") {
                if (conds.empty())
                    Error(file, firstLine, col, "X1501", "#else without #if");
                else {
                    Cond& c = conds.back();
                    c.active = c.parentLive && !c.taken;
                    c.taken = true;
                }
            } else if (dir == "endif") {
                if (conds.empty())
                    Error(file, firstLine, col, "X1501", "#endif without #if");
                else
                    conds.pop_back();
            } else if (!live()) {
                // Other directives in skipped blocks are ignored.
            } else if (dir == "define") {
                size_t n = 0;
                while (n < arg.size() && IsIdChar(arg[n]))
                    ++n;
                std::string name = arg.substr(0, n);
                if (name.empty() || !IsIdStart(name[0])) {
                    Error(file, firstLine, col, "X1007", "expected identifier for macro name");
                } else {
                    Macro m;
                    // A macro is function-like only when `(` follows the name directly. `#define F
                    // (x)` is object-like, with body `(x)`. Parameters are split at commas, and
                    // empty ones are dropped.
                    if (n < arg.size() && arg[n] == '(') {
                        size_t close = arg.find(')', n);
                        if (close == std::string::npos) {
                            Error(file, firstLine, col, "X1008", "missing ')' in macro parameters");
                            close = arg.size() - 1;
                        }
                        m.function = true;
                        std::stringstream ps(arg.substr(n + 1, close - n - 1));
                        std::string p;
                        while (std::getline(ps, p, ','))
                            if (!Trim(p).empty()) m.params.push_back(Trim(p));
                        m.body = Trim(arg.substr(close + 1));
                    } else {
                        m.body = Trim(arg.substr(n));
                    }
                    // A redefinition silently replaces the earlier one.
                    macros_[name] = m;
                }
            } else if (dir == "undef") {
                macros_.erase(arg.substr(0, arg.find_first_of(" \t")));
            } else if (dir == "include") {
                std::string name;
                // Both `"..."` and `<...>` search the same way, relative to the including file's
                // directory.
                if (arg.size() >= 2 && (arg[0] == '"' || arg[0] == '<')) {
                    char close = arg[0] == '"' ? '"' : '>';
                    size_t e = arg.find(close, 1);
                    if (e != std::string::npos) name = arg.substr(1, e - 1);
                }
                if (name.empty()) {
                    Error(file, firstLine, col, "X1012", "expected file name after #include");
                } else if (depth > 32) {
                    Error(file, firstLine, col, "X1013", "#include nested too deeply");
                } else {
                    // Relative names are relative to the including file.
                    std::string incPath = name[0] == '/' || name[0] == '\\' ? name : DirOf(path) + name;
                    std::string content, why;
                    if (!ReadTextFile(incPath, content, &why)) {
                        Error(file, firstLine, col, "X1507",
                              "failed to open source file: '" + name + "' (" + why + ")");
                    } else {
                        // The included text is emitted before the directive's own empty line. Any
                        // errors it raises set the shared failure flag.
                        Run(incPath, content, depth + 1);
                    }
                }
                // The directive line itself stays as an empty line below the
                // included text.
            } else if (dir == "error") {
                Error(file, firstLine, col, "X1010", "#error: " + arg);
            } else if (dir == "pragma" || dir == "line" || dir.empty()) {
                // #pragma options (pack_matrix, warning) have no effect here.
            } else {
                Error(file, firstLine, col, "X1011", "unknown preprocessor directive '#" + dir + "'");
            }
            // Every directive, including a failed one, takes one empty output line, which keeps
            // output lines in step with the source.
            Emit("", file, firstLine);
        } else if (live()) {
            std::set<std::string> active;
            Emit(Expand(logical, active, file, firstLine), file, firstLine);
        } else {
            Emit("", file, firstLine);
        }
        for (int e = 1; e <= extra; ++e)
            Emit("", file, firstLine + e);
    }
    // An unterminated block is reported at the file's last line. The report is left out when
    // processing already stopped at a bound.
    if (!conds.empty() && !stopped_) Error(file, lineNo, 1, "X1504", "unexpected end of file in #if block");
    return !failed_;
}

} // namespace

// Clears `out`, installs the given defines as object-like macros, then processes the main file and
// its includes. Returns false if any error was reported, while `out` still holds everything
// produced up to that point.
bool Preprocess(const std::string& path, const std::string& source,
                const std::vector<MacroDefinition>& defines, Preprocessed& out, std::string& messages) {
    out = Preprocessed();
    Processor p(out, messages);
    for (const auto& d : defines)
        p.Define(d.name, d.value);
    p.Run(path, source, 0);
    return !p.failed();
}

} // namespace glimmer::fx
