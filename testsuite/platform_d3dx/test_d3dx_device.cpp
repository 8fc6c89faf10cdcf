// D3DX textures and meshes through a real device (headless EGL).
#include "tex_fixtures.h"
#include "x_fixtures.h"

#include <d3dx9.h>

#include <gtest/gtest.h>

#include "d3d9_fixture.h"

#include <filesystem>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Fixture on top of the device from DeviceTest: each test gets a fresh temporary directory for
// saved files, and after the device is torn down the directory is removed with everything in it.
class D3DXDevice : public DeviceTest {
  protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // mkdtemp replaces the trailing XXXXXX in place, so the template must be a writable array;
        // on success it holds the created path, and a null return fails the setup.
        char tmpl[] = "/tmp/glimmer-d3dx-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        DeviceTest::TearDown();
        // If mkdtemp failed, the ASSERT returned before dir was assigned, so dir is empty and
        // nothing is removed; the error_code overload keeps remove_all from throwing during
        // teardown.
        if (!dir.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    }
    // Joins a file name onto the test's temporary directory; only valid after SetUp has set dir.
    std::string path(const char* name) const { return dir + "/" + name; }

    // Texel bytes of one level of a 2D texture (rows packed).
    std::vector<uint8_t> bytes(IDirect3DTexture9* t, UINT level, UINT rowBytes, UINT rows) {
        // The level is locked read-only and rowBytes are copied from each row, stepping by the
        // driver's Pitch, so any row padding is dropped; e.g. level 1 of a 4x4 A8R8G8B8 texture is
        // bytes(t, 1, 8, 2): 2 rows of 2 texels times 4 bytes.
        D3DLOCKED_RECT lr{};
        EXPECT_EQ(t->LockRect(level, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        std::vector<uint8_t> out;
        for (UINT r = 0; r < rows; ++r)
            out.insert(out.end(), (uint8_t*)lr.pBits + r * lr.Pitch,
                       (uint8_t*)lr.pBits + r * lr.Pitch + rowBytes);
        t->UnlockRect(level);
        return out;
    }

    std::string dir;
};

// Reorders each RGBA pixel of a fixture picture into B, G, R, A, the byte order of A8R8G8B8 in
// memory, so it compares directly with locked texture bytes.
std::vector<uint8_t> bgra(const fixtures::Picture& p) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < p.rgba.size(); i += 4)
        out.insert(out.end(), {p.rgba[i + 2], p.rgba[i + 1], p.rgba[i], p.rgba[i + 3]});
    return out;
}

