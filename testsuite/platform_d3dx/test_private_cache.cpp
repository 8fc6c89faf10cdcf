// The private on-disk cache: which directories and entries it trusts (another
// user's directory or files, links, FIFOs), and built textures kept in it.
#include "d3dx9/d3dx9_private_cache.h"
#include "d3dx9/d3dx9_shader_cache.h"
#include "d3dx9/d3dx9_tex_cache.h"
#include "tex_fixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

namespace fs = std::filesystem;
using glimmer::cache::Directory;

namespace {

// Used as both uid and gid for chown and setpriv; the cases that rely on it run only as root.
constexpr uid_t kOtherUser = 65534;

// Every test of this binary uses a cache below one temporary directory.
fs::path g_root;

// Gives every test one fresh root made by mkdtemp, which replaces the XXXXXX suffix in place and
// so needs a writable array. GLIMMER_SHADER_CACHE_DIR points at root/process, a directory that
// does not exist yet. GLIMMER_SHADER_CACHE is removed because a value of 0 there turns the cache
// off, as the environment test shows.
class CacheRoot : public ::testing::Environment {
  public:
    void SetUp() override {
        char tmpl[] = "/tmp/glimmer_private_cache_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        g_root = tmpl;
        setenv("GLIMMER_SHADER_CACHE_DIR", (g_root / "process").c_str(), 1);
        unsetenv("GLIMMER_SHADER_CACHE");
    }
    // Removes the whole tree after the last test.
    void TearDown() override { fs::remove_all(g_root); }
};
// Registered during static initialisation, so SetUp runs before any test; gtest takes ownership of
// the environment.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new CacheRoot);

void WriteFile(const fs::path& p, const std::string& text) {
    // Creates or truncates p. The temporary stream is flushed and closed at the end of the
    // statement.
    std::ofstream(p, std::ios::binary) << text;
}

// Runs a shell command as another user (a second user on this machine).
bool RunAsOtherUser(const std::string& command) {
    // The command is wrapped in single quotes, so it must not contain one itself. setpriv needs
    // root to switch the real and effective ids, and --clear-groups drops the supplementary groups
    // so none of this process's groups carry over.
    std::string line = "setpriv --reuid=" + std::to_string(kOtherUser) +
                       " --regid=" + std::to_string(kOtherUser) + " --clear-groups sh -c '" + command + "'";
    // system returns the shell's wait status, which is 0 only when the command exited with status
    // 0.
    return std::system(line.c_str()) == 0;
}

// Reads `name` on another thread; false when the read did not return within
// a few seconds (a FIFO opened blocking waits for a writer forever).
bool ReadsPromptly(const Directory& dir, const fs::path& path, bool* hit) {
    // The lambda captures dir and path by reference. Both outlive it, because every return path
    // below waits for the future. The 1 MiB limit is what makes the too-large case a miss.
    auto result = std::async(std::launch::async, [&] {
        std::string bytes;
        return dir.Read(path.filename().string(), 1 << 20, &bytes);
    });
    if (result.wait_for(std::chrono::seconds(5)) == std::future_status::ready) {
        *hit = result.get();
        return true;
    }
    // Release the stuck reader so the test can end.
    int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
    // Waits for the reader to finish so that the references it holds stay valid.
    result.wait();
    return false;
}

} // namespace

