// Effects drawn on the headless GL device and read back: each HLSL construct
// the translation mends or maps (lit, fmod, any/all on constants, texCUBEproj,
// VPOS, VFACE, DEPTH, literal compile arguments, matrices, samplers, hardware
// shadow maps) against values computed here on the CPU.
#include "d3d9_fixture.h"

#include <d3dx9.h>

#include <array>
#include <cmath>
#include <string>

namespace {

// Positions are already in clip space with w = 1, so the identity matTransform hands them on
// unchanged. The layout must match kClipDecl: four position floats at byte offset 0 and the
// texture coordinate at byte offset 16.
struct ClipVertex {
    float x, y, z, w;
    float u, v;
};

// Stream 0 only. POSITION 0 feeds the vertex shader's pos input and TEXCOORD0 feeds uv. The
// offsets 0 and 16 are the byte positions of x and u in ClipVertex.
const D3DVERTEXELEMENT9 kClipDecl[] = {
    {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END()};

// Vertex shader shared by the snippets: clip-space positions straight
// through, optionally moved by a matrix.
const char* kVertexShader = R"(
float4x4 matTransform = {1, 0, 0, 0,  0, 1, 0, 0,  0, 0, 1, 0,  0, 0, 0, 1};
struct VOut { float4 pos : POSITION; float2 uv : TEXCOORD0; };
VOut VS(float4 pos : POSITION, float2 uv : TEXCOORD0) {
    VOut o;
    o.pos = mul(pos, matTransform);
    o.uv = uv;
    return o;
}
)";

// Adds a vertex declaration for ClipVertex, a compile helper that turns compiler messages into
// failures, and a quad drawer that runs every pass of an effect.
class EffectRenderTest : public DeviceTest {
  protected:
    // The depth test is off so a quad never depends on what the depth buffer holds; the tests that
    // need depth turn it on through pass states or SetRenderState. Culling is off so the
    // reversed-winding quad in BackFacesSeeNegativeVface is still rasterized and can report its
    // VFACE.
    void SetUp() override {
        DeviceTest::SetUp();
        ASSERT_EQ(device->CreateVertexDeclaration(kClipDecl, &decl_), D3D_OK);
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    }
    // decl_ stays null if the assertion in SetUp failed, hence the null check before Release.
    void TearDown() override {
        if (decl_) decl_->Release();
        DeviceTest::TearDown();
    }

    // Any message text from the compiler, warnings included, fails the test even when the result
    // is S_OK. On failure the effect may be null, so callers assert on it. The caller owns the
    // returned effect and must Release it.
    ID3DXEffect* Create(const std::string& text, DWORD flags = 0) {
        ID3DXEffect* effect = nullptr;
        ID3DXBuffer* messages = nullptr;
        // Takes the byte length from the string rather than relying on a terminator. No macros,
        // include handler or parameter pool are given.
        HRESULT hr = D3DXCreateEffect(device, text.data(), static_cast<UINT>(text.size()), nullptr, nullptr,
                                      flags, nullptr, &effect, &messages);
        if (messages) {
            ADD_FAILURE() << static_cast<const char*>(messages->GetBufferPointer());
            messages->Release();
        }
        EXPECT_EQ(hr, S_OK);
        return effect;
    }

    // A quad over the whole target (or the given clip rectangle), every pass
    // of the current technique.
    void Draw(ID3DXEffect* effect, float x0 = -1, float y0 = 1, float x1 = 1, float y1 = -1, float z = 0.5f,
              bool clockwise = true) {
        // The strip order is top-left, top-right, bottom-left, bottom-right. Texture coordinates
        // run from (0,0) at the top-left corner to (1,1) at the bottom-right.
        ClipVertex v[4] = {
            {x0, y0, z, 1, 0, 0}, {x1, y0, z, 1, 1, 0}, {x0, y1, z, 1, 0, 1}, {x1, y1, z, 1, 1, 1}};
        // Swapping the second and third vertices reverses the winding of both strip triangles. The
        // default order gives VFACE +1 and the swapped order gives -1.
        if (!clockwise) {
            std::swap(v[1], v[2]);
        }
        device->SetVertexDeclaration(decl_);
        UINT passes = 0;
        // Flags 0 makes D3DX save device state at Begin and restore it at End.
        // EndRestoresTheStatesOfThePasses checks exactly that.
        ASSERT_EQ(effect->Begin(&passes, 0), S_OK);
        for (UINT p = 0; p < passes; ++p) {
            ASSERT_EQ(effect->BeginPass(p), S_OK);
            // Four strip vertices make two triangles. The same vertices are drawn once per pass.
            ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ClipVertex)), D3D_OK);
            effect->EndPass();
        }
        effect->End();
    }

    // Pixel of render target 0 as four floats in 0..1.
    std::array<float, 4> Color(int x, int y) {
        // Unpacks an A8R8G8B8 value into red, green, blue, alpha order. For example, 0xFF0000FF
        // becomes {0, 0, 1, 1}.
        DWORD c = Pixel(x, y);
        return {((c >> 16) & 255) / 255.0f, ((c >> 8) & 255) / 255.0f, (c & 255) / 255.0f,
                (c >> 24) / 255.0f};
    }

    // Created in SetUp, used by Draw, released in TearDown.
    IDirect3DVertexDeclaration9* decl_ = nullptr;
};