TEST_F(D3DXDevice, TexturesFromFilesInMemory) {
    // TGA to A8R8G8B8, default pool, full chain from D3DX_DEFAULT.
    const fixtures::Picture pic = fixtures::pattern(8, 4);
    const std::vector<uint8_t> tga = fixtures::tga(pic, 32, true, false);
    IDirect3DTexture9* tex = nullptr;
    D3DXIMAGE_INFO info{};
    // With width, height and levels all D3DX_DEFAULT, the size comes from the file and a full
    // chain is built: 8x4, 4x2, 2x1, 1x1, which is the four levels checked below.
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(
                  device, tga.data(), UINT(tga.size()), D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                  D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, &info, nullptr, &tex),
              D3D_OK);
    EXPECT_EQ(info.Width, 8u);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_TGA);
    EXPECT_EQ(tex->GetLevelCount(), 4u);
    // Level 0 is 8 texels times 4 bytes, 32 bytes per row, over 4 rows, and must equal the picture
    // with red and blue swapped.
    EXPECT_EQ(bytes(tex, 0, 32, 4), bgra(pic));
    tex->Release();

    // BMP compressed to DXT1.
    const std::vector<uint8_t> bmp = fixtures::bmp(fixtures::pattern(8, 8, true, true), 24);
    // A 24-bit BMP is asked for as DXT1; only the format of level 0 is checked, not the compressed
    // contents.
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(device, bmp.data(), UINT(bmp.size()), D3DX_DEFAULT,
                                                  D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_DXT1, D3DPOOL_DEFAULT,
                                                  D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &tex),
              D3D_OK);
    D3DSURFACE_DESC desc;
    tex->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_DXT1);
    tex->Release();

    // Cube map: faces keep their order.
    dds::Image cube;
    // A 4x4 A8R8G8B8 cube with one level: each face is 4*4*4 = 64 bytes, filled with 1, 41, 81,
    // 121, 161 and 201 for faces 0 to 5.
    ASSERT_TRUE(cube.allocate(dds::Type::Cube, dds::kA8R8G8B8, 4, 4, 1, 1));
    for (uint32_t f = 0; f < 6; ++f)
        std::memset(cube.level(f, 0), int(40 * f + 1), 64);
    const std::vector<uint8_t> cubeFile = fixtures::ddsFile(cube);
    IDirect3DCubeTexture9* cubeTex = nullptr;
    // Levels are left at the default, so the 4x4 faces get a chain of 4x4, 2x2 and 1x1, three
    // levels, although the file holds one.
    ASSERT_EQ(D3DXCreateCubeTextureFromFileInMemoryEx(device, cubeFile.data(), UINT(cubeFile.size()),
                                                      D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_A8R8G8B8,
                                                      D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr,
                                                      nullptr, &cubeTex),
              D3D_OK);
    EXPECT_EQ(cubeTex->GetLevelCount(), 3u);
    for (UINT f = 0; f < 6; ++f) {
        D3DLOCKED_RECT lr;
        ASSERT_EQ(cubeTex->LockRect(D3DCUBEMAP_FACES(f), 0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        // Byte 5 lies inside level 0 of the face, so it reads that face's fill value; if faces
        // were reordered, another value of the form 40f + 1 would show.
        EXPECT_EQ(static_cast<uint8_t*>(lr.pBits)[5], 40 * f + 1);
        cubeTex->UnlockRect(D3DCUBEMAP_FACES(f), 0);
    }
    cubeTex->Release();

    // Volume: L8 slices to L16.
    dds::Image vol;
    // A 2x2x2 L8 volume has 4 bytes per slice, so bytes 4 to 7 are slice 1, set to 200; slice 0 is
    // left as allocated and is expected to read 0.
    ASSERT_TRUE(vol.allocate(dds::Type::Volume, dds::kL8, 2, 2, 2, 1));
    std::memset(vol.data.data() + 4, 200, 4);
    const std::vector<uint8_t> volFile = fixtures::ddsFile(vol);
    IDirect3DVolumeTexture9* volTex = nullptr;
    ASSERT_EQ(D3DXCreateVolumeTextureFromFileInMemoryEx(
                  device, volFile.data(), UINT(volFile.size()), D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT,
                  D3DX_DEFAULT, 0, D3DFMT_L16, D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr,
                  nullptr, &volTex),
              D3D_OK);
    D3DLOCKED_BOX box;
    ASSERT_EQ(volTex->LockBox(0, &box, nullptr, D3DLOCK_READONLY), D3D_OK);
    uint16_t v0, v1;
    std::memcpy(&v0, box.pBits, 2);
    // SlicePitch steps to the first texel of slice 1, whatever padding the driver adds.
    std::memcpy(&v1, static_cast<uint8_t*>(box.pBits) + box.SlicePitch, 2);
    EXPECT_EQ(v0, 0);
    // Widening 8 to 16 bits is expected to multiply by 257, so 200 becomes 51400 and 255 would
    // become 65535.
    EXPECT_EQ(v1, 200 * 257);
    volTex->UnlockBox(0);
    volTex->Release();

    // Data D3DX cannot decode.
    const char junk[] = "not an image";
    // sizeof includes the terminating zero; the data matches no format, so the call must fail with
    // D3DXERR_INVALIDDATA and leave the out pointer null.
    EXPECT_EQ(D3DXCreateTextureFromFileInMemoryEx(device, junk, sizeof junk, D3DX_DEFAULT, D3DX_DEFAULT,
                                                  D3DX_DEFAULT, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                                  D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &tex),
              D3DXERR_INVALIDDATA);
    EXPECT_EQ(tex, nullptr);
}

// Fill callback: stores u and v in x and y and the third argument's x in z; an R32F texture keeps
// only the first channel, so each texel records its u.
void fillU(D3DXVECTOR4* out, const D3DXVECTOR2* uv, const D3DXVECTOR2* texel, LPVOID) {
    *out = D3DXVECTOR4(uv->x, uv->y, texel->x, 1.0f);
}

TEST_F(D3DXDevice, FillTextureGivesTexelCentres) {
    IDirect3DTexture9* tex = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 2, 1, 0, D3DFMT_R32F, D3DPOOL_DEFAULT, &tex, nullptr), D3D_OK);
    ASSERT_EQ(D3DXFillTexture(tex, fillU, nullptr), D3D_OK);
    // A 4x2 R32F level has 4 floats of 4 bytes per row, so 16 bytes over 2 rows gives 8 floats.
    const std::vector<uint8_t> b = bytes(tex, 0, 16, 2);
    float v[8];
    std::memcpy(v, b.data(), 32);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(v[i], (i % 4 + 0.5f) / 4.0f);
    tex->Release();
}

