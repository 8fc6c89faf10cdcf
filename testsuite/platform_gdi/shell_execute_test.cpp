// ShellExecuteA("open"): xdg-open gets the file as one argument, whatever
// characters it holds; without a handler or a display the call fails cleanly.
#include <windows.h>

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

class ShellOpen : public ::testing::Test {
  protected:
    void SetUp() override {
        // PATH and DISPLAY are saved here and put back in TearDown, since SetUp and some tests
        // change them.
        savedPath_ = getenv("PATH") ? getenv("PATH") : "";
        savedDisplay_ = getenv("DISPLAY") ? getenv("DISPLAY") : "";
        // A fake handler that writes its arguments, one per line, into argv.txt,
        // and where its standard output and error lead into outputs.txt.
        std::filesystem::create_directory(dir_.path() / "bin");
        // The script records where its standard output and error lead in outputs.txt, then its
        // arguments in argv.txt; each is written to a .tmp file and renamed, so a reader never
        // sees half a file, and outputs.txt is complete before argv.txt appears.
        std::ofstream script(dir_.path() / "bin" / "xdg-open");
        const std::string outputs = (dir_.path() / "outputs.txt").string();
        script << "#!/bin/sh\nout=$(readlink /proc/$$/fd/1); err=$(readlink /proc/$$/fd/2)\n"
               << "printf '%s\\n%s\\n' \"$out\" \"$err\" > \"" << outputs << ".tmp\"\n"
               << "mv \"" << outputs << ".tmp\" \"" << outputs << "\"\n"
               << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \""
               << (dir_.path() / "argv.tmp").string() << "\"\nmv \"" << (dir_.path() / "argv.tmp").string()
               << "\" \"" << (dir_.path() / "argv.txt").string() << "\"\n";
        script.close();
        // owner_all makes the script executable.
        std::filesystem::permissions(dir_.path() / "bin" / "xdg-open", std::filesystem::perms::owner_all);
        // The fake bin directory comes first so its xdg-open is found before any installed one.
        setenv("PATH", ((dir_.path() / "bin").string() + ":/usr/bin:/bin").c_str(), 1);
        // A display must be set, since without DISPLAY and WAYLAND_DISPLAY the call fails (see the
        // last test).
        setenv("DISPLAY", ":4242", 1);
    }
    void TearDown() override {
        setenv("PATH", savedPath_.c_str(), 1);
        setenv("DISPLAY", savedDisplay_.c_str(), 1);
    }
    std::string Argv() {
        // The handler may run after ShellExecuteA returns, so this polls up to 500 times 10 ms, 5
        // seconds, for argv.txt to appear.
        auto file = dir_.path() / "argv.txt";
        for (int i = 0; i < 500 && !std::filesystem::exists(file); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return ReadFileText(file);
    }
    // Win32 reports success as a returned value above 32 and errors as SE_ERR codes at or below
    // it.
    static intptr_t Open(const char* file, const char* verb = "open") {
        return reinterpret_cast<intptr_t>(
            ShellExecuteA(nullptr, verb, file, nullptr, nullptr, SW_SHOWNORMAL));
    }

    ScopedTempDir dir_;
    std::string savedPath_, savedDisplay_;
};

TEST_F(ShellOpen, FileNameReachesTheHandlerAsOneArgument) {
    // Quotes, separators, substitutions and redirections must reach the handler unchanged as a
    // single line, that is as one argument.
    const char* name = "my results; rm -rf x $(touch pwned) `id` | & > 'q' \"z\".txt";
    EXPECT_GT(Open(name), 32);
    EXPECT_EQ(Argv(), std::string(name) + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "pwned"));
}

// Desktop handlers print warnings; they must not land in the program's terminal.
TEST_F(ShellOpen, HandlerOutputGoesToDevNull) {
    EXPECT_GT(Open("a.txt"), 32);
    EXPECT_EQ(Argv(), "a.txt\n");
    // Read without waiting: the script writes outputs.txt before argv.txt, and Argv has already
    // waited for argv.txt.
    EXPECT_EQ(ReadFileText(dir_.path() / "outputs.txt"), "/dev/null\n/dev/null\n");
}

TEST_F(ShellOpen, AddressesStayAndOptionLikeNamesBecomePaths) {
    struct Case {
        const char* given;
        const char* handed;
    } cases[] = {
        {"https://example.org/a?b=1&c=2", "https://example.org/a?b=1&c=2\n"},
        {"--help", "./--help\n"},
        {"results\\glimmerfen_results.txt", "results/glimmerfen_results.txt\n"},
    };
    for (const Case& c : cases) {
        // Removed first so that Argv waits for this case's file, not the previous one.
        std::filesystem::remove(dir_.path() / "argv.txt");
        EXPECT_GT(Open(c.given), 32) << c.given;
        EXPECT_EQ(Argv(), c.handed) << c.given;
    }
}

TEST_F(ShellOpen, FailsCleanlyWithoutHandlerDisplayOrVerb) {
    // The print verb has no handler, and an empty name counts as a file not found.
    EXPECT_EQ(Open("a.txt", "print"), SE_ERR_NOASSOC);
    EXPECT_EQ(Open(""), SE_ERR_FNF);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    // With no display at all the call must return some error code.
    EXPECT_LE(Open("a.txt"), 32);
    setenv("DISPLAY", ":4242", 1);
    // A PATH holding no xdg-open gives SE_ERR_NOASSOC, and nothing is run.
    setenv("PATH", (dir_.path() / "nothing-here").c_str(), 1);
    EXPECT_EQ(Open("a.txt"), SE_ERR_NOASSOC);
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "argv.txt"));
}

} // namespace
