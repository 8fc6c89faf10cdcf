// Every effect file of the program compiles in all twelve profile / precision
// variants on the headless device without a single compiler message (the
// program treats any message as a failed build), and the rewrites really
// produce different texts for the precision variants.
#include "d3d9_fixture.h"
#include "fx_variants.h"
#include "temp_dir.h"

#include <d3dx9.h>
#include <cstdlib>

#include "d3dx9/d3dx9_effect_build.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

// "Cold" figures mean translating: the on-disk translation cache stays out
// unless the environment asks for it (GLIMMER_SHADER_CACHE=1).
static const bool kDiskCacheOff = setenv("GLIMMER_SHADER_CACHE", "0", 0) == 0;

namespace fs = std::filesystem;

namespace {

const fs::path kDataDir = fs::path(GLIMMER_SOURCE_DIR) / "data";

std::vector<fs::path> EffectFiles() {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(kDataDir)) {
        std::string name = e.path().filename().string();
        if (name.rfind("hlsl_", 0) == 0 && e.path().extension() == ".fx") files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

class EffectFilesCompile : public DeviceTest {};

// Compiles the twelve variants of one file from tmp.fx in the current
// directory, checking each; returns the seconds it took.
double CompileTwelve(IDirect3DDevice9* device, const fs::path& file) {
    std::string source = ReadFileText(file);
    double seconds = 0;
    for (const auto& v : fxcheck::TwelveVariants()) {
        SCOPED_TRACE(file.filename().string() + " " + v.profile + " " + v.precision);
        {
            std::ofstream out("tmp.fx", std::ios::binary | std::ios::trunc);
            out << fxcheck::MakeVariant(source, v);
        }
        ID3DXEffect* effect = nullptr;
        ID3DXBuffer* messages = nullptr;
        auto start = std::chrono::steady_clock::now();
        HRESULT hr = D3DXCreateEffectFromFileA(device, "tmp.fx", nullptr, nullptr, v.flags, nullptr, &effect,
                                               &messages);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (messages) {
            ADD_FAILURE() << static_cast<const char*>(messages->GetBufferPointer());
            messages->Release();
        }
        EXPECT_EQ(hr, S_OK);
        if (!effect) continue;
        // Every technique the file declares is usable on this device.
        UINT techniques = 0;
        for (UINT t = 0; D3DXHANDLE tech = effect->GetTechnique(t); ++t) {
            ++techniques;
            D3DXTECHNIQUE_DESC td;
            effect->GetTechniqueDesc(tech, &td);
            EXPECT_EQ(effect->ValidateTechnique(tech), S_OK) << td.Name;
        }
        EXPECT_GT(techniques, 0u);
        effect->Release();
    }
    return seconds;
}

// Also prints the HLSL -> GLSL time of the twelve variants per file, with the
// translation cache emptied first (cold) and again with it filled (warm).
TEST_F(EffectFilesCompile, EveryVariantWithoutMessages) {
    ScopedTempDir dir;
    for (const auto& e : fs::directory_iterator(kDataDir))
        if (e.path().extension() == ".fxh") fs::copy_file(e.path(), dir.path() / e.path().filename());
    auto files = EffectFiles();
    ASSERT_FALSE(files.empty());
    glimmer::fx::ClearTranslationCache();
    std::vector<double> cold;
    for (const auto& file : files)
        cold.push_back(CompileTwelve(device, file));
    for (size_t i = 0; i < files.size(); ++i)
        std::printf("%-24s twelve variants: cold %6.1f ms, warm %6.1f ms\n",
                    files[i].filename().string().c_str(), cold[i] * 1000,
                    CompileTwelve(device, files[i]) * 1000);
}

// The full-precision rewrite changes every effect that writes half, and the
// profile rewrites reach every pixel-shader profile name.
TEST(EffectFileText, VariantsDifferWhereTheyShould) {
    for (const auto& file : EffectFiles()) {
        SCOPED_TRACE(file.filename().string());
        std::string source = ReadFileText(file);
        auto variants = fxcheck::TwelveVariants();
        EXPECT_NE(fxcheck::MakeVariant(source, variants[0]), fxcheck::MakeVariant(source, variants[2]))
            << "no half to rewrite";
        std::string ps30 = fxcheck::MakeVariant(source, variants[9]);
        EXPECT_EQ(ps30.find("ps_2_0"), std::string::npos);
        EXPECT_EQ(ps30.find("vs_2_0"), std::string::npos);
    }
}

TEST(EffectFileText, RewritersFollowTheProgramsMatchingRules) {
    using fxcheck::Target;
    struct Case {
        const char* in;
        Target target;
        const char* out;
    };
    const Case profileCases[] = {
        {"ps_2_0 ", Target::Ps2a, "ps_2_a "}, {"vs_2_0 ", Target::Ps2a, "vs_2_a "},
        {"ps_2_0 ", Target::Ps2b, "ps_2_b "}, {"vs_2_0 ", Target::Ps2b, "vs_2_0 "},
        {"ps_2_a ", Target::Ps30, "ps_3_0 "}, {"vs_2_0 ", Target::Ps30, "vs_3_0 "},
        {"PS_2_0 ", Target::Ps2a, "PS_2_a "}, {"ps_2 x", Target::Ps30, "ps_3 x"},
        {"ps_2_0", Target::Ps2a, "ps_2_0"}, // the last character never matches
    };
    for (const auto& c : profileCases)
        EXPECT_EQ(fxcheck::RewriteProfiles(c.in, c.target), c.out) << c.in;
    EXPECT_EQ(fxcheck::RewriteHalfToFloat("half4 x; half"), "float4 x; half");
    EXPECT_EQ(fxcheck::RewriteHalfToFloat("hhalf "), "hhalf ");
    EXPECT_EQ(fxcheck::RewriteHalfToFloat("half half\n"), "float float\n");
}

} // namespace
