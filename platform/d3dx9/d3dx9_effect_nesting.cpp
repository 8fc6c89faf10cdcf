// Nesting bound for effect text (see d3dx9_effect_nesting.h).
#include "d3dx9_effect_nesting.h"

#include <cctype>
#include <cstring>
#include <vector>

namespace glimmer::fx {
namespace {

// Identifiers may start with a letter or underscore; these helpers cast to unsigned char because
// passing a negative char to the <cctype> functions is undefined.
bool IsIdStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool IsIdChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Token categories as the nesting estimate needs them: Operand covers identifiers, keywords,
// numbers and strings alike; Open and Close cover all three bracket kinds; Separator is ';' or
// ','.
enum class Kind { None, Operand, Close, Open, Separator, Operator, Other };

struct Token {
    Kind kind = Kind::None;
    size_t begin = 0, end = 0;
    int line = 1, col = 1;
};

// Holds a reference to the text, so the string must outlive the scanner; line and column are
// tracked as white space is skipped so each token carries its 1-based start position.
class Scanner {
  public:
    explicit Scanner(const std::string& s) : s_(s) {}

    // The next token, skipping white space; Kind::None at the end.
    Token Next() {
        while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) {
            if (s_[pos_] == '\n') {
                ++line_;
                lineStart_ = pos_ + 1;
            }
            ++pos_;
        }
        Token t;
        t.begin = pos_;
        t.line = line_;
        t.col = static_cast<int>(pos_ - lineStart_) + 1;
        if (pos_ >= s_.size()) return t;
        char c = s_[pos_];
        if (IsIdStart(c)) {
            while (pos_ < s_.size() && IsIdChar(s_[pos_]))
                ++pos_;
            t.kind = Kind::Operand;
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   (c == '.' && pos_ + 1 < s_.size() &&
                    std::isdigit(static_cast<unsigned char>(s_[pos_ + 1])))) {
            // A number swallows identifier characters, dots and a sign right after e or E, so
            // "1.5e-3" and "2.0f" each scan as one operand; the look-back at pos_ - 1 is always
            // inside the token because its first character is a digit or '.'.
            while (pos_ < s_.size() &&
                   (IsIdChar(s_[pos_]) || s_[pos_] == '.' ||
                    ((s_[pos_] == '-' || s_[pos_] == '+') && (s_[pos_ - 1] == 'e' || s_[pos_ - 1] == 'E'))))
                ++pos_;
            t.kind = Kind::Operand;
        } else if (c == '"') {
            // An escaped character is skipped unless it is a newline; an unterminated string ends
            // at the newline, so one stray quote cannot swallow the rest of the file.
            ++pos_;
            while (pos_ < s_.size() && s_[pos_] != '"' && s_[pos_] != '\n') {
                if (s_[pos_] == '\\' && pos_ + 1 < s_.size() && s_[pos_ + 1] != '\n') ++pos_;
                ++pos_;
            }
            if (pos_ < s_.size() && s_[pos_] == '"') ++pos_;
            t.kind = Kind::Operand;
        } else if (c == '(' || c == '[' || c == '{') {
            ++pos_;
            t.kind = Kind::Open;
        } else if (c == ')' || c == ']' || c == '}') {
            ++pos_;
            t.kind = Kind::Close;
        } else if (c == ';' || c == ',') {
            ++pos_;
            t.kind = Kind::Separator;
        } else if (std::strchr("+-*/%<>=!~&|^?:.", c)) {
            // Two- and three-character operators count once.
            static const char* const kLong[] = {
                "<<=", ">>=", "&&", "||", "==", "!=", "<=", ">=", "<<", ">>", "++",
                "--",  "+=",  "-=", "*=", "/=", "%=", "&=", "|=", "^=", "::", "->"};
            // The first match in kLong wins, and the three-character operators are listed first,
            // so "<<=" is one token rather than "<<" followed by "=".
            size_t n = 1;
            for (const char* op : kLong) {
                size_t len = std::strlen(op);
                if (s_.compare(pos_, len, op) == 0) {
                    n = len;
                    break;
                }
            }
            pos_ += n;
            t.kind = Kind::Operator;
        } else {
            ++pos_;
            t.kind = Kind::Other;
        }
        t.end = pos_;
        return t;
    }

    bool Is(const Token& t, const char* word) const {
        size_t n = std::strlen(word);
        return t.end - t.begin == n && s_.compare(t.begin, n, word) == 0;
    }
    char First(const Token& t) const { return s_[t.begin]; }

