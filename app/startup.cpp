/*
 * Reads the program's command line in two stages. ReadCommandLine finds the parameters, lowercases
 * them and stores each letter's number in a BenchmarkApp field. ValidateArguments then decides
 * from those fields whether the run is unattended and turns the shader and precision indexes into
 * a profile code, so it must run after ReadCommandLine. IsHelpRequest scans the line on its own
 * for a help word, and OfferToDeleteOldResults asks before deleting earlier output files.
 */
#include "startup.h"

#include "benchmark_app.h"
#include "debug_log.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

HANDLE g_hSingleInstanceMutex = nullptr;

namespace {
// Each number is read from at most 15 digits.
constexpr int kMaxDigits = 15;

// atoi of a run of decimal digits, held at INT_MAX instead of overflowing.
LONG DigitsToInt(const char* digits, int count) {
    long long value = 0;
    for (int i = 0; i < count; ++i) {
        // Stops at the first value past INT_MAX, so the long long never overflows: "99999999999"
        // gives INT_MAX, and no digits give 0.
        value = value * 10 + (digits[i] - '0');
        if (value > INT_MAX) return INT_MAX;
    }
    return static_cast<LONG>(value);
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
} // namespace

// Skips everything before the first digit, so a sign is lost: "x1024" and "x-1024" both give 1024,
// and a token with no digit gives 0.
LONG ParseArgNumber(const char* token) {
    const char* p = token;
    while (*p && !IsDigit(*p))
        ++p;
    int n = 0;
    while (n < kMaxDigits && IsDigit(p[n]))
        ++n;
    return DigitsToInt(p, n);
}

void ParseArgList(const char* token, BYTE* flags) {
    const char* p = token;
    while (*p && !IsDigit(*p))
        ++p;
    while (IsDigit(*p) || *p == ',') {
        while (*p == ',')
            ++p;
        int n = 0;
        while (n < kMaxDigits && IsDigit(p[n]))
            ++n;
        LONG step = DigitsToInt(p, n) - 1;
        if (step >= 0 && step <= 25) flags[step] = 1;
        p += n;
        if (n == kMaxDigits) break;
    }
}

const char kCommandLineHelp[] =
    "Usage: glimmerfen [s<0-3> p<0-2> x<width> y<height> [f<0-16>] [r<0-1>] [g<0-2>] [l<list>]]\n"
    "\n"
    "A complete set of the letters s, p, x and y starts an unattended run that needs no\n"
    "display and closes the program at its end; anything less opens the launch dialog\n"
    "(which needs a display). Start the program from its own directory.\n"
    "\n"
    "  s  0-3    profile: 0 ps_2_0, 1 ps_2_b, 2 ps_2_a, 3 ps_3_0\n"
    "  p  0-2    precision: 0 as written, 1 all fp16, 2 all fp32\n"
    "  x  > 0    display width\n"
    "  y  > 0    display height\n"
    "  f  0-16   multisample count (0 = none)\n"
    "  r  0-1    0 benchmark run, 1 picture-quality run\n"
    "  g  0-2    gamma: 0 display ramp (\"DAC\"), 1 at frame-buffer write (\"FBW\"),\n"
    "            2 leave the ramp alone\n"
    "  l  list   steps to run, by results line: l2,3,20 runs shader 2, 3 and 20 only\n"
    "\n"
    "Examples:\n"
    "  glimmerfen s0 p0 x1024 y768                 full benchmark, ps_2_0, as written\n"
    "  glimmerfen s3 p2 x1280 y1024 f4             ps_3_0, all fp32, 4x multisampling\n"
    "  glimmerfen s0 p0 x1024 y768 l2,9,22         three steps only\n"
    "  glimmerfen s0 p0 x1024 y768 r1 g1           picture-quality run against the references\n";

// Skips the program path, then compares each space-separated word exactly, case included, with the
// three help words. An unclosed quote makes the whole line the path, so the answer is false.
bool IsHelpRequest(const char* commandLine) {
    if (!commandLine) return false;
    const char* p = commandLine;
    // The program path: quoted when it holds a blank.
    if (*p == '"') {
        const char* close = strchr(p + 1, '"');
        p = close ? close + 1 : p + strlen(p);
    } else {
        while (*p && *p != ' ')
            ++p;
    }
    while (*p) {
        while (*p == ' ')
            ++p;
        const char* end = p;
        while (*end && *end != ' ')
            ++end;
        const std::string word(p, end);
        if (word == "--help" || word == "-h" || word == "-?") return true;
        p = end;
    }
    return false;
}

void ReadCommandLine(BenchmarkApp& app) {
    char* commandLine = GetCommandLineA();
    size_t length = strlen(commandLine);

    // The parameters start at the last character of the first ".exe" (any
    // case), which becomes an underscore; without ".exe", at the beginning.
    char* text = commandLine;
    // Example: for "C:\b\app.EXE" s0 the parameters start at the last 'E', which is overwritten in
    // the process's own command-line buffer, so later GetCommandLineA calls see the underscore
    // too.
    for (size_t i = 0; i + 4 <= length; ++i) {
        if (tolower(static_cast<unsigned char>(commandLine[i])) == '.' &&
            tolower(static_cast<unsigned char>(commandLine[i + 1])) == 'e' &&
            tolower(static_cast<unsigned char>(commandLine[i + 2])) == 'x' &&
            tolower(static_cast<unsigned char>(commandLine[i + 3])) == 'e') {
            text = commandLine + i + 3;
            *text = '_';
            break;
        }
    }

    std::unique_ptr<char[]> copy(new char[length + 1]);
    size_t n = 0;
    for (; text[n]; ++n)
        copy[n] = static_cast<char>(tolower(static_cast<unsigned char>(text[n])));
    copy[n] = '\0';
    DebugLog("cl: %s\n", copy.get());

    char* saveptr = nullptr;
    // With a ".exe" found, this first token is the underscore plus whatever is glued to it, such
    // as a closing quote.
    strtok_r(copy.get(), " ", &saveptr); // the program path, or what was glued to ".exe"
    char* piece = strtok_r(nullptr, " ", &saveptr);
    DebugLog("cl: %s\n", piece ? piece : "(null)");

    for (; piece; piece = strtok_r(nullptr, " ", &saveptr)) {
        // The letter is the token's first alphabetic character, and the number comes from the
        // first digits anywhere in the token. Because of the lowercase copy, "S2", "-s2" and even
        // "2s" all set the profile index to 2. A later token with the same letter overwrites an
        // earlier one.
        const char* letter = piece;
        while (*letter && !isalpha(static_cast<unsigned char>(*letter)))
            ++letter;
        if (!*letter) continue;
        LONG* field = nullptr;
        switch (*letter) {
        case 's':
            field = &app.m_nArgShader;
            break;
        case 'p':
            field = &app.m_nArgPrecision;
            break;
        case 'x':
            field = &app.m_nArgWidth;
            break;
        case 'y':
            field = &app.m_nArgHeight;
            break;
        case 'f':
            field = &app.m_nArgMultiSample;
            break;
        case 'r':
            field = &app.m_nArgRunMode;
            break;
        case 'g':
            field = &app.m_nArgGamma;
            break;
        case 'l':
            ParseArgList(piece, app.m_abStepEnabled);
            for (int i = 0; i < 26; ++i)
                DebugLog("parameter l:%li(%li)\n", static_cast<long>(i),
                         static_cast<long>(app.m_abStepEnabled[i]));
            continue;
        default:
            continue;
        }
        *field = ParseArgNumber(piece);
        DebugLog("parameter %c:%li\n", *letter, static_cast<long>(*field));
    }
}

void ValidateArguments(BenchmarkApp& app) {
    app.m_bAutoRun = true;
    // Any out-of-range field clears the unattended flag; only an invalid run mode is also reset,
    // to 0.
    if (app.m_nArgRunMode < 0 || app.m_nArgRunMode > 1) {
        app.m_bAutoRun = false;
        app.m_nArgRunMode = 0;
    }
    if (app.m_nArgGamma < 0 || app.m_nArgGamma > 2) app.m_bAutoRun = false;
    if (app.m_nArgWidth <= 0 || app.m_nArgHeight <= 0 || app.m_nArgMultiSample < 0) app.m_bAutoRun = false;
    DebugLog("1 Shader Version: %li\n", static_cast<long>(app.m_nArgShader));
    if (app.m_nArgShader < 0 || app.m_nArgShader > 3) app.m_bAutoRun = false;
    if (app.m_nArgPrecision < 0 || app.m_nArgPrecision > 2) app.m_bAutoRun = false;
    if (app.m_bAutoRun) {
        // ShaderProfileCode by profile index (ps_2_0, ps_2_b, ps_2_a, ps_3_0) and precision.
        static const LONG kCodes[4][3] = {{1, 3, 7}, {127, 255, 511}, {15, 31, 63}, {1023, 2047, 4095}};
        // Reached only when every earlier check has passed, so both indexes are in range; s1 p2
        // gives 511.
        app.m_nArgShader = kCodes[app.m_nArgShader][app.m_nArgPrecision];
    }
    DebugLog("2 Shader Version: %li\n", static_cast<long>(app.m_nArgShader));
    // Checked after the conversion, so with more than 16 samples the run is interactive while
    // m_nArgShader already holds a profile code.
    if (app.m_nArgMultiSample > 16) app.m_bAutoRun = false;

    bool anyStep = false;
    for (BYTE flag : app.m_abStepEnabled)
        anyStep = anyStep || flag;
    // An unattended run without an l list runs every step; an interactive start runs every step
    // whatever the list said.
    if (app.m_bAutoRun) {
        if (!anyStep) memset(app.m_abStepEnabled, 1, sizeof(app.m_abStepEnabled));
        app.m_dwStartWidth = static_cast<DWORD>(app.m_nArgWidth);
        app.m_dwStartHeight = static_cast<DWORD>(app.m_nArgHeight);
        app.m_nMultiSample = app.m_nArgMultiSample;
    } else {
        memset(app.m_abStepEnabled, 1, sizeof(app.m_abStepEnabled));
    }
}

// Asks only when the CSV file or mse.txt can be opened; a text results file alone triggers no
// question. On yes it deletes both results files, mse.txt and pic_2.bmp to pic_26.bmp, and no
// other file.
void OfferToDeleteOldResults() {
    FILE* csv = fopen("glimmerfen_results.csv", "rt");
    FILE* mse = fopen("mse.txt", "rt");
    if (!csv && !mse) return;
    if (csv) fclose(csv);
    if (mse) fclose(mse);
    if (MessageBoxA(nullptr, "Old Glimmerfen v2.1 results found, should I delete them?", "Question",
                    MB_YESNO | MB_ICONQUESTION | MB_TASKMODAL) != IDYES)
        return;

    // Every name is deleted by its full path. A working directory that cannot
    // be read or does not fit the buffer is a refusal: an empty or cut-off
    // prefix would name files outside the working directory.
    char directory[260];
    const DWORD length = GetCurrentDirectoryA(sizeof(directory), directory);
    // GetCurrentDirectoryA returns 0 on failure, and the needed size with the terminator when the
    // buffer is too small. So only a length below the buffer size means the whole path was copied.
    if (length == 0 || length >= sizeof(directory)) {
        DebugLog("old results not deleted: the working directory path does not fit in %u bytes\n",
                 unsigned(sizeof(directory)));
        MessageBoxA(nullptr,
                    "The old results were not deleted: the path of the working directory is too long.",
                    "Warning", MB_OK | MB_ICONWARNING | MB_TASKMODAL);
        return;
    }
    auto remove = [&](const std::string& name) {
        std::string path = std::string(directory) + "\\" + name;
        DeleteFileA(path.c_str()); // failures are ignored
    };
    remove("glimmerfen_results.csv");
    remove("glimmerfen_results.txt");
    remove("mse.txt");
    // Numbers 2 to 26 include 18, which is saved but never compared.
    for (int i = 2; i <= 26; ++i)
        remove("pic_" + std::to_string(i) + ".bmp");
}
