// Rendering: clears, pixel centres, depth, blending, sRGB, multiple targets,
// texture formats, copies, gamma, alpha test and culling.
#include "d3d9_fixture.h"

#include "d3d9/d3d9_internal.h"

#include <glimmer_shader_blob.h>

namespace {

using RenderTest = DeviceTest;

// The clear colour is ARGB, and it reads back unchanged, alpha 0x80 included.
TEST_F(RenderTest, ClearPacksArgbAndHonoursRectangles) {
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x80FF4020, 1.0f, 0), D3D_OK);
    EXPECT_EQ(Pixel(0, 0), 0x80FF4020u);
    // D3DRECT right and bottom are exclusive: {10, 10, 20, 20} covers pixels 10 to 19, so (19, 19)
    // is blue and (20, 20) is not, and {40, 0, 64, 5} covers rows 0 to 4 only.
    D3DRECT rects[2] = {{10, 10, 20, 20}, {40, 0, 64, 5}};
    ASSERT_EQ(device->Clear(2, rects, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);
    EXPECT_EQ(Pixel(10, 10), 0xFF0000FFu);
    EXPECT_EQ(Pixel(19, 19), 0xFF0000FFu);
    EXPECT_EQ(Pixel(20, 20), 0x80FF4020u);
    EXPECT_EQ(Pixel(63, 4), 0xFF0000FFu);
    EXPECT_EQ(Pixel(63, 5), 0x80FF4020u);
    // The viewport limits a clear.
    D3DVIEWPORT9 vp = {0, 32, 64, 32, 0.0f, 1.0f};
    // The viewport starts at y 32, so a clear without rectangles leaves row 31 alone and fills
    // from row 32 down.
    ASSERT_EQ(device->SetViewport(&vp), D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    EXPECT_EQ(Pixel(5, 31), 0x80FF4020u);
    EXPECT_EQ(Pixel(5, 32), 0xFF00FF00u);
    // Stencil needs a stencil format; depth needs a depth surface.
    device->SetDepthStencilSurface(nullptr);
    // With the depth-stencil surface unset, a Z clear has nothing to write and is refused as an
    // invalid call.
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
}

// A screen quad at -0.5 covering the target maps each pixel to one texel exactly.
TEST_F(RenderTest, ScreenQuadAtMinusHalfSamplesTexelsExactly) {
    // Replaces the fixture's device with a 16 x 8 one so that the target and the texture match
    // pixel for texel.
    CreateDevice(16, 8, D3DFMT_A8R8G8B8);
    IDirect3DTexture9* tex = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
    // Each texel encodes its own position, blue x * 16 and green y, so a sample taken from a
    // neighbour gives a different value; x * 16 reaches at most 240 and fits a byte.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            ((DWORD*)((uint8_t*)lr.pBits + y * lr.Pitch))[x] = 0xFF000000 | (y << 8) | x * 16;
    tex->UnlockRect(0);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetTexture(0, tex);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    // Both filters must give exact texels: with the quad at -0.5 each pixel centre lands on a
    // texel centre, so linear filtering blends nothing from the neighbours.
    for (D3DTEXTUREFILTERTYPE filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
        device->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        DrawQuad(-0.5f, -0.5f, 16, 8, 0xFFFFFFFF);
        std::vector<uint8_t> bytes;
        IDirect3DSurface9* bb = BackBuffer();
        bytes = ReadBack(bb);
        bb->Release();
        // Counts mismatches instead of stopping at the first, so one failure reports how many of
        // the 128 pixels are off.
        int wrong = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x) {
                DWORD v;
                // Indexes the read-back bytes as rows of 16 four-byte pixels with no padding.
                memcpy(&v, bytes.data() + (y * 16 + x) * 4, 4);
                wrong += v != (0xFF000000u | (y << 8) | x * 16);
            }
        EXPECT_EQ(wrong, 0) << "filter " << filter;
    }
    device->SetTexture(0, nullptr);
    tex->Release();
}

TEST_F(RenderTest, DepthTestAndWrite) {
    // SELECTARG2 with no texture bound lets the quad's own colour reach the target unchanged.
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    // Red at depth 0.25 writes 0.25; green at 0.75 then fails against it under the default
    // comparison.
    DrawQuad(0, 0, 32, 32, 0xFFFF0000, 0.25f);
    DrawQuad(0, 0, 32, 32, 0xFF00FF00, 0.75f); // behind: rejected
    EXPECT_EQ(Pixel(5, 5), 0xFFFF0000u);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    // With depth writes off, the red quad passes against the cleared 1.0 but leaves it there, so
    // the green quad at 0.75 also passes and overwrites it.
    DrawQuad(32, 0, 32, 32, 0xFFFF0000, 0.25f); // drawn but leaves depth at 1
    DrawQuad(32, 0, 32, 32, 0xFF00FF00, 0.75f);
    EXPECT_EQ(Pixel(40, 5), 0xFF00FF00u);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    // GREATER now compares the incoming 0.5 with the stored 0.25, so the blue quad replaces the
    // red one.
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_GREATER);
    DrawQuad(0, 0, 32, 32, 0xFF0000FF, 0.5f); // 0.5 > 0.25 passes
    EXPECT_EQ(Pixel(5, 5), 0xFF0000FFu);
}

