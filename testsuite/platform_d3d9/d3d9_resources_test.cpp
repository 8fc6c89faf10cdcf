// Resources: memory layout of Lock, reference counting, Reset rules, the
// texture-memory budget and read-back of every render-target format.
#include "d3d9_fixture.h"

#include "d3d9/d3d9_internal.h"

namespace {

using ResourceTest = DeviceTest;

// Each case's pitch is the row width in bytes, with no padding. A8R8G8B8 at 5 wide is 5*4 = 20,
// and A4R4G4B4 at 7 wide is 7*2 = 14. Block formats count 4-pixel blocks: DXT1 at 8 wide is 2
// blocks of 8 bytes = 16, and DXT5 at 6 wide rounds up to 2 blocks of 16 bytes = 32.
TEST_F(ResourceTest, LockUsesTheD3DMemoryLayout) {
    struct Case {
        D3DFORMAT format;
        UINT width, height;
        INT pitch;
    } cases[] = {
        {D3DFMT_A8R8G8B8, 5, 3, 20},      {D3DFMT_L8, 5, 3, 5},
        {D3DFMT_L16, 5, 3, 10},           {D3DFMT_V8U8, 5, 3, 10},
        {D3DFMT_A4R4G4B4, 7, 2, 14},      {D3DFMT_A16B16G16R16F, 3, 3, 24},
        {D3DFMT_A32B32G32R32F, 2, 2, 32}, {D3DFMT_R32F, 3, 1, 12},
        {D3DFMT_DXT1, 8, 8, 16}, // two 8-byte blocks per row of blocks
        {D3DFMT_DXT5, 6, 4, 32}, // partial blocks round up
    };
    for (const Case& c : cases) {
        IDirect3DTexture9* tex = nullptr;
        ASSERT_EQ(device->CreateTexture(c.width, c.height, 1, 0, c.format, D3DPOOL_MANAGED, &tex, nullptr),
                  D3D_OK)
            << c.format;
        D3DLOCKED_RECT whole, part;
        // A null rectangle locks the whole level, so whole.pBits is the base address that the
        // sub-rectangle pointer is later compared against.
        ASSERT_EQ(tex->LockRect(0, &whole, nullptr, 0), D3D_OK);
        EXPECT_EQ(whole.Pitch, c.pitch) << c.format;
        // A level can hold only one lock at a time, so the second LockRect is refused while the
        // first is open.
        EXPECT_EQ(tex->LockRect(0, &part, nullptr, 0), D3DERR_INVALIDCALL) << "locked twice";
        ASSERT_EQ(tex->UnlockRect(0), D3D_OK);
        // Unlocking a level that is not locked is refused the same way.
        EXPECT_EQ(tex->UnlockRect(0), D3DERR_INVALIDCALL);
        // For DXT formats the left edge is 4, one whole block, so the rectangle stays
        // block-aligned. For the others it is 1, one pixel in. Either way the pitch must not
        // change.
        RECT r = {c.format == D3DFMT_DXT1 || c.format == D3DFMT_DXT5 ? 4 : 1, 0, (LONG)c.width, 1};
        ASSERT_EQ(tex->LockRect(0, &part, &r, D3DLOCK_READONLY), D3D_OK);
        EXPECT_EQ(part.Pitch, c.pitch);
        // The sub-rectangle starts one pixel (or one block) into the same memory.
        EXPECT_GT((uint8_t*)part.pBits, (uint8_t*)whole.pBits);
        tex->UnlockRect(0);
        // A count of 0 shows the texture kept no extra reference from its locks.
        EXPECT_EQ(tex->Release(), 0u);
    }
    // A left edge of 1 falls inside a 4x4 block, so a DXT1 lock with it must fail.
    IDirect3DTexture9* dxt = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &dxt, nullptr), D3D_OK);
    RECT unaligned = {1, 0, 4, 4};
    D3DLOCKED_RECT lr;
    EXPECT_EQ(dxt->LockRect(0, &lr, &unaligned, 0), D3DERR_INVALIDCALL);
    dxt->Release();
}

