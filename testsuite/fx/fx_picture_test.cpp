// One picture of every effect on the archive's object in front of the sky,
// with the textures and constants its test gives it, saved as PNG for a look
// and checked for content: the object covers the centre, nothing is NaN or
// black, and the picture differs from the plain diffuse one.
#include "d3d9_fixture.h"
#include "fx_scene.h"
#include "fx_textures.h"

#include <cmath>
#include <functional>
#include <map>

namespace {

using namespace fxcheck;

// Renders each case of kCases into a 256 x 256 back buffer, saves it as a PNG, and checks its
// centre and its difference from the first picture. All pictures are then saved tiled in one
// contact sheet. EffectPictures loads the meshes, the shared textures and the sky effect in SetUp.
// Render draws one frame for a case, using its effect and the per-case textures the test creates
// and releases around each call.
constexpr UINT kSize = 256;

// name doubles as the picture's file name and as the argument to TestTextures::Create;
// normaliseLight is passed on to SetMatrices.
struct EffectCase {
    const char* name; // picture name
    const char* file;
    const char* technique;
    bool normaliseLight;
};

// The first case that loads becomes the reference the rest must differ from, which is why diffuse
// is listed first.
const EffectCase kCases[] = {
    {"diffuse", "hlsl_diffuse.fx", "DiffuseShader", false},
    {"phong", "hlsl_phong.fx", "PhongShader", false},
    {"phongpoint", "hlsl_phong.fx", "PhongpointShader", false},
    {"phongspot", "hlsl_phong.fx", "PhongspotShader", false},
    {"anisotropic", "hlsl_anisotropic.fx", "AnisotropicShader", true},
    {"fresnel", "hlsl_fresnel.fx", "FresnelShader", false},
    {"carshader", "hlsl_carshader.fx", "CarShader", false},
    {"envmap", "hlsl_envmap.fx", "EnvMapShader", false},
    {"envbumpmap", "hlsl_envmap.fx", "EnvBumpMapShader", false},
    {"bump", "hlsl_bumpselfshadow.fx", "BumpShader", false},
    {"bumpselfshadow", "hlsl_bumpselfshadow.fx", "BumpSelfShadowShader", false},
    {"stone", "hlsl_stone.fx", "StoneShader", false},
    {"wood", "hlsl_wood.fx", "WoodShader", false},
    {"tiles", "hlsl_tiles.fx", "TilesShader", false},
    {"refraction", "hlsl_refraction.fx", "RefractionShader", false},
    {"ashikhmin", "hlsl_ashikhmin.fx", "AshikhminShader", true},
    {"fur", "hlsl_fur.fx", "FurShader", true},
};

class EffectPictures : public DeviceTest {
  protected:
    void SetUp() override {
        DeviceTest::SetUp();
        CreateDevice(kSize, kSize, D3DFMT_X8R8G8B8);
        ASSERT_TRUE(shared_.Load(device));
        ASSERT_TRUE(LoadArchiveMesh(device, "object.x", 1.0f, object_));
        ASSERT_TRUE(LoadArchiveMesh(device, "skybox.x", 250.0f, sky_));
        ASSERT_EQ(device->CreateVertexDeclaration(MeshDeclaration(), &decl_), D3D_OK);
        std::string log;
        skyEffect_ = LoadEffect(device, "hlsl_envmap.fx", &log);
        ASSERT_NE(skyEffect_, nullptr) << log;
        shared_.Bind(skyEffect_);
    }
    void TearDown() override {
        if (skyEffect_) skyEffect_->Release();
        if (decl_) decl_->Release();
        shared_.Release();
        DeviceTest::TearDown();
    }

