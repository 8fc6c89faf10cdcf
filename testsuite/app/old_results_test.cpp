// Deleting old results by full path: a working directory whose path does not
// fit the 260-byte buffer is refused instead of deleting by a cut prefix.
#include <gtest/gtest.h>

#include "startup.h"
#include "temp_dir.h"

#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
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
    if (std::strncmp(path, g_allowedRoot.c_str(), g_allowedRoot.size()) != 0) {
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

TEST(OldResults, DeletedOnlyWhenTheWorkingDirectoryFits) {
    struct Case {
        size_t pathLength;
        bool deleted;
    };
    const Case cases[] = {{100, true}, {259, true}, {260, false}, {400, false}};
    setenv("GLIMMER_MSGBOX_ANSWER", "6", 1); // Yes
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pathLength);
        ScopedTempDir temp(false);
        const fs::path dir = DirectoryOfLength(fs::canonical(temp.path()), c.pathLength);
        ASSERT_EQ(dir.string().size(), c.pathLength);
        const char* names[] = {"glimmerfen_results.csv", "glimmerfen_results.txt", "mse.txt", "pic_18.bmp"};
        for (const char* name : names)
            WriteFileText(dir / name, "old");
        const fs::path previous = fs::current_path();
        fs::current_path(dir);
        g_unlinked.clear();
        g_allowedRoot = dir.string() + "/";
        OfferToDeleteOldResults();
        g_allowedRoot.clear();
        fs::current_path(previous);
        for (const std::string& path : g_unlinked)
            EXPECT_EQ(path.rfind(dir.string() + "/", 0), 0u)
                << "unlinked outside the working directory: " << path;
        EXPECT_EQ(g_unlinked.size(), c.deleted ? 28u : 0u);
        for (const char* name : names)
            EXPECT_EQ(fs::exists(dir / name), !c.deleted) << name;
        if (!c.deleted) {
            EXPECT_NE(ReadFileText(dir / "debug.log").find("old results not deleted"), std::string::npos);
        }
    }
    unsetenv("GLIMMER_MSGBOX_ANSWER");
}