// With 0 levels a 4x4 cube gets the full chain 4, 2, 1, so it has 3 levels.
TEST_F(ResourceTest, CubeFacesAndVolumeSlicesAreSeparateMemory) {
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(device->CreateCubeTexture(4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
    EXPECT_EQ(cube->GetLevelCount(), 3u);
    // Each face is filled with its own byte, 1 to 6, across all 64 bytes of level 0 (4x4 pixels of
    // 4 bytes). If two faces shared memory, the later fill would show up when the earlier face is
    // read back.
    for (int face = 0; face < 6; ++face) {
        D3DLOCKED_RECT lr;
        ASSERT_EQ(cube->LockRect((D3DCUBEMAP_FACES)face, 0, &lr, nullptr, 0), D3D_OK);
        memset(lr.pBits, face + 1, 16 * 4);
        cube->UnlockRect((D3DCUBEMAP_FACES)face, 0);
    }
    for (int face = 0; face < 6; ++face) {
        D3DLOCKED_RECT lr;
        ASSERT_EQ(cube->LockRect((D3DCUBEMAP_FACES)face, 0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        // Byte 63 is the last byte of level 0, so it catches a face that overlaps another at its
        // end.
        EXPECT_EQ(((uint8_t*)lr.pBits)[63], face + 1);
        cube->UnlockRect((D3DCUBEMAP_FACES)face, 0);
    }
    cube->Release();

    IDirect3DVolumeTexture9* volume = nullptr;
    ASSERT_EQ(device->CreateVolumeTexture(4, 2, 16, 1, 0, D3DFMT_L16, D3DPOOL_MANAGED, &volume, nullptr),
              D3D_OK);
    D3DLOCKED_BOX box;
    ASSERT_EQ(volume->LockBox(0, &box, nullptr, 0), D3D_OK);
    // For L16 at 4x2, a row is 4*2 = 8 bytes and a slice is 2 rows = 16 bytes, across all 16
    // slices.
    EXPECT_EQ(box.RowPitch, 8);
    EXPECT_EQ(box.SlicePitch, 16);
    volume->UnlockBox(0);
    // Front 3 and back 4 select only slice 3, so the locked pointer should sit 3*16 = 48 bytes
    // past the whole-box base from the earlier lock.
    D3DBOX slice3 = {0, 0, 4, 2, 3, 4};
    D3DLOCKED_BOX part;
    ASSERT_EQ(volume->LockBox(0, &part, &slice3, 0), D3D_OK);
    EXPECT_EQ((uint8_t*)part.pBits - (uint8_t*)box.pBits, 3 * 16);
    volume->UnlockBox(0);
    D3DVOLUME_DESC desc;
    ASSERT_EQ(volume->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Depth, 16u);
    volume->Release();
}

// The texture and its level surfaces share one reference count. The device's hold on a bound
// render target is not part of the count that Release returns.
TEST_F(ResourceTest, SurfacesShareTheirTexturesReferenceCount) {
    IDirect3DTexture9* tex = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 0, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &tex,
                                    nullptr),
              D3D_OK);
    // With 0 levels a 16x16 texture gets the chain 16, 8, 4, 2, 1, so it has 5 levels.
    EXPECT_EQ(tex->GetLevelCount(), 5u);
    IDirect3DSurface9* level1 = nullptr;
    ASSERT_EQ(tex->GetSurfaceLevel(1, &level1), D3D_OK);
    // After GetSurfaceLevel the shared count is 2, the texture plus level1, so AddRef on the
    // texture returns 3.
    EXPECT_EQ(tex->AddRef(), 3u);
    EXPECT_EQ(tex->Release(), 2u);
    IDirect3DTexture9* container = nullptr;
    // GetContainer adds a reference, so it is released at once to keep the counts below exact.
    ASSERT_EQ(level1->GetContainer(IID_IDirect3DTexture9, (void**)&container), D3D_OK);
    EXPECT_EQ(container, tex);
    container->Release();
    D3DSURFACE_DESC desc;
    ASSERT_EQ(level1->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Width, 8u);
    EXPECT_EQ(desc.Usage, (DWORD)D3DUSAGE_RENDERTARGET);
    // Bound as a target, the texture outlives the program's references.
    ASSERT_EQ(device->SetRenderTarget(0, level1), D3D_OK);
    // The counts stay 1 and then 0 even though slot 0 is now bound. The binding keeps the texture
    // alive without showing in these counts.
    EXPECT_EQ(level1->Release(), 1u);
    EXPECT_EQ(tex->Release(), 0u);
    IDirect3DSurface9* current = nullptr;
    // GetRenderTarget returns a new reference to the still-bound level-1 surface, which is still 8
    // pixels wide.
    ASSERT_EQ(device->GetRenderTarget(0, &current), D3D_OK);
    EXPECT_EQ(current->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Width, 8u);
    IDirect3DSurface9* bb = BackBuffer();
    // Rebinding the back buffer drops the device's hold on level1, leaving current as the only
    // reference.
    ASSERT_EQ(device->SetRenderTarget(0, bb), D3D_OK);
    bb->Release();
    current->Release(); // last reference: texture and surface go
    IDirect3DSurface9* none = nullptr;
    // Slot 1 was never bound, so NOTFOUND is returned rather than a null surface.
    EXPECT_EQ(device->GetRenderTarget(1, &none), D3DERR_NOTFOUND);
    // Slot 0 must always hold a target, so unbinding it is refused.
    EXPECT_EQ(device->SetRenderTarget(0, nullptr), D3DERR_INVALIDCALL);
}

TEST_F(ResourceTest, ResourcesHoldTheDeviceAndResetNeedsDefaultPoolReleased) {
    IDirect3DTexture9* tex = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &tex, nullptr), D3D_OK);
    EXPECT_EQ(device->AddRef(), 3u); // the program's, the texture's, this one
    device->Release();
    D3DPRESENT_PARAMETERS pp = params;
    pp.BackBufferWidth = 32;
    // Reset fails while any D3DPOOL_DEFAULT resource is alive. Here it is the 4x4 texture.
    EXPECT_EQ(device->Reset(&pp), D3DERR_INVALIDCALL);
    tex->Release();
    IDirect3DTexture9* managed = nullptr;
    // A managed texture left alive does not block the Reset below.
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
    // ZENABLE is changed before Reset so the test can see Reset restore it.
    ASSERT_EQ(device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE), D3D_OK);
    ASSERT_EQ(device->Reset(&pp), D3D_OK);
    IDirect3DSurface9* bb = BackBuffer();
    D3DSURFACE_DESC desc;
    bb->GetDesc(&desc);
    // The new back buffer takes the 32-pixel width from pp.
    EXPECT_EQ(desc.Width, 32u);
    bb->Release();
    DWORD z = 0;
    device->GetRenderState(D3DRS_ZENABLE, &z);
    EXPECT_EQ(z, (DWORD)D3DZB_TRUE); // states are back to their defaults
    // The managed texture survives Reset and is still released down to 0.
    EXPECT_EQ(managed->Release(), 0u);
}