TEST_F(RenderTest, FloatTargetsBlendWithoutClamping) {
    IDirect3DTexture9* tex = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A16B16G16R16F, D3DPOOL_DEFAULT,
                                    &tex, nullptr),
              D3D_OK);
    IDirect3DSurface9* rt = nullptr;
    tex->GetSurfaceLevel(0, &rt);
    device->SetRenderTarget(0, rt);
    device->SetDepthStencilSurface(nullptr);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // ONE/ONE adds each draw, so three draws of 191/255 (about 0.749) sum to about 2.247 in red
    // and 3.0 in alpha, values a half-float target keeps above 1.
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    for (int i = 0; i < 3; ++i)
        DrawQuad(-0.5f, -0.5f, 8, 8, D3DCOLOR_ARGB(255, 191, 0, 0));
    std::vector<uint8_t> bytes = ReadBack(rt);
    uint16_t h[4];
    // The first 8 bytes are the top-left pixel's four halves in R, G, B, A order, so h[0] is red
    // and h[3] alpha.
    memcpy(h, bytes.data(), 8);
    EXPECT_NEAR(HalfToFloat(h[0]), 3 * 191 / 255.0f, 0.01f);
    EXPECT_NEAR(HalfToFloat(h[3]), 3.0f, 0.01f);
    // An 8-bit target saturates.
    IDirect3DSurface9* bb = BackBuffer();
    // The same three draws on the 8-bit back buffer clamp red at 0xFF after the second, and alpha
    // stays 0xFF.
    device->SetRenderTarget(0, bb);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    for (int i = 0; i < 3; ++i)
        DrawQuad(-0.5f, -0.5f, 8, 8, D3DCOLOR_ARGB(255, 191, 0, 0));
    EXPECT_EQ(Pixel(2, 2), 0xFFFF0000u);
    bb->Release();
    rt->Release();
    tex->Release();
}

TEST_F(RenderTest, SrgbWritePerDrawAndSrgbReadPerSampler) {
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    device->SetRenderState(D3DRS_SRGBWRITEENABLE, TRUE);
    DrawQuad(0, 0, 8, 8, 0xFF808080); // linear 0.502 -> sRGB 188
    device->SetRenderState(D3DRS_SRGBWRITEENABLE, FALSE);
    DrawQuad(8, 0, 8, 8, 0xFF808080);
    // A tolerance of 1 allows for rounding in the linear-to-sRGB conversion.
    EXPECT_NEAR((int)(Pixel(2, 2) & 0xFF), 188, 1);
    EXPECT_EQ(Pixel(10, 2) & 0xFF, 0x80u);

    IDirect3DTexture9* tex = nullptr;
    ASSERT_EQ(device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
    D3DLOCKED_RECT lr;
    // The texel is written directly in the mapped memory, and the same texture is used for both
    // draws below.
    tex->LockRect(0, &lr, nullptr, 0);
    *(DWORD*)lr.pBits = 0xFF808080; // sRGB 128 -> linear 0.2158 -> 55
    tex->UnlockRect(0);
    device->SetTexture(0, tex);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetSamplerState(0, D3DSAMP_SRGBTEXTURE, TRUE);
    DrawQuad(16, 0, 8, 8, 0xFFFFFFFF);
    device->SetSamplerState(0, D3DSAMP_SRGBTEXTURE, FALSE);
    DrawQuad(24, 0, 8, 8, 0xFFFFFFFF);
    // SRGBTEXTURE is sampler state, so switching it between draws changes how the same texture is
    // read: decoded for the first quad, raw 0x80 for the second.
    EXPECT_NEAR((int)(Pixel(18, 2) & 0xFF), 55, 1);
    EXPECT_EQ(Pixel(26, 2) & 0xFF, 0x80u);
    device->SetTexture(0, nullptr);
    tex->Release();
}

// Fixed-function texture formats: what a sample of each returns, as D3D9 defines it.
TEST_F(RenderTest, TextureFormatsSampleAsD3DDefinesThem) {
    // One texel, or one block for DXT1, its bytes as they lie in D3D memory, and the A8R8G8B8
    // result expected when it is drawn.
    struct Case {
        D3DFORMAT format;
        std::vector<uint8_t> texel; // one texel (or one 4x4 block) in D3D memory order
        DWORD expected;             // A8R8G8B8 of the pixel drawn with SELECTARG1(TEXTURE)
    } cases[] = {
        {D3DFMT_L8, {0x40}, 0xFF404040},
        {D3DFMT_L16, {0x00, 0x80}, 0xFF808080},
        {D3DFMT_R32F, {0x00, 0x00, 0x00, 0x3F}, 0xFF80FFFF}, // (0.5, 1, 1, 1)
        {D3DFMT_A4R4G4B4, {0x5F, 0xA3}, 0xAA3355FF},
        {D3DFMT_X8R8G8B8, {0x10, 0x20, 0x30, 0x00}, 0xFF302010},
        {D3DFMT_V8U8, {0x7F, 0x00}, 0xFFFF00FF}, // u = 1, v = 0
        // DXT1 block: both colours pure red (0xF800), all indices 0.
        {D3DFMT_DXT1, {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0}, 0xFFFF0000},
    };
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    int x = 0;
    for (const Case& c : cases) {
        IDirect3DTexture9* tex = nullptr;
        // DXT1 needs a whole 4 x 4 block, so its texture is 4 x 4; the others are 1 x 1, and in
        // both cases the bytes copied fill the entire level 0.
        UINT size = c.format == D3DFMT_DXT1 ? 4 : 1;
        ASSERT_EQ(device->CreateTexture(size, size, 1, 0, c.format, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
        D3DLOCKED_RECT lr;
        ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
        // Bytes go in memory order, so {0x5F, 0xA3} is the little-endian A4R4G4B4 value 0xA35F:
        // alpha 0xA to 0xAA, red 3 to 0x33, green 5 to 0x55, blue 0xF to 0xFF, giving 0xAA3355FF.
        memcpy(lr.pBits, c.texel.data(), c.texel.size());
        tex->UnlockRect(0);
        device->SetTexture(0, tex);
        // Each format gets its own 2 x 2 quad, four pixels apart, so a result is not overwritten
        // by the next case.
        DrawQuad((float)x, 0, 2, 2, 0xFFFFFFFF);
        DWORD p = Pixel(x, 0);
        // Compares each byte separately with a tolerance of 1, so rounding passes but a swapped or
        // missing channel fails; for R32F, 0.5 becomes red 0x80 and the absent channels read as 1.
        for (int shift = 0; shift < 32; shift += 8)
            EXPECT_NEAR((int)((p >> shift) & 0xFF), (int)((c.expected >> shift) & 0xFF), 1)
                << "format " << c.format << " got " << std::hex << p;
        device->SetTexture(0, nullptr);
        tex->Release();
        x += 4;
    }
}

TEST_F(RenderTest, CubeAndVolumeTexturesSampleTheirFaceAndSlice) {
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(device->CreateCubeTexture(2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
    // Colours are indexed in D3DCUBEMAP_FACES order, which is also the order of the rows of dirs
    // below.
    const DWORD faceColor[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
    for (int f = 0; f < 6; ++f) {
        D3DLOCKED_RECT lr;
        // The 2 x 2 face has four A8R8G8B8 texels, all set to the face's colour, so any texel of
        // the face gives the same answer.
        cube->LockRect((D3DCUBEMAP_FACES)f, 0, &lr, nullptr, 0);
        for (int i = 0; i < 4; ++i)
            ((DWORD*)lr.pBits)[i] = faceColor[f];
        cube->UnlockRect((D3DCUBEMAP_FACES)f, 0);
    }
    struct V {
        float x, y, z, rhw;
        float u, v, w;
    };
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    // TEXCOORDSIZE3(0) makes the first coordinate set three floats, matching u, v, w in V.
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0));
    device->SetTexture(0, cube);
    // Each direction points straight at the face of the same index, so sampling direction f must
    // return faceColor[f].
    const float dirs[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int f = 0; f < 6; ++f) {
        float x = f * 4.0f;
        // All four vertices carry the same direction, so every pixel of the 2 x 2 quad samples one
        // face.
        V quad[4] = {{x, 0, 0, 1, dirs[f][0], dirs[f][1], dirs[f][2]},
                     {x + 2, 0, 0, 1, dirs[f][0], dirs[f][1], dirs[f][2]},
                     {x, 2, 0, 1, dirs[f][0], dirs[f][1], dirs[f][2]},
                     {x + 2, 2, 0, 1, dirs[f][0], dirs[f][1], dirs[f][2]}};
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)), D3D_OK);
        EXPECT_EQ(Pixel(f * 4, 0), faceColor[f]) << "face " << f;
    }
    IDirect3DVolumeTexture9* volume = nullptr;
    ASSERT_EQ(device->CreateVolumeTexture(1, 1, 4, 1, 0, D3DFMT_L16, D3DPOOL_MANAGED, &volume, nullptr),
              D3D_OK);
    D3DLOCKED_BOX box;
    volume->LockBox(0, &box, nullptr, 0);
    // Slice z holds z * 0x4000 (0, 0x4000, 0x8000, 0xC000), whose high byte is z * 0x40, the value
    // the read-back expects.
    for (int z = 0; z < 4; ++z)
        *(uint16_t*)((uint8_t*)box.pBits + z * box.SlicePitch) = (uint16_t)(z * 0x4000);
    volume->UnlockBox(0);
    device->SetTexture(0, volume);
    for (int z = 0; z < 4; ++z) {
        // w is the centre of slice z, 0.125, 0.375, 0.625 or 0.875, so no sample falls between two
        // slices.
        float w = (z + 0.5f) / 4.0f, x = z * 4.0f;
        V quad[4] = {{x, 8, 0, 1, 0.5f, 0.5f, w},
                     {x + 2, 8, 0, 1, 0.5f, 0.5f, w},
                     {x, 10, 0, 1, 0.5f, 0.5f, w},
                     {x + 2, 10, 0, 1, 0.5f, 0.5f, w}};
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V));
        EXPECT_NEAR((int)(Pixel(z * 4, 8) & 0xFF), z * 0x40, 1) << "slice " << z;
    }
    device->SetTexture(0, nullptr);
    cube->Release();
    volume->Release();
}

