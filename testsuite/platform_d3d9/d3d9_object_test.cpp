// IDirect3D9: adapters, modes, format and device checks, caps.
#include "d3d9_fixture.h"

namespace {

// Fixture that holds only the IDirect3D9 object and no device, so every device a test creates is
// its own to release; the Release counts the tests check show whether they held the last
// reference.
class Direct3DTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // UseHeadless runs before Direct3DCreate9, so the adapter, mode and window-size answers
        // below are those of the headless setup the expectations assume, such as the 640 x 480
        // window in CreateDeviceRejectsBadParameters.
        UseHeadless();
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
    }
    // Drops the reference SetUp took; the returned count is not checked here, so only a test that
    // calls Release itself sees a leak.
    void TearDown() override { d3d->Release(); }
    // Fixes adapter 0, the HAL device and an X8R8G8B8 adapter format, so a table row varies only
    // usage, resource type and resource format.
    HRESULT Check(DWORD usage, D3DRESOURCETYPE type, D3DFORMAT format) {
        return d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, usage, type, format);
    }
    IDirect3D9* d3d = nullptr;
};

TEST_F(Direct3DTest, CreateRequiresTheSdkVersion) {
    // A version argument other than D3D_SDK_VERSION gives no object at all, not an object that
    // fails later.
    EXPECT_EQ(Direct3DCreate9(31), nullptr);
    // The top bit set on the right version is still accepted; a Release that returns 0 shows the
    // call handed out exactly one reference.
    IDirect3D9* withDebugBit = Direct3DCreate9(0x80000000u | D3D_SDK_VERSION);
    ASSERT_NE(withDebugBit, nullptr);
    EXPECT_EQ(withDebugBit->Release(), 0u);
}

TEST_F(Direct3DTest, OneAdapterWithTheUsualModesAndTheRendererAsDescription) {
    ASSERT_EQ(d3d->GetAdapterCount(), 1u);
    D3DADAPTER_IDENTIFIER9 id;
    ASSERT_EQ(d3d->GetAdapterIdentifier(0, 0, &id), D3D_OK);
    EXPECT_GT(strlen(id.Description), 0u);
    UINT count = d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8);
    // Modes are listed only for X8R8G8B8, so asking for R5G6B5 gives a count of zero, not an
    // error.
    EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_R5G6B5), 0u);
    bool has1024 = false, has640 = false;
    // Every enumerated mode must report the format it was asked for, and both 1024 x 768 and 640 x
    // 480 must appear somewhere in the list.
    for (UINT i = 0; i < count; ++i) {
        D3DDISPLAYMODE m;
        ASSERT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, i, &m), D3D_OK);
        EXPECT_EQ(m.Format, D3DFMT_X8R8G8B8);
        has1024 |= m.Width == 1024 && m.Height == 768;
        has640 |= m.Width == 640 && m.Height == 480;
    }
    EXPECT_TRUE(has1024 && has640);
    D3DDISPLAYMODE mode;
    // Index `count` is one past the last mode, so it must be refused instead of returning a mode.
    EXPECT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, count, &mode), D3DERR_INVALIDCALL);
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
    EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
}