TEST_F(ResourceTest, TextureMemoryIsATrackedBudget) {
    UINT before = device->GetAvailableTextureMem();
    EXPECT_GT(before, 0u);
    // The reported budget is a whole number of MiB.
    EXPECT_EQ(before % (1u << 20), 0u);
    IDirect3DTexture9* big = nullptr;
    ASSERT_EQ(device->CreateTexture(1024, 1024, 1, 0, D3DFMT_A32B32G32R32F, D3DPOOL_DEFAULT, &big, nullptr),
              D3D_OK);
    // 1024*1024 texels of 16 bytes each is 16 MiB, and that exact amount is charged.
    EXPECT_EQ(before - device->GetAvailableTextureMem(), 16u << 20);
    big->Release();
    // Release gives back exactly what creation charged.
    EXPECT_EQ(device->GetAvailableTextureMem(), before);
    IDirect3DSurface9* sysmem = nullptr;
    ASSERT_EQ(
        device->CreateOffscreenPlainSurface(1024, 1024, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &sysmem, nullptr),
        D3D_OK);
    EXPECT_EQ(device->GetAvailableTextureMem(), before); // system memory is not video memory
    sysmem->Release();
}

// Every render-target format comes back through GetRenderTargetData with the value that was written.
TEST_F(ResourceTest, RenderTargetDataRoundTripsEachFormat) {
    // ARGB(0x40, 0xFF, 0x80, 0x00) gives the float channels R = 1.0, G = 128/255, B = 0 and A =
    // 64/255, the values in the float cases below. The 8-bit cases have zero channels because they
    // are compared against color as a whole.
    const D3DCOLOR color = D3DCOLOR_ARGB(0x40, 0xFF, 0x80, 0x00);
    struct Case {
        D3DFORMAT format;
        int bytes;
        float r, g, b, a; // expected channels in memory order R, G, B, A where applicable
    } cases[] = {
        {D3DFMT_A8R8G8B8, 4, 0, 0, 0, 0},
        {D3DFMT_X8R8G8B8, 4, 0, 0, 0, 0},
        {D3DFMT_A16B16G16R16F, 8, 1.0f, 128 / 255.0f, 0.0f, 64 / 255.0f},
        {D3DFMT_A16B16G16R16, 8, 1.0f, 128 / 255.0f, 0.0f, 64 / 255.0f},
        {D3DFMT_A32B32G32R32F, 16, 1.0f, 128 / 255.0f, 0.0f, 64 / 255.0f},
        {D3DFMT_R32F, 4, 1.0f, 0, 0, 0},
    };
    for (const Case& c : cases) {
        IDirect3DTexture9* tex = nullptr;
        ASSERT_EQ(
            device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, c.format, D3DPOOL_DEFAULT, &tex, nullptr),
            D3D_OK);
        IDirect3DSurface9* surface = nullptr;
        tex->GetSurfaceLevel(0, &surface);
        ASSERT_EQ(device->SetRenderTarget(0, surface), D3D_OK);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, color, 1.0f, 0), D3D_OK);
        std::vector<uint8_t> bytes = ReadBack(surface);
        // ReadBack returns tightly packed rows, so the size is 8*8 times the bytes per pixel.
        ASSERT_EQ(bytes.size(), 8u * 8 * c.bytes);
        // This points at pixel x = 5, y = 3 of the 8-wide image. For A16B16G16R16F that is byte
        // (3*8+5)*8 = 232.
        const uint8_t* p = bytes.data() + (3 * 8 + 5) * c.bytes;
        switch (c.format) {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8: {
            DWORD v;
            memcpy(&v, p, 4);
            // X8R8G8B8 reads back with alpha forced to 0xFF, so 0x40FF8000 becomes 0xFFFF8000.
            EXPECT_EQ(v, c.format == D3DFMT_A8R8G8B8 ? color : (color | 0xFF000000u)) << c.format;
            break;
        }
        case D3DFMT_A16B16G16R16F: {
            uint16_t h[4];
            memcpy(h, p, 8);
            // Index 0 is red and 3 is alpha. Blue, index 2, is not checked. The 1e-3 tolerance
            // absorbs half-float rounding of 128/255.
            EXPECT_NEAR(HalfToFloat(h[0]), c.r, 1e-3);
            EXPECT_NEAR(HalfToFloat(h[1]), c.g, 1e-3);
            EXPECT_NEAR(HalfToFloat(h[3]), c.a, 1e-3);
            break;
        }
        case D3DFMT_A16B16G16R16: {
            uint16_t s[4];
            memcpy(s, p, 8);
            // 8-bit channels widen to 16 bits by multiplying by 257: 0xFF becomes 0xFFFF, 0x80
            // becomes 0x8080 and 0x40 becomes 0x4040.
            EXPECT_EQ(s[0], 0xFFFF);
            EXPECT_EQ(s[1], 0x8080);
            EXPECT_EQ(s[2], 0);
            EXPECT_EQ(s[3], 0x4040);
            break;
        }
        case D3DFMT_A32B32G32R32F: {
            float f[4];
            memcpy(f, p, 16);
            EXPECT_FLOAT_EQ(f[0], c.r);
            EXPECT_FLOAT_EQ(f[1], c.g);
            EXPECT_FLOAT_EQ(f[3], c.a);
            break;
        }
        // Only R32F reaches here. It stores red alone, so it must read 1.0.
        default: {
            float f;
            memcpy(&f, p, 4);
            EXPECT_FLOAT_EQ(f, c.r);
        }
        }
        // Read-back needs a system-memory surface of the same format and size.
        IDirect3DSurface9* wrong = nullptr;
        ASSERT_EQ(device->CreateOffscreenPlainSurface(4, 4, c.format, D3DPOOL_SYSTEMMEM, &wrong, nullptr),
                  D3D_OK);
        // The 4x4 destination does not match the 8x8 target, so the copy is refused even though
        // the format matches.
        EXPECT_EQ(device->GetRenderTargetData(surface, wrong), D3DERR_INVALIDCALL);
        wrong->Release();
        surface->Release();
        tex->Release();
    }
}

