// The careful file layer: links, FIFOs and hard links are refused without
// touching their targets or blocking; appends are whole or undone, also when
// the disk fills, the file-size limit is reached or the process is killed
// between two files.
#include <gtest/gtest.h>

#include <glimmer_files.h>
#include <windows.h>

#include "temp_dir.h"

#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

namespace {
namespace fs = std::filesystem;

// Kinds of entry put under a file's name in place of a regular file.
enum class Plant { Symlink, HardLink, Fifo };

const char* PlantName(Plant p) {
    return p == Plant::Symlink ? "symlink" : p == Plant::HardLink ? "hard link" : "FIFO";
}

// Puts a link to victim (or a FIFO) under name.
void PlantAt(const std::string& name, Plant plant, const fs::path& victim) {
    // The two links lead to the victim, so writing through them would change it. A FIFO has no
    // victim, but opening it can block.
    switch (plant) {
    case Plant::Symlink:
        fs::create_symlink(victim, name);
        break;
    case Plant::HardLink:
        fs::create_hard_link(victim, name);
        break;
    case Plant::Fifo:
        // On failure, ASSERT returns only from PlantAt, not from the calling test.
        ASSERT_EQ(mkfifo(name.c_str(), 0666), 0);
        break;
    }
}

// Runs fn in a child process and returns its exit status (or 128 + signal).
// A child that blocks is killed after the deadline and reported as 255.
int InChild(const std::function<int()>& fn, int deadlineSeconds = 20) {
    // The child leaves through _exit with fn's result, so no destructors or gtest teardown run
    // there.
    const pid_t pid = fork();
    if (pid == 0) _exit(fn());
    int status = 0;
    // Polls every 10 ms without blocking. waited counts milliseconds, so the default deadline is
    // 20000 ms.
    for (int waited = 0; waitpid(pid, &status, WNOHANG) == 0; waited += 10) {
        if (waited > deadlineSeconds * 1000) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return 255;
        }
        usleep(10000);
    }
    // A killed child reports 128 plus the signal number, so SIGKILL gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs each of the four writes through each of the three plants, twelve runs, each with fresh
// directories. Every run goes in a child, so an open that blocks on the FIFO is killed and shows
// as 255.
TEST(SafeFiles, PlantedNamesAreRefusedAndTheirTargetsUntouched) {
    struct Op {
        const char* what;
        std::function<bool(const char*)> run; // true: the file was written / read
    };
    const Op ops[] = {
        {"truncating fopen",
         [](const char* n) {
             FILE* f = GlimmerFopenWrite(n, "w");
             // The comma operator makes both fputs and fclose depend on f being non-null.
             if (f) fputs("new", f), fclose(f);
             return f != nullptr;
         }},
        {"appending fopen",
         [](const char* n) {
             FILE* f = GlimmerFopenWrite(n, "a+");
             if (f) fputs("new", f), fclose(f);
             return f != nullptr;
         }},
        {"append all",
         [](const char* n) {
             const std::string text = "new";
             const GlimmerAppendItem item = {n, &text};
             return GlimmerAppendAll(&item, 1, "undo", nullptr, nullptr);
         }},
        {"profile write",
         [](const char* n) {
             return WritePrivateProfileStringA("Glimmerfen", "ModShaders", "0", n) != FALSE;
         }},
    };
    for (Plant plant : {Plant::Symlink, Plant::HardLink, Plant::Fifo})
        for (const Op& op : ops) {
            SCOPED_TRACE(std::string(op.what) + " through a " + PlantName(plant));
            ScopedTempDir dir;
            ScopedTempDir outside(false);
            const fs::path victim = outside.path() / "victim";
            WriteFileText(victim, "precious");
            PlantAt("target", plant, victim);
            // The fopen wrappers must print a message quoting the refused name, so stderr is
            // captured around the child.
            testing::internal::CaptureStderr();
            // The child exits with 1 when the operation reports it wrote or read the file, and 0
            // when it refused.
            const int code = InChild([&] { return op.run("target") ? 1 : 0; });
            const std::string err = testing::internal::GetCapturedStderr();
            EXPECT_EQ(ReadFileText(victim), "precious");
            // A profile write may succeed by renaming a new file over the name, so success alone
            // is no failure here.
            if (std::string(op.what) == "profile write") {
                // The INI file is replaced by rename: the name gets a file of its
                // own (never written through), or the write is refused.
                EXPECT_NE(code, 255) << "blocked";
                // On success through a link, the name must now be a file of its own: not a
                // symbolic link, and the victim is back to one hard link.
                if (plant != Plant::Fifo && code == 1) {
                    EXPECT_FALSE(fs::is_symlink("target"));
                    EXPECT_EQ(fs::hard_link_count(victim), 1u);
                }
            } else {
                EXPECT_EQ(code, 0) << "written through the " << PlantName(plant) << " (or blocked: 255)";
            }
            if (std::string(op.what).find("fopen") != std::string::npos) {
                EXPECT_NE(err.find("\"target\""), std::string::npos) << "no message naming the file: " << err;
            }
        }
}

// Both inputs are FIFOs. The file read must fail with "not a regular file", and the profile read
// must fall back to its default of 7, without either call blocking.
TEST(SafeFiles, InputsMustBeRegularAndNeverBlock) {
    ScopedTempDir dir;
    ASSERT_EQ(mkfifo("config_DX.ini", 0666), 0);
    ASSERT_EQ(mkfifo("picture.bmp", 0666), 0);
    const int code = InChild([] {
        std::string data, reason;
        const bool read = GlimmerReadFile("picture.bmp", &data, &reason);
        const UINT value = GetPrivateProfileIntA("Glimmerfen", "ModShaders", 7, ".\\config_DX.ini");
        return !read && value == 7 && reason.find("not a regular file") != std::string::npos ? 0 : 1;
    });
    EXPECT_EQ(code, 0) << "255 = blocked on a FIFO";
    // A link to a regular input is fine.
    WriteFileText("real.txt", "abc");
    // Reading through a symbolic link to a regular file is accepted.
    fs::create_symlink("real.txt", "link.txt");
    std::string data, reason;
    EXPECT_TRUE(GlimmerReadFile("link.txt", &data, &reason)) << reason;
    EXPECT_EQ(data, "abc");
}

// Two calls give distinct names that keep the prefix and suffix. Commit then renames a file over
// the final name, replacing a planted link instead of following it.
TEST(SafeFiles, UniqueNamesAreNewFilesAndCommitReplacesTheName) {
    ScopedTempDir dir;
    std::string a, b, reason;
    ASSERT_TRUE(GlimmerCreateUniqueFile("tmp-", ".fx", &a, &reason)) << reason;
    ASSERT_TRUE(GlimmerCreateUniqueFile("tmp-", ".fx", &b, &reason)) << reason;
    EXPECT_NE(a, b);
    EXPECT_EQ(a.rfind("tmp-", 0), 0u);
    EXPECT_EQ(a.substr(a.size() - 3), ".fx");
    // A symbolic link planted under the final name is replaced, not followed.
    ScopedTempDir outside(false);
    WriteFileText(outside.path() / "victim", "precious");
    fs::create_symlink(outside.path() / "victim", "pic_2.bmp");
    WriteFileText(a, "picture");
    ASSERT_TRUE(GlimmerCommitFile(a.c_str(), "pic_2.bmp", &reason)) << reason;
    EXPECT_FALSE(fs::is_symlink("pic_2.bmp"));
    EXPECT_EQ(ReadFileText("pic_2.bmp"), "picture");
    EXPECT_EQ(ReadFileText(outside.path() / "victim"), "precious");
}

// The two results files: each keeps its earlier text or gets the whole block.
struct TwoFiles {
    // The block sizes are chosen against the limits in the tests below: 3001 bytes for the CSV and
    // 5001 for the text file.
    std::string csvBlock = std::string(3000, 'c') + "\n";
    std::string txtBlock = std::string(5000, 't') + "\n";
    // The items point at this object's own blocks, so the object must stay alive while Append
    // runs.
    GlimmerAppendItem items[2] = {{"r.csv", &csvBlock}, {"r.txt", &txtBlock}};
    bool Append(std::string* failed = nullptr, std::string* reason = nullptr) {
        return GlimmerAppendAll(items, 2, "r.undo", failed, reason);
    }
};

// r.csv grows from 12 to 3013 bytes, under the 12000-byte limit. r.txt would grow from 10000 to
// 15001 bytes, over it, so its write fails with EFBIG. The CSV must then be cut back to its 12
// earlier bytes and the undo record removed.
TEST(SafeFiles, FileSizeLimitUndoesBothFiles) {
    ScopedTempDir dir;
    WriteFileText("r.csv", "earlier csv\n");
    WriteFileText("r.txt", std::string(10000, 'x'));
    // The limit lets the CSV block in but not the text block.
    const int code = InChild([] {
        // Ignoring SIGXFSZ makes the write past the limit return EFBIG instead of killing the
        // child.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {12000, 12000};
        setrlimit(RLIMIT_FSIZE, &limit);
        TwoFiles files;
        std::string failed, reason;
        // Exit code 1 means the append wrongly succeeded; 2 means it failed on the wrong file or
        // for the wrong reason.
        if (files.Append(&failed, &reason)) return 1;
        return failed == "r.txt" && reason == strerror(EFBIG) ? 0 : 2;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadFileText("r.csv"), "earlier csv\n");
    EXPECT_EQ(fs::file_size("r.txt"), 10000u);
    EXPECT_FALSE(fs::exists("r.undo"));
}

// On 4096-byte pages, the 64 KiB tmpfs has 16 pages. The filler takes 53248 bytes, 13 pages, and
// the two earlier files take one page each. That leaves a single page, less than the two blocks
// need.
TEST(SafeFiles, FullDiskUndoesBothFiles) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    ScopedTempDir dir;
    fs::create_directory("disk");
    // The mount can be refused, for example in a container, so the test is skipped instead of
    // failing.
    if (mount("tmpfs", "disk", "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "tmpfs mount refused here";
    // Relative names now resolve inside the mount. The directory is left again before umount,
    // because a mount in use cannot be unmounted.
    fs::current_path("disk");
    WriteFileText("r.csv", "earlier csv\n");
    WriteFileText("r.txt", "earlier txt\n");
    // Leave less room than both blocks need.
    WriteFileText("filler", std::string(64 * 1024 - 3 * 4096, 'f'));
    TwoFiles files;
    std::string failed, reason;
    EXPECT_FALSE(files.Append(&failed, &reason));
    EXPECT_EQ(reason, strerror(ENOSPC));
    EXPECT_EQ(ReadFileText("r.csv"), "earlier csv\n");
    EXPECT_EQ(ReadFileText("r.txt"), "earlier txt\n");
    // Once there is room again, the same append succeeds. The failed one left nothing behind that
    // blocks a retry.
    fs::remove("filler");
    EXPECT_TRUE(files.Append());
    EXPECT_EQ(ReadFileText("r.txt"), "earlier txt\n" + files.txtBlock);
    fs::current_path("..");
    umount("disk");
}

// The step hook is called with a file's index after that file's block is appended, and the child
// kills itself there. Killed after index 0, recovery must remove the CSV block. Killed after index
// 1, both blocks stay. In both cases the record must exist until recovery and be deleted by it.
TEST(SafeFiles, KilledBetweenTheTwoFilesIsUndoneAtTheNextStart) {
    struct Case {
        const char* name;
        size_t killAfter; // file index after which the child is killed
        bool blockKept;   // both files keep the block after recovery
    };
    const Case cases[] = {{"killed after the CSV", 0, false}, {"killed after both", 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedTempDir dir;
        WriteFileText("r.csv", "earlier csv\n");
        WriteFileText("r.txt", "earlier txt\n");
        const int code = InChild([&] {
            // static, so the lambda below, which captures nothing, can read this case's value.
            static size_t killAfter;
            killAfter = c.killAfter;
            g_pfnGlimmerAppendStep = [](size_t index) {
                if (index == killAfter) raise(SIGKILL);
            };
            TwoFiles files;
            files.Append();
            return 0;
        });
        EXPECT_EQ(code, 128 + SIGKILL);
        ASSERT_TRUE(fs::exists("r.undo"));
        EXPECT_TRUE(GlimmerRecoverAppends("r.undo"));
        EXPECT_FALSE(fs::exists("r.undo"));
        // A fresh TwoFiles only supplies the expected block text.
        TwoFiles files;
        EXPECT_EQ(ReadFileText("r.csv"), "earlier csv\n" + (c.blockKept ? files.csvBlock : ""));
        EXPECT_EQ(ReadFileText("r.txt"), "earlier txt\n" + (c.blockKept ? files.txtBlock : ""));
    }
}

// The record names r.csv by its device and inode but belongs to uid 65534. Recovery must return
// false and leave r.csv untouched.
TEST(SafeFiles, AnUndoRecordOfAnotherUserIsIgnored) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give the record to another user";
    ScopedTempDir dir;
    WriteFileText("r.csv", "kept\n");
    struct stat st;
    ASSERT_EQ(stat("r.csv", &st), 0);
    WriteFileText("r.undo", "glimmerfen append journal 1\n" + std::to_string(st.st_dev) + " " +
                                std::to_string(st.st_ino) + " 0 5 0 r.csv\n");
    ASSERT_EQ(chown("r.undo", 65534, 65534), 0);
    // The expected message is captured and dropped, which keeps it out of the test output.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(GlimmerRecoverAppends("r.undo"));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadFileText("r.csv"), "kept\n");
}

} // namespace