TEST_F(Direct3DTest, OnlyTheHalDeviceExists) {
    D3DCAPS9 caps;
    // Device types that do not exist give NOTAVAILABLE, while an adapter ordinal past the single
    // adapter is a bad argument and gives INVALIDCALL.
    EXPECT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_SW, &caps), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->GetDeviceCaps(1, D3DDEVTYPE_HAL, &caps), D3DERR_INVALIDCALL);
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    // The caps the HAL reports are pinned: shader model 3.0 for both stages, 512 PS 2.0
    // instruction slots, at least two simultaneous targets, textures at least 2048 wide,
    // full-screen gamma, no power-of-two or square-only limit, and hardware transform.
    EXPECT_EQ(caps.PixelShaderVersion, (DWORD)D3DPS_VERSION(3, 0));
    EXPECT_EQ(caps.VertexShaderVersion, (DWORD)D3DVS_VERSION(3, 0));
    EXPECT_EQ(caps.PS20Caps.NumInstructionSlots, 512);
    EXPECT_GE(caps.NumSimultaneousRTs, 2u);
    EXPECT_GE(caps.MaxTextureWidth, 2048u);
    EXPECT_TRUE(caps.Caps2 & D3DCAPS2_FULLSCREENGAMMA);
    EXPECT_FALSE(caps.TextureCaps & (D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY));
    EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    // Only an 8-bit-per-channel back buffer on an X8R8G8B8 display passes; a 10-bit back buffer or
    // a 16-bit display format is refused as not available.
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, FALSE), D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A2R10G10B10, FALSE),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, FALSE),
              D3DERR_NOTAVAILABLE);
}

// The queries the capability check of the program makes, with what llvmpipe offers.
TEST_F(Direct3DTest, FormatChecksAnswerFromTheFormatTable) {
    // One CheckDeviceFormat query and the result it must give; D3DOK_NOAUTOGEN is a success code,
    // so a row can expect a success that is not D3D_OK.
    struct Case {
        DWORD usage;
        D3DRESOURCETYPE type;
        D3DFORMAT format;
        HRESULT expected;
    } cases[] = {
        {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_R32F, D3D_OK},
        {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_A16B16G16R16F, D3D_OK},
        {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_A16B16G16R16, D3D_OK},
        {D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING, D3DRTYPE_TEXTURE, D3DFMT_A16B16G16R16F, D3D_OK},
        {D3DUSAGE_QUERY_FILTER, D3DRTYPE_TEXTURE, D3DFMT_A16B16G16R16F, D3D_OK},
        {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_A32B32G32R32F, D3D_OK},
        {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_X8R8G8B8, D3D_OK},
        {D3DUSAGE_RENDERTARGET | D3DUSAGE_AUTOGENMIPMAP, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, D3D_OK},
        {0, D3DRTYPE_TEXTURE, D3DFMT_DXT1, D3D_OK},
        {0, D3DRTYPE_TEXTURE, D3DFMT_DXT5, D3D_OK},
        {0, D3DRTYPE_CUBETEXTURE, D3DFMT_DXT1, D3D_OK},
        {0, D3DRTYPE_CUBETEXTURE, D3DFMT_A16B16G16R16F, D3D_OK},
        {0, D3DRTYPE_VOLUMETEXTURE, D3DFMT_L16, D3D_OK},
        {D3DUSAGE_QUERY_SRGBREAD, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, D3D_OK},
        {D3DUSAGE_QUERY_SRGBWRITE, D3DRTYPE_TEXTURE, D3DFMT_X8R8G8B8, D3D_OK},
        {D3DUSAGE_QUERY_SRGBREAD, D3DRTYPE_TEXTURE, D3DFMT_DXT1, D3D_OK},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8, D3D_OK},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, D3DFMT_D24X8, D3D_OK},
        // Not offered: no 15/1 or 24/4 depth in GL, no compressed or volume render targets.
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D15S1, D3DERR_NOTAVAILABLE},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24X4S4, D3DERR_NOTAVAILABLE},
        {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_DXT1, D3DERR_NOTAVAILABLE},
        {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_L8, D3DERR_NOTAVAILABLE},
        {D3DUSAGE_AUTOGENMIPMAP, D3DRTYPE_TEXTURE, D3DFMT_DXT1, D3DOK_NOAUTOGEN},
        {0, D3DRTYPE_TEXTURE, D3DFMT_D24S8, D3DERR_NOTAVAILABLE},
    };
    // Every row is checked even after a mismatch; the message prints usage in hex and format in
    // decimal so a failure names its row.
    for (const Case& c : cases)
        EXPECT_EQ(Check(c.usage, c.type, c.format), c.expected)
            << "usage " << std::hex << c.usage << " type " << c.type << " format " << std::dec << c.format;
    // With an R5G6B5 adapter format even a plain A8R8G8B8 texture is refused, matching the R5G6B5
    // refusal in CheckDeviceType.
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, 0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8),
              D3DERR_NOTAVAILABLE);
}

