// Where the named mutex keeps its lock file: per user, mode 0600, never
// through a symbolic link or a directory someone else could have planted.
#include <gtest/gtest.h>

#include <windows.h>

#include "temp_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {
namespace fs = std::filesystem;

const char* kName = "Glimmerfen v2.1";
const char* kFile = "glimmer-mutex-Glimmerfen_v2.1.lock";

// Sets (or clears, for nullptr) an environment variable for one scope.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = getenv(name)) old_ = old, hadOld_ = true;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (hadOld_)
            setenv(name_.c_str(), old_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }

  private:
    std::string name_, old_;
    bool hadOld_ = false;
};

mode_t ModeOf(const fs::path& p) {
    struct stat st;
    EXPECT_EQ(lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

std::string UserDir() {
    return "glimmer-mutex-" + std::to_string(geteuid());
}

} // namespace

TEST(MutexLockFile, RuntimeDirectoryFirstElseAPrivateTemporaryDirectory) {
    ScopedTempDir runtime(false), tmp(false);
    ScopedEnv tmpdir("TMPDIR", tmp.path().c_str());
    {
        ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.path().c_str());
        HANDLE m = CreateMutexA(nullptr, TRUE, kName);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(ModeOf(runtime.path() / kFile), 0600u);
        EXPECT_FALSE(fs::exists(tmp.path() / UserDir()));
        CloseHandle(m);
    }
    ScopedEnv xdg("XDG_RUNTIME_DIR", nullptr);
    HANDLE m = CreateMutexA(nullptr, TRUE, kName);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(ModeOf(tmp.path() / UserDir()), 0700u);
    EXPECT_EQ(ModeOf(tmp.path() / UserDir() / kFile), 0600u);
    CloseHandle(m);
}

TEST(MutexLockFile, PlantedLinksAndOpenDirectoriesAreRefused) {
    ScopedTempDir tmp(false);
    ScopedEnv tmpdir("TMPDIR", tmp.path().c_str());
    ScopedEnv xdg("XDG_RUNTIME_DIR", nullptr);
    const fs::path dir = tmp.path() / UserDir();

    // A link in place of the lock file: nothing is created or opened through it.
    fs::create_directory(dir);
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
    fs::create_symlink(tmp.path() / "victim", dir / kFile);
    EXPECT_EQ(CreateMutexA(nullptr, TRUE, kName), nullptr);
    EXPECT_FALSE(fs::exists(tmp.path() / "victim"));

    // A link in place of the directory.
    fs::remove_all(dir);
    fs::create_directory(tmp.path() / "elsewhere");
    fs::permissions(tmp.path() / "elsewhere", fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directory_symlink(tmp.path() / "elsewhere", dir);
    EXPECT_EQ(CreateMutexA(nullptr, TRUE, kName), nullptr);
    EXPECT_FALSE(fs::exists(tmp.path() / "elsewhere" / kFile));

    // A directory others can write to.
    fs::remove(dir);
    fs::create_directory(dir);
    fs::permissions(dir, fs::perms::all, fs::perm_options::replace);
    EXPECT_EQ(CreateMutexA(nullptr, TRUE, kName), nullptr);
    EXPECT_FALSE(fs::exists(dir / kFile));
}
