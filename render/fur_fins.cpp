// Fur fins: a quad on every distinct edge of the object mesh.

#include "fur_fins.h"

#include "debug_log.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

// Layout of each fin vertex, in the order Base and Top fill it: position, normal, the mesh's own
// texture coordinate as set 0 and the fin coordinate as set 1.
const D3DVERTEXELEMENT9 g_aFinVertexDecl[5] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
    {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    {0, 32, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
    D3DDECL_END(),
};

namespace {

// A fin's top row sits 0.04 × 2 = 0.08 along the vertex normal from its base.
constexpr float kFinOffset = 0.04f; // along the unit normal, then doubled
constexpr float kFinScale = 2.0f;
constexpr float kFinExtent = 0.9f; // v of the top row, u of the first edge end

// The source vertex fields the fins copy: position, normal, texture coordinate
// at the start of each vertex of the prepared layout.
struct SourceVertex {
    D3DXVECTOR3 position;
    D3DXVECTOR3 normal;
    float u, v;
};

// The bottom row of a fin is the source vertex unchanged, with fin coordinate (finU, 0).
FinVertex Base(const SourceVertex& s, float finU) {
    return {s.position, s.normal, s.u, s.v, finU, 0.0f};
}

// The top row is pushed 0.08 out along the normal and has fin coordinate (finU, 0.9).
FinVertex Top(const SourceVertex& s, float finU) {
    const D3DXVECTOR3 top = s.position + s.normal * kFinOffset * kFinScale;
    return {top, s.normal, s.u, s.v, finU, kFinExtent};
}

} // namespace

HRESULT BuildFins(IDirect3DDevice9* device, ID3DXMesh* mesh, ID3DXMesh** ppFins) {
    if (!ppFins) return E_POINTER;
    *ppFins = nullptr;
    if (!device || !mesh) return E_FAIL;
    // Indices are read as DWORDs and the leading bytes of each vertex as a SourceVertex, so 16-bit
    // meshes and shorter vertices are rejected.
    if (!(mesh->GetOptions() & D3DXMESH_32BIT) || mesh->GetNumBytesPerVertex() < sizeof(SourceVertex))
        return D3DERR_INVALIDCALL;

    const DWORD faces = mesh->GetNumFaces();
    const DWORD vertices = mesh->GetNumVertices();
    // Room for three edges a face, six vertices a fin.
    const uint64_t scratchBytes = uint64_t(faces) * 3 * 6 * kFinVertexSize;
    // CreateVertexBuffer takes a UINT size, so a size above 4 GiB is refused before the cast.
    if (scratchBytes > 0xFFFFFFFFu) return E_OUTOFMEMORY;
    IDirect3DVertexBuffer9* scratch = nullptr;
    HRESULT hr = device->CreateVertexBuffer(UINT(scratchBytes), 0, 0, D3DPOOL_SYSTEMMEM, &scratch, nullptr);
    if (FAILED(hr)) return hr;

    const DWORD* indices = nullptr;
    const BYTE* source = nullptr;
    FinVertex* out = nullptr;
    // Locks are taken in the order index, vertex, scratch; each failure undoes the locks already
    // taken, in reverse order.
    hr = mesh->LockIndexBuffer(0, (void**)&indices);
    if (FAILED(hr)) {
        scratch->Release();
        return hr;
    }
    hr = mesh->LockVertexBuffer(0, (void**)&source);
    if (FAILED(hr)) {
        mesh->UnlockIndexBuffer();
        scratch->Release();
        return hr;
    }
    hr = scratch->Lock(0, 0, (void**)&out, 0);
    if (FAILED(hr)) {
        mesh->UnlockVertexBuffer();
        mesh->UnlockIndexBuffer();
        scratch->Release();
        return hr;
    }

    // Every edge once, ordered by (lower index, higher index).
    std::set<std::pair<DWORD, DWORD>> edges;
    bool indicesValid = true;
    for (DWORD f = 0; f < faces; ++f) {
        const DWORD i0 = indices[f * 3], i1 = indices[f * 3 + 1], i2 = indices[f * 3 + 2];
        // An out-of-range index is only flagged here; the vertex reads below never happen when one
        // was found.
        if (i0 >= vertices || i1 >= vertices || i2 >= vertices) indicesValid = false;
        // minmax turns (5,2) and (2,5) into one key, so an edge shared by two faces gives one fin.
        // A quad split into (0,1,2) and (0,2,3) gives 5 edges, 10 fin triangles and 30 vertices.
        edges.insert(std::minmax(i0, i1));
        edges.insert(std::minmax(i0, i2));
        edges.insert(std::minmax(i1, i2));
    }
    mesh->UnlockIndexBuffer();
    // Two triangles for each edge, with at most three edges a face, so the vertices always fit the
    // scratch buffer.
    const DWORD finTriangles = DWORD(edges.size() * 2);
    DebugLog("faces: %li\n", long(faces));
    DebugLog("%li fin triangles created\n", long(finTriangles));

    if (!indicesValid) {
        mesh->UnlockVertexBuffer();
        scratch->Unlock();
        scratch->Release();
        return D3DERR_INVALIDCALL;
    }
    const DWORD stride = mesh->GetNumBytesPerVertex();
    auto at = [&](DWORD k) {
        SourceVertex s;
        // memcpy reads only the leading fields at the mesh's own stride, which may be longer than
        // SourceVertex.
        std::memcpy(&s, source + size_t(k) * stride, sizeof s);
        return s;
    };
    FinVertex* w = out;
    for (const auto& [a, b] : edges) {
        const SourceVertex sa = at(a), sb = at(b);
        *w++ = Base(sa, kFinExtent * 1.0f);
        *w++ = Top(sa, kFinExtent * 1.0f);
        *w++ = Base(sb, 0.0f);
        *w++ = Top(sa, kFinExtent * 1.0f);
        *w++ = Base(sb, 0.0f);
        *w++ = Top(sb, 0.0f);
    }
    mesh->UnlockVertexBuffer();

    auto dropScratch = [&] {
        scratch->Unlock();
        scratch->Release();
    };
    ID3DXMesh* fins = nullptr;
    // Each fin vertex first gets its own index, 0 to n-1; welding later merges the repeats.
    hr = D3DXCreateMesh(finTriangles, finTriangles * 3, D3DXMESH_SYSTEMMEM | D3DXMESH_32BIT, g_aFinVertexDecl,
                        device, &fins);
    if (FAILED(hr)) {
        dropScratch();
        return hr;
    }
    void* finVertices = nullptr;
    DWORD* finIndices = nullptr;
    hr = fins->LockVertexBuffer(0, &finVertices);
    if (SUCCEEDED(hr)) {
        hr = fins->LockIndexBuffer(0, (void**)&finIndices);
        if (FAILED(hr)) fins->UnlockVertexBuffer();
    }
    if (FAILED(hr)) {
        dropScratch();
        fins->Release();
        return hr;
    }
    std::memcpy(finVertices, out, size_t(finTriangles) * 3 * kFinVertexSize);
    for (DWORD i = 0; i < finTriangles * 3; ++i)
        finIndices[i] = i;
    fins->UnlockVertexBuffer();
    fins->UnlockIndexBuffer();
    dropScratch();

    std::vector<DWORD> adjacency;
    try {
        adjacency.resize(size_t(finTriangles) * 3);
    } catch (const std::bad_alloc&) {
        fins->Release();
        return E_OUTOFMEMORY;
    }
    // WELDALL merges vertices that match in every component, such as the two copies of top a and
    // base b in each fin, and fills the adjacency, three entries a face, that the optimizer uses.
    hr = D3DXWeldVertices(fins, D3DXWELDEPSILONS_WELDALL, nullptr, nullptr, adjacency.data(), nullptr,
                          nullptr);
    if (FAILED(hr)) {
        DebugLog("D3DXWeldVertices failed...\n");
        fins->Release();
        return hr;
    }
    // Sorts the faces by attribute and reorders them for the vertex cache, using that adjacency.
    hr = fins->OptimizeInplace(D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE, adjacency.data(), nullptr,
                               nullptr, nullptr);
    if (FAILED(hr)) {
        DebugLog("OptimizeInplace failed...\n");
        fins->Release();
        return hr;
    }
    // The result is cloned into the managed pool, which survives a device reset; the system-memory
    // working mesh is released whether the clone works or not.
    hr = fins->CloneMesh(D3DXMESH_MANAGED | D3DXMESH_32BIT, g_aFinVertexDecl, device, ppFins);
    if (FAILED(hr)) {
        DebugLog("CloneMesh failed...\n");
        *ppFins = nullptr;
        fins->Release();
        return hr;
    }
    fins->Release();
    return S_OK;
}