TEST_F(Direct3DTest, DepthMatchAndMultisampleQualities) {
    // D24S8 pairs with the render target, while a colour format offered as the depth format is not
    // available.
    EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_D24S8),
              D3D_OK);
    EXPECT_EQ(
        d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8),
        D3DERR_NOTAVAILABLE);
    DWORD qualities = 0;
    // No multisampling reports exactly one quality level.
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, D3DMULTISAMPLE_NONE,
                                              &qualities),
              D3D_OK);
    EXPECT_EQ(qualities, 1u);
    // Whatever counts GL offers are exactly the n-sample types; NONMASKABLE lists one quality per count.
    DWORD nonMaskable = 0;
    // The NONMASKABLE answer is taken first so it can be compared with the count from the scan
    // below.
    HRESULT nm = d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE,
                                                 D3DMULTISAMPLE_NONMASKABLE, &nonMaskable);
    DWORD listed = 0;
    // Scans the numbered types 2 to 16; each accepted type must have one quality level, and
    // NONMASKABLE must report one quality per accepted type, e.g. if 2, 4 and 8 pass then listed
    // is 3, nonMaskable must be 3 and nm D3D_OK, and with none it must be 0 and NOTAVAILABLE.
    for (int type = 2; type <= 16; ++type)
        if (d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE,
                                            (D3DMULTISAMPLE_TYPE)type, &qualities) == D3D_OK) {
            EXPECT_EQ(qualities, 1u);
            ++listed;
        }
    EXPECT_EQ(nonMaskable, listed);
    EXPECT_EQ(nm, listed ? D3D_OK : D3DERR_NOTAVAILABLE);
    // Type 17 is past the last numbered type and is refused as an invalid call, with a null
    // qualities pointer.
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE,
                                              (D3DMULTISAMPLE_TYPE)17, nullptr),
              D3DERR_INVALIDCALL);
}

TEST_F(Direct3DTest, CreateDeviceRejectsBadParameters) {
    D3DPRESENT_PARAMETERS pp = {};
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    // A compressed back buffer format is rejected, and the output pointer must stay null so a
    // caller has nothing to release.
    pp.BackBufferFormat = D3DFMT_DXT1;
    IDirect3DDevice9* device = nullptr;
    EXPECT_EQ(
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device),
        D3DERR_INVALIDCALL);
    EXPECT_EQ(device, nullptr);
    pp.BackBufferFormat = D3DFMT_UNKNOWN;
    // With D3DFMT_UNKNOWN now allowed, behaviour flags of 0 are still refused, because no vertex
    // processing mode is chosen.
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &pp, &device), D3DERR_INVALIDCALL);
    // The reference device type is reported as not available, as in GetDeviceCaps.
    EXPECT_EQ(
        d3d->CreateDevice(0, D3DDEVTYPE_REF, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device),
        D3DERR_NOTAVAILABLE);
    // Windowed with no size and no format: the window's size (640 x 480 headless) and the desktop format.
    ASSERT_EQ(
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device),
        D3D_OK);
    // CreateDevice writes the format and size it chose back into the caller's present parameters.
    EXPECT_EQ(pp.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(pp.BackBufferWidth, 640u);
    D3DDEVICE_CREATION_PARAMETERS cp;
    ASSERT_EQ(device->GetCreationParameters(&cp), D3D_OK);
    // The creation parameters echo the behaviour flags exactly.
    EXPECT_EQ(cp.BehaviorFlags, (DWORD)D3DCREATE_HARDWARE_VERTEXPROCESSING);
    IDirect3D9* parent = nullptr;
    // GetDirect3D returns the same object with an added reference, which is released next so the
    // fixture's TearDown still holds the last one.
    ASSERT_EQ(device->GetDirect3D(&parent), D3D_OK);
    EXPECT_EQ(parent, d3d);
    parent->Release();
    EXPECT_EQ(device->Release(), 0u);
}

