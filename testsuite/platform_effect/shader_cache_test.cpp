// On-disk translation cache: a stored translation comes back byte for byte,
// a damaged entry is translated afresh, a changed source misses, and the
// cache can be turned off or moved by the environment.
#include "d3dx9/d3dx9_effect_build.h"
#include "d3dx9/d3dx9_shader_cache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace glimmer;
namespace fs = std::filesystem;

namespace {

// Every test of this binary translates into a private cache directory, never
// into the user's own cache.
fs::path g_cacheDir;

// A gtest global environment: SetUp runs once before any test and gives the whole binary a fresh
// directory under /tmp, with GLIMMER_SHADER_CACHE unset so the cache is on. TearDown removes that
// parent directory, which also holds the "direct" and "env" directories that later tests create.
class CacheDirEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        char tmpl[] = "/tmp/glimmer_shader_cache_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        // The "cache" subdirectory is not made here, so the 0700 mode checked later is whatever
        // the cache itself created.
        g_cacheDir = fs::path(tmpl) / "cache";
        setenv("GLIMMER_SHADER_CACHE_DIR", g_cacheDir.c_str(), 1);
        unsetenv("GLIMMER_SHADER_CACHE");
    }
    void TearDown() override { fs::remove_all(g_cacheDir.parent_path()); }
};
// Called at namespace scope so the environment is registered before main runs tests; gtest takes
// ownership of the object.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new CacheDirEnvironment);

// SCALE is left undefined; BuildFresh prepends its #define, so each scale value gives another
// preprocessed source and another cache key.
const char* kEffect = R"(
float4x4 WorldViewProj;
float4 Tint = {1, 0.5, 0.25, 1};
sampler2D Base;
struct VsOut { float4 pos : POSITION; float2 uv : TEXCOORD0; };
VsOut VS(float4 p : POSITION, float2 uv : TEXCOORD0) {
    VsOut o; o.pos = mul(p, WorldViewProj); o.uv = uv; return o;
}
half4 PS(float2 uv : TEXCOORD0) : COLOR { return tex2D(Base, uv) * (half4)Tint * SCALE; }
technique T { pass P { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
)";

// blobs holds one blob per shader, in effect.shaders order; only misses and diskHits of delta are
// filled.
struct Build {
    std::vector<std::vector<DWORD>> blobs;
    fx::TranslationStats delta;
};

// Builds the effect with the process-wide memory cache emptied first, so
// only the disk cache can save a translation.
Build BuildFresh(const std::string& scale, uint32_t flags = 0x100) {
    // Without this the second build would be served from memory and never reach the disk cache.
    fx::ClearTranslationCache();
    fx::TranslationStats before = fx::GetTranslationStats();
    fx::CompiledEffect effect;
    std::string messages;
    std::string text = "#define SCALE " + scale + "\n" + kEffect;
    EXPECT_TRUE(fx::BuildEffect("cache.fx", text, {}, flags, effect, messages)) << messages;
    EXPECT_EQ(messages, "");
    Build b;
    for (const auto& s : effect.shaders)
        b.blobs.push_back(hlsl::MakeShaderBlob(*s));
    fx::TranslationStats after = fx::GetTranslationStats();
    // The counters are process-wide, so only the difference from before to after belongs to this
    // build.
    b.delta.misses = after.misses - before.misses;
    b.delta.diskHits = after.diskHits - before.diskHits;
    return b;
}

std::vector<fs::path> Entries() {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(g_cacheDir))
        files.push_back(e.path());
    return files;
}

} // namespace

