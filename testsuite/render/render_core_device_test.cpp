// Rendering services on the headless GL device: the render-target batch
// creates real targets heaviest first and logs each one; the device check
// accepts this device with exactly the features GL offers, each of them
// usable; the state manager keeps the real device in its default state and
// effects draw correctly through it, also when most of their states are
// filtered.
#include "capability.h"
#include "d3d9_fixture.h"
#include "rt_pool.h"
#include "state_manager.h"
#include "temp_dir.h"

#include <d3dx9.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <filesystem>
#include <map>

namespace {

// The temporary directory is created before the device and destroyed after it, so it outlives the
// device.
class RenderCoreDeviceTest : public DeviceTest {
  protected:
    void SetUp() override {
        dir_ = std::make_unique<ScopedTempDir>();
        DeviceTest::SetUp();
    }
    void TearDown() override {
        DeviceTest::TearDown();
        dir_.reset();
    }
    // Reading and then deleting debug.log makes each call return only what was logged since the
    // previous call. Calling it before an action discards earlier output.
    std::string TakeLog() {
        std::string log = ReadFileText("debug.log");
        std::filesystem::remove("debug.log");
        return log;
    }
    std::unique_ptr<ScopedTempDir> dir_;
};

// Keeps the low 32 bits of a pointer as a signed int, the form the batch log prints for
// drt->lplpRT_DS with %d. The tests use it to match log blocks back to requests.
int AddressNumber(const void* p) {
    return (int)(uint32_t)(uintptr_t)p;
}

// ---------------------------------------------------------------------------
// Render-target batch

struct Request {
    // True asks for a render-target texture, false for a depth-stencil surface.
    bool rt;
    DWORD width, height;
    D3DFORMAT format;
    float priority;
};

struct OrderCase {
    const char* what;
    std::vector<Request> requests;
    // Creation order: groups of request indices; inside a group (equal weight) any order.
    std::vector<std::vector<int>> order;
};

} // namespace

