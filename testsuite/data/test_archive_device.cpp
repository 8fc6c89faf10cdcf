// The built data.dat and the embedded logo through the whole loading path the
// program takes: LoadFromArchive, then the D3DX creation functions with the
// program's own arguments, on a headless device.

#include "archive.h"
#include "archive_password.h"

#include <d3d9.h>
#include <d3dx9.h>
#include <windows.h>

#include "d3d9_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// Runs on the headless device that the DeviceTest fixture supplies as device.
class ArchiveOnDevice : public DeviceTest {
  protected:
    // The entry's bytes, as the program receives them.
    static std::vector<BYTE> Extract(const char* name) {
        BYTE* data = nullptr;
        DWORD size = 0;
        // A failed load gives an empty vector, and the callers stop on that. On success the
        // malloc'd buffer is copied and freed, so callers own no raw memory.
        if (!LoadFromArchive(&data, &size, name, GLIMMER_DATA_DAT, ArchivePassword())) return {};
        std::vector<BYTE> bytes(data, data + size);
        std::free(data);
        return bytes;
    }
};

} // namespace

TEST_F(ArchiveOnDevice, TexturesBuildWithTheProgramsArguments) {
    struct Case {
        const char* name;
        UINT height; // D3DX_DEFAULT or 1
        UINT levels; // D3DX_DEFAULT or 1
        DWORD usage;
        D3DFORMAT format;
        UINT expectWidth, expectHeight;
    };
    const UINT kDef = D3DX_DEFAULT;
    const Case cases[] = {
        {"AnisoStrand.tga", kDef, kDef, 0, D3DFMT_A8R8G8B8, 256, 256},
        {"wavy.tga", kDef, kDef, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, 256, 256},
        {"carpaint.dds", kDef, kDef, 0, D3DFMT_A8R8G8B8, 256, 256},
        {"fleck_normal.dds", kDef, kDef, 0, D3DFMT_A8R8G8B8, 256, 256},
        {"SFX006_s.bmp", kDef, kDef, 0, D3DFMT_DXT1, 512, 512},
        {"TileColorRamp.tga", 1, 1, 0, D3DFMT_X8R8G8B8, 256, 1},
        {"pulse_train.tga", kDef, kDef, 0, D3DFMT_A8R8G8B8, 256, 1},
        {"lerp_2.dds", kDef, kDef, 0, D3DFMT_A8R8G8B8, 128, 128},
        {"horizonmap2.dds", kDef, kDef, 0, D3DFMT_A8R8G8B8, 512, 512},
        {"fins.dds", kDef, kDef, 0, D3DFMT_DXT3, 256, 128},
        {"fur.dds", kDef, kDef, 0, D3DFMT_A8R8G8B8, 256, 256},
        {"hatch_lerp1.dds", kDef, 1, 0, D3DFMT_A8R8G8B8, 256, 1},
        {"hatch_lerp2.dds", kDef, 1, 0, D3DFMT_A8R8G8B8, 256, 1},
        {"hatch_0-2.dds", kDef, kDef, 0, D3DFMT_A8R8G8B8, 256, 256},
        {"hatch_3-5.dds", kDef, kDef, 0, D3DFMT_A8R8G8B8, 256, 256},
        {"sfx006_b.bmp", kDef, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, 512, 512},
        {"SFX006_c.bmp", kDef, kDef, 0, D3DFMT_DXT1, 512, 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BYTE> bytes = Extract(c.name);
        ASSERT_FALSE(bytes.empty());
        IDirect3DTexture9* tex = nullptr;
        // Width is always D3DX_DEFAULT; height, levels, usage and format follow the case. The
        // texture goes to D3DPOOL_DEFAULT with default filters and no color key.
        ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(device, bytes.data(), static_cast<UINT>(bytes.size()),
                                                      kDef, c.height, c.levels, c.usage, c.format,
                                                      D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr,
                                                      nullptr, &tex),
                  D3D_OK);
        D3DSURFACE_DESC desc;
        ASSERT_EQ(tex->GetLevelDesc(0, &desc), D3D_OK);
        EXPECT_EQ(desc.Format, c.format);
        EXPECT_EQ(desc.Width, c.expectWidth);
        EXPECT_EQ(desc.Height, c.expectHeight);
        // A full mip chain counts the halvings of the larger side down to 1, plus one level. So
        // 256 x 256 and 256 x 1 both give 9 levels, 512 x 512 gives 10, and 256 x 128 gives 9.
        UINT fullChain = 1;
        for (UINT m = std::max(c.expectWidth, c.expectHeight); m > 1; m >>= 1)
            ++fullChain;
        // levels == 1 asks D3DX for a single level. hatch_lerp1 still expects 256 x 1 because its
        // height is left to D3DX_DEFAULT.
        EXPECT_EQ(tex->GetLevelCount(), c.levels == 1 ? 1u : fullChain);
        tex->Release();
    }
}

