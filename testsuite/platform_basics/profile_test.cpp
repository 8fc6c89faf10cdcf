// INI files keep Windows semantics: names match case-insensitively and writing
// one value keeps every other line of the file.
#include <gtest/gtest.h>

#include <climits>

#include <windows.h>

#include "temp_dir.h"

TEST(PrivateProfile, ReadWriteKeepsOtherContent) {
    ScopedTempDir dir;
    WriteFileText("config_DX.ini",
                  "; settings\n[Other]\nModShaders=5\n\n[glimmerfen]\n  modshaders = 3 \nKeep=yes\n");

    EXPECT_EQ(GetPrivateProfileIntA("Glimmerfen", "ModShaders", 9, "config_DX.ini"), 3u);
    EXPECT_EQ(GetPrivateProfileIntA("GLIMMERFEN", "Missing", 9, "config_DX.ini"), 9u);
    EXPECT_EQ(GetPrivateProfileIntA("Glimmerfen", "ModShaders", 0, "absent.ini"), 0u);

    ASSERT_TRUE(WritePrivateProfileStringA("Glimmerfen", "ModShaders", "0", "config_DX.ini"));
    ASSERT_TRUE(WritePrivateProfileStringA("Glimmerfen", "Added", "-7", "config_DX.ini"));
    ASSERT_TRUE(WritePrivateProfileStringA("New", "Key", "v", ".\\config_DX.ini"));
    EXPECT_EQ(
        ReadFileText("config_DX.ini"),
        "; "
        "settings\n[Other]\nModShaders=5\n\n[glimmerfen]\nModShaders=0\nKeep=yes\nAdded=-7\n[New]\nKey=v\n");
    EXPECT_EQ(GetPrivateProfileIntA("glimmerfen", "modshaders", 9, "config_DX.ini"), 0u);
    EXPECT_EQ(static_cast<INT>(GetPrivateProfileIntA("Glimmerfen", "Added", 0, "config_DX.ini")), -7);

    char value[16];
    EXPECT_EQ(GetPrivateProfileStringA("other", "MODSHADERS", "d", value, sizeof(value), "config_DX.ini"),
              1u);
    EXPECT_STREQ(value, "5");

    // A null value deletes the key, a null key the section.
    ASSERT_TRUE(WritePrivateProfileStringA("Glimmerfen", "Keep", nullptr, "config_DX.ini"));
    ASSERT_TRUE(WritePrivateProfileStringA("Other", nullptr, nullptr, "config_DX.ini"));
    EXPECT_EQ(ReadFileText("config_DX.ini"),
              "; settings\n[glimmerfen]\nModShaders=0\nAdded=-7\n[New]\nKey=v\n");
}

TEST(PrivateProfile, WriteCreatesMissingFile) {
    ScopedTempDir dir;
    ASSERT_TRUE(WritePrivateProfileStringA("Glimmerfen", "ModShaders", "0", "config_DX.ini"));
    EXPECT_EQ(ReadFileText("config_DX.ini"), "[Glimmerfen]\nModShaders=0\n");
}

// Long decimal values are held at the ends of the 32-bit range instead of
// overflowing (the sanitizer build stops on a signed overflow).
TEST(Profile, LongDecimalValuesSaturate) {
    ScopedTempDir dir;
    const struct {
        const char* text;
        INT expected;
    } cases[] = {
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"99999999999999999999999999999", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-99999999999999999999999999999", INT_MIN},
        {"00000000000000000000000000012", 12},
        {"0x10", 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        WriteFileText("config_DX.ini", std::string("[Glimmerfen]\nModShaders=") + c.text + "\n");
        EXPECT_EQ(static_cast<INT>(GetPrivateProfileIntA("Glimmerfen", "ModShaders", 9, "config_DX.ini")),
                  c.expected);
    }
}
