/*
 * Supplies the frame every effect test draws in. Meshes come from MakeSphere or from an archive .x
 * entry that LoadArchiveMesh converts into the 56-byte MeshVertex layout described by kMeshDecl,
 * and DrawMesh draws them with that declaration through each pass of the effect's current
 * technique. SharedTextures loads five textures, binds them by parameter name and must be released
 * by its owner. SetMatrices fills the light, eye and matrix parameters from a View before drawing,
 * and SavePng writes the resulting picture.
 */
#include "fx_scene.h"

#include "temp_dir.h"

#include <cmath>
#include <fstream>

namespace fs = std::filesystem;

namespace fxcheck {

namespace {

// Offsets 0, 12, 24, 32 and 44, plus the last 12-byte element, give the 56 bytes of MeshVertex;
// the order must match the struct because vertices are memcpy'd out of a mesh cloned to this
// declaration.
const D3DVERTEXELEMENT9 kMeshDecl[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
    {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    {0, 32, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TANGENT, 0},
    {0, 44, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BINORMAL, 0},
    D3DDECL_END()};

std::string ReadAll(const std::string& path) {
    return ReadFileText(path);
}

} // namespace

const D3DVERTEXELEMENT9* MeshDeclaration() {
    return kMeshDecl;
}

std::string EntryPath(const char* entry) {
    return std::string(GLIMMER_ASSET_DIR) + "/entries/" + entry;
}

// Where the normal is (0, ±1, 0), as at MakeSphere's poles, the first cross product is the zero
// vector.
void SetTangentFrame(MeshVertex& v) {
    D3DXVECTOR3 up(0, 1, 0);
    D3DXVec3Cross(&v.tangent, &v.normal, &up);
    D3DXVec3Cross(&v.binormal, &v.normal, &v.tangent);
    D3DXVec3Normalize(&v.tangent, &v.tangent);
    D3DXVec3Normalize(&v.binormal, &v.binormal);
}

TriMesh MakeSphere(int slices, int stacks) {
    TriMesh m;
    // Builds (stacks + 1) rows of (slices + 1) vertices: the seam column is repeated so u runs
    // from 0 to exactly 1, and j = 0 is the +Y pole.
    for (int j = 0; j <= stacks; ++j) {
        float theta = static_cast<float>(M_PI) * j / stacks;
        for (int i = 0; i <= slices; ++i) {
            float phi = 2.0f * static_cast<float>(M_PI) * i / slices;
            MeshVertex v{};
            v.normal = D3DXVECTOR3(std::sin(theta) * std::cos(phi), std::cos(theta),
                                   std::sin(theta) * std::sin(phi));
            v.pos = v.normal;
            v.u = static_cast<float>(i) / slices;
            v.v = static_cast<float>(j) / stacks;
            SetTangentFrame(v);
            m.vertices.push_back(v);
        }
    }
    for (int j = 0; j < stacks; ++j)
        for (int i = 0; i < slices; ++i) {
            // a and b are neighbours on row j, and c and d are the same columns on row j + 1; for
            // slices = 4, a = 0 gives b = 1, c = 5, d = 6. Each quad adds six indices, slices *
            // stacks * 6 in all.
            uint32_t a = j * (slices + 1) + i, b = a + 1, c = a + slices + 1, d = c + 1;
            // Clockwise seen from outside (D3D's front faces).
            m.indices.insert(m.indices.end(), {a, b, c, b, d, c});
        }
    return m;
}

bool LoadArchiveMesh(IDirect3DDevice9* device, const char* entry, float radius, TriMesh& out) {
    // An unreadable or empty entry returns false before D3DX is called.
    std::string data = ReadAll(EntryPath(entry));
    if (data.empty()) return false;
    ID3DXMesh* loaded = nullptr;
    if (FAILED(D3DXLoadMeshFromXInMemory(data.data(), static_cast<DWORD>(data.size()), D3DXMESH_SYSTEMMEM,
                                         device, nullptr, nullptr, nullptr, nullptr, &loaded)))
        return false;
    ID3DXMesh* mesh = nullptr;
    // Cloning to kMeshDecl with 32-bit indices lets the buffers be copied straight into the
    // MeshVertex and uint32_t vectors; the loaded mesh is released whether or not the clone
    // succeeds.
    HRESULT hr = loaded->CloneMesh(D3DXMESH_SYSTEMMEM | D3DXMESH_32BIT, kMeshDecl, device, &mesh);
    loaded->Release();
    if (FAILED(hr)) return false;
    out.vertices.resize(mesh->GetNumVertices());
    out.indices.resize(mesh->GetNumFaces() * 3);
    void* p = nullptr;
    mesh->LockVertexBuffer(0, &p);
    memcpy(out.vertices.data(), p, out.vertices.size() * sizeof(MeshVertex));
    mesh->UnlockVertexBuffer();
    mesh->LockIndexBuffer(0, &p);
    // 4 bytes per index, matching the 32-bit index flag of the clone.
    memcpy(out.indices.data(), p, out.indices.size() * 4);
    mesh->UnlockIndexBuffer();
    mesh->Release();
    D3DXVECTOR3 centre;
    float r = 1;
    D3DXComputeBoundingSphere(&out.vertices[0].pos, static_cast<DWORD>(out.vertices.size()),
                              sizeof(MeshVertex), &centre, &r);
    for (auto& v : out.vertices) {
        // Moves the bounding-sphere centre to the origin and scales so the bounding radius becomes
        // radius: with r = 4 and radius 1, a vertex 4 away from the centre ends up 1 away.
        v.pos = (v.pos - centre) / r * radius;
        D3DXVec3Normalize(&v.normal, &v.normal);
        SetTangentFrame(v);
    }
    return true;
}

ID3DXEffect* LoadEffect(IDirect3DDevice9* device, const char* file, std::string* log) {
    std::string path = std::string(GLIMMER_SOURCE_DIR) + "/data/" + file;
    ID3DXEffect* effect = nullptr;
    ID3DXBuffer* messages = nullptr;
    HRESULT hr =
        D3DXCreateEffectFromFileA(device, path.c_str(), nullptr, nullptr, 0x100, nullptr, &effect, &messages);
    // Any message, warnings included, makes the load fail: the text goes to *log when log is
    // non-null, and a created effect is released before null is returned.
    if (messages) {
        if (log) *log += static_cast<const char*>(messages->GetBufferPointer());
        messages->Release();
        if (effect) effect->Release();
        return nullptr;
    }
    return SUCCEEDED(hr) ? effect : nullptr;
}

IDirect3DTexture9* LoadTexture(IDirect3DDevice9* device, const char* entry, D3DFORMAT format, UINT height,
                               UINT levels) {
    std::string data = ReadAll(EntryPath(entry));
    IDirect3DTexture9* t = nullptr;
    // Width comes from the file; on failure t stays null, which is what callers test.
    D3DXCreateTextureFromFileInMemoryEx(device, data.data(), static_cast<UINT>(data.size()), D3DX_DEFAULT,
                                        height, levels, 0, format, D3DPOOL_DEFAULT, D3DX_DEFAULT,
                                        D3DX_DEFAULT, 0, nullptr, nullptr, &t);
    return t;
}

IDirect3DTexture9* NormalMapFromHeight(IDirect3DDevice9* device, const char* entry, float scale) {
    std::string data = ReadAll(EntryPath(entry));
    IDirect3DTexture9* height = nullptr;
    // The height picture is loaded into system memory as A8R8G8B8 with one level so it can be
    // locked and read byte by byte.
    if (FAILED(D3DXCreateTextureFromFileInMemoryEx(
            device, data.data(), static_cast<UINT>(data.size()), D3DX_DEFAULT, D3DX_DEFAULT, 1, 0,
            D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &height)))
        return nullptr;
    D3DSURFACE_DESC desc;
    height->GetLevelDesc(0, &desc);
    IDirect3DTexture9* normals = nullptr;
    // Levels 0 requests a full mip chain; only level 0 is written here, and D3DXFilterTexture
    // fills the rest at the end.
    if (FAILED(device->CreateTexture(desc.Width, desc.Height, 0, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8,
                                     D3DPOOL_DEFAULT, &normals, nullptr))) {
        height->Release();
        return nullptr;
    }
    D3DLOCKED_RECT src, dst;
    height->LockRect(0, &src, nullptr, D3DLOCK_READONLY);
    normals->LockRect(0, &dst, nullptr, 0);
    int w = desc.Width, h = desc.Height;
    auto H = [&](int x, int y) {
        // Reads byte 0 of each 4-byte texel, which is blue in A8R8G8B8 memory order, as the
        // height.
        return static_cast<float>(static_cast<uint8_t*>(src.pBits)[y * src.Pitch + x * 4]);
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Forward differences wrap at the right and bottom edges, so the last column is
            // compared with the first.
            float dX = H((x + 1) % w, y) - H(x, y), dY = H(x, (y + 1) % h) - H(x, y);
            D3DXVECTOR3 n(-dX * scale, dY * scale, 1);
            D3DXVec3Normalize(&n, &n);
            uint8_t* t = static_cast<uint8_t*>(dst.pBits) + y * dst.Pitch + x * 4;
            t[3] = static_cast<uint8_t*>(src.pBits)[y * src.Pitch + x * 4 + 3];
            // Maps each component from [-1, 1] to a byte: 1 gives 255, 0 gives 128, -1 gives 1.
            // With scale 0.02 and dX = 50, n = (-1, 0, 1) / sqrt 2 and red becomes 38. Bytes 2, 1
            // and 0 are red, green and blue, so x, y and z land in R, G and B.
            t[2] = static_cast<uint8_t>(static_cast<int>(n.x * 127 + 128));
            t[1] = static_cast<uint8_t>(static_cast<int>(n.y * 127 + 128));
            t[0] = static_cast<uint8_t>(static_cast<int>(n.z * 127 + 128));
        }
    normals->UnlockRect(0);
    height->UnlockRect(0);
    height->Release();
    D3DXFilterTexture(normals, nullptr, 0, D3DX_FILTER_BOX);
    return normals;
}

bool SharedTextures::Load(IDirect3DDevice9* device) {
    // Every texture is attempted even after an earlier failure, so the result tells whether all
    // five loaded, and Release must follow in either case.
    baseMap = LoadTexture(device, "SFX006_c.bmp", D3DFMT_DXT1);
    normalMap = NormalMapFromHeight(device, "sfx006_b.bmp", 0.02f);
    std::string noiseData = ReadAll(EntryPath("noise.dds"));
    D3DXCreateVolumeTextureFromFileInMemoryEx(device, noiseData.data(), static_cast<UINT>(noiseData.size()),
                                              D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                              D3DFMT_L16, D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                              nullptr, nullptr, &noise);
    for (auto [entry, target] :
         {std::pair{"_low_cube_512_512.dds", &env}, {"_low_cube_256_256.dds", &diffuseEnv}}) {
        std::string d = ReadAll(EntryPath(entry));
        D3DXCreateCubeTextureFromFileInMemoryEx(device, d.data(), static_cast<UINT>(d.size()), D3DX_DEFAULT,
                                                D3DX_DEFAULT, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                                D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, target);
    }
    return baseMap && normalMap && noise && env && diffuseEnv;
}

void SharedTextures::Bind(ID3DXEffect* effect) const {
    auto bind = [&](const char* name, IDirect3DBaseTexture9* t) {
        // Parameters the effect does not declare are skipped, so the same set of textures binds to
        // any effect.
        if (D3DXHANDLE h = effect->GetParameterByName(nullptr, name)) effect->SetTexture(h, t);
    };
    bind("tBaseMap", baseMap);
    bind("tNormalMap", normalMap);
    bind("tNoiseVolumeMap", noise);
    bind("tEnvironmentMap", env);
    bind("tDiffuseEnvironmentMap", diffuseEnv);
}

void SharedTextures::Release() {
    // Resetting to a default object afterwards leaves every pointer null, so a second Release
    // releases nothing.
    for (IUnknown* p :
         {static_cast<IUnknown*>(baseMap), static_cast<IUnknown*>(normalMap), static_cast<IUnknown*>(noise),
          static_cast<IUnknown*>(env), static_cast<IUnknown*>(diffuseEnv)})
        if (p) p->Release();
    *this = SharedTextures();
}

D3DXMATRIX View::ViewMatrix() const {
    D3DXMATRIX m;
    D3DXVECTOR3 up(0, 1, 0);
    D3DXMatrixLookAtLH(&m, &eye, &at, &up);
    return m;
}

D3DXMATRIX View::Projection() const {
    D3DXMATRIX m;
    // Vertical field of view of about pi/4 radians, near plane 0.01 and far plane 1000,
    // left-handed like the view matrix.
    D3DXMatrixPerspectiveFovLH(&m, 0.7853982f, aspect, 0.01f, 1000.0f);
    return m;
}

void SetMatrices(ID3DXEffect* effect, const View& view, bool normaliseLight) {
    auto set = [&](const char* name, const void* data, bool matrix) {
        D3DXHANDLE h = effect->GetParameterByName(nullptr, name);
        if (!h) return;
        if (matrix)
            effect->SetMatrix(h, static_cast<const D3DXMATRIX*>(data));
        else
            effect->SetVector(h, static_cast<const D3DXVECTOR4*>(data));
    };
    D3DXVECTOR3 l = view.light;
    if (normaliseLight) D3DXVec3Normalize(&l, &l);
    // The light gets w = 0 and the eye w = 1; with normaliseLight the light is first scaled to
    // unit length, otherwise View::light is passed as set.
    D3DXVECTOR4 light(l.x, l.y, l.z, 0), eye(view.eye.x, view.eye.y, view.eye.z, 1);
    set("LightVector", &light, false);
    set("EyeVector", &eye, false);
    // Row-vector order: world, then view, then projection. matWorldIT is the transpose of the
    // inverse of the world matrix, which stays the identity for View's default world.
    D3DXMATRIX v = view.ViewMatrix(), p = view.Projection(), wvp = view.world * v * p, inv, it;
    D3DXMatrixInverse(&inv, nullptr, &view.world);
    D3DXMatrixTranspose(&it, &inv);
    set("matWorldViewProj", &wvp, true);
    set("matWorld", &view.world, true);
    set("matWorldIT", &it, true);
}

void DrawMesh(IDirect3DDevice9* device, ID3DXEffect* effect, IDirect3DVertexDeclaration9* decl,
              const TriMesh& mesh) {
    device->SetVertexDeclaration(decl);
    UINT passes = 0;
    // The pass count comes from Begin, and each pass draws the whole indexed mesh once.
    effect->Begin(&passes, 7);
    for (UINT p = 0; p < passes; ++p) {
        effect->BeginPass(p);
        device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(mesh.vertices.size()),
                                       static_cast<UINT>(mesh.indices.size() / 3), mesh.indices.data(),
                                       D3DFMT_INDEX32, mesh.vertices.data(), sizeof(MeshVertex));
        effect->EndPass();
    }
    effect->End();
}

bool SavePng(IDirect3DSurface9* surface, const fs::path& path) {
    // Creates any missing parent directories before saving.
    fs::create_directories(path.parent_path());
    return SUCCEEDED(D3DXSaveSurfaceToFileA(path.string().c_str(), D3DXIFF_PNG, surface, nullptr, nullptr));
}

fs::path PictureDir() {
    return fs::path(GLIMMER_PICTURE_DIR);
}

} // namespace fxcheck