// Values in -2..2 travel through an 8-bit target as v / 4 + 0.5.
std::string SnippetEffect(const std::string& globals, const std::string& body) {
    // Value may return anything in -2..2 and PS maps it to 0..1, so -2 is stored as 0 and 2 as 1.
    // The ps_3_0 and vs_3_0 profiles are used because VPOS and VFACE are ps_3_0 pixel shader
    // inputs.
    return std::string(kVertexShader) + globals + "\nfloat4 Value(float2 uv, float2 vpos, float face) {\n" +
           body +
           "\n}\nfloat4 PS(float2 uv : TEXCOORD0, float2 vpos : VPOS, float face : VFACE) : COLOR {\n"
           "    return Value(uv, vpos, face) * 0.25 + 0.5;\n}\n"
           "technique T { pass P { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 PS(); } "
           "}\n";
}

} // namespace

// Each case is decoded from pixel (5,3). For lit(0.5, 0.8, 4): diffuse is max(n·l, 0) = 0.5, and
// specular is pow(0.8, 4) = 0.4096, which becomes zero when n·l or n·h is negative. The fmod case
// expects -1.5, 1.5, -1.5 and 1.25. The matrix m = {1,2,3,4} gives m[1][0] = 3, so 3 / 4 = 0.75.
// Inputs declared in globals become effect parameters the shader reads; literal cases keep them in
// the source.
TEST_F(EffectRenderTest, SnippetsComputeWhatD3D9Computes) {
    struct Case {
        const char* name;
        const char* globals;
        const char* body;
        std::array<float, 4> expected;
    } cases[] = {
        {"lit", "", "return lit(0.5, 0.8, 4.0);", {1.0f, 0.5f, std::pow(0.8f, 4.0f), 1.0f}},
        {"lit, light behind", "float nl = -0.2;", "return lit(nl, 0.8, 4.0);", {1, 0, 0, 1}},
        {"lit, half vector behind", "float nh = -0.8;", "return lit(0.5, nh, 4.0);", {1, 0.5f, 0, 1}},
        {"fmod keeps the sign of x",
         "float a = -5.5; float b = 2.0;",
         "return float4(fmod(a, b), fmod(-a, b), fmod(a, -b), fmod(1.25, b));",
         {std::fmod(-5.5f, 2.0f), std::fmod(5.5f, 2.0f), std::fmod(-5.5f, -2.0f), 1.25f}},
        {"any / all on constants",
         "",
         "return float4(any(float4(0, 0, 1, 0)), all(float3(1, 0, 1)), all(float2(1, 1)), any(float2(0, "
         "0)));",
         {1, 0, 1, 0}},
        {"VPOS at integer pixel centres",
         "",
         "return float4(vpos / 16.0, 0, 0);",
         {5 / 16.0f, 3 / 16.0f, 0, 0}},
        {"VFACE of a front face", "", "return float4(face, 0, 0, 0);", {1, 0, 0, 0}},
        {"default values of every shape",
         "float3 v3 = {0.25, -0.5, 1.0}; float2x2 m = {1, 2, 3, 4}; bool on = true;",
         "return float4(v3.y, m[1][0] / 4.0, on ? 1.0 : -1.0, v3.x);",
         {-0.5f, 0.75f, 1, 0.25f}},
    };
    // Each case gets its own effect, a black clear and a full-screen draw, so one case's output
    // cannot be read by the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ID3DXEffect* effect = Create(SnippetEffect(c.globals, c.body));
        ASSERT_NE(effect, nullptr);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        Draw(effect);
        // Pixel (5,3) makes the VPOS case non-trivial: D3D9 delivers VPOS as integer pixel
        // coordinates, so the values are 5/16 and 3/16. Every other case writes the same value
        // across the whole quad.
        std::array<float, 4> got = Color(5, 3);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR((got[i] - 0.5f) * 4, c.expected[i], 4.5f / 255) << "component " << i;
        effect->Release();
    }
}

