/*
 * Formats the terminal lines of a run through a fixed 1024-byte buffer, so any longer line is cut
 * to 1023 characters. FormatStepProgress picks one of four line shapes from the record and the
 * slot. FormatMseSummary lists each compared picture and then the one with the highest value.
 */
#include "run_output.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {
std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    return line;
}
} // namespace

std::string FormatStepProgress(int slot, const BenchResult& r, int nameWidth, const LONG* precision) {
    const int width = nameWidth > 0 ? nameWidth : 1;
    // An unsupported record, or any measured step without frames, shows only its name, so no rate
    // and no zero-frame count is printed.
    if (strcmp(r.name, kNotSupportedName) == 0 || (slot != 0 && r.frames <= 0))
        return Printf("shader %2d  %s\n", slot + 1, r.name);
    if (slot == 0) {
        // The precision probe runs once: what it found is its result.
        if (!precision) return Printf("shader %2d  %-*s\n", slot + 1, width, r.name);
        const LONG* v = precision;
        return Printf("shader %2d  %-*s %-8s bits kept: 1.1 s%lde%ld, 1.4 s%lde%ld, 2.0 s%lde%ld, "
                      "2.0 pp s%lde%ld, 3.0 s%lde%ld, 3.0 pp s%lde%ld\n",
                      slot + 1, width, r.name, r.profile, long(v[0]), long(v[1]), long(v[2]), long(v[3]),
                      long(v[4]), long(v[5]), long(v[6]), long(v[7]), long(v[8]), long(v[9]), long(v[10]),
                      long(v[11]));
    }
    return Printf("shader %2d  %-*s %-8s %8.1f fps  %6d frames\n", slot + 1, width, r.name, r.profile, r.fps,
                  r.frames);
}

std::string FormatMseSummary(const std::vector<MseValue>& values) {
    std::string out;
    const MseValue* worst = nullptr;
    for (const MseValue& v : values) {
        if (v.status != 0) {
            out += Printf("shader %2d  mse: not compared (a picture could not be read)\n", v.picture);
            continue;
        }
        out += Printf("shader %2d  mse: %11.8f\n", v.picture, v.value);
        // Only pictures with status 0 compete, and on equal values the first one stays the worst.
        // An empty list gives an empty string.
        if (!worst || v.value > worst->value) worst = &v;
    }
    if (worst)
        out += Printf("worst:     shader %d, mse %.8f\n", worst->picture, worst->value);
    else if (!values.empty())
        out += "worst:     no picture was compared\n";
    return out;
}