// For an accepted directory, an entry round trip shows that it is usable; a refused one must also
// reject writes. The reason text is matched exactly, and why must stay empty when the directory is
// accepted.
TEST(PrivateCache, DirectoryIsTrustedOnlyWhenOnlyThisUserCanWriteIntoIt) {
    const bool root = geteuid() == 0;
    struct Case {
        const char* name;
        void (*make)(const fs::path&);
        bool needsRoot;
        const char* reason; // nullptr: trusted
    } cases[] = {
        {"missing (created private)", [](const fs::path&) {}, false, nullptr},
        {"own, 0700", [](const fs::path& p) { mkdir(p.c_str(), 0700); }, false, nullptr},
        {"own, 0755", [](const fs::path& p) { mkdir(p.c_str(), 0755); }, false, nullptr},
        {"shared 1777",
         [](const fs::path& p) {
             mkdir(p.c_str(), 0700);
             // chmod comes after mkdir because the umask can clear the write bits passed to mkdir.
             chmod(p.c_str(), 01777);
         },
         false, "is writable by other users"},
        {"group-writable 0770",
         [](const fs::path& p) {
             mkdir(p.c_str(), 0700);
             // Set with chmod for the same umask reason as the shared case.
             chmod(p.c_str(), 0770);
         },
         false, "is writable by other users"},
        {"another user's",
         [](const fs::path& p) {
             mkdir(p.c_str(), 0700);
             if (chown(p.c_str(), kOtherUser, kOtherUser) != 0) ADD_FAILURE() << "chown";
         },
         true, "is owned by another user"},
        {"a link to a private directory",
         [](const fs::path& p) {
             fs::path target = p.string() + ".real";
             mkdir(target.c_str(), 0700);
             // The link itself is judged: its target is private, yet the path is refused as not a
             // directory.
             fs::create_directory_symlink(target, p);
         },
         false, "is not a directory"},
        {"a regular file", [](const fs::path& p) { WriteFile(p, "x"); }, false, "is not a directory"},
    };
    // n counts only the cases that run, so each gets its own directory name even when root-only
    // cases are skipped.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // chown to another user needs root.
        if (c.needsRoot && !root) continue;
        fs::path dir = g_root / ("dir" + std::to_string(n++));
        c.make(dir);
        std::string why;
        Directory d = Directory::Open(dir.string(), &why);
        EXPECT_EQ(d.Enabled(), c.reason == nullptr);
        EXPECT_EQ(why, c.reason ? c.reason : "");
        if (!c.reason) {
            // In the missing case, Open has created the directory.
            EXPECT_TRUE(fs::is_directory(dir));
            EXPECT_TRUE(d.Write("entry", "bytes"));
            std::string back;
            EXPECT_TRUE(d.Read("entry", 100, &back));
            EXPECT_EQ(back, "bytes");
        } else {
            EXPECT_FALSE(d.Write("entry", "bytes"));
        }
    }
}

// Each entry is read on another thread, so a FIFO that would block fails the test instead of
// hanging it. A store must then replace whatever non-directory sits at the name.
TEST(PrivateCache, OnlyRegularFilesOfThisUserAreRead) {
    const bool root = geteuid() == 0;
    fs::path dir = g_root / "entries";
    // Open creates the missing entries directory, so it starts empty.
    Directory d = Directory::Open(dir.string(), nullptr);
    ASSERT_TRUE(d.Enabled());
    struct Case {
        const char* name;
        void (*make)(const fs::path&);
        bool needsRoot;
        bool read;
    } cases[] = {
        {"own regular file", [](const fs::path& p) { WriteFile(p, "payload"); }, false, true},
        {"FIFO", [](const fs::path& p) { mkfifo(p.c_str(), 0600); }, false, false},
        {"link to an own file",
         [](const fs::path& p) {
             WriteFile(p.string() + ".target", "payload");
             fs::create_symlink(p.string() + ".target", p);
         },
         false, false},
        {"another user's file",
         [](const fs::path& p) {
             WriteFile(p, "payload");
             if (chown(p.c_str(), kOtherUser, kOtherUser) != 0) ADD_FAILURE() << "chown";
         },
         true, false},
        {"a directory", [](const fs::path& p) { mkdir(p.c_str(), 0700); }, false, false},
        {"too large", [](const fs::path& p) { WriteFile(p, std::string((1 << 20) + 1, 'x')); }, false, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !root) continue;
        // Names are e0, e1 and so on, by position among the cases that run. The link is the third
        // case and no earlier case needs root, so it is always e2, which the check after the loop
        // depends on.
        fs::path entry = dir / ("e" + std::to_string(n++));
        c.make(entry);
        bool hit = false;
        ASSERT_TRUE(ReadsPromptly(d, entry, &hit)) << "reading the entry blocked";
        EXPECT_EQ(hit, c.read);
        // A later store replaces whatever was there (not through a link).
        if (!fs::is_directory(entry)) {
            EXPECT_TRUE(d.Write(entry.filename().string(), "fresh"));
            std::string back;
            EXPECT_TRUE(d.Read(entry.filename().string(), 100, &back));
            EXPECT_EQ(back, "fresh");
        }
    }
    // The target of the replaced link was not written through it.
    std::ifstream target(dir / "e2.target");
    std::string text((std::istreambuf_iterator<char>(target)), {});
    EXPECT_EQ(text, "payload");
}

