// Results report: the text of one results block for "glimmerfen_results.txt" and
// "glimmerfen_results.csv", and appending it to both files.
#pragma once

#include <windows.h>

#include <string>

// One benchmark step's result. The sequencer fills them; the report reads them.
struct BenchResult {
    INT frames;
    double fps;
    double mspf;
    char name[255];
    char profile[255];
};

constexpr int kResultCount = 64;
extern BenchResult g_aResults[kResultCount];

// Name of a record whose step did not run.
extern const char kNotSupportedName[];

// What a results block is made of besides the records.
struct ReportInput {
    const char* modeStats = "";
    const char* deviceDesc = "";
    bool gammaDac = true;
    const char* profileDisplayName = "";
    bool precisionSupported = false; // test 0 can run on the device
    LONG precision[12] = {};         // s and e of the six measured variants
    const BenchResult* results = nullptr;
    int resultCount = 0; // records 0 .. resultCount - 1
};

// The first three header writes: banner, video mode block, options block. The
// picture-quality file starts with the same text.
std::string FormatReportHead(const ReportInput& in);
// Whole block of one file (csv: the semicolon-separated variant).
std::string FormatReportBlock(const ReportInput& in, bool csv);
// Appends the block to both files, all or nothing: when either file cannot take
// its whole block, both are returned to their earlier length. Returns whether
// both were written; otherwise *failedName and *reason say which file and why.
bool AppendReportFiles(const char* csvPath, const char* txtPath, const ReportInput& in,
                       std::string* failedName = nullptr, std::string* reason = nullptr);
// Record of the earlier lengths of both results files while a block is being
// appended; a left-over record (a killed process) is applied at the next start.
extern const char kReportUndoFile[];
// Applies what a process killed while appending to the results files or
// "mse.txt" left behind (their undo records).
void RecoverInterruptedResults();
// The undo record of "mse.txt".
extern const char kMseUndoFile[];
// "ModShaders" of section "Glimmerfen" in "config_DX.ini" (0 when absent).
INT ReadModShaders();
