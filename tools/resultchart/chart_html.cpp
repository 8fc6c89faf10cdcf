/*
 * Turns parsed benchmark runs into one HTML page: a legend, an inline SVG bar chart and a table.
 * RenderChart first scans every run to collect the sorted union of step numbers, which orders both
 * the chart groups and the table rows, the first name seen for each number, and the highest
 * supported fps, which scales all bars. Runs are identified only by position: colours, labels and
 * table columns use the run index, and ratios compare against the first run. Text taken from the
 * results passes through EscapeHtml before it enters the markup.
 */
#include "chart_html.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

namespace resultchart {

namespace {

const char* const kColours[] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd",
                                "#8c564b", "#e377c2", "#7f7f7f", "#bcbd22", "#17becf"};
// Colours repeat every ten runs, so run 11 shares the colour of run 1.
constexpr int kColourCount = sizeof(kColours) / sizeof(kColours[0]);

// Output longer than 63 characters is cut off by snprintf.
std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof(text), format, value);
    return text;
}

// Linear search returning the first step with that number, or null when the run has no line for
// it; callers turn null into "not run".
const StepResult* FindStep(const RunBlock& run, int number) {
    for (const StepResult& step : run.steps)
        if (step.number == number) return &step;
    return nullptr;
}

std::string RunLabel(const RunBlock& run, size_t index) {
    std::string label = "Run " + std::to_string(index + 1) + ": ";
    label += run.deviceDesc.empty() ? std::string("unknown device") : run.deviceDesc;
    if (!run.profile.empty()) label += " \u2014 " + run.profile;
    return label;
}

} // namespace

