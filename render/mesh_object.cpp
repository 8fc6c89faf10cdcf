// Meshed scene objects: loading from the data archive and the preparation of
// every mesh (unit size, normals, tangent frame, optimisation).

#include "scene_object.h"

#include "archive.h"
#include "archive_password.h"
#include "debug_log.h"
#include "fur_fins.h"

#include <cstdlib>
#include <cstring>
#include <vector>

// The 56-byte layout that MeshVertex mirrors field for field: float3 fields step 12 bytes and the
// texture coordinate takes 8. Normalise and TangentFrame cast the locked buffer to MeshVertex, so
// any change here must be matched in the struct and in kMeshVertexSize.
const D3DVERTEXELEMENT9 g_aMeshVertexDecl[6] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
    {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    {0, 32, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TANGENT, 0},
    {0, 44, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BINORMAL, 0},
    D3DDECL_END(),
};

namespace {

// The load and the working clone stay in system memory with 32-bit indices, so the vertex buffer
// can be locked and rewritten on the CPU. Only the last clone in PrepareMesh moves to the managed
// pool.
constexpr DWORD kLoadOptions = D3DXMESH_SYSTEMMEM | D3DXMESH_32BIT;         // 0x111
constexpr DWORD kFinalOptions = D3DXMESH_MANAGED | D3DXMESH_32BIT;          // 0x221
// OptimizeInplace applies this attribute sort plus vertex-cache reordering, using the adjacency
// that PrepareMesh generated before it.
constexpr DWORD kOptimize = D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE; // 0x05000000

// Moves the mesh to the origin and scales it to radius 1, then by size.
HRESULT Normalise(ID3DXMesh* work, float size) {
    MeshVertex* v = nullptr;
    HRESULT hr = work->LockVertexBuffer(0, reinterpret_cast<void**>(&v));
    if (FAILED(hr)) return hr;
    const DWORD count = work->GetNumVertices();
    D3DXVECTOR3 centre;
    float radius = 0.0f;
    // The sphere covers the position fields alone: the stride of kMeshVertexSize skips the normal,
    // texture coordinate and tangent frame of every vertex.
    hr = D3DXComputeBoundingSphere(&v->position, count, kMeshVertexSize, &centre, &radius);
    // A mesh whose vertices all lie on one point has no size to scale to.
    if (SUCCEEDED(hr) && !(radius > 0.0f)) hr = E_FAIL;
    if (FAILED(hr)) {
        work->UnlockVertexBuffer();
        return hr;
    }
    // Each position becomes (p - centre) / radius and is then scaled by size. Example: centre (1,
    // 0, 0), radius 2 and point (3, 0, 0) give (1, 0, 0), and size 0.5 makes that (0.5, 0, 0). A
    // size of 0 skips the multiply, which leaves the unit sphere instead of collapsing the mesh to
    // a point.
    for (DWORD i = 0; i < count; ++i) {
        v[i].position = (v[i].position - centre) / radius;
        if (size != 0.0f) v[i].position *= size;
    }
    return work->UnlockVertexBuffer();
}

// Tangent and binormal from the normal alone: T = N x (0, 1, 0), B = N x T,
// all three normalised. A normal along y gives zero T and B.
HRESULT TangentFrame(ID3DXMesh* work) {
    MeshVertex* v = nullptr;
    HRESULT hr = work->LockVertexBuffer(0, reinterpret_cast<void**>(&v));
    if (FAILED(hr)) return hr;
    const DWORD count = work->GetNumVertices();
    D3DXVECTOR3 centre;
    float radius = 0.0f;
    hr = D3DXComputeBoundingSphere(&v->position, count, kMeshVertexSize, &centre, &radius);
    if (FAILED(hr)) {
        work->UnlockVertexBuffer();
        return hr;
    }
    const D3DXVECTOR3 yAxis(0.0f, 1.0f, 0.0f);
    for (DWORD i = 0; i < count; ++i) {
        // T and B are crossed from the unnormalised n, and then each of the three is normalised.
        // Example: n = (1, 0, 0) gives T = (0, 0, 1) and B = n x T = (0, -1, 0).
        D3DXVECTOR3 n = v[i].normal, t, b;
        D3DXVec3Cross(&t, &n, &yAxis);
        D3DXVec3Cross(&b, &n, &t);
        D3DXVec3Normalize(&v[i].tangent, &t);
        D3DXVec3Normalize(&v[i].binormal, &b);
        D3DXVec3Normalize(&v[i].normal, &n);
    }
    return work->UnlockVertexBuffer();
}

} // namespace