// A translation planted by another user in a shared directory is never used.
TEST(PrivateCache, TranslationPlantedByAnotherUserIsIgnored) {
    // chown and setpriv need root.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
    glimmer::hlsl::CompiledShader planted;
    planted.glsl = "void main() { gl_FragColor = vec4(1, 0, 1, 1); }";
    // The entry is made where it is trusted, then copied by the other user
    // into a world-writable directory under the name the program looks for.
    fs::path good = g_root / "maker";
    // maker's directory is private, so the entry is written there normally.
    glimmer::fx::DiskShaderCache maker(good.string(), "translator");
    ASSERT_TRUE(maker.Enabled());
    maker.Store("key", planted);
    ASSERT_TRUE(maker.Load("key"));
    fs::path shared = g_root / "shared";
    ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    // mkdtemp made the root 0700. Setting 0755 on the root and on maker's directory, plus 0644 on
    // the entry, lets the other user reach and read the entry to copy it.
    ASSERT_EQ(chmod(g_root.c_str(), 0755), 0);
    ASSERT_EQ(chmod(maker.PathFor("key").c_str(), 0644), 0);
    ASSERT_EQ(chmod(good.c_str(), 0755), 0);
    const std::string name = fs::path(maker.PathFor("key")).filename().string();
    // cp runs as the other user, so the copy in shared is owned by that user and carries the file
    // name maker uses for the key.
    ASSERT_TRUE(RunAsOtherUser("cp " + maker.PathFor("key") + " " + (shared / name).string()));

    glimmer::fx::DiskShaderCache victim(shared.string(), "translator");
    EXPECT_FALSE(victim.Enabled());
    EXPECT_FALSE(victim.Load("key"));
    // The same file moved into a private directory is still another user's.
    fs::path own = g_root / "own";
    glimmer::fx::DiskShaderCache mine(own.string(), "translator");
    ASSERT_TRUE(mine.Enabled());
    // copy_file, run by this process, makes a file owned by this user, so chown gives it back to
    // the other user before Load is tried.
    fs::copy_file(shared / name, own / name);
    ASSERT_EQ(chown((own / name).c_str(), kOtherUser, kOtherUser), 0);
    // The directory is accepted here, so this refusal comes from the entry's owner alone.
    EXPECT_FALSE(mine.Load("key"));
}

TEST(PrivateCache, EnvironmentNamesTheDirectoryAndSaysWhyItIsOff) {
    fs::path shared = g_root / "env_shared";
    ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    // SetUp set this variable, so getenv is not null here.
    std::string saved = getenv("GLIMMER_SHADER_CACHE_DIR");
    setenv("GLIMMER_SHADER_CACHE_DIR", shared.c_str(), 1);
    std::string why;
    EXPECT_FALSE(glimmer::cache::FromEnvironment(&why).Enabled());
    // The reason is prefixed with the path the variable named.
    EXPECT_EQ(why, shared.string() + " is writable by other users");
    // Setting GLIMMER_SHADER_CACHE to 0 takes precedence over the directory check: the cache stays
    // off and why is cleared, so the earlier message does not remain.
    setenv("GLIMMER_SHADER_CACHE", "0", 1);
    EXPECT_FALSE(glimmer::cache::FromEnvironment(&why).Enabled());
    EXPECT_EQ(why, ""); // turned off on purpose: nothing to report
    // Both variables are restored so later tests see SetUp's settings. Because the checks are
    // EXPECTs, this runs even after one fails.
    unsetenv("GLIMMER_SHADER_CACHE");
    setenv("GLIMMER_SHADER_CACHE_DIR", saved.c_str(), 1);
}

// ----------------------------------------------------------- built textures

namespace {

// A DXT1 square with a full chain; for 64 that is 64 down to 1, seven levels. The other request
// fields keep their defaults.
d3dxtex::BuildRequest Dxt1Request(uint32_t size) {
    d3dxtex::BuildRequest req;
    req.format = dds::kDXT1;
    req.width = req.height = size;
    req.levels = dds::fullChainLevels(size, size);
    return req;
}

} // namespace

// A request that differs from the file, here 24-bit BMP texels to DXT1, is built and stored under
// a key taken from the source bytes and the request. It must read back unchanged.
TEST(TextureCache, CompressedLevelsComeBackByteForByte) {
    // Fails early if the process cache is off, since every check below needs it.
    ASSERT_TRUE(glimmer::cache::Process().Enabled());
    const std::vector<uint8_t> file = fixtures::bmp(fixtures::pattern(64, 64, false, true), 24);
    dds::Image src;
    uint32_t fileFormat = 0;
    ASSERT_TRUE(d3dxtex::decodeFile(file.data(), file.size(), &src, &fileFormat, nullptr));
    const d3dxtex::BuildRequest req = Dxt1Request(64);
    // DXT1 from a 24-bit BMP is a real build, not a copy, so it is a case that gets cached.
    ASSERT_FALSE(d3dxtex::buildIsCopy(src, req));
    dds::Image built;
    ASSERT_TRUE(d3dxtex::buildTexture(src, req, &built, nullptr));

    const std::string key = d3dxtex::builtTextureKey(file.data(), file.size(), req);
    ASSERT_FALSE(key.empty());
    dds::Image back;
    // Before the store, the key is a miss.
    EXPECT_FALSE(d3dxtex::loadBuiltTexture(key, req, &back));
    d3dxtex::storeBuiltTexture(key, built);
    ASSERT_TRUE(d3dxtex::loadBuiltTexture(key, req, &back));
    EXPECT_EQ(back.data, built.data);
    EXPECT_EQ(back.levels, built.levels);

    // Another request or other source bytes are other keys.
    d3dxtex::BuildRequest fewer = req;
    fewer.levels = 1;
    EXPECT_NE(d3dxtex::builtTextureKey(file.data(), file.size(), fewer), key);
    std::vector<uint8_t> changed = file;
    // Flipping the low bit of the last byte changes one pixel. A 64-texel row at 3 bytes is 192
    // bytes, a multiple of 4, so the BMP ends without padding.
    changed.back() ^= 1;
    EXPECT_NE(d3dxtex::builtTextureKey(changed.data(), changed.size(), req), key);
    // An entry read for a request it does not fit is refused.
    EXPECT_FALSE(d3dxtex::loadBuiltTexture(key, fewer, &back));
}

