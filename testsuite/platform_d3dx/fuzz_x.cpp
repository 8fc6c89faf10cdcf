// Fuzzes the .x import (assimp) and the preparation the scene objects run on
// what it returns: clone, bounding sphere, adjacency, normals, optimisation.
#include "d3dx9_mesh_core.h"

using namespace d3dxmesh;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MeshData m;
    if (!importX(data, size, &m, nullptr) || m.numFaces() > 20000) return 0;
    const std::vector<Element> decl = {{0, 0, kFloat3, 0, kUsagePosition, 0},
                                       {0, 12, kFloat3, 0, kUsageNormal, 0},
                                       {0, 24, kFloat2, 0, kUsageTexcoord, 0}};
    MeshData work;
    if (!cloneTo(m, decl, &work)) __builtin_trap();
    float c[3], r;
    boundingSphere(work.vertices.data(), work.numVertices(), work.stride, c, &r);
    std::vector<uint32_t> adj = generateAdjacency(work, 0.0f);
    computeNormals(work, adj.data());
    optimize(work, true, true, adj.data(), nullptr, nullptr);
    if (work.numFaces() != m.numFaces()) __builtin_trap();
    return 0;
}
