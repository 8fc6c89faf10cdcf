// The D3DX mesh functions.
#include "d3dx9_mesh_object.h"

#include <cstring>
#include <string>

using namespace d3dxmesh;

namespace {

// D3DXMATERIAL entries followed by their texture names.
HRESULT materialBuffer(const std::vector<MaterialInfo>& materials, LPD3DXBUFFER* out) {
    // The buffer holds all D3DXMATERIAL entries first, then each non-empty texture name with its
    // terminating NUL. Materials without a texture add no bytes. For example, two materials where
    // only one has the texture "a.dds" need 2 * sizeof(D3DXMATERIAL) + 6 bytes.
    size_t bytes = materials.size() * sizeof(D3DXMATERIAL);
    for (const MaterialInfo& m : materials)
        if (!m.texture.empty()) bytes += m.texture.size() + 1;
    // D3DXCreateBuffer takes a DWORD size, so a total above 32 bits is reported as out of memory
    // instead of being truncated by the cast below.
    if (bytes > 0xFFFFFFFFu) return E_OUTOFMEMORY;
    HRESULT hr = D3DXCreateBuffer(DWORD(bytes), out);
    if (FAILED(hr)) return hr;
    auto* entries = static_cast<D3DXMATERIAL*>((*out)->GetBufferPointer());
    // Names are packed right after the last entry, so each pTextureFilename points into this same
    // buffer and is valid only while the buffer lives.
    char* names = reinterpret_cast<char*>(entries + materials.size());
    for (size_t i = 0; i < materials.size(); ++i) {
        const MaterialInfo& m = materials[i];
        D3DMATERIAL9& d = entries[i].MatD3D;
        // Diffuse keeps its own alpha. Specular and emissive get alpha 1, and ambient is always
        // zero.
        d.Diffuse = {m.diffuse[0], m.diffuse[1], m.diffuse[2], m.diffuse[3]};
        d.Ambient = {0, 0, 0, 0};
        d.Specular = {m.specular[0], m.specular[1], m.specular[2], 1};
        d.Emissive = {m.emissive[0], m.emissive[1], m.emissive[2], 1};
        d.Power = m.power;
        // A material without a texture gets a null filename rather than a pointer to an empty
        // string.
        entries[i].pTextureFilename = nullptr;
        if (!m.texture.empty()) {
            std::memcpy(names, m.texture.c_str(), m.texture.size() + 1);
            entries[i].pTextureFilename = names;
            names += m.texture.size() + 1;
        }
    }
    return D3D_OK;
}

} // namespace

HRESULT D3DXLoadMeshFromXInMemory(LPCVOID Memory, DWORD SizeOfMemory, DWORD Options,
                                  IDirect3DDevice9* pD3DDevice, LPD3DXBUFFER* ppAdjacency,
                                  LPD3DXBUFFER* ppMaterials, LPD3DXBUFFER* ppEffectInstances,
                                  DWORD* pNumMaterials, LPD3DXMESH* ppMesh) {
    // Every out pointer is cleared before validation, so the early returns below leave them null.
    if (ppMesh) *ppMesh = nullptr;
    if (ppAdjacency) *ppAdjacency = nullptr;
    if (ppMaterials) *ppMaterials = nullptr;
    if (ppEffectInstances) *ppEffectInstances = nullptr;
    if (!Memory || !SizeOfMemory || !pD3DDevice || !ppMesh) return D3DERR_INVALIDCALL;
    // Effect instances (per-material effect defaults) are not read from .x files.
    if (ppEffectInstances) return E_NOTIMPL;
    MeshData data;
    std::vector<MaterialInfo> materials;
    if (!importX(Memory, SizeOfMemory, &data, nullptr, &materials)) return D3DXERR_INVALIDDATA;
    std::vector<uint32_t> adjacency;
    // Adjacency must be built here because data is moved into the mesh object next. Epsilon 0
    // links faces only through vertices at exactly equal positions.
    if (ppAdjacency) adjacency = generateAdjacency(data, 0.0f);
    ID3DXMesh* mesh = nullptr;
    // From here on, mesh holds a reference that each later failure path must release.
    HRESULT hr = createMeshObject(std::move(data), Options, pD3DDevice, &mesh);
    if (FAILED(hr)) return hr;
    if (ppAdjacency) {
        // The adjacency buffer holds three DWORDs per face, one per edge.
        hr = D3DXCreateBuffer(DWORD(adjacency.size() * sizeof(DWORD)), ppAdjacency);
        if (FAILED(hr)) {
            mesh->Release();
            return hr;
        }
        std::memcpy((*ppAdjacency)->GetBufferPointer(), adjacency.data(), adjacency.size() * sizeof(DWORD));
    }
    if (ppMaterials && FAILED(hr = materialBuffer(materials, ppMaterials))) {
        // If the materials buffer fails, the adjacency buffer already handed out is released and
        // nulled, so the caller receives nothing.
        if (ppAdjacency) (*ppAdjacency)->Release(), *ppAdjacency = nullptr;
        mesh->Release();
        return hr;
    }
    // The material count is written only on full success.
    if (pNumMaterials) *pNumMaterials = DWORD(materials.size());
    *ppMesh = mesh;
    return D3D_OK;
}