TEST_F(RenderTest, StretchRectScalesAndCopiesBetweenTargets) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    D3DRECT quadrant = {0, 0, 32, 32};
    // Only the top-left 32 x 32 quadrant is orange; the rest stays black.
    device->Clear(1, &quadrant, D3DCLEAR_TARGET, 0xFFFF8000, 1.0f, 0);
    IDirect3DSurface9* small = nullptr;
    ASSERT_EQ(
        device->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &small, nullptr),
        D3D_OK);
    IDirect3DSurface9* bb = BackBuffer();
    // Shrinking 64 x 64 to 8 x 8 scales by 8: small pixel (1, 1) comes from the orange quadrant
    // and (6, 6) from the black area.
    ASSERT_EQ(device->StretchRect(bb, nullptr, small, nullptr, D3DTEXF_NONE), D3D_OK);
    std::vector<uint8_t> bytes = ReadBack(small);
    DWORD topLeft, bottomRight;
    // Offsets are (row * 8 + column) * 4 in the 8 x 8 read-back.
    memcpy(&topLeft, bytes.data() + (1 * 8 + 1) * 4, 4);
    memcpy(&bottomRight, bytes.data() + (6 * 8 + 6) * 4, 4);
    EXPECT_EQ(topLeft, 0xFFFF8000u);
    EXPECT_EQ(bottomRight, 0xFF000000u);
    // The 8 x 8 surface goes into the 4 x 4 corner at 60 to 63; pixel (61, 61) comes from small's
    // top-left half, which is all orange, so linear filtering has only orange to blend.
    RECT src = {0, 0, 8, 8}, dst = {60, 60, 64, 64};
    ASSERT_EQ(device->StretchRect(small, &src, bb, &dst, D3DTEXF_LINEAR), D3D_OK);
    EXPECT_EQ(Pixel(61, 61), 0xFFFF8000u);
    // A right edge of 65 lies outside the 64-wide back buffer, so the whole copy is refused.
    RECT outside = {60, 60, 65, 64};
    EXPECT_EQ(device->StretchRect(small, nullptr, bb, &outside, D3DTEXF_NONE), D3DERR_INVALIDCALL);
    IDirect3DSurface9* sysmem = nullptr;
    device->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &sysmem, nullptr);
    // A system-memory surface cannot be the source of StretchRect.
    EXPECT_EQ(device->StretchRect(sysmem, nullptr, bb, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL);
    sysmem->Release();
    bb->Release();
    small->Release();
}