TEST_F(ResourceTest, AutoGeneratedMipMapsFollowLevelZero) {
    IDirect3DTexture9* tex = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 0, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex,
                                    nullptr),
              D3D_OK);
    // With AUTOGENMIPMAP and 0 levels, the chain is built but only level 0 is reported and
    // lockable.
    EXPECT_EQ(tex->GetLevelCount(), 1u); // sub-levels are not visible
    IDirect3DSurface9* level1 = nullptr;
    EXPECT_EQ(tex->GetSurfaceLevel(1, &level1), D3DERR_INVALIDCALL);
    // D3DTEXF_NONE is not accepted as a generation filter. LINEAR is accepted and then read back.
    EXPECT_EQ(tex->SetAutoGenFilterType(D3DTEXF_NONE), D3DERR_INVALIDCALL);
    EXPECT_EQ(tex->SetAutoGenFilterType(D3DTEXF_LINEAR), D3D_OK);
    EXPECT_EQ(tex->GetAutoGenFilterType(), D3DTEXF_LINEAR);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
    // Half black, half white: the 1x1 level averages to mid grey.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            ((DWORD*)((uint8_t*)lr.pBits + y * lr.Pitch))[x] = x < 2 ? 0xFF000000 : 0xFFFFFFFF;
    tex->UnlockRect(0);
    // Drawn at 1x1 with mip filtering, the smallest level is sampled.
    device->SetTexture(0, tex);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    // POINT mip filtering picks the 1x1 level for a one-pixel footprint. A black or white result,
    // 0x00 or 0xFF, would mean level 0 was sampled and the generated levels were never built.
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    DrawQuad(9.5f, 9.5f, 1, 1, 0xFFFFFFFF);
    DWORD p = Pixel(10, 10);
    EXPECT_NEAR((int)(p & 0xFF), 0x80, 2) << std::hex << p;
    // A texture without automatic mip-maps has no generation filter to set.
    IDirect3DTexture9* plain = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &plain, nullptr), D3D_OK);
    EXPECT_EQ(plain->SetAutoGenFilterType(D3DTEXF_LINEAR), D3DERR_INVALIDCALL);
    plain->Release();
    device->SetTexture(0, nullptr);
    tex->Release();
}

