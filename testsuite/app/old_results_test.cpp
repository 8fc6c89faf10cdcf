// Deleting old results in the working directory itself, whatever its path: a
// path longer than 260 bytes, or a directory name with a backslash (which the
// file layer reads as a separator), never makes it delete another directory's
// files.
#include <gtest/gtest.h>

#include "startup.h"
#include "temp_dir.h"

#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

// Every path the program asks to unlink while the test runs. Paths outside
// the test's own directory are recorded but never passed on.
std::vector<std::string> g_unlinked;
std::string g_allowedRoot;

} // namespace

extern "C" int unlink(const char* path) {
    using Fn = int (*)(const char*);
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "unlink"));
    if (g_allowedRoot.empty()) return real(path);
    g_unlinked.push_back(path);
    // "*": relative names (the working directory) only.
    if (g_allowedRoot == "*" ? path[0] == '/'
                             : std::strncmp(path, g_allowedRoot.c_str(), g_allowedRoot.size()) != 0) {
        errno = ENOENT;
        return -1;
    }
    return real(path);
}

namespace {

// A directory below base whose absolute path is exactly length bytes.
fs::path DirectoryOfLength(const fs::path& base, size_t length) {
    fs::path dir = base;
    while (dir.string().size() + 1 < length) {
        const size_t room = length - dir.string().size() - 1;
        // Leave at least two bytes for a last segment when splitting.
        const size_t part = room > 200 ? std::min<size_t>(100, room - 2) : room;
        dir /= std::string(part, 'd');
    }
    fs::create_directories(dir);
    return dir;
}

} // namespace

TEST(OldResults, DeletedInTheWorkingDirectoryWhateverItsPath) {
    struct Case {
        const char* name;
        std::function<fs::path(const fs::path& base)> make; // the working directory below base
    };
    const Case cases[] = {
        {"short path", [](const fs::path& base) { return DirectoryOfLength(base, 100); }},
        {"259 bytes", [](const fs::path& base) { return DirectoryOfLength(base, 259); }},
        {"400 bytes", [](const fs::path& base) { return DirectoryOfLength(base, 400); }},
        {"backslash in the name",
         [](const fs::path& base) {
             fs::create_directories(base / "a" / "b"); // what "a\b" would name
             fs::create_directories(base / "a\\b");
             return base / "a\\b";
         }},
    };
    setenv("GLIMMER_MSGBOX_ANSWER", "6", 1); // Yes
    const char* names[] = {"glimmerfen_results.csv", "glimmerfen_results.txt", "mse.txt", "pic_18.bmp"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedTempDir temp(false);
        const fs::path base = fs::canonical(temp.path());
        const fs::path dir = c.make(base);
        // Results of another directory that a rebuilt path could name.
        fs::create_directories(base / "a" / "b");
        for (const char* name : names) {
            WriteFileText(dir / name, "old");
            WriteFileText(base / "a" / "b" / name, "other");
        }
        const fs::path previous = fs::current_path();
        fs::current_path(dir);
        g_unlinked.clear();
        g_allowedRoot = "*";
        OfferToDeleteOldResults();
        g_allowedRoot.clear();
        fs::current_path(previous);
        EXPECT_EQ(g_unlinked.size(), 28u);
        for (const std::string& path : g_unlinked)
            EXPECT_EQ(path.find('/'), std::string::npos) << "deleted by a rebuilt path: " << path;
        for (const char* name : names) {
            EXPECT_FALSE(fs::exists(dir / name)) << name;
            EXPECT_EQ(ReadFileText(base / "a" / "b" / name), "other") << name;
        }
    }
    unsetenv("GLIMMER_MSGBOX_ANSWER");
}