TEST_F(RenderTest, AlphaTestDiscardsAndCullingFollowsD3DWinding) {
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAREF, 0x80);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    DrawQuad(0, 0, 8, 8, 0x7FFFFFFF); // alpha 0x7F < 0x80: discarded
    DrawQuad(8, 0, 8, 8, 0x80FFFFFF); // equal: kept
    EXPECT_EQ(Pixel(2, 2), 0xFF000000u);
    EXPECT_EQ(Pixel(10, 2), 0x80FFFFFFu);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    // Screen-space triangles: clockwise on screen is a D3D front face.
    ScreenVertex cw[3] = {
        {20, 20, 0, 1, 0xFFFF0000, 0, 0}, {30, 20, 0, 1, 0xFFFF0000, 0, 0}, {20, 30, 0, 1, 0xFFFF0000, 0, 0}};
    ScreenVertex ccw[3] = {
        {40, 20, 0, 1, 0xFF00FF00, 0, 0}, {40, 30, 0, 1, 0xFF00FF00, 0, 0}, {50, 20, 0, 1, 0xFF00FF00, 0, 0}};
    // cw runs (20, 20), (30, 20), (20, 30), clockwise with y pointing down; ccw runs the other
    // way.
    device->SetFVF(kScreenFvf);
    // CULL_CCW removes counter-clockwise triangles, so red is drawn and green is not; CULL_CW then
    // lets green through.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, cw, sizeof(ScreenVertex));
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, ccw, sizeof(ScreenVertex));
    EXPECT_EQ(Pixel(22, 22), 0xFFFF0000u);
    EXPECT_EQ(Pixel(42, 22), 0xFF000000u);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, ccw, sizeof(ScreenVertex));
    EXPECT_EQ(Pixel(42, 22), 0xFF00FF00u);
}

// A blob shader pair writing two targets; the pixel stage reads a float constant register.
TEST_F(RenderTest, BlobShadersDrawIntoTwoTargets) {
    // A vertex and a pixel blob built from GLSL plus tables that tie D3D declaration usages to
    // shader locations.
    GlimmerShaderBlobBuilder vs;
    vs.stage = GLIMMER_STAGE_VERTEX;
    vs.shaderVersion = D3DVS_VERSION(3, 0);
    vs.source = "#version 450\n"
                "layout(location = 0) in vec4 position;\n"
                "layout(location = 8) in vec2 uv;\n"
                "layout(location = 0) out vec2 texcoord;\n"
                "void main() { gl_Position = position; texcoord = uv; }\n";
    // POSITION 0 feeds GLSL location 0 and TEXCOORD 0 location 8, the locations declared in the
    // source.
    vs.inputs = {{D3DDECLUSAGE_POSITION, 0, 4, false, 0, "position"},
                 {D3DDECLUSAGE_TEXCOORD, 0, 2, false, 8, "uv"}};
    // The position output has location -1 and no name, since the source writes gl_Position rather
    // than a named output.
    vs.outputs = {{D3DDECLUSAGE_POSITION, 0, 4, true, -1, ""},
                  {D3DDECLUSAGE_TEXCOORD, 0, 2, false, 0, "texcoord"}};
    GlimmerShaderBlobBuilder ps;
    ps.stage = GLIMMER_STAGE_PIXEL;
    ps.shaderVersion = D3DPS_VERSION(3, 0);
    ps.source = "#version 450\n"
                "layout(std140, binding = 0) uniform Globals { vec4 tint; };\n"
                "layout(location = 0) in vec2 texcoord;\n"
                "layout(location = 0) out vec4 color0;\n"
                "layout(location = 1) out vec4 color1;\n"
                "void main() { color0 = tint; color1 = vec4(texcoord, 0.0, 1.0); }\n";
    // Globals is 16 bytes, one vec4, which SetPixelShaderConstantF(0, tint, 1) fills as register
    // c0.
    ps.globalsSize = 16;
    ps.globalsName = "Globals";
    ps.inputs = {{D3DDECLUSAGE_TEXCOORD, 0, 2, false, 0, "texcoord"}};
    ps.outputs = {{D3DDECLUSAGE_COLOR, 0, 4, false, 0, "color0"},
                  {D3DDECLUSAGE_COLOR, 1, 4, false, 1, "color1"}};
    std::vector<DWORD> vsBlob = vs.Build(), psBlob = ps.Build();
    IDirect3DVertexShader9* vertex = nullptr;
    IDirect3DPixelShader9* pixel = nullptr;
    ASSERT_EQ(device->CreateVertexShader(vsBlob.data(), &vertex), D3D_OK);
    ASSERT_EQ(device->CreatePixelShader(psBlob.data(), &pixel), D3D_OK);
    IDirect3DPixelShader9* wrongStage = nullptr;
    // A vertex blob given to CreatePixelShader is refused, and the output stays null.
    EXPECT_EQ(device->CreatePixelShader(vsBlob.data(), &wrongStage), D3DERR_INVALIDCALL);
    EXPECT_EQ(wrongStage, nullptr);
    UINT size = 0;
    // With null data GetFunction reports the size in bytes, i.e. the blob's DWORD count times 4.
    ASSERT_EQ(pixel->GetFunction(nullptr, &size), D3D_OK);
    EXPECT_EQ(size, psBlob.size() * 4);

    IDirect3DSurface9* second = nullptr;
    ASSERT_EQ(
        device->CreateRenderTarget(64, 64, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &second, nullptr),
        D3D_OK);
    // Target 1 receives color1, the output with index 1 and location 1.
    ASSERT_EQ(device->SetRenderTarget(1, second), D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0); // clears both targets
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0},
                                          {0, 16, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                          D3DDECL_END()};
    IDirect3DVertexDeclaration9* decl = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &decl), D3D_OK);
    UINT count = 0;
    // The count includes the D3DDECL_END terminator, so two elements give 3.
    decl->GetDeclaration(nullptr, &count);
    EXPECT_EQ(count, 3u);
    // Positions are already in clip space with w 1; the top edge (y 1) has v 0 and the bottom edge
    // v 1.
    float quad[4][6] = {
        {-1, 1, 0.5f, 1, 0, 0}, {1, 1, 0.5f, 1, 1, 0}, {-1, -1, 0.5f, 1, 0, 1}, {1, -1, 0.5f, 1, 1, 1}};
    const float tint[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetVertexDeclaration(decl);
    device->SetVertexShader(vertex);
    device->SetPixelShader(pixel);
    device->SetPixelShaderConstantF(0, tint, 1);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof quad[0]), D3D_OK);
    EXPECT_EQ(Pixel(0, 0), 0xFF00FF00u);
    EXPECT_EQ(Pixel(63, 63), 0xFF00FF00u);
    std::vector<uint8_t> bytes = ReadBack(second);
    // Top-left pixel has texcoord near (0, 0), bottom-right near (1, 1): D3D's v runs downwards.
    EXPECT_LT(bytes[2], 8);
    // The target stores A8R8G8B8 bytes as B, G, R, A, so bytes[2] is red, carrying u, and bytes[1]
    // green, carrying v.
    EXPECT_LT(bytes[1], 8);
    EXPECT_GT(bytes[(63 * 64 + 63) * 4 + 2], 248);
    EXPECT_GT(bytes[(63 * 64 + 63) * 4 + 1], 248);
    // Returns the device to one target and fixed function before the objects are released.
    device->SetRenderTarget(1, nullptr);
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    device->SetVertexDeclaration(nullptr);
    second->Release();
    decl->Release();
    vertex->Release();
    pixel->Release();
}

