// Fur fins: one quad standing on every distinct edge of a mesh, pointing out
// along the vertex normals, as a second mesh that the fur test draws.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>

// The fin vertex layout: position, normal, texture coordinate of the source
// vertex and the fin coordinate (u across, v up); 40 bytes a vertex.
extern const D3DVERTEXELEMENT9 g_aFinVertexDecl[5];
constexpr DWORD kFinVertexSize = 40;

struct FinVertex {
    D3DXVECTOR3 position;
    D3DXVECTOR3 normal;
    float u, v;
    float finU, finV;
};
static_assert(sizeof(FinVertex) == kFinVertexSize);

// Builds the fins of a prepared mesh (32-bit indices, the prepared-mesh vertex
// layout) into *ppFins, a managed mesh. A null mesh is E_POINTER.
HRESULT BuildFins(IDirect3DDevice9* device, ID3DXMesh* mesh, ID3DXMesh** ppFins);
