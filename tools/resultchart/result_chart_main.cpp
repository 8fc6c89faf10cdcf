// glimmer_resultchart: reads one or more "glimmerfen_results.csv" files and
// writes a self-contained HTML page comparing every run they hold, step by
// step. The page is opened with xdg-open when a display exists.
//
//   glimmer_resultchart [-o page.html] [--no-open] results.csv [more.csv ...]

#include "chart_html.h"
#include "results_csv.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// posix_spawnp is handed the current environment through this, so xdg-open sees the display
// variables.
extern char** environ;

namespace {

// Exit status 2 marks a usage error, apart from 1 for read or write failures.
int Usage() {
    std::fprintf(stderr,
                 "usage: glimmer_resultchart [-o page.html] [--no-open] results.csv [more.csv ...]\n");
    return 2;
}

// Starts the desktop's viewer for the page with an argument vector, never
// through a shell.
void OpenPage(const std::string& path) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // Without an X11 or Wayland display there is nothing to show the page on, so the call returns
    // quietly.
    if ((!display || !*display) && (!wayland || !*wayland)) return;
    // posix_spawnp takes non-const char pointers, so the arguments are copied into owned strings
    // that stay alive through the call.
    std::string arg0 = "xdg-open";
    std::string arg1 = path;
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    pid_t pid;
    // A failed spawn only warns; the page is kept and the program still exits 0.
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) {
        std::fprintf(stderr, "glimmer_resultchart: could not start xdg-open; open %s yourself\n",
                     path.c_str());
        return;
    }
    int status = 0;
    // Blocks until xdg-open exits, so the child is reaped before the program ends.
    waitpid(pid, &status, 0);
}

} // namespace

int main(int argc, char** argv) {
    std::string out = "glimmerfen_results.html";
    bool open = true;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0) {
            if (++i >= argc) return Usage();
            out = argv[i];
        } else if (std::strcmp(argv[i], "--no-open") == 0) {
            open = false;
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            return Usage();
        } else {
            inputs.push_back(argv[i]);
        }
    }
    if (inputs.empty()) return Usage();

    std::vector<resultchart::RunBlock> runs;
    for (const std::string& input : inputs) {
        std::ifstream file(input, std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "glimmer_resultchart: cannot read %s\n", input.c_str());
            return 1;
        }
        std::stringstream text;
        text << file.rdbuf();
        std::vector<resultchart::RunBlock> blocks = resultchart::ParseResults(text.str(), input);
        // A file without blocks only warns, while a file that cannot be opened stops the program.
        if (blocks.empty()) std::fprintf(stderr, "glimmer_resultchart: no results in %s\n", input.c_str());
        runs.insert(runs.end(), blocks.begin(), blocks.end());
    }
    if (runs.empty()) {
        std::fprintf(stderr, "glimmer_resultchart: no benchmark runs found\n");
        return 1;
    }

    std::ofstream page(out, std::ios::binary | std::ios::trunc);
    page << resultchart::RenderChart(runs);
    page.close();
    // Checking after close also catches failures that surface only when buffered text is flushed.
    if (!page) {
        std::fprintf(stderr, "glimmer_resultchart: cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("%s: %zu run(s) from %zu file(s)\n", out.c_str(), runs.size(), inputs.size());
    if (open) OpenPage(out);
    return 0;
}