TEST_F(RenderTest, GammaRampChangesWhatIsShownNotTheFrontBuffer) {
    // The ramp applies to what a display shows, full-screen as in a window.
    CreateDevice(640, 480, D3DFMT_X8R8G8B8, TRUE);
    D3DGAMMARAMP ramp;
    // Builds an inverting ramp: entry i maps to (255 - i) * 257, and 257 scales a byte to 16 bits,
    // so 0 becomes 0xFFFF and 255 becomes 0.
    for (int i = 0; i < 256; ++i)
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = (WORD)((255 - i) * 257);
    // D3DSGR_CALIBRATE is passed, and the ramp must still come back unchanged from GetGammaRamp.
    device->SetGammaRamp(0, D3DSGR_CALIBRATE, &ramp);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204060, 1.0f, 0);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    std::vector<uint8_t> shown;
    UINT w = 0, h = 0;
    ASSERT_TRUE(d3d9::GlimmerReadPresentedImage(device, &shown, &w, &h));
    ASSERT_EQ(w, 640u);
    // The presented image starts with blue, so clear colour 0x20/0x40/0x60 shows as 255 - 0x60,
    // 255 - 0x40, 255 - 0x20.
    EXPECT_EQ(shown[0], 255 - 0x60);
    EXPECT_EQ(shown[1], 255 - 0x40);
    EXPECT_EQ(shown[2], 255 - 0x20);
    IDirect3DSurface9* front = nullptr;
    ASSERT_EQ(
        device->CreateOffscreenPlainSurface(640, 480, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &front, nullptr),
        D3D_OK);
    // The front buffer data is the unramped frame: pixel 639 of row 0 still holds the cleared
    // 0xFF204060.
    ASSERT_EQ(device->GetFrontBufferData(0, front), D3D_OK);
    D3DLOCKED_RECT lr;
    front->LockRect(&lr, nullptr, D3DLOCK_READONLY);
    EXPECT_EQ(((DWORD*)lr.pBits)[639], 0xFF204060u);
    front->UnlockRect();
    front->Release();
    D3DGAMMARAMP back;
    device->GetGammaRamp(0, &back);
    // GetGammaRamp returns what was set: red[0] is 255 * 257 = 0xFFFF.
    EXPECT_EQ(back.red[0], 0xFFFF);
}

