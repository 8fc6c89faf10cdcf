// Costs of the D3DX CPU paths the program runs while initialising: building a
// 512 x 512 texture with a full mip chain (plain and DXT1-compressed), decoding a
// 512 x 512 cube map, and preparing a 16k-face mesh as the scene objects do.
#include "d3dx9_mesh_core.h"
#include "d3dx9_tex_image.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// Fills the image with bytes derived from their index by a multiply and shift, so the content is
// fixed from run to run but not uniform.
dds::Image picture(uint32_t size) {
    dds::Image img;
    img.allocate(dds::Type::Texture2D, dds::kA8R8G8B8, size, size, 1, 1);
    for (size_t i = 0; i < img.data.size(); ++i)
        img.data[i] = uint8_t((i * 2654435761u) >> 13);
    return img;
}

// The source and request are built once. Each iteration builds a fresh output from the same
// source, and DoNotOptimize keeps the call from being dropped.
void buildTexture(benchmark::State& state, uint32_t format) {
    const dds::Image src = picture(512);
    d3dxtex::BuildRequest req;
    req.format = format;
    req.width = req.height = 512;
    req.levels = dds::fullChainLevels(512, 512);
    for (auto _ : state) {
        dds::Image out;
        benchmark::DoNotOptimize(d3dxtex::buildTexture(src, req, &out, nullptr));
    }
}

void BM_Texture512FullChainA8R8G8B8(benchmark::State& state) {
    buildTexture(state, dds::kA8R8G8B8);
}
void BM_Texture512FullChainDXT1(benchmark::State& state) {
    buildTexture(state, dds::kDXT1);
}
BENCHMARK(BM_Texture512FullChainA8R8G8B8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Texture512FullChainDXT1)->Unit(benchmark::kMillisecond);

// The cube is encoded into file once and only decoding is timed. The bytes processed turn the time
// into a throughput of file bytes per second.
void BM_DecodeCube512HalfFloat(benchmark::State& state) {
    dds::Image cube;
    cube.allocate(dds::Type::Cube, dds::kA16B16G16R16F, 512, 512, 1, dds::fullChainLevels(512, 512));
    std::vector<uint8_t> file;
    dds::encode(cube, &file);
    for (auto _ : state) {
        dds::Image out;
        benchmark::DoNotOptimize(dds::decode(file.data(), file.size(), &out));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(BM_DecodeCube512HalfFloat)->Unit(benchmark::kMillisecond);

// A latitude/longitude sphere in the prepared 56-byte layout.
d3dxmesh::MeshData sphere(int slices, int stacks) {
    using namespace d3dxmesh;
    MeshData m;
    m.decl = {{0, 0, kFloat3, 0, kUsagePosition, 0},
              {0, 12, kFloat3, 0, kUsageNormal, 0},
              {0, 24, kFloat2, 0, kUsageTexcoord, 0},
              {0, 32, kFloat3, 0, kUsageTangent, 0},
              {0, 44, kFloat3, 0, kUsageBinormal, 0}};
    m.stride = 56;
    // Builds (stacks + 1) x (slices + 1) vertices, with the last column repeating the first at ph
    // = 2 pi. Only the 3 position floats are set; the other 11 floats of the 56 bytes stay zero.
    for (int i = 0; i <= stacks; ++i)
        for (int j = 0; j <= slices; ++j) {
            const float th = 3.14159265f * i / stacks, ph = 6.2831853f * j / slices;
            float v[14] = {std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph)};
            const uint8_t* b = reinterpret_cast<const uint8_t*>(v);
            m.vertices.insert(m.vertices.end(), b, b + 56);
        }
    const uint32_t row = uint32_t(slices + 1);
    for (int i = 0; i < stacks; ++i)
        for (int j = 0; j < slices; ++j) {
            // a and b lie on stack i, and c and d below them on stack i + 1. Each cell gives
            // triangles a-b-c and b-d-c with one attribute each, so 128 x 64 cells make 16384
            // faces.
            const uint32_t a = uint32_t(i) * row + uint32_t(j), b = a + 1, c = a + row, d = c + 1;
            m.indices.insert(m.indices.end(), {a, b, c, b, d, c});
            m.attributes.insert(m.attributes.end(), {0, 0});
        }
    return m;
}

void BM_PrepareMesh16kFaces(benchmark::State& state) {
    const d3dxmesh::MeshData base = sphere(128, 64);
    for (auto _ : state) {
        // Copied each iteration so every run prepares the same unprepared mesh; the copy is timed
        // too.
        d3dxmesh::MeshData m = base;
        std::vector<uint32_t> adj = d3dxmesh::generateAdjacency(m, 0.0f);
        d3dxmesh::computeNormals(m, adj.data());
        d3dxmesh::optimize(m, true, true, adj.data(), nullptr, nullptr);
        benchmark::DoNotOptimize(m.indices.data());
    }
}
BENCHMARK(BM_PrepareMesh16kFaces)->Unit(benchmark::kMillisecond);

} // namespace
