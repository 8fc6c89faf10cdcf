// The launcher's run directory: where it is, how it is made and refused, and
// how the links to the installed files are kept without touching anything the
// user has there.
#include <gtest/gtest.h>

#include "run_directory.h"
#include "temp_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;
using launcher::ShippedFiles;
using launcher::SyncReport;

// An absolute XDG value is used with its trailing slashes trimmed, so "/data//" gives
// "/data/glimmerfen". An unset, empty or relative one falls back to HOME plus
// ".local/share/glimmerfen", with HOME's trailing slash dropped, so "/" gives
// "/.local/share/glimmerfen" and not "//". When neither variable gives an absolute path, the
// result is empty. The newline case shows that the path is kept byte for byte.
TEST(RunDirectoryPath, FollowsTheXdgRules) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    } cases[] = {
        {"/data", "/home/ann", "/data/glimmerfen"},
        {"/data//", "/home/ann", "/data/glimmerfen"},
        {nullptr, "/home/ann", "/home/ann/.local/share/glimmerfen"},
        {"", "/home/ann/", "/home/ann/.local/share/glimmerfen"},
        {"relative/data", "/home/ann", "/home/ann/.local/share/glimmerfen"},
        {nullptr, "/", "/.local/share/glimmerfen"},
        {"/odd dir\n-x.exe", nullptr, "/odd dir\n-x.exe/glimmerfen"},
        {nullptr, "relative", ""},
        {nullptr, nullptr, ""},
    };
    // The message names both inputs, with "(unset)" for nullptr, so a failing case can be told
    // apart.
    for (const auto& c : cases)
        EXPECT_EQ(launcher::RunDirectoryPath(c.xdg, c.home), c.expected)
            << (c.xdg ? c.xdg : "(unset)") << " / " << (c.home ? c.home : "(unset)");
}

// lstat reports a link's own mode, not its target's. If the call fails, st stays value-initialised
// and 0 is returned, which fails every mode comparison below.
mode_t ModeOf(const fs::path& p) {
    struct stat st {};
    lstat(p.c_str(), &st);
    return st.st_mode;
}

TEST(OpenRunDirectory, CreatesMissingParentsAndItselfPrivate) {
    ScopedTempDir tmp(false);
    // Two levels above the run directory are missing, and one of them has a space in its name.
    const fs::path run = tmp.path() / "new data" / "share" / "glimmerfen";
    std::string error;
    const int fd = launcher::OpenRunDirectory(run.string(), error);
    ASSERT_GE(fd, 0) << error;
    close(fd);
    // The topmost created parent must be 0700 as well, not just the run directory itself.
    EXPECT_EQ(ModeOf(run) & 0777, 0700u);
    EXPECT_EQ(ModeOf(tmp.path() / "new data") & 0777, 0700u);
    // A second start uses it as it is.
    const int again = launcher::OpenRunDirectory(run.string(), error);
    ASSERT_GE(again, 0) << error;
    close(again);
}