TEST_F(ResourceTest, VertexBufferLockWritesWhatDrawsRead) {
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(4 * sizeof(ScreenVertex), D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT,
                                         &vb, nullptr),
              D3D_OK);
    void* data = nullptr;
    // A range one byte past the 4-vertex buffer is refused.
    EXPECT_EQ(vb->Lock(0, 4 * sizeof(ScreenVertex) + 1, &data, 0), D3DERR_INVALIDCALL);
    // Offset 0 with size 0 locks the whole buffer.
    ASSERT_EQ(vb->Lock(0, 0, &data, D3DLOCK_DISCARD), D3D_OK);
    // The -0.5 and 63.5 corners put the quad's edges on pixel boundaries, so it covers pixels 0 to
    // 63 on both axes.
    ScreenVertex v[4] = {{-0.5f, -0.5f, 0, 1, 0xFF00FF00, 0, 0},
                         {63.5f, -0.5f, 0, 1, 0xFF00FF00, 1, 0},
                         {-0.5f, 63.5f, 0, 1, 0xFF00FF00, 0, 1},
                         {63.5f, 63.5f, 0, 1, 0xFF00FF00, 1, 1}};
    memcpy(data, v, sizeof v);
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    // SELECTARG2 at stage 0 passes through the vertex colour, so the pixels must read back as
    // exactly that green.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->SetFVF(kScreenFvf);
    device->SetStreamSource(0, vb, 0, sizeof(ScreenVertex));
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    // The two opposite corners show that both triangles of the strip came from the written data.
    EXPECT_EQ(Pixel(0, 0), 0xFF00FF00u);
    EXPECT_EQ(Pixel(63, 63), 0xFF00FF00u);
    device->SetStreamSource(0, nullptr, 0, 0);
    vb->Release();
}