HRESULT D3DXCreateMesh(DWORD NumFaces, DWORD NumVertices, DWORD Options,
                       const D3DVERTEXELEMENT9* pDeclaration, IDirect3DDevice9* pD3DDevice,
                       LPD3DXMESH* ppMesh) {
    if (ppMesh) *ppMesh = nullptr;
    // A mesh with zero faces or zero vertices is rejected.
    if (!pD3DDevice || !ppMesh || NumFaces == 0 || NumVertices == 0) return D3DERR_INVALIDCALL;
    MeshData data;
    // This fails on a null declaration, a missing terminator, or an unknown stream-0 type. A
    // declaration that starts with its terminator is rejected as empty.
    if (!readDeclaration(reinterpret_cast<const Element*>(pDeclaration), &data.decl) || data.decl.empty())
        return D3DERR_INVALIDCALL;
    data.stride = declarationStride(data.decl);
    // The sizes are computed in 64 bits so the products cannot wrap before the check. For example,
    // 1,000,000 vertices with a stride of 32 give 32,000,000 bytes, under the cap. The index check
    // assumes four bytes per index.
    const uint64_t vertexBytes = uint64_t(NumVertices) * data.stride, indexCount = uint64_t(NumFaces) * 3;
    // The stride is 0 when no element is in stream 0.
    if (data.stride == 0 || vertexBytes > 0x7fffffff || indexCount * 4 > 0x7fffffff) return E_OUTOFMEMORY;
    // Vertices, indices and attributes all start zeroed, so every face initially points at vertex
    // 0 and belongs to attribute 0.
    data.vertices.assign(size_t(vertexBytes), 0);
    data.indices.assign(size_t(indexCount), 0);
    data.attributes.assign(NumFaces, 0);
    return createMeshObject(std::move(data), Options, pD3DDevice, ppMesh);
}

HRESULT D3DXComputeNormals(ID3DXBaseMesh* pMesh, const DWORD* pAdjacency) {
    MeshData* data = contents(pMesh);
    // A null result from contents is reported as D3DERR_INVALIDCALL. The data is then edited in
    // place, and contentsChanged is called afterwards.
    if (!data) return D3DERR_INVALIDCALL;
    if (!computeNormals(*data, pAdjacency)) return D3DERR_INVALIDCALL;
    return contentsChanged(pMesh);
}

HRESULT D3DXWeldVertices(LPD3DXMESH pMesh, DWORD Flags, const D3DXWELDEPSILONS*, const DWORD*,
                         DWORD* pAdjacencyOut, DWORD* pFaceRemap, LPD3DXBUFFER* ppVertexRemap) {
    // The epsilons and input adjacency are ignored. pAdjacencyOut receives three DWORDs per face
    // and pFaceRemap one per face of the welded mesh, so callers must size those arrays for the
    // face count.
    if (ppVertexRemap) *ppVertexRemap = nullptr;
    MeshData* data = contents(pMesh);
    if (!data) return D3DERR_INVALIDCALL;
    // Welding by per-component epsilons is not provided; only "weld all".
    if (!(Flags & D3DXWELDEPSILONS_WELDALL)) return E_NOTIMPL;
    std::vector<uint32_t> adj, faces, verts;
    weldAll(*data, (Flags & D3DXWELDEPSILONS_DONOTREMOVEVERTICES) != 0, pAdjacencyOut ? &adj : nullptr,
            &faces, &verts);
    if (pAdjacencyOut) std::memcpy(pAdjacencyOut, adj.data(), adj.size() * sizeof(DWORD));
    if (pFaceRemap) std::memcpy(pFaceRemap, faces.data(), faces.size() * sizeof(DWORD));
    if (ppVertexRemap) {
        HRESULT hr = D3DXCreateBuffer(DWORD(verts.size() * sizeof(DWORD)), ppVertexRemap);
        if (FAILED(hr)) return hr;
        std::memcpy((*ppVertexRemap)->GetBufferPointer(), verts.data(), verts.size() * sizeof(DWORD));
    }
    return contentsChanged(pMesh);
}

HRESULT D3DXComputeBoundingSphere(const D3DXVECTOR3* pFirstPosition, DWORD NumVertices, DWORD dwStride,
                                  D3DXVECTOR3* pCenter, FLOAT* pRadius) {
    // Positions are read as three floats spaced dwStride bytes apart, so a stride below twelve
    // bytes is rejected. With NumVertices 0, the centre is the origin and the radius is 0.
    if (!pFirstPosition || !pCenter || !pRadius || dwStride < sizeof(D3DXVECTOR3)) return D3DERR_INVALIDCALL;
    float c[3];
    boundingSphere(reinterpret_cast<const uint8_t*>(pFirstPosition), NumVertices, dwStride, c, pRadius);
    *pCenter = D3DXVECTOR3(c[0], c[1], c[2]);
    return D3D_OK;
}
