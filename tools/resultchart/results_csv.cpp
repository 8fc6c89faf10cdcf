/*
 * Splits a results file into lines and walks them with a pointer to the current block, which each
 * line starting with "Glimmerfen v" creates; lines before the first such banner are ignored.
 * Inside a block, the device header consumes the two lines after it, and other lines are routed by
 * prefix to the profile, ParsePrecision or ParseStep.
 */
#include "results_csv.h"

#include <cstdlib>
#include <sstream>

namespace resultchart {

namespace {

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

bool StartsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

// "s23e8" from a precision line: the text after the last ": ".
void ParsePrecision(const std::string& line, RunBlock& block) {
    // For example, "x (ps): pixel shader 2.0 partial precision: s23e8" yields that variant and
    // "s23e8"; the last ": " must come after "): ".
    size_t close = line.find("): ");
    size_t colon = line.rfind(": ");
    if (close == std::string::npos || colon == std::string::npos || colon <= close) return;
    PrecisionResult p;
    p.variant = Trim(line.substr(close + 3, colon - close - 3));
    p.value = Trim(line.substr(colon + 2));
    block.precision.push_back(p);
}

// "shader NN (name - profile):;fps;fps;mspf;mspf;frames;rendered frames" or
// "shader NN (   not supported)".
void ParseStep(const std::string& line, RunBlock& block) {
    StepResult step;
    // Offset 7 skips "shader "; a number that is zero or unparsable, or a missing "(", drops the
    // line.
    step.number = std::atoi(line.c_str() + 7);
    size_t open = line.find('(');
    if (step.number <= 0 || open == std::string::npos) return;
    size_t end = line.find("):;");
    // Without the "):;" marker the step is kept as unsupported, carrying only its number.
    if (end == std::string::npos) {
        step.supported = false;
        block.steps.push_back(step);
        return;
    }
    std::string inside = line.substr(open + 1, end - open - 1);
    size_t dash = inside.rfind(" - ");
    if (dash != std::string::npos) {
        step.name = Trim(inside.substr(0, dash));
        step.profile = Trim(inside.substr(dash + 3));
    } else {
        step.name = Trim(inside);
    }
    std::vector<std::string> fields;
    std::stringstream rest(line.substr(end + 3));
    std::string field;
    while (std::getline(rest, field, ';'))
        fields.push_back(Trim(field));
    if (fields.size() < 5) return;
    step.supported = true;
    // Field 0 is fps, field 2 mspf and field 4 frames: ";120.5;121;8;8;500;500" yields 120.5, 8
    // and 500.
    step.fps = std::atof(fields[0].c_str());
    step.mspf = std::atol(fields[2].c_str());
    step.frames = std::atol(fields[4].c_str());
    block.steps.push_back(step);
}

} // namespace

std::vector<RunBlock> ParseResults(const std::string& text, const std::string& source) {
    std::vector<RunBlock> blocks;
    std::vector<std::string> lines;
    {
        std::stringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            // Stripping CR lets files with CRLF endings match the exact comparisons below.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
    }
    RunBlock* block = nullptr;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (StartsWith(line, "Glimmerfen v")) {
            blocks.emplace_back();
            block = &blocks.back();
            block->source = source;
            // Read after emplace_back, so the first block gets 1.
            block->indexInFile = static_cast<int>(blocks.size());
            continue;
        }
        if (!block) continue;
        if (line == "video mode / device info") {
            if (i + 1 < lines.size()) block->modeStats = lines[i + 1];
            if (i + 2 < lines.size()) {
                std::string device = lines[i + 2];
                size_t g = device.rfind(" (gamma correction: ");
                if (g != std::string::npos) {
                    // "Foo (gamma correction: DAC)" leaves deviceDesc "Foo" and gamma "DAC".
                    block->gamma = device.substr(g + 20);
                    if (!block->gamma.empty() && block->gamma.back() == ')') block->gamma.pop_back();
                    device.resize(g);
                }
                block->deviceDesc = device;
            }
            // Skips the two lines consumed above.
            i += 2;
        } else if (StartsWith(line, "pixel shader version: ")) {
            block->profile = Trim(line.substr(22));
        } else if (line.find(" precision: s") != std::string::npos) {
            ParsePrecision(line, *block);
        } else if (StartsWith(line, "shader ")) {
            ParseStep(line, *block);
        }
    }
    return blocks;
}

} // namespace resultchart
