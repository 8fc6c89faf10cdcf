// A small stand-in for the program's frame around one effect: the archive's
// meshes prepared the way the program prepares them (56-byte vertices with
// normal, tangent and binormal), the shared textures, the matrices and
// vectors every test sets, and a picture of the result.
#pragma once

#include <d3dx9.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fxcheck {

// The 56-byte layout of the program's meshes.
struct MeshVertex {
    D3DXVECTOR3 pos, normal;
    float u, v;
    D3DXVECTOR3 tangent, binormal;
};

// Indexed triangle list in the mesh layout, drawn without ID3DXMesh.
struct TriMesh {
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices;
};

const D3DVERTEXELEMENT9* MeshDeclaration();

// Tangent frame from the normal only: T = N x (0, 1, 0), B = N x T.
void SetTangentFrame(MeshVertex& v);
// UV sphere of radius 1 (fine enough to compare per-pixel lighting).
TriMesh MakeSphere(int slices, int stacks);
// An archive mesh ("object.x", "skybox.x"): normals recomputed, centred,
// scaled to the given radius, tangent frame added.
bool LoadArchiveMesh(IDirect3DDevice9* device, const char* entry, float radius, TriMesh& out);

std::string EntryPath(const char* entry);

// Loads an effect file of data/ (its includes resolve beside it). Any compiler
// message is a failure; the messages are appended to *log.
ID3DXEffect* LoadEffect(IDirect3DDevice9* device, const char* file, std::string* log);

struct SharedTextures {
    IDirect3DTexture9* baseMap = nullptr;
    IDirect3DTexture9* normalMap = nullptr;
    IDirect3DVolumeTexture9* noise = nullptr;
    IDirect3DCubeTexture9* env = nullptr;
    IDirect3DCubeTexture9* diffuseEnv = nullptr;
    bool Load(IDirect3DDevice9* device);
    void Bind(ID3DXEffect* effect) const;
    void Release();
};

IDirect3DTexture9* LoadTexture(IDirect3DDevice9* device, const char* entry, D3DFORMAT format,
                               UINT height = D3DX_DEFAULT, UINT levels = D3DX_DEFAULT);
// Normal map from a height picture, as the program computes it (scale 0.02).
IDirect3DTexture9* NormalMapFromHeight(IDirect3DDevice9* device, const char* entry, float scale);

struct View {
    D3DXVECTOR3 eye{1.45f, 0.35f, -2.3f};
    D3DXVECTOR3 at{0, 0, 0};
    D3DXVECTOR3 light{-0.9f, 1.0f, -0.9f}; // light position: the LightVector the program sets
    float aspect = 1.0f;
    D3DXMATRIX world;
    View() { D3DXMatrixIdentity(&world); }
    D3DXMATRIX ViewMatrix() const;
    D3DXMATRIX Projection() const;
};

// The common per-object values of a test's SetMatrices.
void SetMatrices(ID3DXEffect* effect, const View& view, bool normaliseLight = false);

// Draws a mesh with every pass of the effect's current technique.
void DrawMesh(IDirect3DDevice9* device, ID3DXEffect* effect, IDirect3DVertexDeclaration9* decl,
              const TriMesh& mesh);

bool SavePng(IDirect3DSurface9* surface, const std::filesystem::path& path);
std::filesystem::path PictureDir();

} // namespace fxcheck