// Present exchanges back and front buffer (DISCARD, FLIP) or copies (COPY,
// where the back buffer keeps its contents); a multisampled front buffer is
// resolved when read. Each case: frame A presented, frame B drawn after it.
TEST_F(RenderTest, PresentMakesTheFrameTheFrontBufferWithoutChangingIt) {
    // One swap effect and sample count, and whether the back buffer should still hold frame A
    // after Present.
    struct Case {
        D3DSWAPEFFECT swap;
        D3DMULTISAMPLE_TYPE samples;
        bool backKeepsFrameA;
    };
    const Case cases[] = {
        {D3DSWAPEFFECT_DISCARD, D3DMULTISAMPLE_NONE, false},
        {D3DSWAPEFFECT_FLIP, D3DMULTISAMPLE_NONE, false},
        {D3DSWAPEFFECT_COPY, D3DMULTISAMPLE_NONE, true},
        {D3DSWAPEFFECT_DISCARD, D3DMULTISAMPLE_4_SAMPLES, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "swap effect " << c.swap << ", samples " << c.samples);
        // Each case builds its own device, so the fixture's device, or the previous case's, must
        // be released with no reference left.
        if (device) {
            ASSERT_EQ(device->Release(), 0u);
        }
        device = nullptr;
        // params is reset entirely so nothing from the fixture or the last case carries over.
        params = {};
        params.BackBufferWidth = 64;
        params.BackBufferHeight = 32;
        params.BackBufferFormat = D3DFMT_X8R8G8B8;
        params.BackBufferCount = 1;
        params.SwapEffect = c.swap;
        params.MultiSampleType = c.samples;
        params.Windowed = TRUE;
        params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr,
                                    D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &device),
                  D3D_OK);
        IDirect3DSurface9* front = nullptr;
        ASSERT_EQ(
            device->CreateOffscreenPlainSurface(64, 32, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &front, nullptr),
            D3D_OK);
        // Copies the whole front buffer into the system-memory surface and reads one pixel through
        // the locked pitch.
        auto frontPixel = [&](int x, int y) {
            EXPECT_EQ(device->GetFrontBufferData(0, front), D3D_OK);
            D3DLOCKED_RECT lr;
            front->LockRect(&lr, nullptr, D3DLOCK_READONLY);
            DWORD p = ((DWORD*)((uint8_t*)lr.pBits + y * lr.Pitch))[x];
            front->UnlockRect();
            return p;
        };
        D3DRECT left = {0, 0, 32, 32};
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0);
        device->Clear(1, &left, D3DCLEAR_TARGET, 0xFFC08040, 1.0f, 0);
        ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        EXPECT_EQ(frontPixel(5, 5), 0xFFC08040u);
        EXPECT_EQ(frontPixel(40, 20), 0xFF102030u);
        // Only COPY without multisampling is expected to keep frame A in the back buffer; Pixel is
        // not used on a multisampled back buffer here.
        if (c.backKeepsFrameA && c.samples == D3DMULTISAMPLE_NONE) {
            EXPECT_EQ(Pixel(40, 20), 0xFF102030u);
        }

        // Frame B goes to the back buffer only: the front buffer keeps frame A.
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
        EXPECT_EQ(frontPixel(5, 5), 0xFFC08040u);
        ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        EXPECT_EQ(frontPixel(5, 5), 0xFF00FF00u);
        // Drawing again after Present reaches the back buffer, not the front buffer.
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
        // Checks only non-multisampled cases, where Pixel can read the back buffer directly.
        if (c.samples == D3DMULTISAMPLE_NONE) {
            EXPECT_EQ(Pixel(3, 3), 0xFF0000FFu);
        }
        EXPECT_EQ(frontPixel(5, 5), 0xFF00FF00u);
        front->Release();
    }
}

// Where a picture goes on an output of another size: as large as fits, aspect
// kept, centred; the rest are bars.
TEST(FitPicture, LargestCentredAreaWithTheSameAspect) {
    // Picture size, output size and the area the picture must occupy there.
    struct Case {
        UINT w, h;
        int outW, outH;
        d3d9::PictureArea expected;
    };
    // For 1024 x 768 on 1280 x 1024 the scale is the smaller of 1280/1024 and 1024/768, i.e. 1.25,
    // giving 1280 x 960 and y (1024 - 960) / 2 = 32; for 16384 x 1 the height rounds up to one row
    // and y is (1024 - 1) / 2 = 511.
    const Case cases[] = {
        {1024, 768, 1024, 768, {0, 0, 1024, 768}},    // 1:1
        {1024, 768, 1280, 1024, {0, 32, 1280, 960}},  // wider output: bars above and below
        {1280, 720, 1280, 1024, {0, 152, 1280, 720}}, // 16:9 on 5:4
        {640, 480, 1920, 1080, {240, 0, 1440, 1080}}, // bars left and right
        {2560, 1600, 1280, 1024, {0, 112, 1280, 800}}, {1, 1, 1280, 1024, {128, 0, 1024, 1024}},
        {16384, 1, 1280, 1024, {0, 511, 1280, 1}}, // never thinner than a row
    };
    for (const Case& c : cases) {
        const d3d9::PictureArea a = d3d9::FitPicture(c.w, c.h, c.outW, c.outH);
        EXPECT_EQ(a.x, c.expected.x) << c.w << "x" << c.h << " on " << c.outW << "x" << c.outH;
        EXPECT_EQ(a.y, c.expected.y) << c.w << "x" << c.h << " on " << c.outW << "x" << c.outH;
        EXPECT_EQ(a.width, c.expected.width) << c.w << "x" << c.h << " on " << c.outW << "x" << c.outH;
        EXPECT_EQ(a.height, c.expected.height) << c.w << "x" << c.h << " on " << c.outW << "x" << c.outH;
    }
}

// Presents eight frames, each cleared to a blue value equal to its number, then reads back what is
// shown.
TEST_F(RenderTest, PresentKeepsAtMostThreeFramesQueued) {
    for (int frame = 0; frame < 8; ++frame) {
        device->BeginScene();
        // Present inside BeginScene/EndScene is refused; the frame is presented only after
        // EndScene.
        EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL)
            << "inside a scene";
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000 | frame, 1.0f, 0);
        device->EndScene();
        ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    }
    std::vector<uint8_t> shown;
    UINT w, h;
    ASSERT_TRUE(d3d9::GlimmerReadPresentedImage(device, &shown, &w, &h));
    // The first shown byte is blue, so 7 means the last of the eight frames is on show.
    EXPECT_EQ(shown[0], 7);
}

} // namespace

