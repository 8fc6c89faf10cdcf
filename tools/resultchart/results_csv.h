// Reading "glimmerfen_results.csv": every run appends one block (banner, device
// information, profile, precision lines, one line per step). The chart tool
// reads all blocks of one or more files.
#pragma once

#include <string>
#include <vector>

namespace resultchart {

struct StepResult {
    int number = 0;      // report line number ("shader NN")
    std::string name;    // display name of the test; empty when not supported
    std::string profile; // profile name of the test, e.g. "ps_2_0"
    bool supported = false;
    double fps = 0;
    long mspf = 0;
    long frames = 0;
};

struct PrecisionResult {
    std::string variant; // e.g. "pixel shader 2.0 partial precision"
    std::string value;   // e.g. "s23e8"
};

struct RunBlock {
    std::string source;     // file the block came from
    int indexInFile = 0;    // 1-based block number in that file
    std::string modeStats;  // video mode line
    std::string deviceDesc; // device description (without the gamma suffix)
    std::string gamma;      // "DAC" or "FBW"
    std::string profile;    // pixel shader version of the run
    std::vector<PrecisionResult> precision;
    std::vector<StepResult> steps;
};

// Parses the text of one results file. Lines that belong to no block, and
// lines the reader does not recognise, are skipped.
std::vector<RunBlock> ParseResults(const std::string& text, const std::string& source);

} // namespace resultchart