// Same snippet as the VFACE case, but the winding is reversed so the quad is a back face. A
// decoded -1 means a stored value of 0.25.
TEST_F(EffectRenderTest, BackFacesSeeNegativeVface) {
    ID3DXEffect* effect = Create(SnippetEffect("", "return float4(face, 0, 0, 0);"));
    ASSERT_NE(effect, nullptr);
    Draw(effect, -1, 1, 1, -1, 0.5f, false);
    EXPECT_NEAR((Color(5, 3)[0] - 0.5f) * 4, -1.0f, 4.5f / 255);
    effect->Release();
}

TEST_F(EffectRenderTest, ParametersReachTheShaders) {
    // Literal compile arguments select the element; SetVector / SetMatrix /
    // SetFloat values arrive at the next BeginPass or CommitChanges.
    std::string text = std::string(kVertexShader) +
                       "float4 Tint[3] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};\n"
                       "float Scale = 1.0;\n"
                       "float4 PS(uniform int n) : COLOR { return Tint[n] * Scale; }\n"
                       "technique T { pass P { VertexShader = compile vs_2_0 VS(); PixelShader = compile "
                       "ps_2_0 PS(2); } }\n";
    // Compiles PS with n = 2, so Tint[2] (blue) times Scale = 1 gives opaque blue, 0xFF0000FF.
    ID3DXEffect* effect = Create(text);
    ASSERT_NE(effect, nullptr);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    Draw(effect);
    EXPECT_EQ(Pixel(10, 10), 0xFF0000FFu);

    // Half size, moved right by half the screen (D3DX row vectors: the
    // translation is the last row).
    float m[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0.5f, 0, 0, 1};
    // With row vectors, x' = 0.5x + 0.5 and y' = 0.5y. The quad's clip-space x therefore goes from
    // -1..1 to 0..1, and y goes to -0.5..0.5.
    effect->SetMatrix("matTransform", reinterpret_cast<D3DXMATRIX*>(m));
    float tint[4] = {1, 1, 0, 1};
    // Only Tint[0] changes, but the shader was compiled to read Tint[2], so the quad stays blue.
    // This shows the literal argument still picks the element.
    effect->SetVectorArray("Tint", reinterpret_cast<D3DXVECTOR4*>(tint), 1); // element 0 only
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    Draw(effect);
    EXPECT_EQ(Pixel(40, 32), 0xFF0000FFu); // x in [24, 56), y in [16, 48)
    // Both probes lie outside the moved quad and keep the black clear.
    EXPECT_EQ(Pixel(20, 32), 0x00000000u);
    EXPECT_EQ(Pixel(40, 12), 0x00000000u);

    // CommitChanges inside a pass.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    // Drawn by hand so that SetFloat and CommitChanges can fall between BeginPass and the draw.
    // matTransform keeps the value set above.
    ClipVertex v[4] = {
        {-1, 1, 0.5f, 1, 0, 0}, {1, 1, 0.5f, 1, 1, 0}, {-1, -1, 0.5f, 1, 0, 1}, {1, -1, 0.5f, 1, 1, 1}};
    // The pass count is not needed, so a null pointer is passed.
    effect->Begin(nullptr, 0);
    effect->BeginPass(0);
    effect->SetFloat("Scale", 0.0f);
    effect->CommitChanges();
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ClipVertex));
    effect->EndPass();
    effect->End();
    // Scale = 0 turns Tint[2] into (0,0,0,0), alpha included. The pixel reads 0 only if the
    // committed value reached the shader before the draw.
    EXPECT_EQ(Pixel(40, 32), 0x00000000u);
    effect->Release();
}

