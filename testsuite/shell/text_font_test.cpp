// TextFont on a headless device: the glyph atlas (layout and contents), the
// quads and draw batches of a string, states through the state manager, and
// text really drawn (read back and compared with GDI's own rendering).
#include "text_font.h"

#include "d3d9_fixture.h"

#include <d3dx9.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Forwards everything to the device and records the calls.
class RecordingStateManager final : public ID3DXEffectStateManager {
  public:
    explicit RecordingStateManager(IDirect3DDevice9* device) : d_(device) {}
    struct Call {
        char kind; // 'r' render state, 't' stage state, 's' sampler, 'x' texture, 'f' FVF, 'p' pixel shader
        DWORD a, b, c;
    };
    std::vector<Call> calls;

    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE s, const D3DMATRIX* m) override {
        return d_->SetTransform(s, m);
    }
    HRESULT SetMaterial(const D3DMATERIAL9* m) override { return d_->SetMaterial(m); }
    HRESULT SetLight(DWORD i, const D3DLIGHT9* l) override { return d_->SetLight(i, l); }
    HRESULT LightEnable(DWORD i, BOOL e) override { return d_->LightEnable(i, e); }
    HRESULT SetRenderState(D3DRENDERSTATETYPE s, DWORD v) override {
        calls.push_back({'r', DWORD(s), v, 0});
        return d_->SetRenderState(s, v);
    }
    HRESULT SetTexture(DWORD stage, LPDIRECT3DBASETEXTURE9 t) override {
        calls.push_back({'x', stage, t ? 1u : 0u, 0});
        return d_->SetTexture(stage, t);
    }
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE s, DWORD v) override {
        calls.push_back({'t', stage, DWORD(s), v});
        return d_->SetTextureStageState(stage, s, v);
    }
    HRESULT SetSamplerState(DWORD i, D3DSAMPLERSTATETYPE s, DWORD v) override {
        calls.push_back({'s', i, DWORD(s), v});
        return d_->SetSamplerState(i, s, v);
    }
    HRESULT SetNPatchMode(FLOAT) override { return D3D_OK; }
    HRESULT SetFVF(DWORD fvf) override {
        calls.push_back({'f', fvf, 0, 0});
        return d_->SetFVF(fvf);
    }
    HRESULT SetVertexShader(LPDIRECT3DVERTEXSHADER9 s) override { return d_->SetVertexShader(s); }
    HRESULT SetVertexShaderConstantF(UINT r, const FLOAT* p, UINT n) override {
        return d_->SetVertexShaderConstantF(r, p, n);
    }
    HRESULT SetVertexShaderConstantI(UINT r, const INT* p, UINT n) override {
        return d_->SetVertexShaderConstantI(r, p, n);
    }
    HRESULT SetVertexShaderConstantB(UINT r, const BOOL* p, UINT n) override {
        return d_->SetVertexShaderConstantB(r, p, n);
    }
    HRESULT SetPixelShader(LPDIRECT3DPIXELSHADER9 s) override {
        calls.push_back({'p', s ? 1u : 0u, 0, 0});
        return d_->SetPixelShader(s);
    }
    HRESULT SetPixelShaderConstantF(UINT r, const FLOAT* p, UINT n) override {
        return d_->SetPixelShaderConstantF(r, p, n);
    }
    HRESULT SetPixelShaderConstantI(UINT r, const INT* p, UINT n) override {
        return d_->SetPixelShaderConstantI(r, p, n);
    }
    HRESULT SetPixelShaderConstantB(UINT r, const BOOL* p, UINT n) override {
        return d_->SetPixelShaderConstantB(r, p, n);
    }

  private:
    IDirect3DDevice9* d_;
};

std::string OutPath(const char* name) {
    return std::string(GLIMMER_RUN_DIR) + "/" + name;
}

class TextFontTest : public DeviceTest {
  protected:
    void SetUp() override {
        DeviceTest::SetUp();
        CreateDevice(256, 64, D3DFMT_X8R8G8B8);
        sm_ = std::make_unique<RecordingStateManager>(device);
        ASSERT_EQ(font_.CreateDeviceObjects(device, sm_.get()), S_OK);
    }
    void TearDown() override {
        font_.ReleaseDeviceObjects();
        DeviceTest::TearDown();
    }
    TextFont font_{"Courier New", 12, TEXTFONT_BOLD};
    std::unique_ptr<RecordingStateManager> sm_;
};

