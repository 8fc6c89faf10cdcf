// FindResourceA / LoadResource / LockResource / SizeofResource over the
// resources the build embeds into the program.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Reads the whole generated file through stream iterators; a missing file gives an empty vector,
// which the test asserts against.
std::vector<BYTE> GeneratedFile(const char* name) {
    std::ifstream in(std::string(GLIMMER_ASSET_DIR) + "/resources/" + name, std::ios::binary);
    return std::vector<BYTE>((std::istreambuf_iterator<char>(in)), {});
}

// Find, load, lock and size in order, with a null module meaning the program's own module. A
// lookup that finds nothing or a lock that yields null gives an empty vector; the locked bytes are
// copied out.
std::vector<BYTE> Resource(LPCSTR name, LPCSTR type) {
    HRSRC info = FindResourceA(nullptr, name, type);
    if (!info) return {};
    HGLOBAL handle = LoadResource(nullptr, info);
    const BYTE* data = static_cast<const BYTE*>(LockResource(handle));
    DWORD size = SizeofResource(nullptr, info);
    return data ? std::vector<BYTE>(data, data + size) : std::vector<BYTE>{};
}

} // namespace

TEST(Win32Resource, EmbeddedResourcesMatchTheGeneratedFiles) {
    struct Case {
        LPCSTR name;
        LPCSTR type;
        const char* file;
    };
    // The logo is registered under the string type "RT_RCDATA", not under the predefined numeric
    // RT_RCDATA the other kinds use.
    const Case cases[] = {
        {MAKEINTRESOURCE(208), "RT_RCDATA", "logo.tga"},
        {MAKEINTRESOURCE(197), RT_BITMAP, "splash.dib"},
        {MAKEINTRESOURCE(209), RT_BITMAP, "banner.dib"},
        {MAKEINTRESOURCE(144), RT_DIALOG, "launch_dialog.dlg"},
        {MAKEINTRESOURCE(177), RT_GROUP_ICON, "icon_group.res"},
        {MAKEINTRESOURCE(1), RT_ICON, "icon_1.res"},
        {MAKEINTRESOURCE(4), RT_ICON, "icon_4.res"},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> expected = GeneratedFile(c.file);
        ASSERT_FALSE(expected.empty()) << c.file;
        EXPECT_EQ(Resource(c.name, c.type), expected) << c.file;
    }
}

TEST(Win32Resource, NamesAndTypesAsTheProgramMayWriteThem) {
    const size_t logo = GeneratedFile("logo.tga").size();
    // The lower-case type string finds the same resource, so matching type names must ignore case.
    EXPECT_EQ(Resource(MAKEINTRESOURCE(208), "rt_rcdata").size(), logo) << "type names ignore case";
    // The string "#208" must find the same resource as the integer ID 208.
    EXPECT_EQ(Resource("#208", "RT_RCDATA").size(), logo) << "#number names a number";
}

TEST(Win32Resource, MissingResourcesSayWhatIsMissing) {
    // Clearing the last error first means the codes checked below can only come from these
    // lookups.
    SetLastError(0);
    // The numeric RT_RCDATA type has no resources, because the logo sits under the string type, so
    // the lookup fails with type-not-found rather than name-not-found.
    EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCE(208), RT_RCDATA), nullptr)
        << "the logo's type is the name \"RT_RCDATA\", not the predefined number";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
    // Bitmaps exist (197 and 209), but there is no ID 198, so the failure is name-not-found.
    EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCE(198), RT_BITMAP), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    // Bitmap 197 is registered by number, so looking it up by the string "splash" must fail.
    EXPECT_EQ(FindResourceA(nullptr, "splash", RT_BITMAP), nullptr) << "a string never matches a number";
    // Null handles must give null or zero back, not crash.
    EXPECT_EQ(LoadResource(nullptr, nullptr), nullptr);
    EXPECT_EQ(LockResource(nullptr), nullptr);
    EXPECT_EQ(SizeofResource(nullptr, nullptr), 0u);
}