TEST_F(ArchiveOnDevice, CubeAndVolumeTexturesBuild) {
    struct Cube {
        const char* name;
        D3DFORMAT format;
        UINT size;
    };
    for (const Cube& c : {Cube{"_hdr_cube_512_512.dds", D3DFMT_A16B16G16R16F, 512},
                          Cube{"_hdr_cube_256_256.dds", D3DFMT_A16B16G16R16F, 256},
                          Cube{"_low_cube_512_512.dds", D3DFMT_A8R8G8B8, 512},
                          Cube{"_low_cube_256_256.dds", D3DFMT_A8R8G8B8, 256}}) {
        SCOPED_TRACE(c.name);
        std::vector<BYTE> bytes = Extract(c.name);
        IDirect3DCubeTexture9* cube = nullptr;
        // Only level 0 is checked, for format and width; the cube's level count is left to D3DX.
        ASSERT_EQ(D3DXCreateCubeTextureFromFileInMemoryEx(
                      device, bytes.data(), static_cast<UINT>(bytes.size()), D3DX_DEFAULT, D3DX_DEFAULT, 0,
                      c.format, D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &cube),
                  D3D_OK);
        D3DSURFACE_DESC desc;
        ASSERT_EQ(cube->GetLevelDesc(0, &desc), D3D_OK);
        EXPECT_EQ(desc.Format, c.format);
        EXPECT_EQ(desc.Width, c.size);
        cube->Release();
    }

    std::vector<BYTE> noise = Extract("noise.dds");
    IDirect3DVolumeTexture9* volume = nullptr;
    // noise.dds is loaded as a volume in D3DFMT_L16, and its first level must come out 64 slices
    // deep.
    ASSERT_EQ(D3DXCreateVolumeTextureFromFileInMemoryEx(
                  device, noise.data(), static_cast<UINT>(noise.size()), D3DX_DEFAULT, D3DX_DEFAULT,
                  D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_L16, D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                  nullptr, nullptr, &volume),
              D3D_OK);
    D3DVOLUME_DESC vdesc;
    ASSERT_EQ(volume->GetLevelDesc(0, &vdesc), D3D_OK);
    EXPECT_EQ(vdesc.Format, D3DFMT_L16);
    EXPECT_EQ(vdesc.Depth, 64u);
    volume->Release();
}

// The shadow-map test reads its 16 jitter offsets from texels (0, 0, z) of
// the managed volume with LockBox; they must be disc offsets, not all alike.
TEST_F(ArchiveOnDevice, JitterOffsetsReadBackThroughLockBox) {
    std::vector<BYTE> bytes = Extract("jitter.dds");
    IDirect3DVolumeTexture9* jitter = nullptr;
    // D3DX_DEFAULT_NONPOW2 keeps the file's dimensions and D3DX_FILTER_NONE stops resampling, so
    // the texels read back are the file's own values. The managed pool is what makes LockBox on
    // level 0 possible.
    ASSERT_EQ(D3DXCreateVolumeTextureFromFileInMemoryEx(
                  device, bytes.data(), static_cast<UINT>(bytes.size()), D3DX_DEFAULT_NONPOW2,
                  D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                  D3DX_FILTER_NONE, D3DX_FILTER_NONE, 0, nullptr, nullptr, &jitter),
              D3D_OK);
    D3DLOCKED_BOX box;
    ASSERT_EQ(jitter->LockBox(0, &box, nullptr, 0), D3D_OK);
    int distinct = 0;
    uint32_t previous = 0;
    for (int z = 0; z < 16; ++z) {
        // The texel at (0, 0, z) is the first four bytes of slice z, which starts z * SlicePitch
        // bytes into the locked box.
        const BYTE* p = static_cast<const BYTE*>(box.pBits) + z * box.SlicePitch;
        for (int pair = 0; pair < 2; ++pair) {
            // Each byte is mapped from 0..255 to -1..1, for example 255 to 1.0 and 0 to -1.0,
            // giving two (u, v) pairs per texel. The 1.02 bound allows for 8-bit rounding just
            // outside the unit disc.
            double u = (p[pair * 2] / 255.0 * 2 - 1), v = (p[pair * 2 + 1] / 255.0 * 2 - 1);
            EXPECT_LE(u * u + v * v, 1.02) << "slice " << z;
        }
        uint32_t texel = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
        // Counts the slices whose texel differs from the one before. previous starts at 0, so with
        // a nonzero first texel all 16 slices can count, and 15 allows one repeat.
        distinct += texel != previous;
        previous = texel;
    }
    // The box is unlocked before the texture is released, so box.pBits is no longer read after
    // this point.
    jitter->UnlockBox(0);
    EXPECT_GE(distinct, 15);
    jitter->Release();
}

TEST_F(ArchiveOnDevice, MeshesLoadAsTheProgramLoadsThem) {
    struct Case {
        const char* name;
        DWORD faces;
    };
    for (const Case& c : {Case{"object.x", 7680}, Case{"sphere.x", 960}, Case{"skybox.x", 192}}) {
        SCOPED_TRACE(c.name);
        std::vector<BYTE> bytes = Extract(c.name);
        ID3DXMesh* mesh = nullptr;
        // Loaded into system memory with 32-bit indices, and with no adjacency, materials or
        // effect instances asked for. The face count must then match the case.
        ASSERT_EQ(D3DXLoadMeshFromXInMemory(bytes.data(), static_cast<DWORD>(bytes.size()),
                                            D3DXMESH_SYSTEMMEM | D3DXMESH_32BIT, device, nullptr, nullptr,
                                            nullptr, nullptr, &mesh),
                  D3D_OK);
        EXPECT_EQ(mesh->GetNumFaces(), c.faces);
        mesh->Release();
    }
}

TEST_F(ArchiveOnDevice, LogoResourceBuildsATexture) {
    // A null module handle searches the running executable's own resources.
    HRSRC info = FindResourceA(nullptr, MAKEINTRESOURCE(208), "RT_RCDATA");
    ASSERT_NE(info, nullptr);
    // The returned pointer stays valid while the module is loaded; nothing here frees it.
    const void* data = LockResource(LoadResource(nullptr, info));
    IDirect3DTexture9* logo = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(
                  device, data, SizeofResource(nullptr, info), D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                  D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &logo),
              D3D_OK);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(logo->GetLevelDesc(0, &desc), D3D_OK);
    // D3DX_DEFAULT rounds 287 x 164 up to powers of two.
    EXPECT_EQ(desc.Width, 512u);
    EXPECT_EQ(desc.Height, 256u);
    logo->Release();
}
