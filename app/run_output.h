// What an unattended or picture-quality run prints on standard output: one
// progress line per measured step, with the names padded to one column, and
// the values of a picture comparison with the worst of them.
#pragma once

#include <windows.h>

#include "report.h"

#include <string>
#include <vector>

// The progress line of one measured step (slot = step index; the line names
// shader slot + 1). nameWidth pads the name column. The precision step shows the
// bits it found (six significand/exponent pairs, as GetPrecisionValues orders
// them) instead of a frame rate; precision may be null for any other step.
std::string FormatStepProgress(int slot, const BenchResult& r, int nameWidth, const LONG* precision);

// One compared picture: its number, the read status (0 = both pictures read)
// and the value written to "mse.txt".
struct MseValue {
    int picture;
    HRESULT status;
    double value;
};

// One line per compared picture and, when any was compared, the worst.
std::string FormatMseSummary(const std::vector<MseValue>& values);