TEST_F(TextFontTest, AtlasHoldsEveryGlyphInItsOwnCell) {
    // 12 points bold at 96 dpi: 10 x 18 pixel cells and a margin of ceil(0.3 x 18) on each side.
    EXPECT_EQ(font_.nSpacing, 6u);
    EXPECT_EQ(font_.nTexWidth, 256u);
    EXPECT_EQ(font_.nTexHeight, 256u);
    EXPECT_FLOAT_EQ(font_.fTextScale, 1.0f);

    D3DLOCKED_RECT lr{};
    ASSERT_EQ(font_.pTexture->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    auto texel = [&](int x, int y) {
        return reinterpret_cast<const WORD*>(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch)[x];
    };
    std::vector<int> owner(256 * 256, -1);
    for (int i = 0; i < 95; ++i) {
        const float* t = font_.afTexCoords[i];
        int l = int(t[0] * 256 + 0.5f), tp = int(t[1] * 256 + 0.5f), r = int(t[2] * 256 + 0.5f),
            b = int(t[3] * 256 + 0.5f);
        ASSERT_TRUE(l >= 0 && r <= 256 && tp >= 0 && b <= 256) << char(32 + i);
        EXPECT_EQ(r - l, 10 + 2 * 6) << "monospaced cell with both margins: " << char(32 + i);
        EXPECT_EQ(b - tp, 18) << char(32 + i);
        int ink = 0;
        for (int y = tp; y < b; ++y)
            for (int x = l; x < r; ++x) {
                // Margins of neighbours touch; the glyph bodies never overlap.
                if (x >= l + 6 && x < r - 6) {
                    EXPECT_EQ(owner[y * 256 + x], -1)
                        << char(32 + i) << " overlaps " << char(32 + owner[y * 256 + x]);
                    owner[y * 256 + x] = i;
                }
                ink += texel(x, y) != 0;
            }
        if (i == 0)
            EXPECT_EQ(ink, 0) << "the space is empty";
        else
            EXPECT_GT(ink, 3) << "glyph " << char(32 + i) << " has no pixels";
    }
    // Texels are white with coverage in alpha, or fully transparent black.
    int stray = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            WORD v = texel(x, y);
            ASSERT_TRUE(v == 0 || (v & 0x0FFF) == 0x0FFF) << std::hex << v;
            bool inCell = false;
            for (int i = 0; i < 95 && !inCell; ++i) {
                const float* t = font_.afTexCoords[i];
                inCell = x >= t[0] * 256 && x < t[2] * 256 && y >= t[1] * 256 && y < t[3] * 256;
            }
            stray += v != 0 && !inCell;
        }
    EXPECT_EQ(stray, 0);
    font_.pTexture->UnlockRect(0);
    EXPECT_EQ(
        D3DXSaveTextureToFileA(OutPath("text_font_atlas.png").c_str(), D3DXIFF_PNG, font_.pTexture, nullptr),
        D3D_OK);
}

TEST_F(TextFontTest, QuadsAdvanceByTheCellAndBatchAtOneHundredTriangles) {
    std::vector<TextFont::GlyphVertex> v;
    std::vector<UINT> batches;
    struct Case {
        std::string text;
        size_t vertices;
        std::vector<UINT> batches;
    } cases[] = {
        {"", 0, {}},
        {std::string(50, 'x'), 300, {100}},
        {std::string(51, 'x'), 306, {100, 2}},
        {"a b", 12, {4}},
        {"a\tb\x01", 12, {4}},
        {"ab\ncd", 24, {8}},
    };
    for (const Case& c : cases) {
        font_.LayoutText(10, 20, 0xFFFFFFFF, c.text.c_str(), &v, &batches);
        EXPECT_EQ(v.size(), c.vertices) << c.text;
        EXPECT_EQ(batches, c.batches) << c.text;
    }
    // Left edges of the quads: the pen starts at x and moves one cell per character.
    font_.LayoutText(10, 20, 0xFFFFFFFF, "a b", &v, &batches);
    EXPECT_FLOAT_EQ(v[1].x, 10 - 6 - 0.5f) << "the cell's left margin lies before x";
    EXPECT_FLOAT_EQ(v[1].y, 20 - 0.5f);
    EXPECT_FLOAT_EQ(v[7].x - v[1].x, 20) << "the space advances without a quad";
    EXPECT_FLOAT_EQ(v[0].y - v[1].y, 18);
    font_.LayoutText(10, 20, 0xFFFFFFFF, "a\tb", &v, &batches);
    EXPECT_FLOAT_EQ(v[7].x - v[1].x, 10) << "control characters do not move the pen";
    font_.LayoutText(10, 20, 0xFFFFFFFF, "ab\ncd", &v, &batches);
    EXPECT_FLOAT_EQ(v[13].x, v[1].x) << "a new line starts at the first line's x";
    EXPECT_FLOAT_EQ(v[13].y - v[1].y, 18);
    EXPECT_FLOAT_EQ(v[0].z, 0.9f);
    EXPECT_FLOAT_EQ(v[0].rhw, 1.0f);
}