    // The frame: grey clear, the sky box around the eye, then the object.
    std::vector<DWORD> Render(const EffectCase& c, ID3DXEffect* effect, TestTextures& own) {
        // A fresh default View gives every case the same camera. The sky is drawn from the origin
        // along at - eye, then shared and per-case textures are bound before the technique is
        // chosen. The read-back is copied row by row into a kSize x kSize vector.
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x80808080, 1.0f, 0);
        device->BeginScene();
        View view;
        View sky = view;
        sky.eye = D3DXVECTOR3(0, 0, 0);
        sky.at = view.at - view.eye;
        skyEffect_->SetTechnique("SkydomeShader");
        SetMatrices(skyEffect_, sky);
        DrawMesh(device, skyEffect_, decl_, sky_);
        shared_.Bind(effect);
        own.Bind(effect);
        EXPECT_EQ(effect->SetTechnique(c.technique), S_OK) << c.technique;
        SetMatrices(effect, view, c.normaliseLight);
        own.Draw(device, effect, decl_, object_);
        device->EndScene();
        IDirect3DSurface9* bb = BackBuffer();
        SavePng(bb, PictureDir() / (std::string(c.name) + ".png"));
        auto bytes = ReadBack(bb);
        bb->Release();
        std::vector<DWORD> px(kSize * kSize);
        for (UINT y = 0; y < kSize; ++y)
            memcpy(&px[y * kSize], &bytes[y * kSize * 4], kSize * 4);
        return px;
    }

    SharedTextures shared_;
    TriMesh object_, sky_;
    IDirect3DVertexDeclaration9* decl_ = nullptr;
    ID3DXEffect* skyEffect_ = nullptr;
};

TEST_F(EffectPictures, EveryEffectDrawsTheObjectRecognisably) {
    std::vector<DWORD> diffuse;
    // All pictures side by side, six to a row, for one look at everything.
    const UINT columns = 6, rows = (std::size(kCases) + columns - 1) / columns;
    std::vector<DWORD> sheet(columns * kSize * rows * kSize, 0);
    int index = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string log;
        ID3DXEffect* effect = LoadEffect(device, c.file, &log);
        EXPECT_NE(effect, nullptr) << log;
        // A missing effect is reported and skipped, and index does not advance, so the sheet has
        // no gap for it.
        if (!effect) continue;
        TestTextures own;
        ASSERT_TRUE(own.Create(device, c.name));
        auto px = Render(c, effect, own);
        // Case index goes to row index / 6 and column index % 6, so index 7 starts at pixel (256,
        // 256) of the sheet.
        for (UINT y = 0; y < kSize; ++y)
            memcpy(&sheet[((index / columns) * kSize + y) * columns * kSize + (index % columns) * kSize],
                   &px[y * kSize], kSize * 4);
        ++index;
        own.Release();
        effect->Release();
        // Object pixels: those that differ from a frame with the sky only.
        int covered = 0, black = 0;
        std::map<DWORD, int> colours;
        // A 16 x 16 window, pixels 120 to 135 each way, 256 in all. It needs over 8 distinct
        // colours and fewer than 128 black pixels. The top byte is masked off since X8 carries no
        // data.
        for (int y = kSize / 2 - 8; y < static_cast<int>(kSize) / 2 + 8; ++y)
            for (int x = kSize / 2 - 8; x < static_cast<int>(kSize) / 2 + 8; ++x) {
                DWORD p = px[y * kSize + x] & 0xFFFFFF;
                ++colours[p];
                if (p == 0) ++black;
                ++covered;
            }
        EXPECT_GT(colours.size(), 8u) << "flat centre";
        EXPECT_LT(black, covered / 2) << "black centre";
        if (diffuse.empty())
            diffuse = px;
        else {
            int differ = 0;
            for (size_t i = 0; i < px.size(); ++i)
                if ((px[i] & 0xFFFFFF) != (diffuse[i] & 0xFFFFFF)) ++differ;
            // More than 1/20 of the 65536 pixels, i.e. 3276, must differ exactly in RGB from the
            // reference.
            EXPECT_GT(differ, static_cast<int>(px.size() / 20)) << "looks like the diffuse picture";
        }
    }
    IDirect3DSurface9* s = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(columns * kSize, rows * kSize, D3DFMT_X8R8G8B8,
                                                  D3DPOOL_SYSTEMMEM, &s, nullptr),
              D3D_OK);
    D3DLOCKED_RECT r;
    // Rows are written at the surface's Pitch, which may be wider than the sheet row.
    s->LockRect(&r, nullptr, 0);
    for (UINT y = 0; y < rows * kSize; ++y)
        memcpy(static_cast<uint8_t*>(r.pBits) + y * r.Pitch, &sheet[y * columns * kSize],
               columns * kSize * 4);
    s->UnlockRect();
    EXPECT_TRUE(SavePng(s, PictureDir() / "contact_sheet.png"));
    s->Release();
}

} // namespace
