// Effect creation including the GL work, on the headless device:
//
//   BM_TwelveVariantsFirstUse - the twelve variants of typical.fx created
//       (HLSL -> GLSL) and every pass of each used once with a draw, so that
//       the device compiles and links its GL programs; read back at the end so
//       the driver has finished. Mesa's shader cache is switched off for the
//       process, so each iteration pays the full GL compile.
#include <d3dx9.h>

#include "d3dx9/d3dx9_effect_build.h"
#include "effect_variants.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

// "Cold" figures mean translating: the on-disk translation cache stays out
// unless the environment asks for it (GLIMMER_SHADER_CACHE=1).
static const bool kDiskCacheOff = setenv("GLIMMER_SHADER_CACHE", "0", 0) == 0;

namespace {

struct Vertex {
    float x, y, z, w, u, v;
};

void BM_TwelveVariantsFirstUse(benchmark::State& state) {
    setenv("GLIMMER_WSI", "headless", 1);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp = {};
    pp.BackBufferWidth = pp.BackBufferHeight = 64;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    IDirect3DDevice9* device = nullptr;
    if (!d3d || FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                         &device))) {
        state.SkipWithError("no headless device");
        return;
    }
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END()};
    IDirect3DVertexDeclaration9* decl = nullptr;
    device->CreateVertexDeclaration(elements, &decl);
    Vertex tri[3] = {{-1, -1, 0.5f, 1, 0, 0}, {0, 1, 0.5f, 1, 0, 0}, {1, -1, 0.5f, 1, 0, 0}};
    auto variants = BenchEffectVariants();
    IDirect3DSurface9 *rt = nullptr, *copy = nullptr;
    device->GetRenderTarget(0, &rt);
    device->CreateOffscreenPlainSurface(64, 64, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr);
    for (auto _ : state) {
        glimmer::fx::ClearTranslationCache();
        std::vector<ID3DXEffect*> effects;
        for (const auto& [text, flags] : variants) {
            ID3DXEffect* e = nullptr;
            if (FAILED(D3DXCreateEffect(device, text.data(), static_cast<UINT>(text.size()), nullptr, nullptr,
                                        flags, nullptr, &e, nullptr))) {
                state.SkipWithError("effect creation failed");
                return;
            }
            effects.push_back(e);
        }
        device->SetVertexDeclaration(decl);
        for (ID3DXEffect* e : effects) {
            UINT passes = 0;
            e->Begin(&passes, 0);
            for (UINT p = 0; p < passes; ++p) {
                e->BeginPass(p);
                device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(Vertex));
                e->EndPass();
            }
            e->End();
        }
        device->GetRenderTargetData(rt, copy); // waits for the driver
        for (ID3DXEffect* e : effects)
            e->Release();
    }
    copy->Release();
    rt->Release();
    decl->Release();
    device->Release();
    d3d->Release();
}
BENCHMARK(BM_TwelveVariantsFirstUse)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
