// The post-processing effects driven through their passes the way the program
// drives them, on a small back buffer, with pictures to look at: bloom (all
// three blur variants, with the tap tables built as the program builds them),
// hatching with outlines, and shadow maps (both variants).
#include "d3d9_fixture.h"
#include "fx_scene.h"
#include "fx_textures.h"
#include "temp_dir.h"

#include <cmath>
#include <string>

namespace {

using namespace fxcheck;

// Draws the scene into a 320 x 240 X8R8G8B8 back buffer and runs each effect's passes in the
// program's order through full-target quads. It saves each result as a PNG and checks it by
// counting pixels by brightness. The EffectModes fixture owns what all three tests share: the two
// meshes, the mesh and quad vertex declarations, and the environment-map effect that draws the sky
// and the mirrored object. Each test creates its own render targets and binds them with
// SetRenderTarget between DrawQuad calls, so one pass's output becomes the next pass's texture.
// Each test then releases everything it acquired, including the back-buffer and depth references
// it took.
constexpr UINT kW = 320, kH = 240;

// Layout matched by kQuadDecl: four floats of pretransformed position at byte 0, then the texture
// coordinate at byte 16.
struct QuadVertex {
    float x, y, z, w, u, v;
};

// POSITIONT makes the quad's x and y pixel coordinates on the current target, so the full-target
// passes need no matrices.
const D3DVERTEXELEMENT9 kQuadDecl[] = {
    {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITIONT, 0},
    {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END()};

// Full-target quad with the half-pixel shift (or without, as the 512 x 512
// shadow-map quad).
void Quad(QuadVertex (&q)[4], float w, float h, float shift = -0.5f) {
    // Triangle-strip order is top-left, top-right, bottom-left, bottom-right, with texture 0..1
    // across. With w = 320 and the default shift the quad spans x -0.5 to 319.5, which lines pixel
    // centres up with texel centres in Direct3D 9.
    q[0] = {shift, shift, 0, 1, 0, 0};
    q[1] = {w + shift, shift, 0, 1, 1, 0};
    q[2] = {shift, h + shift, 0, 1, 0, 1};
    q[3] = {w + shift, h + shift, 0, 1, 1, 1};
}

float Luma(DWORD p) {
    // Takes red, green and blue from bits 16-23, 8-15 and 0-7 and ignores the top byte. The
    // weights add to 1, so 0x00FFFFFF gives 1.0 and black gives 0.
    return (0.2125f * ((p >> 16) & 255) + 0.7154f * ((p >> 8) & 255) + 0.0721f * (p & 255)) / 255.0f;
}

// SetUp stops at the first failing ASSERT, so TearDown releases each member only when it is
// non-null.
class EffectModes : public DeviceTest {
  protected:
    void SetUp() override {
        DeviceTest::SetUp();
        CreateDevice(kW, kH, D3DFMT_X8R8G8B8);
        ASSERT_TRUE(shared_.Load(device));
        ASSERT_TRUE(LoadArchiveMesh(device, "object.x", 1.0f, object_));
        ASSERT_TRUE(LoadArchiveMesh(device, "skybox.x", 250.0f, sky_));
        ASSERT_EQ(device->CreateVertexDeclaration(MeshDeclaration(), &decl_), D3D_OK);
        ASSERT_EQ(device->CreateVertexDeclaration(kQuadDecl, &quadDecl_), D3D_OK);
        std::string log;
        envEffect_ = LoadEffect(device, "hlsl_envmap.fx", &log);
        ASSERT_NE(envEffect_, nullptr) << log;
        // Matches 320 / 240 so the object is not stretched in the non-square back buffer.
        view_.aspect = static_cast<float>(kW) / kH;
    }
    void TearDown() override {
        for (IUnknown* p : {static_cast<IUnknown*>(envEffect_), static_cast<IUnknown*>(decl_),
                            static_cast<IUnknown*>(quadDecl_)})
            if (p) p->Release();
        shared_.Release();
        DeviceTest::TearDown();
    }

    // The ordinary scene: the sky and the object with the environment map.
    void DrawScene(IDirect3DCubeTexture9* env) {
        envEffect_->SetTexture("tEnvironmentMap", env);
        // The sky is drawn from the origin looking along the camera's direction (at - eye). The
        // 250-unit sky box therefore stays centred on the viewer and turns only with the camera.
        View sky = view_;
        sky.eye = D3DXVECTOR3(0, 0, 0);
        sky.at = view_.at - view_.eye;
        envEffect_->SetTechnique("SkydomeShader");
        SetMatrices(envEffect_, sky);
        // Sky first, then the object over it, both with the cube passed in.
        DrawMesh(device, envEffect_, decl_, sky_);
        envEffect_->SetTechnique("EnvMapShader");
        SetMatrices(envEffect_, view_);
        DrawMesh(device, envEffect_, decl_, object_);
    }

    // Every pass of the technique, or only pass `only`.
    void DrawQuad(ID3DXEffect* effect, const char* technique, float w, float h, float shift = -0.5f,
                  int only = -1) {
        // One quad is built and each selected pass draws it as two triangles. The caller binds the
        // target and sets textures beforehand. only = -1 draws all passes; only = 2 draws just the
        // third pass, as the shadow test does.
        QuadVertex q[4];
        Quad(q, w, h, shift);
        device->SetVertexDeclaration(quadDecl_);
        effect->SetTechnique(technique);
        UINT passes = 0;
        effect->Begin(&passes, 7);
        for (UINT p = 0; p < passes; ++p) {
            if (only >= 0 && p != UINT(only)) continue;
            effect->BeginPass(p);
            device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(QuadVertex));
            effect->EndPass();
        }
        effect->End();
    }

    // Creates a one-level render-target texture in the default pool and hands out its level-0
    // surface through s. The caller owns both references and releases both. On failure the EXPECT
    // records it and null is returned without touching s.
    IDirect3DTexture9* Target(UINT w, UINT h, D3DFORMAT f, IDirect3DSurface9** s) {
        IDirect3DTexture9* t = nullptr;
        EXPECT_EQ(device->CreateTexture(w, h, 1, D3DUSAGE_RENDERTARGET, f, D3DPOOL_DEFAULT, &t, nullptr),
                  D3D_OK);
        if (t) t->GetSurfaceLevel(0, s);
        return t;
    }

    // Saves the back buffer as a PNG under the picture directory, then copies the read-back bytes
    // row by row, four per pixel, into a kW x kH vector. Pictures can then be compared pixel by
    // pixel at the same index. The back-buffer reference is released after reading.
    std::vector<DWORD> Picture(const std::string& name) {
        IDirect3DSurface9* bb = BackBuffer();
        SavePng(bb, PictureDir() / (name + ".png"));
        auto bytes = ReadBack(bb);
        bb->Release();
        std::vector<DWORD> px(kW * kH);
        for (UINT y = 0; y < kH; ++y)
            memcpy(&px[y * kW], &bytes[y * kW * 4], kW * 4);
        return px;
    }

    SharedTextures shared_;
    TriMesh object_, sky_;
    IDirect3DVertexDeclaration9 *decl_ = nullptr, *quadDecl_ = nullptr;
    ID3DXEffect* envEffect_ = nullptr;
    View view_;
};

// Tap tables of the bloom blur: (dx, dy, weight, 1 / h5), the last vector
// (1 / W, 1 / H, 1 / w5, 1 / h5).
struct Taps {
    // point holds the 25 taps of the 5 x 5 grid, diamond the 13 with |dx| + |dy| < 3, and bilinear
    // 9 merged taps placed between texels. Each list ends with the size vector appended by finish.
    std::vector<D3DXVECTOR4> point, diamond, bilinear;
};

Taps MakeTaps(int w5, int h5) {
    // Two-dimensional Gaussian with sigma 1 in texel units. Its constant factor does not matter,
    // because finish divides every weight by the sum.
    auto G = [](double x, double y) { return std::exp(-(x * x + y * y) / 2) / std::sqrt(2 * M_PI); };
    Taps t;
    // Normalises the weights to add to 1, then appends the size vector. It runs after all taps are
    // pushed, since an earlier append would have its z summed as a weight.
    auto finish = [&](std::vector<D3DXVECTOR4>& v) {
        double sum = 0;
        for (auto& tap : v)
            sum += tap.z;
        for (auto& tap : v)
            tap.z = static_cast<float>(tap.z / sum);
        v.push_back(D3DXVECTOR4(1.0f / kW, 1.0f / kH, 1.0f / w5, 1.0f / h5));
    };
    for (int x = -2; x <= 2; ++x)
        for (int y = -2; y <= 2; ++y) {
            // Offsets in texels of the w5 x h5 blur target, turned into texture coordinates. x is
            // the outer loop, so diamond[6] is the centre tap (0, 0).
            D3DXVECTOR4 tap(float(x) / w5, float(y) / h5, float(G(x, y)), 1.0f / h5);
            t.point.push_back(tap);
            if (std::abs(x) + std::abs(y) < 3) t.diamond.push_back(tap);
        }
    // Bilinear taps merge the texel pairs {-2, -1} and {0, 1} plus the lone {2}. Each weight is
    // the pair's sum, and each position sits between the pair at the ratio of its weights, so one
    // filtered fetch returns the weighted pair. With g = 0.05399, 0.24197, 0.39894, 0.24197,
    // 0.05399 this gives weights 0.29596, 0.64091 and 0.05399 at positions -1.18242, 0.37754 and
    // 2.
    double g[5];
    for (int k = 0; k < 5; ++k)
        g[k] = G(k - 2, 0);
    double wt[3] = {g[0] + g[1], g[2] + g[3], g[4]};
    double pos[3] = {-2 + g[1] / wt[0], g[3] / wt[1], 2.0};
    // The 2D table is the product of the 1D one, 3 x 3 = 9 taps with y outer. Index 4 is the
    // (0.37754, 0.37754) tap, whose weight after normalising is 0.64091² / 0.99086² = 0.418378.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            t.bilinear.push_back(
                D3DXVECTOR4(float(pos[x] / w5), float(pos[y] / h5), float(wt[x] * wt[y]), 1.0f / h5));
    finish(t.point);
    finish(t.diamond);
    finish(t.bilinear);
    return t;
}