TEST_F(D3DXDevice, FilterSaveAndReloadThroughDds) {
    // As the normal-map conversion does: fill level 0, box-filter the chain,
    // save as DDS, load it back.
    IDirect3DTexture9* tex = nullptr;
    // Levels 0 asks for a full chain, 4x4, 2x2 and 1x1, checked next.
    ASSERT_EQ(
        device->CreateTexture(4, 4, 0, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &tex, nullptr),
        D3D_OK);
    ASSERT_EQ(tex->GetLevelCount(), 3u);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            uint8_t* p = static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + 4 * x;
            // Bytes are B, G, R, A: blue is 40x, green 40y, red 128 and alpha 255.
            p[0] = uint8_t(x * 40), p[1] = uint8_t(y * 40), p[2] = 128, p[3] = 255;
        }
    tex->UnlockRect(0);
    ASSERT_EQ(D3DXFilterTexture(tex, nullptr, 0, D3DX_FILTER_BOX), D3D_OK);
    const std::vector<uint8_t> l1 = bytes(tex, 1, 8, 2), l2 = bytes(tex, 2, 4, 1);
    EXPECT_EQ(l1[0], 20); // (0 + 40 + 0 + 40) / 4
    // Level 2 averages all blue values: level 1 holds 20 and 100, and (20 + 100) / 2 = 60, the
    // same as the mean of 0, 40, 80 and 120.
    EXPECT_EQ(l2[0], 60);
    const std::string file = path("tmp.dds");
    // The texture is saved as DDS and read back as A8R8G8B8; all three levels must return byte for
    // byte, so both the file format and the reload keep the filtered chain.
    ASSERT_EQ(D3DXSaveTextureToFileA(file.c_str(), D3DXIFF_DDS, tex, nullptr), D3D_OK);
    IDirect3DTexture9* back = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileExA(device, file.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                           D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                           nullptr, nullptr, &back),
              D3D_OK);
    ASSERT_EQ(back->GetLevelCount(), 3u);
    EXPECT_EQ(bytes(back, 0, 16, 4), bytes(tex, 0, 16, 4));
    EXPECT_EQ(bytes(back, 1, 8, 2), l1);
    EXPECT_EQ(bytes(back, 2, 4, 1), l2);
    back->Release();
    tex->Release();
    // A file that does not exist is reported as D3DXERR_INVALIDDATA, the same code as undecodable
    // data.
    EXPECT_EQ(D3DXCreateTextureFromFileExA(device, path("missing.dds").c_str(), D3DX_DEFAULT, D3DX_DEFAULT, 1,
                                           0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_FILTER_NONE,
                                           D3DX_FILTER_NONE, 0, nullptr, nullptr, &back),
              D3DXERR_INVALIDDATA);
}

TEST_F(D3DXDevice, SavedSurfaceComparesAsThePictureCheckReadsIt) {
    IDirect3DSurface9* surf = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(6, 3, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &surf, nullptr),
              D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(surf->LockRect(&lr, nullptr, 0), D3D_OK);
    std::vector<uint8_t> expect;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 24; ++x) {
            // Each byte gets x * 10 + y * 3 + 1, at most 23 * 10 + 2 * 3 + 1 = 237, so no value
            // wraps and neighbours differ.
            const uint8_t b = uint8_t(x * 10 + y * 3 + 1);
            // Written with the driver's Pitch but recorded packed in expect, 24 bytes per row.
            static_cast<uint8_t*>(lr.pBits)[y * lr.Pitch + x] = b;
            expect.push_back(b);
        }
    surf->UnlockRect();
    const std::string file = path("pic_2.bmp");
    ASSERT_EQ(D3DXSaveSurfaceToFileA(file.c_str(), D3DXIFF_BMP, surf, nullptr, nullptr), D3D_OK);
    surf->Release();
    FILE* f = std::fopen(file.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // 54 bytes cover the 14-byte file header and the 40-byte info header; offset 28 is the
    // bits-per-pixel field, expected to be 32, so all four bytes of each pixel are stored.
    uint8_t head[54];
    ASSERT_EQ(std::fread(head, 1, 54, f), 54u);
    std::fclose(f);
    EXPECT_EQ(head[0], 'B');
    EXPECT_EQ(head[28], 32);
    IDirect3DTexture9* tex = nullptr;
    // D3DX_DEFAULT_NONPOW2 keeps the 6x3 size instead of rounding up to powers of two, with one
    // level and no filtering, so the reloaded rows must equal what was written, including their
    // order and alpha.
    ASSERT_EQ(D3DXCreateTextureFromFileExA(device, file.c_str(), D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2,
                                           1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_FILTER_NONE,
                                           D3DX_FILTER_NONE, 0, nullptr, nullptr, &tex),
              D3D_OK);
    EXPECT_EQ(bytes(tex, 0, 24, 3), expect);
    tex->Release();
}