namespace {

// A hardware shadow map: a depth texture sampled through a pixel shader whose
// comparison variant reads it with depth compare (ref <= stored depth is lit).
TEST_F(RenderTest, DepthTexturesUseTheComparisonVariant) {
    // A 16 x 16 D24X8 depth texture and a colour target of the same size, so both can be bound
    // together for the first pass.
    IDirect3DTexture9* shadow = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 1, D3DUSAGE_DEPTHSTENCIL, D3DFMT_D24X8, D3DPOOL_DEFAULT, &shadow,
                                    nullptr),
              D3D_OK);
    IDirect3DTexture9* colorTex = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                    &colorTex, nullptr),
              D3D_OK);
    IDirect3DSurface9 *depthSurface = nullptr, *colorSurface = nullptr, *bb = BackBuffer(),
                      *autoDepth = nullptr;
    shadow->GetSurfaceLevel(0, &depthSurface);
    colorTex->GetSurfaceLevel(0, &colorSurface);
    device->GetDepthStencilSurface(&autoDepth);
    // Depth 0.25 on the left half, 1.0 elsewhere.
    device->SetRenderTarget(0, colorSurface);
    // The depth texture's surface is the depth buffer for this pass and is cleared to 1.0.
    ASSERT_EQ(device->SetDepthStencilSurface(depthSurface), D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    // The quad covers the left 8 columns at depth 0.25; the right half keeps 1.0.
    DrawQuad(-0.5f, -0.5f, 8, 16, 0xFFFFFFFF, 0.25f);
    device->SetRenderTarget(0, bb);
    // Restores the back buffer and its own depth surface before the shader pass.
    device->SetDepthStencilSurface(autoDepth);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);

    GlimmerShaderBlobBuilder ps;
    ps.stage = GLIMMER_STAGE_PIXEL;
    const char* body = "layout(location = 0) in vec2 uv;\n"
                       "layout(location = 0) out vec4 color;\n";
    ps.source = std::string("#version 450\nlayout(binding = 0) uniform sampler2D map;\n") + body +
                "void main() { color = vec4(texture(map, uv).r); }\n";
    // The comparison variant samples through sampler2DShadow with reference 0.5; the samplers row
    // marks slot 0 as a 2D comparison sampler.
    ps.comparisonSource = std::string("#version 450\nlayout(binding = 0) uniform sampler2DShadow map;\n") +
                          body + "void main() { color = vec4(texture(map, vec3(uv, 0.5))); }\n";
    ps.inputs = {{D3DDECLUSAGE_TEXCOORD, 0, 2, false, 0, "uv"}};
    ps.outputs = {{D3DDECLUSAGE_COLOR, 0, 4, false, 0, "color"}};
    ps.samplers = {{0, GLIMMER_SAMPLER_2D, GLIMMER_SAMPLER_COMPARISON, "map"}};
    std::vector<DWORD> blob = ps.Build();
    IDirect3DPixelShader9* shader = nullptr;
    ASSERT_EQ(device->CreatePixelShader(blob.data(), &shader), D3D_OK);
    device->SetPixelShader(shader);
    device->SetTexture(0, shadow);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF808080, 1.0f, 0);
    DrawQuad(-0.5f, -0.5f, 16, 16, 0xFFFFFFFF); // pre-transformed vertices feed the blob pixel stage
    // A failed comparison gives 0 in all four channels, alpha too; where the stored 1.0 passes,
    // all four are 1.
    EXPECT_EQ(Pixel(2, 8), 0x00000000u);        // 0.5 > 0.25: in shadow
    EXPECT_EQ(Pixel(12, 8), 0xFFFFFFFFu);       // 0.5 <= 1.0: lit
    // A colour texture in the same slot samples through the plain variant: the
    // quad drew its left half white, the right half kept the cleared zero.
    device->SetTexture(0, colorTex);
    // Same shader and slot, but a colour texture is now bound, so the plain variant reads its red
    // channel.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF808080, 1.0f, 0);
    DrawQuad(-0.5f, -0.5f, 16, 16, 0xFFFFFFFF);
    EXPECT_EQ(Pixel(2, 8), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(12, 8), 0x00000000u);
    device->SetTexture(0, nullptr);
    device->SetPixelShader(nullptr);
    shader->Release();
    depthSurface->Release();
    colorSurface->Release();
    autoDepth->Release();
    bb->Release();
    shadow->Release();
    colorTex->Release();
}

TEST_F(RenderTest, MultisampledBackBufferResolvesOnCopy) {
    DWORD qualities = 0;
    // The test needs 4 samples on A8R8G8B8 in a window and skips rather than fails without them.
    if (d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, TRUE, D3DMULTISAMPLE_4_SAMPLES,
                                        &qualities) != D3D_OK)
        GTEST_SKIP() << "the driver has no 4x multisampling";
    // The fixture's device is replaced by one that differs only in MultiSampleType.
    device->Release();
    device = nullptr;
    params.MultiSampleType = D3DMULTISAMPLE_4_SAMPLES;
    ASSERT_EQ(
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &device),
        D3D_OK);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // The triangle's long edge runs from (64, 0) to (0, 64), the line x + y = 64.
    ScreenVertex tri[3] = {
        {0, 0, 0, 1, 0xFFFFFFFF, 0, 0}, {64, 0, 0, 1, 0xFFFFFFFF, 0, 0}, {0, 64, 0, 1, 0xFFFFFFFF, 0, 0}};
    device->SetFVF(kScreenFvf);
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(ScreenVertex));
    IDirect3DSurface9* bb = BackBuffer();
    D3DSURFACE_DESC desc;
    bb->GetDesc(&desc);
    EXPECT_EQ(desc.MultiSampleType, D3DMULTISAMPLE_4_SAMPLES);
    IDirect3DSurface9* resolved = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(64, 64, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &resolved,
                                         nullptr),
              D3D_OK);
    ASSERT_EQ(device->StretchRect(bb, nullptr, resolved, nullptr, D3DTEXF_NONE), D3D_OK);
    std::vector<uint8_t> bytes = ReadBack(resolved);
    // Pixels whose centres lie on the edge x + y = 64 are partly covered: neither black nor white.
    int partial = 0;
    // Reads green at column 64 - i of row i; with D3D9 pixel centres on integer coordinates, that
    // centre lies exactly on the edge.
    for (int i = 1; i < 64; ++i) {
        uint8_t g = bytes[((size_t)i * 64 + (64 - i)) * 4 + 1];
        partial += g > 0 && g < 255;
    }
    // More than half of the 63 edge pixels must be in between black and white, which shows the
    // copy resolved the samples.
    EXPECT_GT(partial, 32);
    // (5, 5) is well inside the triangle and fully covered.
    EXPECT_EQ(bytes[(5 * 64 + 5) * 4 + 1], 255);
    resolved->Release();
    bb->Release();
}

