/*
 * Produces the text of a results block and appends it to the CSV and text files together.
 * FormatReportHead gives the banner, mode and options lines, and FormatReportBlock starts with
 * them. The block then shows record 0 as precision pairs and every later record of g_aResults as
 * one line, with a section title after some lines. AppendReportFiles formats both variants and
 * passes them to GlimmerAppendAll with an undo record, which RecoverInterruptedResults applies at
 * start.
 */
#include "report.h"

#include <glimmer_files.h>

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

BenchResult g_aResults[kResultCount];
const char kReportUndoFile[] = "glimmerfen_results.undo";
const char kMseUndoFile[] = "mse.undo";
const char kNotSupportedName[] = "shader not supported";

namespace {
#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void Append(std::string& out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int n = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n > 0) {
        size_t at = out.size();
        out.resize(at + static_cast<size_t>(n) + 1);
        vsnprintf(&out[at], static_cast<size_t>(n) + 1, format, args);
        out.resize(at + static_cast<size_t>(n));
    }
    va_end(args);
}

// Milliseconds per frame as the CSV's whole number: truncated towards zero, held
// within the 32-bit range (a step without frames has an infinite value).
long MspfWhole(double mspf) {
    // NaN would make the cast undefined, so it maps to 0. The two limits clamp infinities, and
    // anything else is truncated, for example 16.7 to 16 and -2.9 to -2.
    if (std::isnan(mspf)) return 0;
    if (mspf >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (mspf <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<long>(static_cast<INT>(mspf));
}

const char* SectionTitle(int line) {
    switch (line) {
    case 17:
        return "\nperformance impact of heavy alpha blending\n\n";
    case 18:
        return "\nperformance impact of multiple shaders switches\n\n";
    case 19:
        return "\nperformance impact of dynamic flow control\n\n";
    case 21:
        return "\nperformance impact of floating point filtering\n\n";
    case 24:
        return "\nperformance impact of multiple render targets\n\n";
    default:
        return nullptr;
    }
}
} // namespace

std::string FormatReportHead(const ReportInput& in) {
    std::string out;
    out += "\n\nGlimmerfen v2.1 - DirectX 9 HLSL Pixel Shader Benchmark - Brindlewick "
           "(www.brindlewick.example)\n\n";
    Append(out, "video mode / device info\n%s\n%s (gamma correction: %s)\n\n", in.modeStats, in.deviceDesc,
           in.gammaDac ? "DAC" : "FBW");
    Append(out, "\n\noptions\n\npixel shader version: %s\n", in.profileDisplayName);
    return out;
}

std::string FormatReportBlock(const ReportInput& in, bool csv) {
    std::string out = FormatReportHead(in);
    out += "\nresults:\n";
    // The precision lines appear only when the probe could run and record 0 is not marked
    // unsupported. Each of the six lines repeats record 0's name right-aligned in 70 columns, then
    // its significand and exponent pair.
    if (in.precisionSupported && in.results && in.resultCount > 0 &&
        strcmp(in.results[0].name, kNotSupportedName) != 0) {
        const char* n = in.results[0].name;
        const LONG* v = in.precision;
        Append(out,
               "shader  1 (%70s): pixel shader 1.1 full precision: s%lie%li\n"
               "          (%70s): pixel shader 1.4 full precision: s%lie%li\n"
               "          (%70s): pixel shader 2.0 full precision: s%lie%li\n"
               "          (%70s): pixel shader 2.0 partial precision: s%lie%li\n"
               "          (%70s): pixel shader 3.0 full precision: s%lie%li\n"
               "          (%70s): pixel shader 3.0 partial precision: s%lie%li\n\n",
               n, long(v[0]), long(v[1]), n, long(v[2]), long(v[3]), n, long(v[4]), long(v[5]), n, long(v[6]),
               long(v[7]), n, long(v[8]), long(v[9]), n, long(v[10]), long(v[11]));
    }
    // Record i is printed as shader i + 1, so record 1 is shader 2.
    for (int i = 1; i < in.resultCount; ++i) {
        const BenchResult& r = in.results[i];
        long line = i + 1;
        if (strcmp(r.name, kNotSupportedName) != 0) {
            // Rounds half up: 59.5 fps prints as 60 in both variants. Only the CSV turns mspf into
            // a whole number; the text keeps four decimals.
            double fps = floor(r.fps + 0.5);
            if (csv)
                Append(out, "shader %2li (%70s - %8s):;%4.0f;fps;%8li;mspf;%8li;rendered frames\n", line,
                       r.name, r.profile, fps, MspfWhole(r.mspf), long(r.frames));
            else
                Append(out, "shader %2li (%70s - %8s):\t%4.0f fps\t%8.4f mspf\t%8li rendered frames\n", line,
                       r.name, r.profile, fps, r.mspf, long(r.frames));
        } else {
            Append(out, "shader %2li (%70s)\n", line, "not supported");
        }
        if (const char* title = SectionTitle(i + 1)) out += title;
    }
    return out;
}

bool AppendReportFiles(const char* csvPath, const char* txtPath, const ReportInput& in,
                       std::string* failedName, std::string* reason) {
    const std::string c = FormatReportBlock(in, true);
    const std::string t = FormatReportBlock(in, false);
    const GlimmerAppendItem items[] = {{csvPath, &c}, {txtPath, &t}};
    // The undo record sits beside the CSV file.
    const std::string path(csvPath);
    // The directory part keeps its trailing slash, so for "out\r.csv" the undo name is prefixed
    // with "out\". A path without a slash leaves the record in the working directory.
    const size_t slash = path.find_last_of("/\\");
    const std::string undo = (slash == std::string::npos ? "" : path.substr(0, slash + 1)) + kReportUndoFile;
    return GlimmerAppendAll(items, 2, undo.c_str(), failedName, reason);
}

void RecoverInterruptedResults() {
    // Both undo records are looked up by bare name, in the working directory.
    GlimmerRecoverAppends(kReportUndoFile);
    GlimmerRecoverAppends(kMseUndoFile);
}

INT ReadModShaders() {
    return static_cast<INT>(GetPrivateProfileIntA("Glimmerfen", "ModShaders", 0, ".\\config_DX.ini"));
}
