// Benchmarks of effect creation and per-draw parameter updates.
//
//   BM_TwelveVariants/cold   - all twelve variants of a four-pass effect,
//                              HLSL -> GLSL, translation cache emptied first
//   BM_TwelveVariants/warm   - the same with the translations of an earlier
//                              build cached (a second device initialisation)
//   BM_TwelveVariants/uncached - cache emptied before every variant: twelve
//                              full translations, what it would cost without it
//   BM_SetVectorCommit       - SetVector + CommitChanges, as per draw
//
// The twelve variants are made the way the program makes them: the profile
// names rewritten to ps_2_0 / ps_2_a / ps_2_b / ps_3_0, each compiled with
// default and partial precision flags and once with half rewritten to float.
#include "d3dx9/d3dx9_effect_build.h"
#include "effect_variants.h"
#include "fake_device.h"

#include <benchmark/benchmark.h>
#include <cstdlib>

#include <regex>

// "Cold" figures mean translating: the on-disk translation cache stays out
// unless the environment asks for it (GLIMMER_SHADER_CACHE=1).
static const bool kDiskCacheOff = setenv("GLIMMER_SHADER_CACHE", "0", 0) == 0;

namespace {

void BuildAll(const std::vector<std::pair<std::string, uint32_t>>& variants, bool uncached = false) {
    for (const auto& [text, flags] : variants) {
        if (uncached) glimmer::fx::ClearTranslationCache();
        glimmer::fx::CompiledEffect fx;
        std::string messages;
        if (!glimmer::fx::BuildEffect("typical.fx", text, {}, flags, fx, messages) || !messages.empty()) {
            std::fprintf(stderr, "%s", messages.c_str());
            std::abort();
        }
        benchmark::DoNotOptimize(fx.shaders.data());
    }
}

void BM_TwelveVariants(benchmark::State& state) {
    auto variants = BenchEffectVariants();
    int mode = static_cast<int>(state.range(0));
    BuildAll(variants); // glslang's one-time set-up is not part of the figure
    for (auto _ : state) {
        if (mode == 0) glimmer::fx::ClearTranslationCache();
        BuildAll(variants, mode == 2);
    }
    state.SetLabel(mode == 0 ? "cold" : mode == 1 ? "warm" : "uncached");
}
BENCHMARK(BM_TwelveVariants)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_SetVectorCommit(benchmark::State& state) {
    auto* device = new FakeDevice();
    std::string text = BenchEffectSource();
    ID3DXEffect* effect = nullptr;
    if (FAILED(D3DXCreateEffect(device, text.data(), static_cast<UINT>(text.size()), nullptr, nullptr, 0x100,
                                nullptr, &effect, nullptr)))
        std::abort();
    D3DXHANDLE light = effect->GetParameterByName(nullptr, "LightVector");
    effect->Begin(nullptr, 7);
    effect->BeginPass(1);
    float v[4] = {0, 0, 1, 0};
    for (auto _ : state) {
        v[0] += 1.0f;
        effect->SetVector(light, reinterpret_cast<D3DXVECTOR4*>(v));
        effect->CommitChanges();
    }
    effect->EndPass();
    effect->End();
    effect->Release();
    device->Release();
}
BENCHMARK(BM_SetVectorCommit);

} // namespace

BENCHMARK_MAIN();