// The expected orders match width × bytes per pixel × priority, with height ignored. In the first
// case, 1024×4×1.5 = 6144 stays below 1024×8×1.0 = 8192. In the last case, 256×4×8 = 8192 beats
// 512×8×1 = 4096. A priority of 0 puts the widest target last.
TEST_F(RenderCoreDeviceTest, BatchCreatesHeaviestFirst) {
    const OrderCase cases[] = {
        {"priority does not beat a wider format",
         {{true, 1024, 8, D3DFMT_A8R8G8B8, 1.5f}, {true, 1024, 8, D3DFMT_A16B16G16R16F, 1.0f}},
         {{1}, {0}}},
        {"depth buffers and targets by row size",
         {{false, 64, 64, D3DFMT_D24X8, 1.0f},
          {true, 512, 4, D3DFMT_A32B32G32R32F, 1.0f},
          {true, 2048, 4, D3DFMT_R5G6B5, 1.0f},
          {false, 1024, 4, D3DFMT_D16, 1.0f}},
         {{1}, {2}, {3}, {0}}},
        {"height does not count; equal weights in any order",
         {{true, 256, 4, D3DFMT_A8R8G8B8, 1.0f},
          {true, 1024, 16, D3DFMT_X8R8G8B8, 1.0f},
          {true, 1024, 1024, D3DFMT_A8R8G8B8, 1.0f},
          {false, 1024, 8, D3DFMT_D24S8, 1.0f},
          {true, 2048, 4, D3DFMT_R32F, 0.0f}},
         {{1, 2, 3}, {0}, {4}}},
        {"priority moves a narrow target forward",
         {{true, 512, 4, D3DFMT_A16B16G16R16F, 1.0f}, {true, 256, 4, D3DFMT_A8R8G8B8, 8.0f}},
         {{1}, {0}}},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.what);
        size_t n = c.requests.size();
        std::vector<IDirect3DTexture9*> textures(n, nullptr);
        std::vector<IDirect3DSurface9*> surfaces(n, nullptr);
        std::map<int, int> indexOf; // destination address -> request
        // Allocation only queues a request; the output pointers stay null until EndRT_DSList
        // creates the objects.
        StartRT_DSList();
        for (size_t i = 0; i < n; ++i) {
            const Request& r = c.requests[i];
            if (r.rt) {
                // Texture form: width, height, levels, usage, format, priority and destination.
                // The surface form below takes format, two multisample values, a discard flag and
                // priority, matching the fields of its log block.
                ASSERT_EQ(AllocateDeferredRT_DS(r.width, r.height, 1, D3DUSAGE_RENDERTARGET, r.format,
                                                r.priority, &textures[i]),
                          S_OK);
                // The destination's address is the key, because it is the only request identity
                // the log prints.
                indexOf[AddressNumber(&textures[i])] = (int)i;
            } else {
                ASSERT_EQ(
                    AllocateDeferredRT_DS(r.width, r.height, r.format, 0, 0, FALSE, r.priority, &surfaces[i]),
                    S_OK);
                indexOf[AddressNumber(&surfaces[i])] = (int)i;
            }
        }
        // Drops whatever queuing logged, so the next read holds only the batch's own output.
        TakeLog();
        ASSERT_EQ(EndRT_DSList(device), S_OK);
        EXPECT_TRUE(g_DeferredRT_DSList.empty());

        // Creation order from the log blocks.
        std::string log = TakeLog();
        std::vector<int> created;
        // Each created object's block contains the 16-character marker "drt->lplpRT_DS: " followed
        // by its destination address. indexOf.at throws if the address matches no request.
        for (size_t at = log.find("drt->lplpRT_DS: "); at != std::string::npos;
             at = log.find("drt->lplpRT_DS: ", at + 1))
            created.push_back(indexOf.at(atoi(log.c_str() + at + 16)));
        ASSERT_EQ(created.size(), n);
        // Equal weights may come out in any order, so each group's slice of the creation order is
        // sorted before it is compared.
        size_t k = 0;
        for (const auto& group : c.order) {
            std::vector<int> got(created.begin() + k, created.begin() + k + group.size());
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, group) << "at position " << k;
            k += group.size();
        }
        EXPECT_TRUE(log.ends_with("failed: 0\nStartRT_DSList\nEndRT_DSList - complete 0\n")) << log;

        // Every requester got its object as asked for.
        for (size_t i = 0; i < n; ++i) {
            const Request& r = c.requests[i];
            if (r.rt) {
                ASSERT_NE(textures[i], nullptr);
                D3DSURFACE_DESC desc;
                textures[i]->GetLevelDesc(0, &desc);
                EXPECT_EQ(desc.Width, r.width);
                EXPECT_EQ(desc.Height, r.height);
                EXPECT_EQ(desc.Format, r.format);
                EXPECT_EQ(desc.Usage, (DWORD)D3DUSAGE_RENDERTARGET);
                textures[i]->Release();
            } else {
                ASSERT_NE(surfaces[i], nullptr);
                D3DSURFACE_DESC desc;
                surfaces[i]->GetDesc(&desc);
                EXPECT_EQ(desc.Width, r.width);
                EXPECT_EQ(desc.Format, r.format);
                EXPECT_EQ(desc.Usage, (DWORD)D3DUSAGE_DEPTHSTENCIL);
                surfaces[i]->Release();
            }
        }
    }
}

// An empty batch still logs its start, the StartRT_DSList line and the completion line.
TEST_F(RenderCoreDeviceTest, BatchLogBlocks) {
    TakeLog();
    ASSERT_EQ(EndRT_DSList(device), S_OK);
    EXPECT_EQ(TakeLog(), "EndRT_DSList - start\nStartRT_DSList\nEndRT_DSList - complete 0\n");

    IDirect3DTexture9* texture = nullptr;
    IDirect3DSurface9* surface = nullptr;
    StartRT_DSList();
    AllocateDeferredRT_DS(64, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, 1.0f, &texture);
    // A discard flag of TRUE appears as bDiscard: 1. The surface block has multisample fields
    // instead of dwMipMaps, and drt->Format is the format's numeric value.
    AllocateDeferredRT_DS(32, 16, D3DFMT_D24X8, 0, 0, TRUE, 0.5f, &surface);
    TakeLog();
    ASSERT_EQ(EndRT_DSList(device), S_OK);
    char expected[1024];
    snprintf(
        expected, sizeof(expected),
        "EndRT_DSList - start\n"
        "\nRT: 1\ndrt->dwWidth: 64\ndrt->dwHeight: 32\ndrt->dwMipMaps: 1\ndrt->Format: 21\n"
        "drt->fPriority: 1.000000\ndrt->lplpRT_DS: %d\ndrt->dwPitch: 2048\nfailed: 0\n"
        "\nRT: 0\ndrt->dwWidth: 32\ndrt->dwHeight: 16\ndrt->dwFSAA: 0\ndrt->dwFSAAQ: 0\ndrt->Format: 77\n"
        "drt->bDiscard: 1\ndrt->fPriority: 0.500000\ndrt->lplpRT_DS: %d\ndrt->dwPitch: 1024\nfailed: 0\n"
        "StartRT_DSList\nEndRT_DSList - complete 0\n",
        AddressNumber(&texture), AddressNumber(&surface));
    // The texture's block comes first, in weight order, and each block ends with its own failure
    // flag.
    EXPECT_EQ(TakeLog(), expected);
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(surface, nullptr);
    texture->Release();
    surface->Release();
}