// Full-screen renders at the size asked for, whether the adapter lists it or
// not (the output is covered by a window and Present scales the picture); a
// size beyond what the GL driver can render is refused, at creation and at reset.
TEST_F(Direct3DTest, FullScreenRendersAnySizeTheDriverCan) {
    D3DCAPS9 caps;
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    // The largest texture width is used as the largest back buffer the driver can render; at least
    // 4096 is needed so that the 2560 x 1600 row fits.
    const UINT most = caps.MaxTextureWidth;
    ASSERT_GE(most, 4096u);
    struct Case {
        UINT width, height, refresh;
        HRESULT expected;
    };
    // Listed and unlisted sizes, a refresh rate, and a 1 x 1 buffer all succeed; one more than
    // `most` in either dimension is refused, as is 65536 x 65536.
    const Case cases[] = {
        {1024, 768, 60, D3D_OK},
        {320, 200, 0, D3D_OK},
        {1000, 700, 0, D3D_OK},
        {2560, 1600, 0, D3D_OK},
        {1024, 768, 75, D3D_OK},
        {1, 1, 0, D3D_OK},
        {most + 1, 16, 0, D3DERR_INVALIDCALL},
        {16, most + 1, 0, D3DERR_INVALIDCALL},
        {65536, 65536, 0, D3DERR_INVALIDCALL},
    };
    for (const Case& c : cases) {
        D3DPRESENT_PARAMETERS pp = {};
        pp.Windowed = FALSE;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.BackBufferWidth = c.width;
        pp.BackBufferHeight = c.height;
        pp.FullScreen_RefreshRateInHz = c.refresh;
        IDirect3DDevice9* device = nullptr;
        EXPECT_EQ(
            d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device),
            c.expected)
            << c.width << "x" << c.height << "@" << c.refresh;
        // A refused creation leaves the device null, so there is nothing to inspect or release.
        if (!device) continue;
        IDirect3DSurface9* back = nullptr;
        D3DSURFACE_DESC desc = {};
        ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
        back->GetDesc(&desc);
        back->Release();
        // The back buffer has exactly the requested size; it is not snapped to the nearest listed
        // mode.
        EXPECT_EQ(desc.Width, c.width);
        EXPECT_EQ(desc.Height, c.height);
        device->Release();
    }

    // The listed modes stop at what the driver can render.
    for (UINT i = 0; i < d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8); ++i) {
        // Every listed mode fits within `most`, so any size from the mode list can also be
        // created.
        D3DDISPLAYMODE m;
        ASSERT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, i, &m), D3D_OK);
        EXPECT_LE(m.Width, most);
        EXPECT_LE(m.Height, most);
    }

    D3DPRESENT_PARAMETERS pp = {};
    pp.Windowed = FALSE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferWidth = 800;
    pp.BackBufferHeight = 600;
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device),
        D3D_OK);
    // A copy of the working parameters, with only the width pushed past the limit.
    D3DPRESENT_PARAMETERS bad = pp;
    bad.BackBufferWidth = most + 1;
    // Reset must refuse the oversize width without losing the device, which the next Reset relies
    // on.
    EXPECT_EQ(device->Reset(&bad), D3DERR_INVALIDCALL);
    // After a failed reset the device can be reset again with a valid size.
    pp.BackBufferWidth = 801;
    // 801 x 1024 is in no standard mode list, yet the reset succeeds, and the final Release of 0
    // shows the failed reset left no extra reference.
    pp.BackBufferHeight = 1024;
    EXPECT_EQ(device->Reset(&pp), D3D_OK);
    EXPECT_EQ(device->Release(), 0u);
}

} // namespace