// Each case must return -1 with an error containing a fixed phrase. The cases are a symbolic link
// (even to a usable directory), a world-writable directory, a regular file or a path below one,
// and, only when running as root, a directory owned by uid 65534.
TEST(OpenRunDirectory, RefusesLinksSharedDirectoriesAndFiles) {
    ScopedTempDir tmp(false);
    const fs::path elsewhere = tmp.path() / "elsewhere";
    fs::create_directory(elsewhere);
    std::string error;

    // The link's target is an ordinary directory, so the link itself is the only ground for
    // refusal.
    fs::create_directory_symlink(elsewhere, tmp.path() / "linked");
    EXPECT_EQ(launcher::OpenRunDirectory((tmp.path() / "linked").string(), error), -1);
    EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;

    fs::create_directory(tmp.path() / "shared");
    // create_directory's mode is reduced by the umask, so the write bit for others is set
    // explicitly.
    chmod((tmp.path() / "shared").c_str(), 0777);
    EXPECT_EQ(launcher::OpenRunDirectory((tmp.path() / "shared").string(), error), -1);
    EXPECT_NE(error.find("writable by other users"), std::string::npos) << error;

    WriteFileText(tmp.path() / "file", "x");
    EXPECT_EQ(launcher::OpenRunDirectory((tmp.path() / "file").string(), error), -1);
    // The error of this second call is the one checked on the next line.
    EXPECT_EQ(launcher::OpenRunDirectory((tmp.path() / "file" / "glimmerfen").string(), error), -1);
    EXPECT_NE(error.find("file"), std::string::npos) << error;

    if (geteuid() == 0) {
        fs::create_directory(tmp.path() / "theirs");
        chmod((tmp.path() / "theirs").c_str(), 0700);
        ASSERT_EQ(chown((tmp.path() / "theirs").c_str(), 65534, 65534), 0);
        EXPECT_EQ(launcher::OpenRunDirectory((tmp.path() / "theirs").string(), error), -1);
        EXPECT_NE(error.find("another user"), std::string::npos) << error;
    }
    // None of the refused attempts may create anything in the link's target.
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

// An installation's data directory and a run directory beside it.
class SyncTest : public ::testing::Test {
  protected:
    // Each test gets an empty private run directory and keeps one descriptor to it for the whole
    // test; every sync works through fd_.
    void SetUp() override {
        run_ = tmp_.path() / "run";
        // The second argument copies tmp's attributes, so the chmod below forces 0700 and the
        // directory passes the others-writable check.
        fs::create_directory(run_, tmp_.path());
        chmod(run_.c_str(), 0700);
        std::string error;
        fd_ = launcher::OpenRunDirectory(run_.string(), error);
        ASSERT_GE(fd_, 0) << error;
    }
    void TearDown() override {
        // A SetUp that failed leaves fd_ at -1, so no descriptor is closed.
        if (fd_ >= 0) close(fd_);
    }

    // Each file holds "dir:name", so reading through a link shows which installation it resolves
    // to. The names passed in are only written; shipped.names is filled by ListShippedFiles from
    // the directory itself.
    ShippedFiles Install(const std::string& dir, const std::string& version, std::vector<std::string> names) {
        const fs::path data = tmp_.path() / dir;
        fs::create_directories(data);
        for (const auto& n : names)
            WriteFileText(data / n, dir + ":" + n);
        std::string error;
        ShippedFiles shipped{version, data.string(), {}};
        EXPECT_TRUE(launcher::ListShippedFiles(shipped.dataDir, shipped.names, error)) << error;
        return shipped;
    }

    SyncReport Sync(const ShippedFiles& shipped) {
        SyncReport report;
        std::string error;
        EXPECT_TRUE(launcher::SyncShippedFiles(fd_, shipped, report, error)) << error;
        return report;
    }

    // Returns "" for a regular file or a missing entry, so an empty result means "not a link". The
    // error_code overload of read_symlink does not throw.
    std::string LinkOf(const std::string& name) {
        std::error_code ec;
        return fs::is_symlink(run_ / name) ? fs::read_symlink(run_ / name, ec).string() : "";
    }

    ScopedTempDir tmp_{false};
    fs::path run_;
    int fd_ = -1;
};

// The hidden file and the subdirectory are left out, and the rest come back sorted: "data.dat"
// before "hlsl_b.fx". A missing directory fails with an error that names it.
TEST_F(SyncTest, ListsOnlyVisibleRegularFilesSorted) {
    ShippedFiles shipped = Install("share", "1", {"hlsl_b.fx", "data.dat", ".hidden"});
    fs::create_directory(tmp_.path() / "share" / "subdir");
    std::string error;
    ASSERT_TRUE(launcher::ListShippedFiles(shipped.dataDir, shipped.names, error));
    EXPECT_EQ(shipped.names, (std::vector<std::string>{"data.dat", "hlsl_b.fx"}));
    EXPECT_FALSE(launcher::ListShippedFiles((tmp_.path() / "missing").string(), shipped.names, error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

// On an empty run directory, every listed name becomes an absolute link to dataDir + "/" + name.
// Reading through it gives the installed content.
TEST_F(SyncTest, FirstStartLinksEveryShippedFile) {
    const ShippedFiles shipped = Install("share", "2.1", {"data.dat", "hlsl_diffuse.fx", "ref_2.bmp"});
    const SyncReport report = Sync(shipped);
    EXPECT_TRUE(report.refreshed);
    EXPECT_TRUE(report.kept.empty());
    for (const auto& name : shipped.names) {
        EXPECT_EQ(LinkOf(name), shipped.dataDir + "/" + name);
        EXPECT_EQ(ReadFileText(run_ / name), "share:" + name);
    }
    // Nothing changed: the next start only looks.
    EXPECT_FALSE(Sync(shipped).refreshed);
}

// The old installation links four names. The user turns hlsl_mine.fx into a regular file and
// ref_2.bmp into a link of their own. The new installation drops hlsl_gone.fx and adds
// hlsl_new.fx. Afterwards data.dat and hlsl_new.fx must point into the new installation and
// hlsl_gone.fx must be gone. The two changed names must be left as the user made them and reported
// in sorted order.
TEST_F(SyncTest, NewInstallationReplacesOnlyItsOwnLinksAndKeepsTheUsersFiles) {
    const ShippedFiles old = Install("old", "2.0", {"data.dat", "hlsl_gone.fx", "hlsl_mine.fx", "ref_2.bmp"});
    Sync(old);
    // What the user has in the directory: results, a picture, a log, the
    // settings, an edited effect in place of the link, a link of their own.
    const std::vector<std::pair<std::string, std::string>> userFiles = {{"glimmerfen_results.txt", "run 1\n"},
                                                                        {"glimmerfen_results.csv", "run 1\n"},
                                                                        {"pic_2.bmp", "BM"},
                                                                        {"debug.log", "log\n"},
                                                                        {"config_DX.ini", "[Glimmerfen]\n"},
                                                                        {"mse.txt", "0.1\n"}};
    // None of these names is shipped, so a sync must leave them exactly as written.
    for (const auto& [name, text] : userFiles)
        WriteFileText(run_ / name, text);
    // The link is removed first so that WriteFileText creates a new file instead of writing
    // through into the old installation.
    fs::remove(run_ / "hlsl_mine.fx");
    WriteFileText(run_ / "hlsl_mine.fx", "my own effect");
    WriteFileText(tmp_.path() / "my_ref.bmp", "mine");
    fs::remove(run_ / "ref_2.bmp");
    fs::create_symlink(tmp_.path() / "my_ref.bmp", run_ / "ref_2.bmp");

    const ShippedFiles now = Install("new", "2.1", {"data.dat", "hlsl_mine.fx", "hlsl_new.fx", "ref_2.bmp"});
    const SyncReport report = Sync(now);
    EXPECT_TRUE(report.refreshed);
    EXPECT_EQ(report.kept, (std::vector<std::string>{"hlsl_mine.fx", "ref_2.bmp"}));
    EXPECT_EQ(LinkOf("data.dat"), now.dataDir + "/data.dat");
    EXPECT_EQ(LinkOf("hlsl_new.fx"), now.dataDir + "/hlsl_new.fx");
    // symlink_status also counts a dangling link as existing, so this requires the entry itself to
    // be removed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(run_ / "hlsl_gone.fx")));
    EXPECT_EQ(ReadFileText(run_ / "hlsl_mine.fx"), "my own effect");
    EXPECT_EQ(LinkOf("ref_2.bmp"), (tmp_.path() / "my_ref.bmp").string());
    for (const auto& [name, text] : userFiles)
        EXPECT_EQ(ReadFileText(run_ / name), text) << name;
    // The user's own files are reported once, when the installation changed.
    EXPECT_TRUE(Sync(now).kept.empty());
}

// The installation is unchanged, yet a deleted link is recreated on the next sync.
TEST_F(SyncTest, RecreatesALinkTheUserRemoved) {
    const ShippedFiles shipped = Install("share", "2.1", {"data.dat"});
    Sync(shipped);
    fs::remove(run_ / "data.dat");
    Sync(shipped);
    EXPECT_EQ(LinkOf("data.dat"), shipped.dataDir + "/data.dat");
}

// A link planted under the record's name must be replaced by a file of the sync's own, leaving the
// victim's text intact. The second sync seeing no change shows that the record written in its
// place reads back correctly.
TEST_F(SyncTest, APlantedLinkInPlaceOfTheRecordIsReplacedNotWrittenThrough) {
    WriteFileText(tmp_.path() / "victim", "precious");
    fs::create_symlink(tmp_.path() / "victim", run_ / launcher::kManifestName);
    const ShippedFiles shipped = Install("share", "2.1", {"data.dat"});
    Sync(shipped);
    EXPECT_EQ(ReadFileText(tmp_.path() / "victim"), "precious");
    EXPECT_FALSE(fs::is_symlink(run_ / launcher::kManifestName));
    EXPECT_FALSE(Sync(shipped).refreshed);
}

// The directory name holds a space, a newline and "--". A second sync with no refresh shows that
// the record stores and reads back such a path unchanged.
TEST_F(SyncTest, OddPathsSurviveTheRecord) {
    const ShippedFiles shipped = Install("odd dir\nwith -- lines.exe", "2.1", {"data.dat", "hlsl a.fx"});
    Sync(shipped);
    EXPECT_EQ(LinkOf("hlsl a.fx"), shipped.dataDir + "/hlsl a.fx");
    EXPECT_FALSE(Sync(shipped).refreshed);
    // Moving the installation is a change like any other.
    fs::rename(shipped.dataDir, tmp_.path() / "moved");
    // No files are written here: ListShippedFiles finds the two moved ones, so only dataDir
    // differs. The content keeps the old directory's name because it was written before the move.
    const ShippedFiles moved = Install("moved", "2.1", {});
    EXPECT_TRUE(Sync(moved).refreshed);
    EXPECT_EQ(ReadFileText(run_ / "hlsl a.fx"), "odd dir\nwith -- lines.exe:hlsl a.fx");
}

// The run directory becomes 0500 after fd_ was opened, so creating the data.dat link must fail.
// The child's exit code tells the cases apart: 0 means the sync succeeded, 1 the expected error, 2
// any other error, and 3 that dropping privileges failed.
TEST_F(SyncTest, AReadOnlyRunDirectoryIsAnError) {
    const ShippedFiles shipped = Install("share", "2.1", {"data.dat"});
    chmod(run_.c_str(), 0500);
    // Root writes into read-only directories: then the owner is a second,
    // unprivileged user, and the sync runs as that user.
    const bool asOther = geteuid() == 0;
    if (asOther) {
        ASSERT_EQ(chown(run_.c_str(), 65534, 65534), 0);
    }
    // The sync runs in a forked child, so setuid does not change the test process. The child
    // inherits fd_.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // setgid comes first because, once root is given up by setuid, setgid would fail.
        if (asOther && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        SyncReport report;
        std::string error;
        const bool ok = launcher::SyncShippedFiles(fd_, shipped, report, error);
        // _exit keeps the child from running gtest's or the process's exit handlers.
        _exit(ok ? 0 : error.find("cannot link data.dat") != std::string::npos ? 1 : 2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    // Write permission is restored so the temporary directory can be removed.
    chmod(run_.c_str(), 0700);
}

} // namespace