// Wide and compressed both come before narrow. The DXT1 target cannot be created, so the batch
// stops there: the wide one exists and the narrow one was never attempted.
TEST_F(RenderCoreDeviceTest, FirstFailingCreationStopsTheBatch) {
    IDirect3DTexture9* wide = nullptr;
    IDirect3DTexture9* compressed = nullptr; // DXT1 is no render-target format
    IDirect3DTexture9* narrow = nullptr;
    StartRT_DSList();
    AllocateDeferredRT_DS(64, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, 1.0f, &narrow);
    AllocateDeferredRT_DS(1024, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, 1.0f, &wide);
    AllocateDeferredRT_DS(1024, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_DXT1, 1.0f, &compressed);
    TakeLog();
    HRESULT hr = EndRT_DSList(device);
    EXPECT_TRUE(FAILED(hr));
    // The failing result is also kept in g_hrLastRT_DS.
    EXPECT_EQ(g_hrLastRT_DS, hr);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(compressed, nullptr);
    EXPECT_EQ(narrow, nullptr); // never attempted
    std::string log = TakeLog();
    EXPECT_TRUE(log.ends_with("failed: 1\n")) << log;
    EXPECT_EQ(log.find("complete"), std::string::npos);
    // The rest stays queued until the next batch starts.
    EXPECT_EQ(g_DeferredRT_DSList.size(), 3u);
    StartRT_DSList();
    EXPECT_TRUE(g_DeferredRT_DSList.empty());
    wide->Release();
}

// ---------------------------------------------------------------------------
// Device check on this machine

namespace {

// The value starts as GL_NONE, so a query the driver leaves unanswered reads as unsupported.
// Renderability answers GL_NONE when a format is unusable, and support queries answer GL_FALSE, so
// either value means no.
bool GlQuery(GLenum format, GLenum what) {
    GLint value = GL_NONE;
    glGetInternalformativ(GL_TEXTURE_2D, format, what, 1, &value);
    return value != GL_NONE && value != GL_FALSE;
}

// Walks the indexed extension list one name at a time and compares whole names.
bool HasExtension(const char* name) {
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
        if (strcmp((const char*)glGetStringi(GL_EXTENSIONS, (GLuint)i), name) == 0) return true;
    return false;
}

} // namespace