TEST_F(EffectModes, BloomSpreadsBrightLightAndFollowsExposure) {
    // A fifth of the back buffer: 64 x 48.
    const int w5 = kW / 5, h5 = kH / 5;
    Taps taps = MakeTaps(w5, h5);
    // The diamond centre weight is 0.39894 / 2.16983 = 0.183858, the second figure being the sum
    // of its 13 Gaussian weights.
    EXPECT_NEAR(taps.bilinear[4].z, 0.418378f, 1e-5f);
    EXPECT_NEAR(taps.diamond[6].z, 0.183858f, 1e-5f);
    IDirect3DCubeTexture9* hdrSky = nullptr;
    {
        // Loaded as 16-bit float so sky values above 1 survive. It is drawn only into the blur
        // target, while the back buffer shows the ordinary sky.
        std::string d = ReadFileText(EntryPath("_hdr_cube_512_512.dds"));
        ASSERT_EQ(D3DXCreateCubeTextureFromFileInMemoryEx(
                      device, d.data(), UINT(d.size()), D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_A16B16G16R16F,
                      D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &hdrSky),
                  D3D_OK);
    }
    // Look towards the sun so that it is in the picture.
    view_.eye = D3DXVECTOR3(-1.2f, 0.2f, -2.6f);
    view_.at = D3DXVECTOR3(0.3f, 0.9f, 0.0f);
    // bb and bbDepth hold references taken here, released in the loop at the end.
    IDirect3DSurface9 *sBlurA, *sBlurB, *sCopy, *sDepth, *bb = BackBuffer(), *bbDepth = nullptr;
    device->GetDepthStencilSurface(&bbDepth);
    IDirect3DTexture9* blurA = Target(w5, h5, D3DFMT_A16B16G16R16F, &sBlurA);
    IDirect3DTexture9* blurB = Target(w5, h5, D3DFMT_A16B16G16R16F, &sBlurB);
    IDirect3DTexture9* copy = Target(kW, kH, D3DFMT_X8R8G8B8, &sCopy);
    // A separate w5 x h5 depth surface for the small HDR scene pass. bbDepth is restored before
    // drawing to the back buffer again.
    ASSERT_EQ(device->CreateDepthStencilSurface(w5, h5, D3DFMT_D24X8, D3DMULTISAMPLE_NONE, 0, FALSE, &sDepth,
                                                nullptr),
              D3D_OK);

    // Pairs an effect file with its blur passes, the name of its tap constant, the table built
    // above, and the texture name its blur passes read.
    struct Variant {
        const char* file;
        const char* blurX;
        const char* blurY;
        const char* table;
        const std::vector<D3DXVECTOR4>* taps;
        const char* source;
    } variants[] = {
        {"hlsl_hdr.fx", "hdr_blur_X_lq", "hdr_blur_Y_lq", "FilterTaps_and_Weights13_point", &taps.diamond,
         "tcRenderTargetQuad"},
        {"hlsl_hdr_linear_fb.fx", "hdr_blur_X_fb", "hdr_blur_Y_fb", "FilterTaps_and_Weights_bilinear",
         &taps.bilinear, "tcRenderTargetQuad_Linear"},
        {"hlsl_hdr_linear_ps.fx", "hdr_blur_X_hq", "hdr_blur_Y_hq", "FilterTaps_and_Weights_point",
         &taps.point, "tcRenderTargetQuad"},
    };
    for (const auto& v : variants) {
        SCOPED_TRACE(v.file);
        std::string log;
        ID3DXEffect* fx = LoadEffect(device, v.file, &log);
        ASSERT_NE(fx, nullptr) << log;
        // The count includes the trailing size vector.
        ASSERT_EQ(fx->SetVectorArray(v.table, v.taps->data(), UINT(v.taps->size())), S_OK);
        // One frame in the program's order. The LDR scene goes to the back buffer and into copy,
        // and the HDR scene into blurB at a fifth of the size. Luminance is built from blurB into
        // blurA, followed by six X-then-Y blur rounds and the composite of blurA over copy.
        // exposure and bloom only affect the composite.
        auto frame = [&](float exposure, float bloom) {
            device->SetRenderTarget(0, bb);
            device->SetDepthStencilSurface(bbDepth);
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x80808080, 1.0f, 0);
            device->BeginScene();
            DrawScene(shared_.env);
            // Copied before the HDR pass, since the composite reads the ordinary scene from copy
            // while drawing over the back buffer.
            device->StretchRect(bb, nullptr, sCopy, nullptr, D3DTEXF_NONE);
            device->SetRenderTarget(0, sBlurB);
            device->SetDepthStencilSurface(sDepth);
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
            DrawScene(hdrSky);
            device->SetDepthStencilSurface(nullptr);
            // The luminance pass reads blurB while writing blurA, so no texture is source and
            // target of the same pass.
            fx->SetTexture("tcRenderTargetQuad", blurB);
            device->SetRenderTarget(0, sBlurA);
            DrawQuad(fx, "hdr_build_luminance_map", float(w5), float(h5));
            // Each round reads one texture and writes the other, so the twelfth pass leaves the
            // result in blurA, the texture the composite reads.
            for (int i = 0; i < 6; ++i) {
                device->SetRenderTarget(0, sBlurB);
                fx->SetTexture(v.source, blurA);
                DrawQuad(fx, v.blurX, float(w5), float(h5));
                device->SetRenderTarget(0, sBlurA);
                fx->SetTexture(v.source, blurB);
                DrawQuad(fx, v.blurY, float(w5), float(h5));
            }
            device->SetRenderTarget(0, bb);
            device->SetDepthStencilSurface(bbDepth);
            fx->SetTexture("tcRenderTargetQuad3", blurA);
            fx->SetTexture("tcRenderTargetFull", copy);
            fx->SetFloat("fExposureLevel", exposure);
            fx->SetFloat("BloomStrength", bloom);
            DrawQuad(fx, "hdr_composite", float(kW), float(kH));
            device->EndScene();
        };
        // Three frames: no bloom as baseline, bloom 0.8 at the same exposure, then the same bloom
        // at exposure 1.6.
        frame(1.0f, 0.0f);
        auto plain = Picture(std::string("hdr_plain_") + v.file);
        frame(1.0f, 0.8f);
        auto bloom = Picture(std::string("bloom_") + v.file);
        frame(1.6f, 0.8f);
        auto bright = Picture(std::string("bloom_exposure_") + v.file);
        int glowing = 0;
        double sumBloom = 0, sumBright = 0;
        for (size_t i = 0; i < plain.size(); ++i) {
            // A pixel counts as glowing when bloom lifts its luma by more than 0.08; over 400 of
            // the 76800 must.
            if (Luma(bloom[i]) > Luma(plain[i]) + 0.08f) ++glowing;
            sumBloom += Luma(bloom[i]);
            sumBright += Luma(bright[i]);
        }
        // The glow covers a region around the sun, not single pixels.
        EXPECT_GT(glowing, 400);
        // Raising exposure from 1.0 to 1.6 must raise the summed luma by over 20 percent.
        EXPECT_GT(sumBright, sumBloom * 1.2);
        fx->Release();
    }
    // Releases every resource this test created plus the back-buffer and depth references. Release
    // is called without a null check, so each pointer here has to be set.
    for (IUnknown* p :
         {static_cast<IUnknown*>(sBlurA), static_cast<IUnknown*>(sBlurB), static_cast<IUnknown*>(sCopy),
          static_cast<IUnknown*>(sDepth), static_cast<IUnknown*>(blurA), static_cast<IUnknown*>(blurB),
          static_cast<IUnknown*>(copy), static_cast<IUnknown*>(hdrSky), static_cast<IUnknown*>(bb),
          static_cast<IUnknown*>(bbDepth)})
        p->Release();
}

