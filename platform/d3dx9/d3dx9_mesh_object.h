// The ID3DXMesh object (private): CPU contents plus the device's vertex buffer,
// index buffer and declaration, which are brought up to date before drawing or
// handing them out.
#pragma once

#include "d3dx9_mesh_core.h"

#include <d3dx9mesh.h>

namespace d3dxmesh {

// Creates a mesh holding `data`. Without a device (internal use and tests) the
// CPU operations work and the device-facing ones (DrawSubset, GetVertexBuffer,
// GetIndexBuffer, GetDevice) fail with D3DERR_INVALIDCALL.
HRESULT createMeshObject(MeshData&& data, DWORD options, IDirect3DDevice9* device, ID3DXMesh** out);

// The contents of a mesh made by this layer (null for any other object). The
// caller must call contentsChanged() after modifying them.
MeshData* contents(ID3DXBaseMesh* mesh);
HRESULT contentsChanged(ID3DXBaseMesh* mesh);

} // namespace d3dxmesh