TEST_F(RenderCoreDeviceTest, DeviceCheckReportsWhatGlOffers) {
    D3DCAPS9 caps;
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    DeviceCapabilityCheck check;
    FeatureSet hal, ref;
    bool noSuitableHal = true;
    // The device's own caps must pass, with the reports printed for a person reading the test
    // output.
    EXPECT_EQ(check.AcceptDevice(d3d, &caps, D3DFMT_X8R8G8B8, hal, ref, noSuitableHal), S_OK);
    EXPECT_FALSE(noSuitableHal);
    hal.WriteFeatureReport();
    std::string report = ReadFileText("HAL_featureset.txt");
    std::string errors = ReadFileText("error.log");
    printf("HAL_featureset.txt:%s\n--\nerror.log:\n%s--\n", report.c_str(), errors.c_str());

    // What the GL driver offers, asked directly.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK); // context current
    bool s3tc = HasExtension("GL_EXT_texture_compression_s3tc");
    bool half = GlQuery(GL_RGBA16F, GL_FRAMEBUFFER_RENDERABLE);
    GLint maxSize = 0, drawBuffers = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    glGetIntegerv(GL_MAX_DRAW_BUFFERS, &drawBuffers);
    FeatureSet gl;
    gl.Txt_A32B32G32R32F = GlQuery(GL_RGBA32F, GL_INTERNALFORMAT_SUPPORTED);
    gl.Txt_A16B16G16R16F = GlQuery(GL_RGBA16F, GL_INTERNALFORMAT_SUPPORTED);
    gl.Txt_A8R8G8B8 = GlQuery(GL_RGBA8, GL_INTERNALFORMAT_SUPPORTED);
    gl.Txt_DXT1 = gl.Txt_DXT5 = gl.Cube_DXT1 = s3tc;
    gl.Txt_R32F = GlQuery(GL_R32F, GL_INTERNALFORMAT_SUPPORTED);
    gl.Cube_A16B16G16R16F = gl.Txt_A16B16G16R16F;
    gl.Volume_L16 = GlQuery(GL_R16, GL_INTERNALFORMAT_SUPPORTED);
    gl.RT_A32B32G32R32F = GlQuery(GL_RGBA32F, GL_FRAMEBUFFER_RENDERABLE);
    gl.RT_A16B16G16R16F = half;
    gl.RT_A16B16G16R16F_Blending = half && GlQuery(GL_RGBA16F, GL_FRAMEBUFFER_BLEND);
    // Same rule as the scripted table: 16-bit integer targets are expected only when half floats
    // are not both renderable and filterable.
    gl.RT_A16B16G16R16 =
        GlQuery(GL_RGBA16, GL_FRAMEBUFFER_RENDERABLE) && !(half && GlQuery(GL_RGBA16F, GL_FILTER));
    gl.RT_X8R8G8B8 = gl.RT_A8R8G8B8 = GlQuery(GL_RGBA8, GL_FRAMEBUFFER_RENDERABLE);
    gl.RT_R32F = GlQuery(GL_R32F, GL_FRAMEBUFFER_RENDERABLE);
    gl.RT_AUTOMIPMAP = gl.RT_A8R8G8B8;
    gl.PS_20 = gl.VS_20 = gl.PS_30 = gl.VS_30 = 1; // GL 4.5 core
    gl.FullScreenGamma = 1;                        // the ramp is applied when presenting
    gl.NonPOW2RTs = gl.NonSQUARETextures = 1;
    // The thresholds match the log lines: 2048 texels and more than one draw buffer.
    gl.MaxTxtSize = maxSize >= 2048;
    gl.MRTs = drawBuffers >= 2;
    for (int i = 0; i < FeatureSet::kCount; ++i)
        EXPECT_EQ(hal[i], gl[i]) << FeatureSet::Name(i);

    // Every reported feature can really be used on the device.
    auto texture = [&](DWORD usage, D3DFORMAT format, UINT levels = 1) {
        IDirect3DTexture9* t = nullptr;
        HRESULT hr = device->CreateTexture(64, 32, levels, usage, format, D3DPOOL_DEFAULT, &t, nullptr);
        if (t) t->Release();
        return hr == D3D_OK;
    };
    struct Use {
        BYTE flag;
        bool works;
        const char* what;
    };
    IDirect3DCubeTexture9* cube = nullptr;
    IDirect3DVolumeTexture9* volume = nullptr;
    // Every resource is created while the table is built, even where its flag is 0. The cube and
    // volume count as working only if their release reaches 0.
    const Use uses[] = {
        {hal.Txt_A32B32G32R32F, texture(0, D3DFMT_A32B32G32R32F), "float4 texture"},
        {hal.Txt_A16B16G16R16F, texture(0, D3DFMT_A16B16G16R16F), "half4 texture"},
        {hal.Txt_DXT1, texture(0, D3DFMT_DXT1), "DXT1 texture"},
        {hal.Txt_DXT5, texture(0, D3DFMT_DXT5), "DXT5 texture"},
        {hal.Txt_R32F, texture(0, D3DFMT_R32F), "R32F texture"},
        {hal.Cube_DXT1,
         device->CreateCubeTexture(64, 1, 0, D3DFMT_DXT1, D3DPOOL_DEFAULT, &cube, nullptr) == D3D_OK &&
             cube->Release() == 0,
         "DXT1 cube"},
        {hal.Volume_L16,
         device->CreateVolumeTexture(16, 16, 16, 1, 0, D3DFMT_L16, D3DPOOL_DEFAULT, &volume, nullptr) ==
                 D3D_OK &&
             volume->Release() == 0,
         "L16 volume"},
        {hal.RT_A32B32G32R32F, texture(D3DUSAGE_RENDERTARGET, D3DFMT_A32B32G32R32F), "float4 target"},
        {hal.RT_A16B16G16R16F, texture(D3DUSAGE_RENDERTARGET, D3DFMT_A16B16G16R16F), "half4 target"},
        {hal.RT_R32F, texture(D3DUSAGE_RENDERTARGET, D3DFMT_R32F), "R32F target"},
        {hal.RT_X8R8G8B8, texture(D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8), "X8R8G8B8 target"},
        {hal.RT_AUTOMIPMAP, texture(D3DUSAGE_RENDERTARGET | D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8, 0),
         "mip-mapped target"},
    };
    // Only raised flags are checked; a format that works while unreported is not an error.
    for (const Use& use : uses) {
        if (use.flag) {
            EXPECT_TRUE(use.works) << use.what;
        }
    }

    // Blending into a half-float target adds up unclamped.
    if (hal.RT_A16B16G16R16F_Blending) {
        IDirect3DTexture9* target = nullptr;
        ASSERT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A16B16G16R16F, D3DPOOL_DEFAULT,
                                        &target, nullptr),
                  D3D_OK);
        IDirect3DSurface9* surface = nullptr;
        target->GetSurfaceLevel(0, &surface);
        IDirect3DSurface9* back = nullptr;
        device->GetRenderTarget(0, &back);
        device->SetRenderTarget(0, surface);
        // With the depth test off, blending alone decides each pixel.
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF808080, 1.0f, 0);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        // The stage outputs the vertex colour alone, so each quad adds exactly white.
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        device->BeginScene();
        for (int pass = 0; pass < 3; ++pass)
            DrawQuad(-0.5f, -0.5f, 8, 8, 0xFFFFFFFF);
        device->EndScene();
        std::vector<uint8_t> bytes = ReadBack(surface);
        uint16_t red;
        // The first two bytes of the read-back pixel hold the red channel as a half float.
        memcpy(&red, bytes.data(), 2);
        EXPECT_NEAR(HalfToFloat(red), 128.0f / 255.0f + 3.0f, 0.01f);
        // The back buffer is restored, and the reference taken by GetRenderTarget is given back.
        device->SetRenderTarget(0, back);
        back->Release();
        surface->Release();
        target->Release();
    }
    if (hal.MRTs) {
        IDirect3DTexture9* second = nullptr;
        ASSERT_EQ(device->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                        &second, nullptr),
                  D3D_OK);
        IDirect3DSurface9* surface = nullptr;
        second->GetSurfaceLevel(0, &surface);
        // Binding a second target to slot 1 must be accepted; the slot is then emptied again
        // before the texture is released.
        EXPECT_EQ(device->SetRenderTarget(1, surface), D3D_OK);
        device->SetRenderTarget(1, nullptr);
        surface->Release();
        second->Release();
    }
}