// Runs the hatching effect both ways: colour and normals in one multiple-render-target pass, or
// two passes of a single-target technique. It then finds edges on the normal target, filters them,
// composites them over the colour, and expects the two pictures to match.
TEST_F(EffectModes, HatchingWithOutlinesInOneAndTwoTargets) {
    std::string log;
    ID3DXEffect* fx = LoadEffect(device, "hlsl_npr.fx", &log);
    ASSERT_NE(fx, nullptr) << log;
    IDirect3DSurface9 *sColour, *sNorm, *sEdges, *sFiltered, *bb = BackBuffer(), *bbDepth = nullptr;
    device->GetDepthStencilSurface(&bbDepth);
    // colour receives the hatched object, norm the normals the edge pass reads, edges a single
    // float channel, and filtered the cleaned outlines.
    IDirect3DTexture9* colour = Target(kW, kH, D3DFMT_A8R8G8B8, &sColour);
    IDirect3DTexture9* norm = Target(kW, kH, D3DFMT_A16B16G16R16F, &sNorm);
    IDirect3DTexture9* edges = Target(kW, kH, D3DFMT_R32F, &sEdges);
    IDirect3DTexture9* filtered = Target(kW, kH, D3DFMT_X8R8G8B8, &sFiltered);
    IDirect3DTexture9* w1 = LoadTexture(device, "hatch_lerp1.dds", D3DFMT_A8R8G8B8, D3DX_DEFAULT, 1);
    IDirect3DTexture9* w2 = LoadTexture(device, "hatch_lerp2.dds", D3DFMT_A8R8G8B8, D3DX_DEFAULT, 1);
    IDirect3DTexture9* h0 = LoadTexture(device, "hatch_0-2.dds", D3DFMT_A8R8G8B8);
    IDirect3DTexture9* h1 = LoadTexture(device, "hatch_3-5.dds", D3DFMT_A8R8G8B8);
    ASSERT_TRUE(w1 && w2 && h0 && h1);
    fx->SetTexture("tTAMWeight1", w1);
    fx->SetTexture("tTAMWeight2", w2);
    fx->SetTexture("tcHatch0", h0);
    fx->SetTexture("tcHatch1", h1);
    fx->SetTexture("tcRenderTargetNormTexID", norm);
    // Nine offsets of one texel each for the edge passes: centre, the four neighbours, then the
    // four diagonals.
    D3DXVECTOR4 taps[9];
    const float dx = 1.0f / kW, dy = 1.0f / kH;
    const float offsets[9][2] = {{0, 0},   {0, dy},   {-dx, 0},   {0, -dy}, {dx, 0},
                                 {dx, dy}, {-dx, dy}, {-dx, -dy}, {dx, -dy}};
    for (int i = 0; i < 9; ++i)
        taps[i] = D3DXVECTOR4(offsets[i][0], offsets[i][1], 0, 0);
    fx->SetVectorArray("FilterTaps", taps, 9);
    // Absolute light components keep the base colour in 0..1 whatever the light's signs.
    D3DXVECTOR4 base(std::fabs(view_.light.x), std::fabs(view_.light.y), std::fabs(view_.light.z), 0);
    fx->SetVector("base_color", &base);

    std::vector<DWORD> pictures[2];
    // two = 0 uses the two-pass single-target technique and two = 1 the multiple-render-target
    // one; everything from the edge passes on is shared.
    for (int two = 0; two < 2; ++two) {
        device->BeginScene();
        if (two) {
            // With both targets bound, one Clear clears colour, normals and depth together.
            device->SetRenderTarget(0, sColour);
            device->SetDepthStencilSurface(bbDepth);
            device->SetRenderTarget(1, sNorm);
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        } else {
            // Single-target mode clears norm alone, then colour with depth. Depth is cleared once,
            // and bbDepth stays bound through both object passes.
            device->SetRenderTarget(0, sNorm);
            device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
            device->SetRenderTarget(0, sColour);
            device->SetDepthStencilSurface(bbDepth);
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        }
        // The sky as the program draws it, then the object with the effect.
        View sky = view_;
        sky.eye = D3DXVECTOR3(0, 0, 0);
        sky.at = view_.at - view_.eye;
        envEffect_->SetTexture("tEnvironmentMap", shared_.env);
        envEffect_->SetTechnique("SkydomeShader");
        SetMatrices(envEffect_, sky);
        DrawMesh(device, envEffect_, decl_, sky_);
        SetMatrices(fx, view_);
        device->SetVertexDeclaration(decl_);
        // Only issues the draw; the caller picks technique, pass and target around it.
        auto drawObject = [&] {
            device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, UINT(object_.vertices.size()),
                                           UINT(object_.indices.size() / 3), object_.indices.data(),
                                           D3DFMT_INDEX32, object_.vertices.data(), sizeof(MeshVertex));
        };
        if (two) {
            fx->SetTechnique("npr_render2RTs");
            fx->Begin(nullptr, 7);
            fx->BeginPass(0);
            drawObject();
            fx->EndPass();
            fx->End();
        } else {
            fx->SetTechnique("npr_render1RT_2pass");
            fx->Begin(nullptr, 7);
            // Pass 1 draws colour into sColour and pass 0 normals into sNorm, the target being
            // switched between passes inside one Begin/End.
            device->SetRenderTarget(0, sColour);
            fx->BeginPass(1);
            drawObject();
            fx->EndPass();
            device->SetRenderTarget(0, sNorm);
            fx->BeginPass(0);
            drawObject();
            fx->EndPass();
            fx->End();
        }
        // Depth and target 1 are unbound before the quads, so norm, which was target 1 in the
        // two-target frame, is no longer a target while npr_findedges samples it.
        device->SetDepthStencilSurface(nullptr);
        device->SetRenderTarget(1, nullptr);
        device->SetRenderTarget(0, sEdges);
        DrawQuad(fx, "npr_findedges", float(kW), float(kH));
        device->SetRenderTarget(0, sFiltered);
        // tcRenderTargetEdges holds the raw edges for filtering, then is pointed at the filtered
        // result for the composite.
        fx->SetTexture("tcRenderTargetEdges", edges);
        DrawQuad(fx, "npr_filter_edges", float(kW), float(kH));
        device->SetRenderTarget(0, bb);
        device->SetDepthStencilSurface(bbDepth);
        fx->SetTexture("tcRenderTargetEdges", filtered);
        fx->SetTexture("tcRenderTargetFull", colour);
        DrawQuad(fx, "npr_composite", float(kW), float(kH));
        device->EndScene();
        pictures[two] = Picture(two ? "npr_two_targets" : "npr_one_target");
    }
    // Dark ink along the outlines, and strokes: the lit object is not flat.
    for (const auto& px : pictures) {
        // Luma under 0.2 is ink, over 0.85 paper, and 0.3 to 0.7 stroke; both pictures need more
        // than the counts below of each.
        int ink = 0, paper = 0, stroke = 0;
        for (DWORD p : px) {
            float l = Luma(p);
            if (l < 0.2f) ++ink;
            if (l > 0.85f) ++paper;
            if (l > 0.3f && l < 0.7f) ++stroke;
        }
        EXPECT_GT(ink, 1500);
        EXPECT_GT(paper, 1000);
        EXPECT_GT(stroke, 1000);
    }
    int differ = 0;
    for (size_t i = 0; i < pictures[0].size(); ++i)
        if (std::abs(Luma(pictures[0][i]) - Luma(pictures[1][i])) > 0.02f) ++differ;
    // Fewer than 1 percent of 76800, i.e. 768 pixels, may differ by over 0.02 in luma.
    EXPECT_LT(differ, int(pictures[0].size() / 100)) << "one and two targets should draw the same picture";
    for (IUnknown* p :
         {static_cast<IUnknown*>(sColour), static_cast<IUnknown*>(sNorm), static_cast<IUnknown*>(sEdges),
          static_cast<IUnknown*>(sFiltered), static_cast<IUnknown*>(colour), static_cast<IUnknown*>(norm),
          static_cast<IUnknown*>(edges), static_cast<IUnknown*>(filtered), static_cast<IUnknown*>(w1),
          static_cast<IUnknown*>(w2), static_cast<IUnknown*>(h0), static_cast<IUnknown*>(h1),
          static_cast<IUnknown*>(bb), static_cast<IUnknown*>(bbDepth), static_cast<IUnknown*>(fx)})
        p->Release();
}