// The steps run in a fixed order: load, clone to the 56-byte layout, rescale, adjacency, normals,
// tangent frame, optimise, and a final clone to the managed pool. Normals come after the rescale,
// and the tangent frame is derived from them. The adjacency must exist before both the normals and
// the optimisation, because both consume it.
HRESULT PrepareMesh(const void* data, DWORD byteCount, IDirect3DDevice9* device, float size,
                    ID3DXMesh** ppMesh) {
    *ppMesh = nullptr;
    ID3DXMesh* loaded = nullptr;
    HRESULT hr = D3DXLoadMeshFromXInMemory(data, byteCount, kLoadOptions, device, nullptr, nullptr, nullptr,
                                           nullptr, &loaded);
    if (FAILED(hr)) {
        DebugLog("D3DXLoadMeshFromXInMemory error: %x (%d size)\n", unsigned(hr), int(byteCount));
        return hr;
    }
    DebugLog("loaded mesh...\n");

    ID3DXMesh* work = nullptr;
    // Cloning with g_aMeshVertexDecl converts whatever layout the .x file had into the prepared
    // layout, so later steps can treat every vertex as a MeshVertex.
    if (FAILED(loaded->CloneMesh(kLoadOptions, g_aMeshVertexDecl, device, &work))) {
        loaded->Release();
        return E_FAIL;
    }
    // GenerateAdjacency writes three DWORDs per face. The resize can throw, so it is caught, and
    // both meshes are released before returning E_FAIL.
    std::vector<DWORD> adjacency;
    try {
        adjacency.resize(size_t(work->GetNumFaces()) * 3);
    } catch (const std::bad_alloc&) {
        work->Release();
        loaded->Release();
        return E_FAIL;
    }

    // This releases both intermediate meshes and returns the given result. Every failure after
    // this point goes through it.
    auto fail = [&](HRESULT result) {
        work->Release();
        loaded->Release();
        return result;
    };
    hr = Normalise(work, size);
    if (FAILED(hr)) return fail(hr);

    work->GenerateAdjacency(0.0f, adjacency.data());
    D3DXComputeNormals(work, adjacency.data());
    DebugLog("computed normals, tangents and binormals...\n");

    hr = TangentFrame(work);
    if (FAILED(hr)) return fail(hr);
    hr = work->OptimizeInplace(kOptimize, adjacency.data(), nullptr, nullptr, nullptr);
    if (FAILED(hr)) return fail(hr);
    // Only this clone is handed to the caller. On failure *ppMesh is set back to null, so the
    // caller never receives a partly built mesh.
    hr = work->CloneMesh(kFinalOptions, g_aMeshVertexDecl, device, ppMesh);
    if (FAILED(hr)) {
        *ppMesh = nullptr;
        return fail(hr);
    }
    // On success both intermediates are released and the caller owns the single reference in
    // *ppMesh.
    loaded->Release();
    work->Release();
    DebugLog("optimized mesh...\n");
    return S_OK;
}

MeshObject::MeshObject(const char* name) : SceneObject() {
    // A null name becomes an empty name. Longer names are cut to 255 characters, and the next
    // line's terminator covers the case where strncpy wrote none.
    std::strncpy(szName, name ? name : "", sizeof szName - 1);
    szName[sizeof szName - 1] = '\0';
    pMesh = nullptr;
    pFins = nullptr;
    vMovePos = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
}

MeshObject::~MeshObject() {
    // This goes through Release, which nulls each pointer, so an explicit Release before
    // destruction does no double release.
    Release();
}

bool MeshObject::SetMatrices(IDirect3DDevice9*, D3DXMATRIX, D3DXMATRIX, D3DXMATRIX, D3DXVECTOR3) {
    return true;
}

bool MeshObject::Load(IDirect3DDevice9* device, bool withFins, float size) {
    BYTE* data = nullptr;
    DWORD byteCount = 0;
    if (!LoadFromArchive(&data, &byteCount, szName, "data.dat", ArchivePassword())) return false;

    // If preparation fails, pMesh is nulled and hrLast keeps the error. When withFins is false,
    // Load still returns true, so callers learn of the failure only through pMesh or hrLast.
    hrLast = PrepareMesh(data, byteCount, device, size, &pMesh);
    if (FAILED(hrLast)) {
        DebugLog("Error loading file %s\n", szName);
        pMesh = nullptr;
    }
    // The archive buffer is needed only while PrepareMesh runs, so it is freed before the fins are
    // built.
    std::free(data);
    DebugLog("loaded mesh...\n");
    if (!withFins) return true;

    // If PrepareMesh failed, pMesh is null here, and BuildFins returns E_POINTER for a null mesh,
    // so Load returns false.
    hrLast = BuildFins(device, pMesh, &pFins);
    if (FAILED(hrLast)) return false;
    DebugLog("created fur...\n");
    return true;
}

// Each pointer is nulled after its release, so repeated calls do nothing more.
bool MeshObject::Release() {
    if (pMesh) {
        pMesh->Release();
        pMesh = nullptr;
    }
    if (pFins) {
        pFins->Release();
        pFins = nullptr;
    }
    return true;
}