// Escaping both quote characters as well as &, < and > lets the result go into element text and
// into quoted attributes alike.
std::string EscapeHtml(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string RenderChart(const std::vector<RunBlock>& runs) {
    std::set<int> numbers;
    std::map<int, std::string> names;
    double maxFps = 0;
    for (const RunBlock& run : runs) {
        for (const StepResult& step : run.steps) {
            numbers.insert(step.number);
            if (step.supported) {
                // Names come only from supported steps, and the first run that supplies one wins.
                if (!names.count(step.number)) names[step.number] = step.name;
                maxFps = std::max(maxFps, step.fps);
            }
        }
    }
    // Keeps the bar-width division defined when no run has a supported step with positive fps.
    if (maxFps <= 0) maxFps = 1;

    std::string html;
    html += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    html += "<title>Glimmerfen results</title>\n<style>\n";
    html += "body{font-family:sans-serif;margin:24px;color:#222}\n";
    html += "table{border-collapse:collapse;margin-top:16px}\n";
    html += "td,th{border:1px solid #ccc;padding:3px 8px;text-align:right;font-size:13px}\n";
    html += "td.name,th.name{text-align:left}\n.swatch{display:inline-block;width:12px;height:12px;"
            "margin-right:6px;vertical-align:middle}\n";
    html += ".run{margin:4px 0;font-size:14px}\n.small{color:#666;font-size:12px;margin-left:18px}\n";
    html += "</style>\n</head>\n<body>\n<h1>Glimmerfen results</h1>\n";
    // Returning here also keeps the table code below from reading runs[0].
    if (runs.empty()) {
        html += "<p>No results found.</p>\n</body>\n</html>\n";
        return html;
    }

    // Legend: one entry per run.
    html += "<h2>Runs</h2>\n";
    for (size_t r = 0; r < runs.size(); ++r) {
        const RunBlock& run = runs[r];
        html += "<div class=\"run\"><span class=\"swatch\" style=\"background:";
        html += kColours[r % kColourCount];
        html += "\"></span>" + EscapeHtml(RunLabel(run, r)) + "</div>\n";
        html += "<div class=\"small\">" + EscapeHtml(run.modeStats);
        if (!run.gamma.empty()) html += " \u2014 gamma correction: " + EscapeHtml(run.gamma);
        html += " \u2014 " + EscapeHtml(run.source) + ", block " + std::to_string(run.indexInFile);
        html += "</div>\n";
        if (!run.precision.empty()) {
            html += "<div class=\"small\">precision:";
            for (const PrecisionResult& p : run.precision)
                html += " " + EscapeHtml(p.variant) + " " + EscapeHtml(p.value) + ";";
            html += "</div>\n";
        }
    }

    // Bar chart: a group per step, a bar per run.
    const int labelWidth = 360, barWidth = 560, valueWidth = 110, barHeight = 14, groupGap = 10;
    const int width = labelWidth + barWidth + valueWidth;
    // With 3 runs a group is 3*14+10 = 52 pixels high, so 20 steps give a height of 20*52+30 =
    // 1070.
    const int groupHeight = static_cast<int>(runs.size()) * barHeight + groupGap;
    const int height = static_cast<int>(numbers.size()) * groupHeight + 30;
    html += "<h2>Frames per second, step by step</h2>\n";
    html += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
            std::to_string(height) + "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    int y = 10;
    for (int number : numbers) {
        std::string label = "shader " + std::to_string(number);
        auto it = names.find(number);
        if (it != names.end()) label += " \u2014 " + it->second;
        // Cutting to 57 bytes plus "..." keeps the label at 60 bytes; escaping happens afterwards,
        // so no entity is ever cut.
        if (label.size() > 60) label = label.substr(0, 57) + "...";
        html += "<text x=\"0\" y=\"" + std::to_string(y + barHeight - 3) + "\">" + EscapeHtml(label) +
                "</text>\n";
        for (size_t r = 0; r < runs.size(); ++r) {
            const StepResult* step = FindStep(runs[r], number);
            int by = y + static_cast<int>(r) * barHeight;
            if (step && step->supported) {
                // Bar length is fps relative to maxFps over 560 pixels, rounded: with maxFps 200,
                // a step at 50 fps gets 140 pixels, and the minimum of 1 keeps tiny values
                // visible.
                int w = std::max(1, static_cast<int>(step->fps / maxFps * barWidth + 0.5));
                html += "<rect x=\"" + std::to_string(labelWidth) + "\" y=\"" + std::to_string(by) +
                        "\" width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(barHeight - 2) +
                        "\" fill=\"" + kColours[r % kColourCount] + "\"><title>" +
                        EscapeHtml(RunLabel(runs[r], r)) + ": " + Format("%.0f fps", step->fps) +
                        "</title></rect>\n";
                html += "<text x=\"" + std::to_string(labelWidth + w + 4) + "\" y=\"" +
                        std::to_string(by + barHeight - 3) + "\">" + Format("%.0f fps", step->fps) +
                        "</text>\n";
            } else {
                // A step whose line exists but is unsupported reads "not supported"; a step absent
                // from this run reads "not run".
                html += "<text x=\"" + std::to_string(labelWidth) + "\" y=\"" +
                        std::to_string(by + barHeight - 3) + "\" fill=\"#999\">" +
                        (step ? "not supported" : "not run") + "</text>\n";
            }
        }
        y += groupHeight;
    }
    html += "</svg>\n";

    // Table: fps and mspf of every run, with the ratio to the first run.
    html += "<h2>Table</h2>\n<table>\n<tr><th class=\"name\">step</th>";
    // Run 1 gets two columns and every later run three, the third being its ratio to run 1.
    for (size_t r = 0; r < runs.size(); ++r) {
        html += "<th>run " + std::to_string(r + 1) + " fps</th><th>mspf</th>";
        if (r > 0) html += "<th>vs run 1</th>";
    }
    html += "</tr>\n";
    for (int number : numbers) {
        html += "<tr><td class=\"name\">shader " + std::to_string(number);
        auto it = names.find(number);
        if (it != names.end()) html += " \u2014 " + EscapeHtml(it->second);
        html += "</td>";
        const StepResult* first = FindStep(runs[0], number);
        for (size_t r = 0; r < runs.size(); ++r) {
            const StepResult* step = FindStep(runs[r], number);
            if (step && step->supported) {
                html +=
                    "<td>" + Format("%.0f", step->fps) + "</td><td>" + std::to_string(step->mspf) + "</td>";
                if (r > 0) {
                    if (first && first->supported && first->fps > 0)
                        html += "<td>" + Format("%.2f\u00d7", step->fps / first->fps) + "</td>";
                    else
                        html += "<td>\u2014</td>";
                }
            } else {
                // The colspan covers the fps and mspf cells, so the row stays aligned with the
                // header.
                html += "<td colspan=\"2\">" + std::string(step ? "not supported" : "not run") + "</td>";
                if (r > 0) html += "<td>\u2014</td>";
            }
        }
        html += "</tr>\n";
    }
    html += "</table>\n</body>\n</html>\n";
    return html;
}

} // namespace resultchart