// Each kind of damage is applied to a freshly stored entry, and each must turn the next load into
// a miss.
TEST(TextureCache, DamagedEntryIsAMiss) {
    const std::vector<uint8_t> file = fixtures::bmp(fixtures::pattern(32, 32, false, true), 32);
    dds::Image src, built;
    uint32_t fileFormat = 0;
    ASSERT_TRUE(d3dxtex::decodeFile(file.data(), file.size(), &src, &fileFormat, nullptr));
    const d3dxtex::BuildRequest req = Dxt1Request(32);
    ASSERT_TRUE(d3dxtex::buildTexture(src, req, &built, nullptr));
    const std::string key = d3dxtex::builtTextureKey(file.data(), file.size(), req);
    d3dxtex::storeBuiltTexture(key, built);
    // The entry is the file that repeats the key.
    fs::path entry;
    // Entries are found by content: the file whose bytes contain the key text. If several files
    // matched, the last one seen would be used.
    for (const auto& e : fs::directory_iterator(glimmer::cache::Process().Path())) {
        std::ifstream in(e.path(), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        if (text.find(key) != std::string::npos) entry = e.path();
    }
    ASSERT_FALSE(entry.empty());
    const auto size = fs::file_size(entry);
    for (auto damage : {std::function<void()>([&] {
                            std::fstream f(entry, std::ios::in | std::ios::out | std::ios::binary);
                            // Overwrites the byte halfway through with 0x5a; the size stays the
                            // same.
                            f.seekp(std::streamoff(size / 2));
                            f.put('\x5a');
                        }),
                        std::function<void()>([&] { fs::resize_file(entry, size - 1); })}) {
        // Storing again first restores an intact entry, so the second kind of damage is tested
        // alone.
        d3dxtex::storeBuiltTexture(key, built);
        damage();
        dds::Image back;
        EXPECT_FALSE(d3dxtex::loadBuiltTexture(key, req, &back));
    }
}

// Checks whether a request can use the decoded file as it is. It must keep the format, add no
// colour key and ask for no more levels than the file holds.
TEST(TextureCache, PlainCopiesAreNotCached) {
    dds::Image src;
    // 16x16 with five levels is the full chain 16, 8, 4, 2, 1.
    ASSERT_TRUE(src.allocate(dds::Type::Texture2D, dds::kA8R8G8B8, 16, 16, 1, 5));
    struct Case {
        const char* name;
        uint32_t format, levels, colorKey;
        bool copy;
    } cases[] = {
        {"same format, levels the file holds", dds::kA8R8G8B8, 5, 0, true},
        {"fewer levels than the file holds", dds::kA8R8G8B8, 2, 0, true},
        {"another format", dds::kDXT1, 5, 0, false},
        {"colour key", dds::kA8R8G8B8, 5, 0xff000000u, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        d3dxtex::BuildRequest req;
        req.format = c.format;
        req.width = req.height = 16;
        req.levels = c.levels;
        req.colorKey = c.colorKey;
        EXPECT_EQ(d3dxtex::buildIsCopy(src, req), c.copy);
    }
    dds::Image oneLevel;
    ASSERT_TRUE(oneLevel.allocate(dds::Type::Texture2D, dds::kA8R8G8B8, 16, 16, 1, 1));
    d3dxtex::BuildRequest chain;
    chain.format = dds::kA8R8G8B8;
    chain.width = chain.height = 16;
    chain.levels = 5;
    EXPECT_FALSE(d3dxtex::buildIsCopy(oneLevel, chain)); // levels are filtered
}