// The 56-byte prepared vertex: position 12 bytes, normal 12, uv 8, tangent 12 and binormal 12, at
// offsets 0, 12, 24, 32 and 44.
const D3DVERTEXELEMENT9 kPrepared[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
    {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    {0, 32, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TANGENT, 0},
    {0, 44, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BINORMAL, 0},
    D3DDECL_END()};

TEST_F(D3DXDevice, MeshLoadsPreparesAndDraws) {
    const std::string x = fixtures::cubeX();
    ID3DXMesh* loaded = nullptr;
    DWORD materials = 0;
    LPD3DXBUFFER materialBuffer = nullptr;
    ASSERT_EQ(D3DXLoadMeshFromXInMemory(x.data(), DWORD(x.size()), 0x111, device, nullptr, &materialBuffer,
                                        nullptr, &materials, &loaded),
              D3D_OK);
    EXPECT_EQ(materials, 2u);
    const D3DXMATERIAL* mat = static_cast<const D3DXMATERIAL*>(materialBuffer->GetBufferPointer());
    EXPECT_FLOAT_EQ(mat[1].MatD3D.Diffuse.g, 0.5f);
    // mat points into the buffer, so it must not be used after this Release.
    materialBuffer->Release();
    ID3DXMesh* work = nullptr;
    ASSERT_EQ(loaded->CloneMesh(0x111, kPrepared, device, &work), D3D_OK);
    // Adjacency holds three entries per face, one per edge; the same array feeds normal
    // computation and then the in-place optimisation.
    std::vector<DWORD> adj(3 * work->GetNumFaces());
    work->GenerateAdjacency(0.0f, adj.data());
    D3DXComputeNormals(work, adj.data());
    ASSERT_EQ(work->OptimizeInplace(D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE, adj.data(), nullptr,
                                    nullptr, nullptr),
              D3D_OK);
    ID3DXMesh* mesh = nullptr;
    // A second clone with other option flags gives the mesh that is drawn; after it the working
    // and loaded meshes are released.
    ASSERT_EQ(work->CloneMesh(0x221, kPrepared, device, &mesh), D3D_OK);
    work->Release();
    loaded->Release();

    // The device buffers hold what the mesh holds.
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(mesh->GetVertexBuffer(&vb), D3D_OK);
    void* gpu = nullptr;
    void* cpu = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &gpu, D3DLOCK_READONLY), D3D_OK);
    ASSERT_EQ(mesh->LockVertexBuffer(D3DLOCK_READONLY, &cpu), D3D_OK);
    // 24 vertices of the 56-byte layout: the device vertex buffer and the mesh's own lock must
    // hold the same bytes.
    EXPECT_EQ(std::memcmp(gpu, cpu, 24 * 56), 0);
    mesh->UnlockVertexBuffer();
    vb->Unlock();
    vb->Release();

    // Draw both subsets with the fixed-function pipeline: the cube covers the centre.
    D3DXMATRIX world, view, proj;
    D3DXMatrixIdentity(&world);
    const D3DXVECTOR3 eye(0, 0, -5), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    // A 45 degree field of view with aspect 1 and the camera 5 units back on -z, looking at the
    // origin where the cube sits.
    D3DXMatrixPerspectiveFovLH(&proj, D3DX_PI / 4, 1.0f, 0.1f, 100.0f);
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &proj);
    // Lighting is off; the checks below expect white at the centre and the black clear colour near
    // the corner.
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    DWORD subsets = 0;
    // A null table pointer only asks for the count of subsets.
    mesh->GetAttributeTable(nullptr, &subsets);
    ASSERT_EQ(subsets, 2u);
    for (DWORD s = 0; s < subsets; ++s)
        EXPECT_EQ(mesh->DrawSubset(s), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    IDirect3DSurface9* rt = nullptr;
    ASSERT_EQ(device->GetRenderTarget(0, &rt), D3D_OK);
    IDirect3DSurface9* copy = nullptr;
    // GetRenderTargetData copies into a system-memory surface of the target's size and format; the
    // target is taken as 64x64, so (32, 32) is its centre.
    ASSERT_EQ(device->CreateOffscreenPlainSurface(64, 64, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr),
              D3D_OK);
    ASSERT_EQ(device->GetRenderTargetData(rt, copy), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(copy->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    auto pixel = [&](int px, int py) {
        return *reinterpret_cast<const DWORD*>((uint8_t*)lr.pBits + py * lr.Pitch + 4 * px);
    };
    // The mask drops alpha, so only the colour is compared.
    EXPECT_EQ(pixel(32, 32) & 0xffffff, 0xffffffu);
    EXPECT_EQ(pixel(1, 1) & 0xffffff, 0u);
    copy->UnlockRect();
    copy->Release();
    rt->Release();
    mesh->Release();

    // A mesh without faces cannot be created.
    ID3DXMesh* empty = nullptr;
    // Zero faces with three vertices must fail to create.
    EXPECT_TRUE(FAILED(D3DXCreateMesh(0, 3, 0x111, kPrepared, device, &empty)));
}

} // namespace