// Sixteen jitter vectors from texels (0, 0, z) of the jitter volume, each byte
// c mapped to (c / 255 * 2 - 1) / 256.
std::vector<D3DXVECTOR4> JitterTaps(IDirect3DVolumeTexture9* volume) {
    std::vector<D3DXVECTOR4> taps;
    D3DLOCKED_BOX box;
    // Returns an empty vector on a failed lock; the caller asserts 16 taps.
    if (FAILED(volume->LockBox(0, &box, nullptr, 0))) return taps;
    // Example: byte 255 gives 1/256, 0 gives -1/256, and 128 about 0.0000153.
    auto f = [](uint8_t c) { return static_cast<float>((c / 255.0L * 2 - 1) / 256); };
    for (int i = 0; i < 16; ++i) {
        // Texel 0 of slice i, so the volume needs at least 16 slices. A8R8G8B8 bytes lie blue,
        // green, red, alpha in memory, so x comes from blue.
        const uint8_t* t = static_cast<const uint8_t*>(box.pBits) + i * box.SlicePitch;
        taps.push_back(D3DXVECTOR4(f(t[0]), f(t[1]), f(t[2]), f(t[3])));
    }
    volume->UnlockBox(0);
    return taps;
}

// Renders the scene twice per shadow effect, once leaving the object out of the light's depth
// passes and once with it. The second picture must be darker over a bounded region.
TEST_F(EffectModes, ShadowMapsDarkenWhatTheObjectHidesFromTheLight) {
    IDirect3DSurface9 *sMap, *sMap2, *sFinal, *sFiltered, *sCopy, *sDepth, *sDepth2;
    IDirect3DSurface9 *bb = BackBuffer(), *bbDepth = nullptr;
    device->GetDepthStencilSurface(&bbDepth);
    // 512 x 512 light-space targets. map and map2 hold the two depth layers, final the value
    // combined from them, and filtered the lit fraction seen from the camera. copy holds the
    // ordinary scene for the composite.
    IDirect3DTexture9* map = Target(512, 512, D3DFMT_R32F, &sMap);
    IDirect3DTexture9* map2 = Target(512, 512, D3DFMT_R32F, &sMap2);
    IDirect3DTexture9* final = Target(512, 512, D3DFMT_R32F, &sFinal);
    IDirect3DTexture9* filtered = Target(512, 512, D3DFMT_A8R8G8B8, &sFiltered);
    IDirect3DTexture9* copy = Target(kW, kH, D3DFMT_X8R8G8B8, &sCopy);
    for (auto** d : {&sDepth, &sDepth2})
        ASSERT_EQ(device->CreateDepthStencilSurface(512, 512, D3DFMT_D24X8, D3DMULTISAMPLE_NONE, 0, FALSE, d,
                                                    nullptr),
                  D3D_OK);
    IDirect3DVolumeTexture9* jitter = nullptr;
    {
        std::string d = ReadFileText(EntryPath("jitter.dds"));
        // One level and no filtering, so the jitter bytes reach the effect unchanged. The managed
        // pool lets JitterTaps lock it.
        ASSERT_EQ(D3DXCreateVolumeTextureFromFileInMemoryEx(
                      device, d.data(), UINT(d.size()), D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2,
                      D3DX_DEFAULT_NONPOW2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_FILTER_NONE,
                      D3DX_FILTER_NONE, 0, nullptr, nullptr, &jitter),
                  D3D_OK);
    }
    std::vector<D3DXVECTOR4> taps = JitterTaps(jitter);
    ASSERT_EQ(taps.size(), 16u);
    std::string log;
    ID3DXEffect* diffuse = LoadEffect(device, "hlsl_diffuse.fx", &log);
    ASSERT_NE(diffuse, nullptr) << log;

    // The light is mostly along +y, so up is +z; an up vector parallel to the view direction would
    // make the look-at degenerate.
    view_.light = D3DXVECTOR3(-0.6f, 2.2f, -0.4f);
    D3DXMATRIX lightView, lightOrtho, adjust, world = view_.world, inv, worldIT;
    D3DXVECTOR3 up(0, 0, 1), origin(0, 0, 0);
    D3DXMatrixLookAtLH(&lightView, &view_.light, &origin, &up);
    // Orthographic 4.2 x 4.0 light frustum from -0.25 to 450 units.
    D3DXMatrixOrthoLH(&lightOrtho, 4.2f, 4.0f, -0.25f, 450.0f);
    D3DXMatrixIdentity(&adjust);
    // Maps clip x and y in -1..1 to texture 0..1 with y flipped, plus half a texel: x = -1 gives
    // 0.5 / 512 and x = 1 gives 1 + 0.5 / 512.
    adjust._11 = 0.5f;
    adjust._22 = -0.5f;
    adjust._41 = adjust._42 = 0.5f + 0.5f / 512;
    // Inverse transpose of world, the usual matrix for transforming normals.
    D3DXMatrixInverse(&inv, nullptr, &world);
    D3DXMatrixTranspose(&worldIT, &inv);
    // light takes object space to light clip space; lightAdj goes on to shadow-map texture
    // coordinates.
    D3DXMATRIX light = world * lightView * lightOrtho, lightAdj = light * adjust;
    D3DXMATRIX camera = world * view_.ViewMatrix() * view_.Projection();

    for (const char* file : {"hlsl_shadowmap.fx", "hlsl_shadowmap_fc.fx"}) {
        SCOPED_TRACE(file);
        ID3DXEffect* fx = LoadEffect(device, file, &log);
        ASSERT_NE(fx, nullptr) << log;
        // Constants fixed across frames are set once per effect; both files get the same sixteen
        // jitter taps and volume.
        fx->SetFloat("HALF_TEXEL_SIZE", 0.5f / 512);
        fx->SetVectorArray("FilterTaps16", taps.data(), 16);
        fx->SetTexture("tcJitterMap", jitter);
        D3DXVECTOR4 lv(view_.light.x, view_.light.y, view_.light.z, 0), eye(lv.x, lv.y, lv.z, 1);
        fx->SetVector("LightVector", &lv);
        fx->SetVector("EyeVector", &eye);
        fx->SetMatrix("matWorldViewProj", &camera);
        fx->SetMatrix("matWorldIT", &worldIT);
        fx->SetMatrix("matWorld", &light);
        fx->SetMatrix("matWorldViewProj_Light", &light);
        fx->SetMatrix("matWorldViewProjAdj_Light", &lightAdj);
        auto drawObject = [&](UINT pass) {
            fx->BeginPass(pass);
            device->SetVertexDeclaration(decl_);
            device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, UINT(object_.vertices.size()),
                                           UINT(object_.indices.size() / 3), object_.indices.data(),
                                           D3DFMT_INDEX32, object_.vertices.data(), sizeof(MeshVertex));
            fx->EndPass();
        };
        // occluders = false skips both depth-layer passes, so the maps keep their clear value and
        // the picture shows the scene without cast shadows.
        auto frame = [&](bool occluders) {
            device->SetRenderTarget(0, bb);
            device->SetDepthStencilSurface(bbDepth);
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x80808080, 1.0f, 0);
            device->BeginScene();
            View sky = view_;
            sky.eye = D3DXVECTOR3(0, 0, 0);
            sky.at = view_.at - view_.eye;
            envEffect_->SetTexture("tEnvironmentMap", shared_.env);
            envEffect_->SetTechnique("SkydomeShader");
            SetMatrices(envEffect_, sky);
            DrawMesh(device, envEffect_, decl_, sky_);
            diffuse->SetTechnique("DiffuseShader");
            SetMatrices(diffuse, view_);
            DrawMesh(device, diffuse, decl_, object_);
            // The ordinary lit scene is copied before the shadow passes, for the composite.
            device->StretchRect(bb, nullptr, sCopy, nullptr, D3DTEXF_NONE);
            // Shadow pass: both depth layers, then their midpoint.
            device->SetRenderTarget(0, sMap2);
            device->SetDepthStencilSurface(sDepth2);
            // Both layers are cleared to all ones and depth 1. map2 is cleared first so that map
            // is left bound for pass 0.
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFFFFFF, 1.0f, 0);
            device->SetRenderTarget(0, sMap);
            device->SetDepthStencilSurface(sDepth);
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFFFFFF, 1.0f, 0);
            fx->SetTechnique("shadowmap_render");
            // Unbound while pass 0 writes map, then bound so pass 1 reads the first layer while
            // writing map2. CommitChanges applies the change inside the open Begin.
            fx->SetTexture("tcShadowMap", nullptr);
            fx->Begin(nullptr, 7);
            if (occluders) drawObject(0);
            fx->SetTexture("tcShadowMap", map);
            fx->CommitChanges();
            device->SetRenderTarget(0, sMap2);
            device->SetDepthStencilSurface(sDepth2);
            if (occluders) drawObject(1);
            fx->End();
            fx->SetTexture("tcShadowMap2", map2);
            device->SetRenderTarget(0, sFinal);
            // Pass 2 alone, over the whole 512 x 512 map with no half-pixel shift, combines map
            // and map2 into final.
            DrawQuad(fx, "shadowmap_render", 512, 512, 0.0f, 2);
            // Lit pass from the camera.
            device->SetRenderTarget(0, sFiltered);
            device->SetDepthStencilSurface(sDepth2);
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFFFFFF, 1.0f, 0);
            fx->SetTexture("tcFinalShadowMap", final);
            fx->SetTechnique("shadowmap_render");
            fx->Begin(nullptr, 7);
            drawObject(3);
            fx->End();
            SavePng(sFiltered, PictureDir() / (std::string("shadow_lit_fraction_") + file + ".png"));
            device->SetRenderTarget(0, bb);
            device->SetDepthStencilSurface(bbDepth);
            fx->SetTexture("tcFilteredShadowMap", filtered);
            fx->SetTexture("tcRenderTargetFull", copy);
            DrawQuad(fx, "shadowmap_composite", float(kW), float(kH));
            device->EndScene();
        };
        frame(false);
        auto open = Picture(std::string("shadow_none_") + file);
        frame(true);
        auto shadowed = Picture(std::string("shadow_") + file);
        int darker = 0;
        for (size_t i = 0; i < open.size(); ++i)
            if (Luma(shadowed[i]) < Luma(open[i]) * 0.8f) ++darker;
        EXPECT_GT(darker, 800) << "no cast shadows";
        EXPECT_LT(darker, int(open.size() / 4)) << "shadow everywhere";
        fx->Release();
    }
    // Release is called without a null check, so each pointer here has to be set.
    for (IUnknown* p :
         {static_cast<IUnknown*>(sMap), static_cast<IUnknown*>(sMap2), static_cast<IUnknown*>(sFinal),
          static_cast<IUnknown*>(sFiltered), static_cast<IUnknown*>(sCopy), static_cast<IUnknown*>(sDepth),
          static_cast<IUnknown*>(sDepth2), static_cast<IUnknown*>(map), static_cast<IUnknown*>(map2),
          static_cast<IUnknown*>(final), static_cast<IUnknown*>(filtered), static_cast<IUnknown*>(copy),
          static_cast<IUnknown*>(jitter), static_cast<IUnknown*>(diffuse), static_cast<IUnknown*>(bb),
          static_cast<IUnknown*>(bbDepth)})
        p->Release();
}

} // namespace
