// Benchmarks of the single-pass shader tests on the headless device.
//
//   BM_BuildVariants/<effect>/cold - shaderbase::BuildEffects of one effect file:
//       the twelve variants (four profiles x default, partial and full
//       precision), HLSL -> GLSL, with the translation cache emptied first
//   BM_BuildVariants/<effect>/warm - the same with the translations of an
//       earlier build cached (a second device-object initialisation)
//
// Run from anywhere; it works in a private directory linked to the run directory.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "d3dx9/d3dx9_effect_build.h"
#include "shader_scene.h"

// "Cold" figures mean translating: the on-disk translation cache stays out
// unless the environment asks for it (GLIMMER_SHADER_CACHE=1).
static const bool kDiskCacheOff = setenv("GLIMMER_SHADER_CACHE", "0", 0) == 0;

namespace {

const char* const kEffects[] = {"hlsl_diffuse.fx",        "hlsl_phong.fx",      "hlsl_anisotropic.fx",
                                "hlsl_fresnel.fx",        "hlsl_carshader.fx",  "hlsl_envmap.fx",
                                "hlsl_bumpselfshadow.fx", "hlsl_stone.fx",      "hlsl_wood.fx",
                                "hlsl_tiles.fx",          "hlsl_refraction.fx", "hlsl_ashikhmin.fx"};

// Builds the variants of any effect file, as every test's Init does.
class variant_builder : public shaderbase {
  public:
    variant_builder() : shaderbase(HeadlessFeatures()) {}
    bool SetMatrices(IDirect3DDevice9*, D3DXMATRIX, D3DXMATRIX, D3DXMATRIX, D3DXVECTOR3) override {
        return true;
    }
    bool Init(IDirect3DDevice9*, ID3DXEffectStateManager*, UINT, UINT, shaderbase*) override { return true; }
    bool Release(IDirect3DDevice9*) override { return true; }
    void Render(IDirect3DDevice9*, ID3DXMesh*, void*) override {}
    void GetHandles() override {}
    const char* GetDescription() override { return ""; }
};

struct Headless {
    Headless() {
        setenv("GLIMMER_WSI", "headless", 1);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS pp = {};
        pp.BackBufferWidth = 64;
        pp.BackBufferHeight = 64;
        pp.BackBufferFormat = D3DFMT_A8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = TRUE;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
        if (!d3d || FAILED(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr,
                                             D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device)))
            std::abort();
    }
    ~Headless() {
        device->Release();
        d3d->Release();
    }
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
};

Headless& Device() {
    static Headless h;
    return h;
}

void BM_BuildVariants(benchmark::State& state) {
    static ShaderScene scene; // working directory with the effect files
    const char* file = kEffects[state.range(0)];
    const bool cold = state.range(1) == 0;
    variant_builder t;
    if (!t.BuildEffects(Device().device, file)) std::abort(); // glslang set-up and a warm cache
    t.ReleaseEffects();
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            glimmer::fx::ClearTranslationCache();
            state.ResumeTiming();
        }
        if (!t.BuildEffects(Device().device, file)) std::abort();
        state.PauseTiming();
        t.ReleaseEffects();
        state.ResumeTiming();
    }
    state.SetLabel(std::string(file) + (cold ? " cold" : " warm"));
}
BENCHMARK(BM_BuildVariants)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 11, 1), {0, 1}})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