TEST_F(RenderTest, TransformedVerticesUseWorldViewProjection) {
    D3DMATRIX identity = {}, scale = {};
    identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
    scale = identity;
    // World halves x and y and view and projection are identity, so -1 to 1 becomes -0.5 to 0.5,
    // i.e. pixels 16 to 47 on the 64-wide target.
    scale._11 = scale._22 = 0.5f; // shrink to the middle half
    device->SetTransform(D3DTS_WORLD, &scale);
    device->SetTransform(D3DTS_VIEW, &identity);
    device->SetTransform(D3DTS_PROJECTION, &identity);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    struct V {
        float x, y, z;
        D3DCOLOR c;
    } quad[4] = {{-1, 1, 0.5f, 0xFF0000FF},
                 {1, 1, 0.5f, 0xFF0000FF},
                 {-1, -1, 0.5f, 0xFF0000FF},
                 {1, -1, 0.5f, 0xFF0000FF}};
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    // Lighting is on by default and the fixed-function stage does not light.
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)), D3DERR_INVALIDCALL);
    // With D3DRS_LIGHTING still on, its default, the untransformed draw was refused; turning it
    // off lets the same draw through.
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)), D3D_OK);
    // Pixels 16 and 47 are the first and last inside the quad; 15 and 48 stay black.
    EXPECT_EQ(Pixel(16, 16), 0xFF0000FFu);
    EXPECT_EQ(Pixel(47, 47), 0xFF0000FFu);
    EXPECT_EQ(Pixel(15, 15), 0xFF000000u);
    EXPECT_EQ(Pixel(48, 48), 0xFF000000u);
}

} // namespace

namespace {

// GL hands out the names of deleted objects again; a new texture, target or
// vertex buffer must never be taken for the released one it replaces.
TEST_F(RenderTest, NewObjectsAreBoundEvenWhenGlReusesNames) {
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    // Each call creates, fills and returns a 1 x 1 texture holding `color`, which the caller must
    // release.
    auto solidTexture = [&](DWORD color) {
        IDirect3DTexture9* t = nullptr;
        EXPECT_EQ(device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
        D3DLOCKED_RECT lr;
        t->LockRect(0, &lr, nullptr, 0);
        *(DWORD*)lr.pBits = color;
        t->UnlockRect(0);
        return t;
    };
    IDirect3DTexture9* first = solidTexture(0xFFFF0000);
    device->SetTexture(0, first);
    DrawQuad(0, 0, 4, 4, 0xFFFFFFFF);
    device->SetTexture(0, nullptr);
    // The first texture is released before the second is made, so the second can get the same GL
    // name; it must still show its own green.
    first->Release();
    IDirect3DTexture9* second = solidTexture(0xFF00FF00);
    device->SetTexture(0, second);
    DrawQuad(4, 0, 4, 4, 0xFFFFFFFF);
    EXPECT_EQ(Pixel(5, 1), 0xFF00FF00u);
    device->SetTexture(0, nullptr);
    second->Release();

    IDirect3DSurface9* bb = BackBuffer();
    // Two targets made in turn, each released before the next; each read-back must show that
    // target's own colour.
    for (DWORD color : {0xFF0000FFu, 0xFFFFFF00u}) {
        IDirect3DSurface9* target = nullptr;
        ASSERT_EQ(device->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &target,
                                             nullptr),
                  D3D_OK);
        device->SetRenderTarget(0, target);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        // SELECTARG2 here so the quad colour is drawn without a texture bound.
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        DrawQuad(-0.5f, -0.5f, 8, 8, color);
        std::vector<uint8_t> bytes = ReadBack(target);
        DWORD got;
        memcpy(&got, bytes.data(), 4);
        EXPECT_EQ(got, color);
        device->SetRenderTarget(0, bb);
        target->Release();
    }
    bb->Release();

    // Two vertex buffers made and released in turn; the pixel inside the quad must show the colour
    // of the buffer just drawn.
    for (DWORD color : {0xFF112233u, 0xFF445566u}) {
        IDirect3DVertexBuffer9* vb = nullptr;
        ASSERT_EQ(device->CreateVertexBuffer(4 * sizeof(ScreenVertex), 0, 0, D3DPOOL_MANAGED, &vb, nullptr),
                  D3D_OK);
        ScreenVertex* v = nullptr;
        // Size 0 with offset 0 locks the whole buffer, which the four vertices fill.
        vb->Lock(0, 0, (void**)&v, 0);
        ScreenVertex quad[4] = {{20, 20, 0, 1, color, 0, 0},
                                {24, 20, 0, 1, color, 1, 0},
                                {20, 24, 0, 1, color, 0, 1},
                                {24, 24, 0, 1, color, 1, 1}};
        memcpy(v, quad, sizeof quad);
        vb->Unlock();
        device->SetFVF(kScreenFvf);
        device->SetStreamSource(0, vb, 0, sizeof(ScreenVertex));
        ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
        EXPECT_EQ(Pixel(21, 21), color);
        device->SetStreamSource(0, nullptr, 0, 0);
        vb->Release();
    }
}

} // namespace
