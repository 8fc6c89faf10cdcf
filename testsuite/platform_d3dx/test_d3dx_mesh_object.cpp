// ID3DXMesh and the D3DX mesh functions on CPU contents (no device): the calls
// of the scene-object preparation and the fur fins, in their order.
#include "d3dx9_mesh_object.h"
#include "x_fixtures.h"

#include <d3dx9mesh.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Vertex layout the preparation test clones into: position, normal, texcoord, tangent and binormal
// in stream 0, 12+12+8+12+12 = 56 bytes per vertex, which is the stride used by every raw vertex
// walk below.
const D3DVERTEXELEMENT9 kPrepared[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
    {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    {0, 32, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TANGENT, 0},
    {0, 44, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BINORMAL, 0},
    D3DDECL_END()};

// Fin layout of 40 bytes, ten floats per vertex: p[0..2] position, p[3..5] normal, p[6..7] first
// texcoord set, p[8..9] second texcoord set, as the fin test writes them.
const D3DVERTEXELEMENT9 kFin[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
    {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    {0, 32, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
    D3DDECL_END()};

// Imports the cube fixture from X text and wraps it in a system-memory mesh with 32-bit indices;
// failures are only non-fatal expectations, so callers must check for null before use and release
// the result themselves.
ID3DXMesh* loadCube() {
    d3dxmesh::MeshData data;
    const std::string x = fixtures::cubeX(3.0f);
    EXPECT_TRUE(d3dxmesh::importX(x.data(), x.size(), &data, nullptr));
    ID3DXMesh* mesh = nullptr;
    // data is moved into the mesh and not touched afterwards.
    EXPECT_EQ(
        d3dxmesh::createMeshObject(std::move(data), D3DXMESH_SYSTEMMEM | D3DXMESH_32BIT, nullptr, &mesh),
        D3D_OK);
    return mesh;
}

// Steps run in the order scene preparation needs: clone to the 56-byte layout, normalise
// positions, adjacency, normals, optimisation, final clone; each step reads the mesh state the
// previous one left.
TEST(D3DXMeshObject, SceneObjectPreparationSequence) {
    ID3DXMesh* loaded = loadCube();
    ASSERT_NE(loaded, nullptr);
    ID3DXMesh* work = nullptr;
    // The clone changes only the layout: the fixture's 24 vertices and 12 triangles (two per cube
    // face) come through unchanged.
    ASSERT_EQ(loaded->CloneMesh(0x111, kPrepared, nullptr, &work), D3D_OK);
    EXPECT_EQ(work->GetNumBytesPerVertex(), 56u);
    EXPECT_EQ(work->GetNumVertices(), 24u);
    EXPECT_EQ(work->GetNumFaces(), 12u);
    D3DVERTEXELEMENT9 decl[MAX_FVF_DECL_SIZE];
    ASSERT_EQ(work->GetDeclaration(decl), D3D_OK);
    // Comparing the whole array, end marker included, checks the returned declaration element by
    // element.
    EXPECT_EQ(std::memcmp(decl, kPrepared, sizeof kPrepared), 0);

    // Centre and scale by the bounding sphere.
    BYTE* v = nullptr;
    ASSERT_EQ(work->LockVertexBuffer(0, reinterpret_cast<void**>(&v)), D3D_OK);
    D3DXVECTOR3 c;
    float r = 0;
    // Positions are read at stride 56 straight from the locked buffer; a radius of sqrt(3) is the
    // half-diagonal of a cube with half-edge 1, so after (p - c) / r every corner lies on the unit
    // sphere, which the dot-product check further down relies on.
    ASSERT_EQ(D3DXComputeBoundingSphere(reinterpret_cast<D3DXVECTOR3*>(v), 24, 56, &c, &r), D3D_OK);
    EXPECT_NEAR(c.x, 3.0f, 1e-5f);
    EXPECT_NEAR(r, std::sqrt(3.0f), 1e-5f);
    // Only the first 12 bytes of each vertex are rewritten; normal, texcoord, tangent and binormal
    // slots stay as cloned.
    for (int i = 0; i < 24; ++i) {
        D3DXVECTOR3* p = reinterpret_cast<D3DXVECTOR3*>(v + 56 * i);
        *p = (*p - c) / r;
    }
    // A second lock on a locked buffer fails instead of nesting, so one unlock releases it.
    EXPECT_EQ(work->LockVertexBuffer(0, reinterpret_cast<void**>(&v)), D3DERR_INVALIDCALL); // already locked
    ASSERT_EQ(work->UnlockVertexBuffer(), D3D_OK);

    // One entry per triangle edge: 12 faces give 36.
    std::vector<DWORD> adj(3 * work->GetNumFaces());
    // Epsilon 0 joins edges only on equal positions; corners shared between faces went through the
    // same arithmetic above, so they still compare equal.
    ASSERT_EQ(work->GenerateAdjacency(0.0f, adj.data()), D3D_OK);
    // A real neighbour is a face index 0..11; an edge with no neighbour would show a value of 12
    // or more.
    for (DWORD a : adj)
        EXPECT_LT(a, 12u); // a closed cube: every edge has a neighbour
    // Normals are rebuilt from the adjacency into the slot at offset 12, replacing whatever the
    // clone carried.
    ASSERT_EQ(D3DXComputeNormals(work, adj.data()), D3D_OK);
    // Faces are reordered in place so that faces sharing an attribute are contiguous; the
    // attribute table read below depends on this sort.
    ASSERT_EQ(work->OptimizeInplace(D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE, adj.data(), nullptr,
                                    nullptr, nullptr),
              D3D_OK);
    ID3DXMesh* prepared = nullptr;
    // The second clone is asked for different options, and the next check shows they are kept
    // exactly as given.
    ASSERT_EQ(work->CloneMesh(0x221, kPrepared, nullptr, &prepared), D3D_OK);
    EXPECT_EQ(prepared->GetOptions(), 0x221u);
    DWORD subsets = 0;
    // A null table asks only for the count; the second call then fills an array of that size.
    ASSERT_EQ(prepared->GetAttributeTable(nullptr, &subsets), D3D_OK);
    ASSERT_EQ(subsets, 2u);
    D3DXATTRIBUTERANGE table[2];
    ASSERT_EQ(prepared->GetAttributeTable(table, &subsets), D3D_OK);
    // After the sort attribute 0 comes first and the second subset starts at face 6, splitting the
    // 12 faces six and six.
    EXPECT_EQ(table[0].AttribId, 0u);
    EXPECT_EQ(table[1].FaceStart, 6u);
    // The normals point outward (unit corner directions).
    ASSERT_EQ(prepared->LockVertexBuffer(D3DLOCK_READONLY, reinterpret_cast<void**>(&v)), D3D_OK);
    // On the unit sphere a corner such as (1,1,1)/sqrt(3) dotted with an outward unit normal equal
    // to it gives 1; a flipped or unnormalised normal would fail.
    for (int i = 0; i < 24; ++i) {
        const D3DXVECTOR3 p(reinterpret_cast<float*>(v + 56 * i)),
            n(reinterpret_cast<float*>(v + 56 * i + 12));
        EXPECT_NEAR(D3DXVec3Dot(&p, &n), 1.0f, 1e-5f);
    }
    prepared->UnlockVertexBuffer();
    // Without a device nothing can be drawn.
    EXPECT_EQ(prepared->DrawSubset(0), D3DERR_INVALIDCALL);
    // Like drawing, fetching a device vertex buffer fails on this CPU-only mesh.
    IDirect3DVertexBuffer9* vb = nullptr;
    EXPECT_EQ(prepared->GetVertexBuffer(&vb), D3DERR_INVALIDCALL);
    // Each release reaches zero on its own, so a clone holds no reference to the mesh it was
    // cloned from.
    EXPECT_EQ(prepared->Release(), 0u);
    EXPECT_EQ(work->Release(), 0u);
    EXPECT_EQ(loaded->Release(), 0u);
}

// Builds a fin mesh by hand: zero-filled buffers sized for 18 vertices and 6 faces, then one
// raised quad (two triangles) per triangle edge, then welding, optimisation and a clone.
TEST(D3DXMeshObject, FurFinSequence) {
    // One triangle gives three edges, six fin triangles and 18 vertices before welding.
    d3dxmesh::MeshData data;
    // The D3DVERTEXELEMENT9 array is read as the library's own element type; the stride derived
    // from it must be 40 for the float offsets written below.
    d3dxmesh::readDeclaration(reinterpret_cast<const d3dxmesh::Element*>(kFin), &data.decl);
    data.stride = d3dxmesh::declarationStride(data.decl);
    ASSERT_EQ(data.stride, 40u);
    // 18 vertices of 40 bytes, 18 indices, and 6 attributes all 0 so the mesh has a single subset.
    data.vertices.assign(18 * 40, 0);
    data.indices.assign(18, 0);
    data.attributes.assign(6, 0);
    ID3DXMesh* fins = nullptr;
    ASSERT_EQ(d3dxmesh::createMeshObject(std::move(data), 0x111, nullptr, &fins), D3D_OK);
    const float tri[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    const int edges[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    float* v = nullptr;
    DWORD* idx = nullptr;
    ASSERT_EQ(fins->LockVertexBuffer(0, reinterpret_cast<void**>(&v)), D3D_OK);
    ASSERT_EQ(fins->LockIndexBuffer(0, reinterpret_cast<void**>(&idx)), D3D_OK);
    int n = 0;
    for (const auto& e : edges) {
        // The quad over edge (a, b) is the triangles (a, a', b) and (a', b, b'), where ' marks the
        // copy raised by 0.08: order and up pair up as k=0 base a, k=1 top a, k=2 base b, k=3 top
        // a, k=4 base b, k=5 top b.
        const int order[6] = {e[0], e[0], e[1], e[0], e[1], e[1]};
        const float up[6] = {0, 0.08f, 0, 0.08f, 0, 0.08f};
        for (int k = 0; k < 6; ++k, ++n) {
            // Vertex n starts at float 10n, 40 bytes in.
            float* p = v + 10 * n;
            p[0] = tri[order[k]][0], p[1] = tri[order[k]][1] + up[k], p[2] = tri[order[k]][2];
            // Normal (0,1,0); p[3], p[5] and the first texcoord p[6..7] stay zero from the
            // zero-filled buffer.
            p[4] = 1;
            // Second texcoord: u is 0.9 at the edge's first corner and 0 at its second, v is 0.9
            // on the raised row; for edge {0,1}, k=1 gives position (0,0.08,0) and texcoord
            // (0.9,0.9).
            p[8] = order[k] == e[0] ? 0.9f : 0.0f, p[9] = up[k] > 0 ? 0.9f : 0.0f;
            // Identity indices: before welding every triangle has its own three vertices.
            idx[n] = DWORD(n);
        }
    }
    ASSERT_EQ(fins->UnlockIndexBuffer(), D3D_OK);
    ASSERT_EQ(fins->UnlockVertexBuffer(), D3D_OK);
    std::vector<DWORD> adj(3 * 6);
    // Corner 1 carries u=0 on edge {0,1} but u=0.9 on edge {1,2}, yet the count drops from 18 to
    // 6, so this weld merges by position whatever the texcoords hold; the adjacency it writes
    // feeds the optimisation below.
    ASSERT_EQ(
        D3DXWeldVertices(fins, D3DXWELDEPSILONS_WELDALL, nullptr, nullptr, adj.data(), nullptr, nullptr),
        D3D_OK);
    EXPECT_EQ(fins->GetNumVertices(), 6u); // base and top of each corner
    EXPECT_EQ(fins->GetNumFaces(), 6u);
    ASSERT_EQ(fins->OptimizeInplace(D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE, adj.data(), nullptr,
                                    nullptr, nullptr),
              D3D_OK);
    ID3DXMesh* managed = nullptr;
    // All faces share attribute 0, so the managed clone has one subset.
    ASSERT_EQ(fins->CloneMesh(0x221, kFin, nullptr, &managed), D3D_OK);
    DWORD subsets = 0;
    managed->GetAttributeTable(nullptr, &subsets);
    EXPECT_EQ(subsets, 1u);
    managed->Release();
    // Welding with no flags is reported as not implemented rather than carried out.
    EXPECT_EQ(D3DXWeldVertices(fins, 0, nullptr, nullptr, nullptr, nullptr, nullptr), E_NOTIMPL);
    fins->Release();
}

TEST(D3DXMeshObject, SixteenBitIndicesAndErrors) {
    ID3DXMesh* cube = loadCube();
    ID3DXMesh* small = nullptr;
    // Without D3DXMESH_32BIT the clone has 16-bit indices, so the index buffer is read as WORD
    // below.
    ASSERT_EQ(cube->CloneMeshFVF(D3DXMESH_SYSTEMMEM, D3DFVF_XYZ | D3DFVF_NORMAL, nullptr, &small), D3D_OK);
    EXPECT_EQ(small->GetFVF(), DWORD(D3DFVF_XYZ | D3DFVF_NORMAL));
    WORD* idx = nullptr;
    ASSERT_EQ(small->LockIndexBuffer(0, reinterpret_cast<void**>(&idx)), D3D_OK);
    EXPECT_EQ(idx[0], 0);
    std::swap(idx[1], idx[2]); // flip the first face
    ASSERT_EQ(small->UnlockIndexBuffer(), D3D_OK);
    std::vector<DWORD> adj(36);
    small->GenerateAdjacency(0.0f, adj.data());
    // The buffer was already unlocked above, so a second unlock fails.
    EXPECT_EQ(small->UnlockIndexBuffer(), D3DERR_INVALIDCALL);
    // A declaration without normals cannot get normals.
    ID3DXMesh* bare = nullptr;
    // An XYZ-only layout has no normal slot, so computing normals fails; optimising with no flags
    // and no adjacency is rejected too.
    ASSERT_EQ(cube->CloneMeshFVF(D3DXMESH_32BIT, D3DFVF_XYZ, nullptr, &bare), D3D_OK);
    EXPECT_EQ(D3DXComputeNormals(bare, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(bare->OptimizeInplace(0, nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    // A null position pointer is rejected before any reading.
    EXPECT_EQ(D3DXComputeBoundingSphere(nullptr, 1, 12, nullptr, nullptr), D3DERR_INVALIDCALL);
    ID3DXMesh* none = nullptr;
    // A mesh with zero faces is refused, and the output pointer stays null.
    EXPECT_EQ(D3DXCreateMesh(0, 3, 0x111, kFin, nullptr, &none), D3DERR_INVALIDCALL);
    EXPECT_EQ(none, nullptr);
    bare->Release();
    small->Release();
    cube->Release();
}

} // namespace