TEST_F(TextFontTest, StatesGoThroughTheStateManagerAndAreRestored) {
    sm_->calls.clear();
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(font_.DrawString(0, 0, 0xFFFFFFFF, ""), S_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    auto has = [&](char kind, DWORD a, DWORD b, DWORD c = 0) {
        return std::any_of(sm_->calls.begin(), sm_->calls.end(),
                           [&](auto& x) { return x.kind == kind && x.a == a && x.b == b && x.c == c; });
    };
    EXPECT_TRUE(has('x', 0, 1));
    EXPECT_TRUE(has('f', 0x144, 0));
    EXPECT_TRUE(has('p', 0, 0));
    EXPECT_TRUE(has('s', 0, D3DSAMP_MINFILTER, D3DTEXF_POINT));
    // The last render states leave blending and alpha test off and depth on.
    std::vector<std::pair<DWORD, DWORD>> last;
    for (auto& c : sm_->calls)
        if (c.kind == 'r') last.emplace_back(c.a, c.b);
    ASSERT_GE(last.size(), 7u);
    std::vector<std::pair<DWORD, DWORD>> restore(last.end() - 7, last.end());
    EXPECT_EQ(restore, (std::vector<std::pair<DWORD, DWORD>>{{D3DRS_ZENABLE, TRUE},
                                                             {D3DRS_ALPHABLENDENABLE, FALSE},
                                                             {D3DRS_ALPHATESTENABLE, FALSE},
                                                             {D3DRS_SRCBLEND, D3DBLEND_ONE},
                                                             {D3DRS_DESTBLEND, D3DBLEND_ZERO},
                                                             {D3DRS_ALPHAREF, 0},
                                                             {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS}}));

    font_.ReleaseDeviceObjects();
    EXPECT_EQ(font_.DrawString(0, 0, 0xFFFFFFFF, "x"), E_FAIL);
}

TEST_F(TextFontTest, DrawnTextMatchesGdiRendering) {
    const char* text = "Warming Caches...";
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ASSERT_EQ(font_.DrawString(8, 10, 0xFFFFFF00, text), S_OK);
    ASSERT_EQ(font_.DrawString(8, 34, 0xFF40C0FF, "~!@#$%^&*()_+{}|"), S_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    IDirect3DSurface9* bb = BackBuffer();
    std::vector<uint8_t> pixels = ReadBack(bb);
    D3DXSaveSurfaceToFileA(OutPath("text_font_drawn.png").c_str(), D3DXIFF_PNG, bb, nullptr, nullptr);
    bb->Release();

    // The same string painted by GDI with the same font: a pixel is inked on
    // screen exactly where GDI's coverage passes the font's alpha test.
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 256, -64, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    DWORD* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP dib = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
    HGDIOBJ oldBitmap = SelectObject(dc, dib);
    HFONT gdiFont = nullptr;
    ASSERT_EQ(font_.CreateGdiFont(dc, &gdiFont), S_OK);
    HGDIOBJ oldFont = SelectObject(dc, gdiFont);
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkColor(dc, 0);
    ExtTextOutA(dc, 8, 10, ETO_OPAQUE, nullptr, text, static_cast<UINT>(strlen(text)), nullptr);

    int inked = 0, mismatched = 0, yellow = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 256; ++x) {
            const uint8_t* p = &pixels[(size_t(y) * 256 + x) * 4]; // B, G, R, X
            bool onScreen = p[2] > 0;
            bool byGdi = (bits[y * 256 + x] & 0xFF) >> 4 > 0;
            inked += onScreen;
            mismatched += onScreen != byGdi;
            if (onScreen) yellow += p[0] == 0 && p[1] == p[2];
        }
    EXPECT_GT(inked, 150) << "the text is drawn";
    EXPECT_EQ(mismatched, 0);
    EXPECT_EQ(yellow, inked) << "the colour of the text is the vertex colour";
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteObject(gdiFont);
    DeleteObject(dib);
    DeleteDC(dc);
}

} // namespace
