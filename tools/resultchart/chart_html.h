// The results chart: one self-contained HTML page (inline SVG and CSS, no
// scripts, nothing fetched) that compares benchmark runs step by step.
#pragma once

#include "results_csv.h"

#include <string>
#include <vector>

namespace resultchart {

std::string EscapeHtml(const std::string& text);

// One bar group per step number that occurs in any run, one bar per run, and
// a table of fps and milliseconds per frame with each run's ratio to the first.
std::string RenderChart(const std::vector<RunBlock>& runs);

} // namespace resultchart
