/*
 * Checks two Win32 shims. GetCurrentDirectoryA must agree with the process's current directory
 * and, when the buffer is too small, report the size it needs without writing. DeleteFileA must
 * accept backslash paths and report ERROR_FILE_NOT_FOUND for a second delete. CreateMutexA with
 * one name must report ERROR_ALREADY_EXISTS while an earlier handle is open, and plain success
 * once every handle is closed.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "temp_dir.h"

#include <cstdlib>
#include <string>

TEST(Files, BackslashPathsAndCurrentDirectory) {
    ScopedTempDir dir;
    char cwd[MAX_PATH];
    DWORD len = GetCurrentDirectoryA(sizeof(cwd), cwd);
    ASSERT_GT(len, 0u);
    EXPECT_EQ(std::string(cwd), std::filesystem::current_path().string());
    // Too small a buffer: the size needed, nothing written.
    char tiny[2] = {'#', '#'};
    // For a short buffer, the return value counts the terminating null, so it is len + 1, and the
    // buffer is left as it was.
    EXPECT_EQ(GetCurrentDirectoryA(sizeof(tiny), tiny), len + 1);
    EXPECT_EQ(tiny[0], '#');

    std::filesystem::create_directory("sub");
    WriteFileText("sub/a.txt", "x");
    EXPECT_TRUE(DeleteFileA((std::string(cwd) + "\\sub\\a.txt").c_str()));
    EXPECT_FALSE(std::filesystem::exists("sub/a.txt"));
    EXPECT_FALSE(DeleteFileA("sub\\a.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(NamedMutex, SecondCreatorSeesItUntilTheFirstCloses) {
    ScopedTempDir dir;
    // The lock file lands under the scoped directory and is removed with it.
    setenv("TMPDIR", dir.path().c_str(), 1);
    unsetenv("XDG_RUNTIME_DIR"); // the lock file goes below TMPDIR
    HANDLE first = CreateMutexA(nullptr, TRUE, "Glimmerfen v2.1");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    HANDLE second = CreateMutexA(nullptr, TRUE, "Glimmerfen v2.1");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_TRUE(ReleaseMutex(second));
    EXPECT_TRUE(CloseHandle(second));
    EXPECT_TRUE(CloseHandle(first));
    // Succeeding without ERROR_ALREADY_EXISTS shows the name does not outlive its last handle.
    HANDLE again = CreateMutexA(nullptr, TRUE, "Glimmerfen v2.1");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    CloseHandle(again);
    unsetenv("TMPDIR");
}