// ---------------------------------------------------------------------------
// State manager on the device

TEST_F(RenderCoreDeviceTest, DefaultStateAgreesWithTheDevice) {
    StateManagerBase* sm = CreateStateManager(device);
    ASSERT_NE(sm, nullptr);
    TakeLog();
    // Nothing is logged between the begin and end lines of ValidateValues, which shows the
    // manager's values agree with the device's.
    ASSERT_EQ(ApplyDefaultDeviceState(sm), S_OK);
    EXPECT_EQ(TakeLog(), "ValidateValues - begin -----------------------\n"
                         "ValidateValues - end -----------------------\n");
    DWORD value = 0;
    // Float render states are stored as their bit pattern in a DWORD; both values are read back
    // from the device itself.
    device->GetRenderState(D3DRS_POINTSIZE_MAX, &value);
    EXPECT_EQ(value, 0x42800000u);
    device->GetSamplerState(15, D3DSAMP_DMAPOFFSET, &value);
    EXPECT_EQ(value, 256u);
    // The test holds the only reference to the manager.
    EXPECT_EQ(sm->Release(), 0u);
}

TEST_F(RenderCoreDeviceTest, EffectsDrawThroughTheManager) {
    const std::string text = R"(
float4 Colour = {1, 0, 0, 1};
float4 VS(float4 pos : POSITION) : POSITION { return pos; }
float4 PS() : COLOR { return Colour; }
technique Opaque {
    pass P0 {
        VertexShader = compile vs_2_0 VS();
        PixelShader = compile ps_2_0 PS();
        ZEnable = false;
        CullMode = None;
        AlphaBlendEnable = false;
    }
}
technique Add {
    pass P0 {
        VertexShader = compile vs_2_0 VS();
        PixelShader = compile ps_2_0 PS();
        ZEnable = false;
        CullMode = None;
        AlphaBlendEnable = true;
        SrcBlend = One;
        DestBlend = One;
    }
}
)";
    ID3DXEffect* effect = nullptr;
    ID3DXBuffer* messages = nullptr;
    // The two techniques differ only in blending: Opaque replaces the target and Add sums with it.
    ASSERT_EQ(D3DXCreateEffect(device, text.data(), (UINT)text.size(), nullptr, nullptr, 0, nullptr, &effect,
                               &messages),
              S_OK);
    StateManagerBase* sm = CreateStateManager(device);
    ASSERT_EQ(ApplyDefaultDeviceState(sm), S_OK);
    // With the manager set, the effect's pass states go through it instead of straight to the
    // device. GetFrameStats is called once before the frames and its text ignored.
    ASSERT_EQ(effect->SetStateManager(sm), S_OK);
    sm->GetFrameStats();

    // Positions are four floats each, hence the 16-byte stride in DrawPrimitiveUP.
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    IDirect3DVertexDeclaration9* decl = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &decl), D3D_OK);
    // Four corners in clip space drawn as a strip, at depth 0.5 with w 1; the vertex shader passes
    // them through unchanged.
    auto quad = [&](const char* technique, float x0, float y0, float x1, float y1, D3DXVECTOR4 colour) {
        const float v[4][4] = {{x0, y0, 0.5f, 1}, {x1, y0, 0.5f, 1}, {x0, y1, 0.5f, 1}, {x1, y1, 0.5f, 1}};
        effect->SetTechnique(technique);
        effect->SetVector("Colour", &colour);
        UINT passes = 0;
        effect->Begin(&passes, 0);
        effect->BeginPass(0);
        device->SetVertexDeclaration(decl);
        EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, 16), D3D_OK);
        effect->EndPass();
        effect->End();
    };
    // Left half red, then green added everywhere, then blue over the lower right quarter.
    auto frame = [&] {
        // Cleared to opaque black each frame, so both frames must give the same pixels.
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        device->BeginScene();
        quad("Opaque", -1, 1, 0, -1, D3DXVECTOR4(1, 0, 0, 1));
        // The green quad has alpha 0 and adds into every pixel, so opaque areas stay opaque.
        quad("Add", -1, 1, 1, -1, D3DXVECTOR4(0, 1, 0, 0));
        quad("Opaque", 0, 0, 1, -1, D3DXVECTOR4(0, 0, 1, 1));
        device->EndScene();
    };
    int redundant[2] = {};
    for (int i = 0; i < 2; ++i) {
        frame();
        int total = 0;
        // Both counts must parse, which also fixes the layout of the statistics text.
        ASSERT_EQ(
            sscanf(sm->GetFrameStats(),
                   "Frame Stats:\nTotal State Changes (Per Frame): %d\nRedundants Filtered (Per Frame): %d",
                   &total, &redundant[i]),
            2);
        SCOPED_TRACE(i);
        // Pixels are checked in the upper left, upper right, lower left and lower right quarters.
        EXPECT_EQ(Pixel(10, 10), 0xFFFFFF00u); // red + green
        EXPECT_EQ(Pixel(50, 10), 0xFF00FF00u); // green
        EXPECT_EQ(Pixel(10, 50), 0xFFFFFF00u);
        EXPECT_EQ(Pixel(50, 50), 0xFF0000FFu); // blue replaced it
    }
    EXPECT_GT(redundant[0], 0); // the passes repeat each other's states
    EXPECT_GT(redundant[1], 0);
    TakeLog();
    // After the effects have drawn, the manager's values must still agree with the device.
    sm->ValidateValues();
    EXPECT_EQ(TakeLog(), "ValidateValues - begin -----------------------\n"
                         "ValidateValues - end -----------------------\n");

    IDirect3DSurface9* back = BackBuffer();
    std::string picture = std::string(GLIMMER_RUN_DIR) + "/render_core_effects_through_manager.png";
    // The picture is saved for a person to compare by eye.
    EXPECT_EQ(D3DXSaveSurfaceToFileA(picture.c_str(), D3DXIFF_PNG, back, nullptr, nullptr), D3D_OK);
    back->Release();

    decl->Release();
    effect->Release();
    // Releasing the effect also gave back the effect's reference to the manager.
    EXPECT_EQ(sm->Release(), 0u); // the effect gave its reference back
}