TEST(ShaderCache, SecondBuildReadsIdenticalTranslationsFromDisk) {
    ASSERT_TRUE(fx::DiskShaderCache::Process().Enabled());
    Build first = BuildFresh("1.5");
    ASSERT_EQ(first.blobs.size(), 2u);
    // Each of the two shaders is either translated or found on disk, depending on what earlier
    // builds in this process stored.
    EXPECT_EQ(first.delta.misses + first.delta.diskHits, 2u);

    Build second = BuildFresh("1.5");
    EXPECT_EQ(second.delta.misses, 0u);
    EXPECT_EQ(second.delta.diskHits, 2u);
    EXPECT_EQ(second.blobs, first.blobs);

    struct stat st;
    ASSERT_EQ(stat(g_cacheDir.c_str(), &st), 0);
    // The directory must be private to the user, each entry readable only by its owner, and no
    // file with ".tmp" in its name may remain.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    for (const auto& f : Entries()) {
        ASSERT_EQ(stat(f.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << f;
        EXPECT_EQ(f.filename().string().find(".tmp"), std::string::npos) << "left-over temporary " << f;
    }

    // A changed source (another constant) and other flags miss.
    EXPECT_EQ(BuildFresh("2.5").delta.diskHits, 0u);
    // The flags are part of the key: 0x120 misses where 0x100 hit for the same text.
    EXPECT_EQ(BuildFresh("1.5", 0x120).delta.diskHits, 0u);
}

TEST(ShaderCache, DamagedEntriesAreTranslatedAgain) {
    // Reference blobs. Every damage case first empties the directory and builds once, so exactly
    // two fresh entries are damaged.
    Build good = BuildFresh("3.5");
    ASSERT_EQ(good.blobs.size(), 2u);
    struct Damage {
        const char* what;
        void (*apply)(const fs::path&);
    } damages[] = {
        {"one byte flipped",
         [](const fs::path& p) {
             std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
             // Toggles bit 0x20 of the middle byte: in a 1000-byte entry, byte 500 is read, then
             // written back changed at the same offset.
             f.seekg(static_cast<std::streamoff>(fs::file_size(p) / 2));
             char c = 0;
             f.get(c);
             f.seekp(static_cast<std::streamoff>(fs::file_size(p) / 2));
             f.put(static_cast<char>(c ^ 0x20));
         }},
        {"truncated", [](const fs::path& p) { fs::resize_file(p, fs::file_size(p) - 40); }},
        {"empty", [](const fs::path& p) { fs::resize_file(p, 0); }},
        {"a link to a valid entry",
         [](const fs::path& p) {
             // The entry's content stays valid, but it is only reachable through a symlink, and
             // the test requires that this is not read as a hit.
             fs::path saved = p.string() + ".saved";
             fs::rename(p, saved);
             fs::create_symlink(saved, p);
         }},
    };
    for (const auto& d : damages) {
        SCOPED_TRACE(d.what);
        for (const auto& f : Entries())
            fs::remove(f);
        BuildFresh("3.5");
        auto files = Entries();
        ASSERT_EQ(files.size(), 2u);
        for (const auto& f : files)
            d.apply(f);
        Build rebuilt = BuildFresh("3.5");
        // Both shaders are translated again, and the results equal the undamaged ones byte for
        // byte.
        EXPECT_EQ(rebuilt.delta.diskHits, 0u);
        EXPECT_EQ(rebuilt.delta.misses, 2u);
        EXPECT_EQ(rebuilt.blobs, good.blobs);
        // The rebuilt entries are whole again.
        Build again = BuildFresh("3.5");
        // Two disk hits show that the rebuild replaced the damaged entries with readable ones.
        EXPECT_EQ(again.delta.diskHits, 2u);
        EXPECT_EQ(again.blobs, good.blobs);
    }
}

TEST(ShaderCache, EntryForAnotherKeyOrTranslatorIsNotTrusted) {
    fs::path dir = g_cacheDir.parent_path() / "direct";
    // Both caches share a directory and differ only in the translator string, so b sees a's files
    // but must reject them.
    fx::DiskShaderCache a(dir.string(), "translator A"), b(dir.string(), "translator B");
    ASSERT_TRUE(a.Enabled());
    hlsl::CompiledShader s;
    s.glsl = "void main() {}";
    s.uniforms.push_back({"Tint", 16, 16, 0, 0, 0, 4, 1, false, false});
    a.Store("key 1", s);
    ASSERT_TRUE(a.Load("key 1"));
    // The loaded shader is compared to the stored one through its serialised bytes.
    EXPECT_EQ(fx::SerializeShader(*a.Load("key 1")), fx::SerializeShader(s));
    EXPECT_FALSE(b.Load("key 1")); // another translator build
    EXPECT_FALSE(a.Load("key 2"));
    // An entry copied under another key's name: the stored key must match.
    fs::copy_file(a.PathFor("key 1"), a.PathFor("key 2"));
    EXPECT_FALSE(a.Load("key 2"));
}

TEST(ShaderCache, EnvironmentChoosesOrDisablesTheCache) {
    fs::path root = g_cacheDir.parent_path() / "env";
    fs::create_directories(root / "home");
    const std::string own = (root / "own").string(), xdg = (root / "xdg").string(),
                      home = (root / "home").string();
    // The rows walk the precedence: "0" disables the cache even with a directory set, then
    // GLIMMER_SHADER_CACHE_DIR is used as given, then an absolute XDG_CACHE_HOME plus
    // "glimmerfen", then HOME/.cache/glimmerfen. With neither variable set, the cache is disabled.
    struct Case {
        const char *enable, *dir, *xdg, *home;
        std::string expected; // empty: disabled
    } cases[] = {
        {"0", "/unused", nullptr, nullptr, ""},
        {nullptr, own.c_str(), nullptr, nullptr, own},
        {nullptr, nullptr, xdg.c_str(), nullptr, xdg + "/glimmerfen"},
        // A relative XDG_CACHE_HOME is invalid and ignored.
        {nullptr, nullptr, "relative/xdg", home.c_str(), home + "/.cache/glimmerfen"},
        {nullptr, nullptr, nullptr, home.c_str(), home + "/.cache/glimmerfen"},
        {nullptr, nullptr, nullptr, nullptr, ""},
    };
    // Non-null only because the environment's SetUp set it; building a std::string from null is
    // undefined.
    std::string savedDir = getenv("GLIMMER_SHADER_CACHE_DIR");
    const char* savedHome = getenv("HOME");
    std::string userHome = savedHome ? savedHome : "";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        auto set = [](const char* name, const char* v) { v ? setenv(name, v, 1) : unsetenv(name); };
        set("GLIMMER_SHADER_CACHE", c.enable);
        set("GLIMMER_SHADER_CACHE_DIR", c.dir);
        set("XDG_CACHE_HOME", c.xdg);
        set("HOME", c.home);
        fx::DiskShaderCache cache = fx::DiskShaderCache::FromEnvironment();
        EXPECT_EQ(cache.Directory(), c.expected);
        if (!c.expected.empty()) {
            // FromEnvironment must create the chosen directory, not merely name it.
            EXPECT_TRUE(fs::is_directory(c.expected));
        }
    }
    // Restores the private cache directory and HOME, so tests that run afterwards never write into
    // the user's cache.
    unsetenv("GLIMMER_SHADER_CACHE");
    unsetenv("XDG_CACHE_HOME");
    setenv("GLIMMER_SHADER_CACHE_DIR", savedDir.c_str(), 1);
    if (savedHome) setenv("HOME", userHome.c_str(), 1);
    // The ignored relative XDG path must not have created a directory under the working directory.
    EXPECT_FALSE(fs::exists("relative"));

    // A disabled cache stores and finds nothing.
    fx::DiskShaderCache off("", "any");
    hlsl::CompiledShader s;
    off.Store("k", s);
    EXPECT_FALSE(off.Load("k"));
}
