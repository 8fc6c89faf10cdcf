// Cost of the effect state manager per change on the headless device: a change
// it filters (the value the device already has) against one it forwards (a new
// value every call), for render states, sampler states and textures, beside the
// same calls made on the device directly.
// Headless: GLIMMER_WSI=headless is set before the first window-system call.
#include "state_manager.h"

#include <benchmark/benchmark.h>
#include <d3d9.h>

#include <cstdio>
#include <cstdlib>

namespace {

// These objects are shared by every benchmark and made once in main before any of them runs. Each
// benchmark therefore starts from the device and manager state that the one before it left.
IDirect3D9* g_d3d = nullptr;
IDirect3DDevice9* g_device = nullptr;
StateManagerBase* g_manager = nullptr;
IDirect3DTexture9* g_textures[2] = {};

bool CreateDevice() {
    // Overwrite flag 0 keeps any back end already chosen in the environment.
    setenv("GLIMMER_WSI", "headless", 0);
    g_d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!g_d3d) return false;
    D3DPRESENT_PARAMETERS params = {};
    params.BackBufferWidth = 64;
    params.BackBufferHeight = 64;
    params.BackBufferFormat = D3DFMT_A8R8G8B8;
    params.BackBufferCount = 1;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.Windowed = TRUE;
    if (FAILED(g_d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr,
                                   D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &g_device)))
        return false;
    // Two distinct textures, so the forwarded and direct texture benchmarks can alternate between
    // them.
    for (auto*& texture : g_textures)
        if (FAILED(g_device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr)))
            return false;
    g_manager = CreateStateManager(g_device);
    // The defaults are applied through the manager, so its cached values start out matching the
    // device.
    return g_manager && SUCCEEDED(ApplyDefaultDeviceState(g_manager));
}

// Per-call figures: the manager counts every call; the redundant share shows
// that the intended path was measured.
void Report(benchmark::State& state) {
    // If the stats text does not match the format, sscanf leaves both counts at 0, and the share
    // reports 0.
    int total = 0, redundant = 0;
    sscanf(g_manager->GetFrameStats(),
           "Frame Stats:\nTotal State Changes (Per Frame): %d\nRedundants Filtered (Per Frame): %d", &total,
           &redundant);
    // The share is redundant over total, guarded against a zero total: near 1 for the filtered
    // runs and near 0 for the forwarded ones.
    state.counters["filtered_share"] = total ? (double)redundant / total : 0.0;
    // One state call per iteration.
    state.SetItemsProcessed(state.iterations());
}

void BM_RenderState_Filtered(benchmark::State& state) {
    // The value is set first, so every timed call repeats what the manager already holds.
    g_manager->SetRenderState(D3DRS_ZENABLE, TRUE);
    // Its result is discarded; the call is made before the timed calls for its effect on the
    // manager's counts.
    g_manager->GetFrameStats();
    for (auto _ : state)
        benchmark::DoNotOptimize(g_manager->SetRenderState(D3DRS_ZENABLE, TRUE));
    Report(state);
}

void BM_RenderState_Forwarded(benchmark::State& state) {
    g_manager->SetRenderState(D3DRS_ZENABLE, TRUE);
    g_manager->GetFrameStats();
    // value ^= 1 gives 0, 1, 0, …, so the first call already differs from the TRUE set just above.
    DWORD value = TRUE; // every call changes the value
    for (auto _ : state)
        benchmark::DoNotOptimize(g_manager->SetRenderState(D3DRS_ZENABLE, value ^= 1));
    Report(state);
}

void BM_RenderState_DeviceDirect(benchmark::State& state) {
    DWORD value = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(g_device->SetRenderState(D3DRS_ZENABLE, value ^= 1));
    state.SetItemsProcessed(state.iterations());
    // The direct calls left the manager's cached values stale. Marking them dirty keeps later
    // benchmarks from filtering against the wrong values.
    g_manager->DirtyCachedValues(); // the device was changed behind the manager
}

void BM_SamplerState_Filtered(benchmark::State& state) {
    g_manager->SetSamplerState(3, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    g_manager->GetFrameStats();
    for (auto _ : state)
        benchmark::DoNotOptimize(g_manager->SetSamplerState(3, D3DSAMP_MINFILTER, D3DTEXF_LINEAR));
    Report(state);
}

void BM_SamplerState_Forwarded(benchmark::State& state) {
    g_manager->GetFrameStats();
    // No value is set first. If the filtered benchmark ran before, the first call (POINT ^ 3 =
    // LINEAR) repeats the cached value, and every later call alternates.
    DWORD value = D3DTEXF_POINT;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            g_manager->SetSamplerState(3, D3DSAMP_MINFILTER, value ^= 3)); // POINT <-> LINEAR
    Report(state);
}

void BM_SamplerState_DeviceDirect(benchmark::State& state) {
    DWORD value = D3DTEXF_POINT;
    for (auto _ : state)
        benchmark::DoNotOptimize(g_device->SetSamplerState(3, D3DSAMP_MINFILTER, value ^= 3));
    state.SetItemsProcessed(state.iterations());
    g_manager->DirtyCachedValues();
}

void BM_Texture_Filtered(benchmark::State& state) {
    g_manager->SetTexture(0, g_textures[0]);
    g_manager->GetFrameStats();
    for (auto _ : state)
        benchmark::DoNotOptimize(g_manager->SetTexture(0, g_textures[0]));
    Report(state);
}

void BM_Texture_Forwarded(benchmark::State& state) {
    // textures[1] is bound first, and i starts at 0, so the first timed call binds textures[0], a
    // change.
    g_manager->SetTexture(0, g_textures[1]);
    g_manager->GetFrameStats();
    unsigned i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(g_manager->SetTexture(0, g_textures[i++ & 1]));
    Report(state);
}

void BM_Texture_DeviceDirect(benchmark::State& state) {
    unsigned i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(g_device->SetTexture(0, g_textures[i++ & 1]));
    state.SetItemsProcessed(state.iterations());
    g_manager->DirtyCachedValues();
}

} // namespace

BENCHMARK(BM_RenderState_Filtered);
BENCHMARK(BM_RenderState_Forwarded);
BENCHMARK(BM_RenderState_DeviceDirect);
BENCHMARK(BM_SamplerState_Filtered);
BENCHMARK(BM_SamplerState_Forwarded);
BENCHMARK(BM_SamplerState_DeviceDirect);
BENCHMARK(BM_Texture_Filtered);
BENCHMARK(BM_Texture_Forwarded);
BENCHMARK(BM_Texture_DeviceDirect);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has already parsed the flags; if the device fails, the program exits with 1
    // before any benchmark runs.
    if (!CreateDevice()) {
        fprintf(stderr, "bench_state_manager: no headless Direct3D 9 device\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    // The manager is released before the textures and the device it was created for.
    g_manager->Release();
    for (auto* texture : g_textures)
        texture->Release();
    g_device->Release();
    g_d3d->Release();
    benchmark::Shutdown();
    return 0;
}