TEST_F(EffectRenderTest, SamplersTexturesAndTexCubeProj) {
    // Two 2D textures and a cube: the pass reads the second 2D sampler and
    // the cube through texCUBEproj; each sampler gets its texture.
    IDirect3DTexture9* tex[2] = {};
    // Each texture is 1x1, so locking level 0 and writing one DWORD fills the whole texture.
    // tex[0] is opaque red and tex[1] is opaque green.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex[i], nullptr),
                  D3D_OK);
        D3DLOCKED_RECT lr;
        tex[i]->LockRect(0, &lr, nullptr, 0);
        *static_cast<DWORD*>(lr.pBits) = i == 0 ? 0xFFFF0000 : 0xFF00FF00;
        tex[i]->UnlockRect(0);
    }
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(device->CreateCubeTexture(1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
    // Indices follow D3DCUBEMAP_FACES order: +X, -X, +Y, -Y, +Z, -Z. The positive faces hold 0x40
    // and the negative faces 0x80, on red, green and blue respectively.
    const DWORD faces[6] = {0xFF400000, 0xFF800000, 0xFF004000, 0xFF008000, 0xFF000040, 0xFF000080};
    for (int f = 0; f < 6; ++f) {
        D3DLOCKED_RECT lr;
        cube->LockRect(static_cast<D3DCUBEMAP_FACES>(f), 0, &lr, nullptr, 0);
        *static_cast<DWORD*>(lr.pBits) = faces[f];
        cube->UnlockRect(static_cast<D3DCUBEMAP_FACES>(f), 0);
    }
    std::string text =
        std::string(kVertexShader) +
        "texture tA; texture tB; texture tCube;\n"
        "sampler2D sA = sampler_state { Texture = <tA>; MinFilter = Point; MagFilter = Point; };\n"
        "sampler2D sB = sampler_state { Texture = <tB>; MinFilter = Point; MagFilter = Point; };\n"
        "samplerCUBE sCube = sampler_state { Texture = <tCube>; };\n"
        "float4 Dir = {0, -3, 0, 3};\n"
        "float4 PS(float2 uv : TEXCOORD0) : COLOR {\n"
        "    return tex2D(sB, uv) * 0.5 + texCUBEproj(sCube, Dir);\n}\n"
        "technique T { pass P { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }\n";
    // sA is declared but the pass never samples it. Binding tA anyway checks that each texture
    // goes only to its own sampler.
    ID3DXEffect* effect = Create(text);
    ASSERT_NE(effect, nullptr);
    effect->SetTexture("tA", tex[0]);
    effect->SetTexture("tB", tex[1]);
    effect->SetTexture("tCube", cube);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    Draw(effect);
    // Green 0x80 from sB (half of 0xFF, rounding either way) plus the -Y face.
    DWORD c = Pixel(8, 8);
    // texCUBEproj divides (0,-3,0) by w = 3, giving (0,-1,0), which selects the -Y face (green
    // 0x80). sB gives about 127.5 of green. The sum of about 256 saturates at 255, which is within
    // 2 of 0x100.
    EXPECT_NEAR(static_cast<int>((c >> 8) & 255), 0x80 + 0x80, 2);
    // Red and blue are 0 from both sources. Alpha is about 0.5 from sB plus 1 from the cube, which
    // saturates to 0xFF.
    EXPECT_EQ(c & 0xFF0000FFu, 0xFF000000u);

    // (2,0,0) / 2 = (1,0,0) selects the +X face, red 0x40. sB adds no red, so red reads 0x40. With
    // no blending, this draw simply overwrites the previous one without a clear.
    float plusX[4] = {2, 0, 0, 2};
    effect->SetVector("Dir", reinterpret_cast<D3DXVECTOR4*>(plusX));
    Draw(effect);
    c = Pixel(8, 8);
    EXPECT_EQ((c >> 16) & 255, 0x40u); // +X face
    effect->Release();
    cube->Release();
    tex[0]->Release();
    tex[1]->Release();
}

TEST_F(EffectRenderTest, DepthOutputDecidesTheDepthTest) {
    // The first quad lies at z = 0.9 but writes depth 0.3; the second, at
    // 0.5 with ZFUNC LESS, must fail against it.
    std::string text =
        std::string(kVertexShader) +
        "float4 Red(out float depth : DEPTH) : COLOR { depth = 0.3; return float4(1, 0, 0, 1); }\n"
        "float4 Green() : COLOR { return float4(0, 1, 0, 1); }\n"
        "technique Near { pass P { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 Red();\n"
        "    ZEnable = true; ZWriteEnable = true; ZFunc = Always; } }\n"
        "technique Far { pass P { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 Green();\n"
        "    ZEnable = true; ZFunc = Less; } }\n";
    // Near writes depth 0.3 with ZFunc Always, whatever the quad's own z of 0.9. Far's quad at z
    // 0.5 then tests 0.5 < 0.3, fails, and red stays. Had the DEPTH output been ignored, the
    // stored depth would be 0.9, 0.5 < 0.9 would pass, and the pixel would turn green.
    ID3DXEffect* effect = Create(text);
    ASSERT_NE(effect, nullptr);
    // Depth is cleared to 1.0 so the buffer starts in a known state before Near writes.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    effect->SetTechnique("Near");
    Draw(effect, -1, 1, 1, -1, 0.9f);
    effect->SetTechnique("Far");
    Draw(effect, -1, 1, 1, -1, 0.5f);
    EXPECT_EQ(Pixel(30, 30), 0xFFFF0000u);
    effect->Release();
}

TEST_F(EffectRenderTest, HardwareShadowMapComparesDepth) {
    // A depth texture with depth 0.25 on its left half and 1.0 elsewhere,
    // sampled with tex2Dproj at reference depth 0.5: shadow left, lit right.
    IDirect3DTexture9* shadow = nullptr;
    // A D24X8 texture with D3DUSAGE_DEPTHSTENCIL can be both a depth target and a texture sampled
    // as a hardware shadow map.
    ASSERT_EQ(device->CreateTexture(16, 16, 1, D3DUSAGE_DEPTHSTENCIL, D3DFMT_D24X8, D3DPOOL_DEFAULT, &shadow,
                                    nullptr),
              D3D_OK);
    // Colour target of the same 16x16 size. D3D9 needs the depth surface to be at least as large
    // as the render target bound with it.
    IDirect3DTexture9* colorTex = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                    &colorTex, nullptr),
              D3D_OK);
    IDirect3DSurface9 *depthSurface = nullptr, *colorSurface = nullptr, *bb = BackBuffer(),
                      *autoDepth = nullptr;
    shadow->GetSurfaceLevel(0, &depthSurface);
    colorTex->GetSurfaceLevel(0, &colorSurface);
    // This reference to the device's own depth surface is kept so it can be put back after the
    // depth pass, and it is released at the end.
    device->GetDepthStencilSurface(&autoDepth);
    device->SetRenderTarget(0, colorSurface);
    device->SetDepthStencilSurface(depthSurface);
    // Clearing to 1.0 supplies the depth of every texel the quad does not cover.
    device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    // The depth test must be on for the quad to write its depth. SetUp left it off.
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    DrawQuad(-0.5f, -0.5f, 8, 16, 0xFFFFFFFF, 0.25f);
    // The back buffer and the original depth surface are restored, and the depth test is switched
    // off again before the effect draws to the screen.
    device->SetRenderTarget(0, bb);
    device->SetDepthStencilSurface(autoDepth);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);

    std::string text =
        std::string(kVertexShader) +
        "texture tShadow;\n"
        "sampler2D sShadow = sampler_state { Texture = <tShadow>; MinFilter = Point; MagFilter = Point; };\n"
        "float4 PS(float2 uv : TEXCOORD0) : COLOR { return tex2Dproj(sShadow, float4(uv * 2, 1.0, 2)); }\n"
        "technique T { pass P { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }\n";
    ID3DXEffect* effect = Create(text);
    ASSERT_NE(effect, nullptr);
    effect->SetTexture("tShadow", shadow);
    // The grey clear differs from both expected results, so an undrawn pixel cannot pass either
    // check.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF808080, 1.0f, 0);
    Draw(effect);
    // Zero alpha as well, because the comparison result fills all four channels.
    EXPECT_EQ(Pixel(8, 32), 0x00000000u);  // reference 0.5 > 0.25: in shadow
    EXPECT_EQ(Pixel(56, 32), 0xFFFFFFFFu); // 0.5 <= 1.0: lit
    effect->Release();
    depthSurface->Release();
    colorSurface->Release();
    autoDepth->Release();
    bb->Release();
    shadow->Release();
    colorTex->Release();
}

TEST_F(EffectRenderTest, EndRestoresTheStatesOfThePasses) {
    std::string text =
        std::string(kVertexShader) +
        "float4 PS() : COLOR { return 1; }\n"
        "technique T { pass P { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS();\n"
        "    AlphaBlendEnable = true; SrcBlend = SrcAlpha; CullMode = CW; } }\n";
    // The pass sets alpha blending, the source blend and the cull mode, and binds a pixel shader.
    // All four must go back to their earlier values at End.
    ID3DXEffect* effect = Create(text);
    ASSERT_NE(effect, nullptr);
    // Known values are set before Begin so each check after Draw has a definite expected value.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    Draw(effect);
    DWORD v = 0;
    device->GetRenderState(D3DRS_ALPHABLENDENABLE, &v);
    EXPECT_EQ(v, static_cast<DWORD>(FALSE));
    device->GetRenderState(D3DRS_SRCBLEND, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DBLEND_ONE));
    device->GetRenderState(D3DRS_CULLMODE, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DCULL_NONE));
    IDirect3DPixelShader9* ps = nullptr;
    device->GetPixelShader(&ps);
    // No pixel shader was bound before Begin, so restoring state must leave none bound.
    EXPECT_EQ(ps, nullptr);
    effect->Release();
}