// A dynamic buffer used as a ring: NOOVERWRITE appends behind data that an
// earlier draw read, then a DISCARD lock starts over. Every draw shows what
// was in the buffer when it was made, and no lock allocates another store.
TEST_F(ResourceTest, DynamicBufferAppendsAndDiscardsInOneStore) {
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(8 * sizeof(ScreenVertex), D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, 0,
                                         D3DPOOL_DEFAULT, &vb, nullptr),
              D3D_OK);
    // One store exists right after creation. The check at the end shows the locks below added
    // none.
    EXPECT_EQ(d3d9::GlimmerBufferStoreAllocations(vb), 1u);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->SetFVF(kScreenFvf);
    device->SetStreamSource(0, vb, 0, sizeof(ScreenVertex));
    // A strip over the rectangle [x0, x1) x [y0, y1) in one colour.
    auto write = [&](UINT first, DWORD flags, float x0, float y0, float x1, float y1, D3DCOLOR c) {
        void* data = nullptr;
        ASSERT_EQ(vb->Lock(first * sizeof(ScreenVertex), 4 * sizeof(ScreenVertex), &data, flags), D3D_OK);
        ScreenVertex v[4] = {{x0 - 0.5f, y0 - 0.5f, 0, 1, c, 0, 0},
                             {x1 - 0.5f, y0 - 0.5f, 0, 1, c, 1, 0},
                             {x0 - 0.5f, y1 - 0.5f, 0, 1, c, 0, 1},
                             {x1 - 0.5f, y1 - 0.5f, 0, 1, c, 1, 1}};
        memcpy(data, v, sizeof v);
        ASSERT_EQ(vb->Unlock(), D3D_OK);
    };
    // Draw calls are counted from this snapshot, so draws made before the test do not count.
    const uint64_t draws = d3d9::GlimmerDrawCalls(device);
    write(0, D3DLOCK_DISCARD, 0, 0, 32, 64, 0xFFFF0000); // left half red
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    write(4, D3DLOCK_NOOVERWRITE, 32, 0, 64, 64, 0xFF0000FF); // right half blue, behind the red
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 4, 2), D3D_OK);
    // This rewrites vertices 0 to 3, the red draw's data, with green over [0,16) x [0,16).
    write(0, D3DLOCK_DISCARD, 0, 0, 16, 16, 0xFF00FF00); // a green corner over a discarded store
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    EXPECT_EQ(d3d9::GlimmerDrawCalls(device) - draws, 3u);
    // Pixel (20, 40) lies outside the green corner, so red there shows the first draw used
    // vertices 0 to 3 as they were before the DISCARD rewrite.
    EXPECT_EQ(Pixel(20, 40), 0xFFFF0000u) << "the first draw keeps the data it was made with";
    EXPECT_EQ(Pixel(50, 40), 0xFF0000FFu);
    // Pixel (4, 4) lies inside the green corner, so the third draw read the rewritten vertices.
    EXPECT_EQ(Pixel(4, 4), 0xFF00FF00u);
    EXPECT_EQ(d3d9::GlimmerBufferStoreAllocations(vb), 1u)
        << "a discarding lock of the same size reallocates";
    device->SetStreamSource(0, nullptr, 0, 0);
    vb->Release();
}

} // namespace