  private:
    const std::string& s_;
    size_t pos_ = 0;
    int line_ = 1;
    size_t lineStart_ = 0;
};

// One frame per open bracket; the level of a token is base + chain + elseChain of the innermost
// frame.
struct Frame {
    int base = 0;      // levels of everything enclosing this bracket, itself included
    int chain = 0;     // prefix operators, assignments, conditionals, casts and statement heads
    int elseChain = 0; // links of an if ... else if ... chain
};

// Operators that the readers take by recursion when they follow each other:
// prefix operators, assignments and the conditional operator. Binary
// operators are read in a loop and are not counted.
bool IsAssignment(const std::string& s, const Token& t) {
    size_t n = t.end - t.begin;
    if (n == 1) return s[t.begin] == '=';
    if (s[t.end - 1] != '=') return false;
    // "==", "!=", "<=", ">=" compare.
    return !(n == 2 && (s[t.begin] == '=' || s[t.begin] == '!' || s[t.begin] == '<' || s[t.begin] == '>'));
}
bool IsPrefixOperator(const std::string& s, const Token& t) {
    size_t n = t.end - t.begin;
    char c = s[t.begin];
    if (n == 1) return c == '-' || c == '+' || c == '!' || c == '~';
    return n == 2 && (s.compare(t.begin, 2, "++") == 0 || s.compare(t.begin, 2, "--") == 0);
}

} // namespace

int MeasureNesting(const std::string& text, int limit, int* line, int* col) {
    Scanner scan(text);
    // The bottom frame stands for the top level and is never popped, so an unbalanced ')' or '}'
    // cannot empty the stack.
    std::vector<Frame> frames(1);
    int deepest = 0;
    Token prev, tok = scan.Next();
    while (tok.kind != Kind::None) {
        Token next = scan.Next();
        Frame& f = frames.back();
        // Tells a binary '-' or '+' from a prefix one: after an operand or a closing ')' or ']' it
        // is binary, but a '}' ends a block, so a '-' after it starts a new expression.
        const bool afterOperand =
            prev.kind == Kind::Operand || (prev.kind == Kind::Close && scan.First(prev) != '}');
        switch (tok.kind) {
        case Kind::Operand:
            if (scan.Is(tok, "if") || scan.Is(tok, "for") || scan.Is(tok, "while") || scan.Is(tok, "do") ||
                scan.Is(tok, "switch"))
                ++f.chain;
            else if (scan.Is(tok, "else"))
                ++f.elseChain;
            else if (prev.kind == Kind::Close && scan.First(prev) == ')')
                ++f.chain; // a cast, or the body of a statement head
            break;
        case Kind::Open: {
            // A parenthesis right after another one's close: a cast, or the
            // body of a statement head.
            if (scan.First(tok) == '(' && prev.kind == Kind::Close && scan.First(prev) == ')') ++f.chain;
            Frame inner;
            // Example: at the top level "if" makes chain 1, so the '(' after it opens a frame with
            // base 0 + 1 + 0 + 1 = 2.
            inner.base = f.base + f.chain + f.elseChain + 1;
            frames.push_back(inner);
            break;
        }
        case Kind::Close: {
            if (frames.size() > 1) frames.pop_back();
            Frame& outer = frames.back();
            if (scan.First(tok) == '}') {
                // A block or an initializer list ends a statement.
                outer.chain = 0;
                // An 'else' after the '}' continues the if chain, so elseChain is kept for it.
                if (!(next.kind == Kind::Operand && scan.Is(next, "else"))) outer.elseChain = 0;
            }
            break;
        }
        case Kind::Separator:
            f.chain = 0;
            if (scan.First(tok) == ';' && !(next.kind == Kind::Operand && scan.Is(next, "else")))
                f.elseChain = 0;
            break;
        case Kind::Operator:
            if (IsAssignment(text, tok) || scan.Is(tok, "?") ||
                (!afterOperand && IsPrefixOperator(text, tok)))
                ++f.chain;
            break;
        case Kind::Other:
        case Kind::None:
            break;
        }
        // The level is taken after the token has changed the frames, so an opening bracket is
        // measured at its inner level.
        const Frame& now = frames.back();
        int level = now.base + now.chain + now.elseChain;
        if (level > deepest) deepest = level;
        // Scanning stops at the first token past the limit, so the returned depth may lie only a
        // little above the limit rather than at the true maximum.
        if (level > limit) {
            if (line) *line = tok.line;
            if (col) *col = tok.col;
            break;
        }
        prev = tok;
        tok = next;
    }
    return deepest;
}

} // namespace glimmer::fx

namespace glimmer::fx {

bool CheckNesting(const Preprocessed& pp, std::string& messages) {
    int line = 0, col = 0;
    // Passing kMaxNesting as the limit stops the scan early on deep input, and the position of the
    // first offending token becomes the message location.
    if (MeasureNesting(pp.text, kMaxNesting, &line, &col) <= kMaxNesting) return true;
    messages += pp.Where(line, col) + ": error X3000: expression or statement nested too deeply (more than " +
                std::to_string(kMaxNesting) + " levels)\n";
    return false;
}

} // namespace glimmer::fx
