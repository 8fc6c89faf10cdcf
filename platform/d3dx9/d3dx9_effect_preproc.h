// Preprocessor for effect files: #define (object- and function-like), #undef,
// #include relative to the including file, #if/#ifdef/#ifndef/#elif/#else/#endif,
// #error and #pragma (ignored). The output keeps one entry per output line that
// says which file and line it came from, so compiler messages can name the
// original position.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace glimmer::fx {

// Bounds that keep a hostile effect file from exhausting memory, time or the
// stack. Real effect files are a few tens of kilobytes and nest macros a few
// levels deep; each bound is far above that and ends in a compile error.
constexpr size_t kMaxSourceFileBytes = size_t(4) << 20;   // one effect or included file
constexpr size_t kMaxPreprocessedBytes = size_t(8) << 20; // the whole output, includes and macros
constexpr int kMaxMacroNesting = 256;                     // macros inside macros (and their arguments)

struct SourceLine {
    int file = 0; // index into Preprocessed::files
    int line = 0; // 1-based line in that file
};

struct Preprocessed {
    std::string text;
    std::vector<SourceLine> lines; // lines[n] describes output line n + 1
    std::vector<std::string> files;

    // "file(line,col)" for an output line and column (both 1-based).
    std::string Where(int outLine, int col) const;
};

struct MacroDefinition {
    std::string name;
    std::string value;
};

// Preprocesses `source` (the contents of `path`). Messages are appended to
// `messages`, one per line, in the "file(line,col): error X....: text" form.
// Returns false when an error was reported.
bool Preprocess(const std::string& path, const std::string& source,
                const std::vector<MacroDefinition>& defines, Preprocessed& out, std::string& messages);

// Reads a whole text file. Only regular files of at most kMaxSourceFileBytes
// are read (a device, FIFO or directory is refused without blocking); on
// failure returns false and, when `why` is given, says why ("not a regular
// file", "No such file or directory", ...). Accepts '\' separators.
bool ReadTextFile(const std::string& path, std::string& out, std::string* why = nullptr);

} // namespace glimmer::fx
