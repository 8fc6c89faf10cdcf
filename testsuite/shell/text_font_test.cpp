// TextFont on a headless device: the glyph atlas (layout and contents), tight
// quads and one draw per string or per batch, states through the state
// manager, text really drawn (read back and compared with GDI's own
// rendering) and the shadow of a shadowed font.
#include "text_font.h"

#include "d3d9_fixture.h"

#include "d3d9/d3d9_internal.h"

#include <d3dx9.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Forwards everything to the device and records the calls.
class RecordingStateManager final : public ID3DXEffectStateManager {
  public:
    // Only render, stage, sampler, texture, FVF and pixel-shader calls are recorded; every call is
    // forwarded to the device. AddRef and Release return 1 without counting, so the fixture's
    // unique_ptr owns the object.
    explicit RecordingStateManager(IDirect3DDevice9* device) : d_(device) {}
    struct Call {
        // For 'x', b is 1 when a texture is set and 0 when the texture is null. For 'p', a has the
        // same meaning, and unused fields are 0.
        char kind; // 'r' render state, 't' stage state, 's' sampler, 'x' texture, 'f' FVF, 'p' pixel shader
        DWORD a, b, c;
    };
    std::vector<Call> calls;

    // Every interface is refused; the out pointer is left unwritten.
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
    // The N-patch mode is not forwarded to the device, only accepted.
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

// Written files go under GLIMMER_RUN_DIR so they can be inspected after the run.
std::string OutPath(const char* name) {
    return std::string(GLIMMER_RUN_DIR) + "/" + name;
}

// Each test gets a 256x64 X8R8G8B8 device and a font whose state calls go through the recording
// manager. TearDown releases the font before the device.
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
    // A 256x256 atlas at scale 1.0 means the glyphs fit without shrinking.
    EXPECT_FLOAT_EQ(font_.fTextScale, 1.0f);

    D3DLOCKED_RECT lr{};
    ASSERT_EQ(font_.pTexture->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Texels are read as 16-bit words; the check further down treats the top 4 bits as alpha and
    // the low 12 bits as colour.
    auto texel = [&](int x, int y) {
        return reinterpret_cast<const WORD*>(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch)[x];
    };
    // Records which glyph's body claims each texel; -1 marks a free texel.
    std::vector<int> owner(256 * 256, -1);
    // The atlas holds characters 32 to 126, and glyph i is character 32 + i.
    for (int i = 0; i < 95; ++i) {
        const float* t = font_.afTexCoords[i];
        // Normalised coordinates are converted to texels and rounded: 0.5 becomes 128.
        int l = int(t[0] * 256 + 0.5f), tp = int(t[1] * 256 + 0.5f), r = int(t[2] * 256 + 0.5f),
            b = int(t[3] * 256 + 0.5f);
        ASSERT_TRUE(l >= 0 && r <= 256 && tp >= 0 && b <= 256) << char(32 + i);
        // Each cell is 10 pixels of glyph plus two 6-pixel margins, 22 texels wide in all.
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
                // Ink is counted over the whole cell, margins included.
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
            // The colour bits must all be set whatever the alpha: 0xFFFF and 0x8FFF pass, and a
            // nonzero value with any colour bit clear fails.
            ASSERT_TRUE(v == 0 || (v & 0x0FFF) == 0x0FFF) << std::hex << v;
            bool inCell = false;
            for (int i = 0; i < 95 && !inCell; ++i) {
                const float* t = font_.afTexCoords[i];
                // The bounds are compared unrounded and half-open, so a texel on a cell's right or
                // bottom edge belongs to the next cell.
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

// The expected counts show 6 vertices per quad and one batch entry of 2 triangles per quad. 50
// characters give 300 vertices and 100 triangles. A space, a tab, 0x01 and a newline add no quad.
TEST_F(TextFontTest, QuadsAdvanceByTheCellAndAStringIsOneDraw) {
    std::vector<TextFont::GlyphVertex> v;
    std::vector<UINT> batches;
    struct Case {
        std::string text;
        size_t vertices;
        std::vector<UINT> batches;
    } cases[] = {
        {"", 0, {}},
        {std::string(50, 'x'), 300, {100}},
        {std::string(51, 'x'), 306, {102}},
        {std::string(5000, 'x'), 30000, {10000}}, // more than the buffer holds at first: it grows
        {"a b", 12, {4}},
        {"a\tb\x01", 12, {4}},
        {"ab\ncd", 24, {8}},
    };
    for (const Case& c : cases) {
        // v and batches are reused across cases, so the exact sizes expected require each call to
        // replace their contents, not append to them.
        font_.LayoutText(10, 20, 0xFFFFFFFF, c.text.c_str(), &v, &batches);
        EXPECT_EQ(v.size(), c.vertices) << c.text.size();
        EXPECT_EQ(batches, c.batches) << c.text.size();
    }
    // The pen starts at x and moves one cell per character; a quad covers the
    // inked part of its cell, at the place the cell's texels land.
    font_.LayoutText(10, 20, 0xFFFFFFFF, "a a", &v, &batches);
    const float* cell = font_.afTexCoords['a' - 32];
    const float* ink = font_.afInkCoords['a' - 32];
    // The x position is the pen at 10, minus the 6-pixel left margin, minus the half-pixel offset,
    // plus the ink's offset inside the cell in texels.
    EXPECT_FLOAT_EQ(v[1].x, 10 - 6 - 0.5f + (ink[0] - cell[0]) * 256)
        << "the cell's left margin lies before x";
    EXPECT_FLOAT_EQ(v[1].y, 20 - 0.5f + (ink[1] - cell[1]) * 256);
    // The second 'a' is two cells on: 2 x 10 = 20.
    EXPECT_FLOAT_EQ(v[7].x - v[1].x, 20) << "the space advances without a quad";
    // v[0] is the bottom-left corner and v[2] the top-right, so these differences give the height
    // and width of the ink rectangle.
    EXPECT_FLOAT_EQ(v[0].y - v[1].y, (ink[3] - ink[1]) * 256);
    EXPECT_FLOAT_EQ(v[2].x - v[1].x, (ink[2] - ink[0]) * 256);
    font_.LayoutText(10, 20, 0xFFFFFFFF, "a\ta", &v, &batches);
    // The tab adds nothing, so the second 'a' is only one cell on.
    EXPECT_FLOAT_EQ(v[7].x - v[1].x, 10) << "control characters do not move the pen";
    font_.LayoutText(10, 20, 0xFFFFFFFF, "aa\nac", &v, &batches);
    // The quads here are a, a, a and c; v[12..17] belong to the third one, which starts the second
    // line.
    EXPECT_FLOAT_EQ(v[13].x, v[1].x) << "a new line starts at the first line's x";
    // The line height equals the 18-pixel cell height.
    EXPECT_FLOAT_EQ(v[13].y - v[1].y, 18);
    EXPECT_FLOAT_EQ(v[0].z, 0.9f);
    EXPECT_FLOAT_EQ(v[0].rhw, 1.0f);
}

// Every texel a glyph's cell shows lies inside its quad, every edge of the
// quad touches an inked texel, and the quads of a line never overlap.
TEST_F(TextFontTest, GlyphQuadsAreTightAroundTheirInk) {
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(font_.pTexture->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    auto inked = [&](long x, long y) {
        return reinterpret_cast<const WORD*>(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch)[x] != 0;
    };
    long cellArea = 0, inkArea = 0;
    // The space at index 0 is skipped: it has no ink and so no quad to check.
    for (int i = 1; i < 95; ++i) {
        SCOPED_TRACE(std::string(1, char(32 + i)));
        const float* t = font_.afTexCoords[i];
        const float* k = font_.afInkCoords[i];
        const long l = std::lround(t[0] * 256), tp = std::lround(t[1] * 256), r = std::lround(t[2] * 256),
                   b = std::lround(t[3] * 256);
        const long kl = std::lround(k[0] * 256), kt = std::lround(k[1] * 256), kr = std::lround(k[2] * 256),
                   kb = std::lround(k[3] * 256);
        // The ink rectangle lies inside its cell and is non-empty in both directions.
        ASSERT_TRUE(kl >= l && kr <= r && kt >= tp && kb <= b && kl < kr && kt < kb);
        bool left = false, right = false, top = false, bottom = false;
        for (long y = tp; y < b; ++y)
            for (long x = l; x < r; ++x) {
                if (!inked(x, y)) continue;
                ASSERT_TRUE(x >= kl && x < kr && y >= kt && y < kb)
                    << "ink outside the quad at " << x << "," << y;
                // Each edge must pass through at least one inked texel, which proves the quad is
                // no larger than its ink.
                left |= x == kl;
                right |= x == kr - 1;
                top |= y == kt;
                bottom |= y == kb - 1;
            }
        EXPECT_TRUE(left && right && top && bottom) << "the quad has an empty edge";
        cellArea += (r - l) * (b - tp);
        inkArea += (kr - kl) * (kb - kt);
    }
    font_.pTexture->UnlockRect(0);
    // Summed over all glyphs, the ink area must be under a third of the cell area.
    EXPECT_LT(inkArea * 3, cellArea) << "tight quads cover well under a third of the cells";
    EXPECT_FLOAT_EQ(font_.afInkCoords[0][0], font_.afInkCoords[0][2]) << "the space has no quad";

    std::string all;
    // Characters 33 to 126 with no space, so quad q starts at vertex 6q. The check compares the
    // previous quad's top-right x with the current quad's top-left x.
    for (char c = 33; c < 127; ++c)
        all += c;
    std::vector<TextFont::GlyphVertex> v;
    std::vector<UINT> batches;
    font_.LayoutText(0, 0, 0xFFFFFFFF, all.c_str(), &v, &batches);
    for (size_t q = 6; q < v.size(); q += 6)
        EXPECT_LE(v[q - 6 + 2].x, v[q + 1].x) << "quad " << q / 6 << " overlaps the one before";
}

TEST_F(TextFontTest, StatesGoThroughTheStateManagerAndAreRestored) {
    sm_->calls.clear();
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // Even an empty string sets the font's states and restores them, so the calls are recorded.
    EXPECT_EQ(font_.DrawString(0, 0, 0xFFFFFFFF, ""), S_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    auto has = [&](char kind, DWORD a, DWORD b, DWORD c = 0) {
        return std::any_of(sm_->calls.begin(), sm_->calls.end(),
                           [&](auto& x) { return x.kind == kind && x.a == a && x.b == b && x.c == c; });
    };
    EXPECT_TRUE(has('x', 0, 1));
    // The pixel shader is set to null and the FVF to the value checked here. Point minification
    // keeps each atlas texel from blending with its neighbours.
    EXPECT_TRUE(has('f', 0x144, 0));
    EXPECT_TRUE(has('p', 0, 0));
    EXPECT_TRUE(has('s', 0, D3DSAMP_MINFILTER, D3DTEXF_POINT));
    // The last render states leave blending and alpha test off and depth on.
    std::vector<std::pair<DWORD, DWORD>> last;
    for (auto& c : sm_->calls)
        if (c.kind == 'r') last.emplace_back(c.a, c.b);
    // The last seven render-state calls are the restoration, compared in order.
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
    // After ReleaseDeviceObjects, drawing fails with E_FAIL.
    EXPECT_EQ(font_.DrawString(0, 0, 0xFFFFFFFF, "x"), E_FAIL);
}

TEST_F(TextFontTest, DrawnTextMatchesGdiRendering) {
    const char* text = "Warming Caches...";
    // The target is cleared to black, so any nonzero red in a pixel marks text.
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
    // A negative height gives a top-down 256x64 32-bit DIB, so its indices line up with the back
    // buffer read back.
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 256, -64, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    DWORD* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP dib = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
    HGDIOBJ oldBitmap = SelectObject(dc, dib);
    HFONT gdiFont = nullptr;
    // The GDI font comes from the TextFont itself, so GDI paints with the same font the atlas was
    // built from. ExtTextOutA then draws at the same origin as the first DrawString.
    ASSERT_EQ(font_.CreateGdiFont(dc, &gdiFont), S_OK);
    HGDIOBJ oldFont = SelectObject(dc, gdiFont);
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkColor(dc, 0);
    ExtTextOutA(dc, 8, 10, ETO_OPAQUE, nullptr, text, static_cast<UINT>(strlen(text)), nullptr);

    int inked = 0, mismatched = 0, yellow = 0;
    // Only rows 0 to 29 are compared, which leaves out the second string drawn at y = 34.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 256; ++x) {
            const uint8_t* p = &pixels[(size_t(y) * 256 + x) * 4]; // B, G, R, X
            bool onScreen = p[2] > 0;
            // Shifting out the low 4 bits keeps only a 4-bit coverage level: 15 counts as
            // uncovered and 16 as covered.
            bool byGdi = (bits[y * 256 + x] & 0xFF) >> 4 > 0;
            inked += onScreen;
            mismatched += onScreen != byGdi;
            // The text colour has blue 0 and equal red and green, so every inked pixel must keep
            // that shape.
            if (onScreen) yellow += p[0] == 0 && p[1] == p[2];
        }
    EXPECT_GT(inked, 150) << "the text is drawn";
    EXPECT_EQ(mismatched, 0);
    EXPECT_EQ(yellow, inked) << "the colour of the text is the vertex colour";
    // The original objects are selected back into the DC before the font, bitmap and DC are
    // deleted.
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteObject(gdiFont);
    DeleteObject(dib);
    DeleteDC(dc);
}

// All strings between BeginBatch and EndBatch: one vertex-buffer lock and one
// draw call, the same pixels as the strings drawn one by one, and the ring
// buffer keeps its store from frame to frame.
TEST_F(TextFontTest, ABatchIsOneDrawWithTheSamePixels) {
    // Three strings with a trailing newline, leading newlines, tabs and runs of spaces, so the
    // batch has to lay out the same control characters as single draws.
    const char* lines[] = {"frame statistics 12.5 fps", "current shader: 3 (19)\n",
                           "\nESC............exit\t\t\t    \nARROWS/MOUSE...move camera", nullptr};
    // Returns the number of draw calls made between BeginScene and EndScene, together with the
    // pixels read back.
    auto frame = [&](bool batched) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204060, 1.0f, 0);
        device->BeginScene();
        const uint64_t before = d3d9::GlimmerDrawCalls(device);
        if (batched) font_.BeginBatch();
        float y = 0;
        for (const char** l = lines; *l; ++l, y += 20)
            EXPECT_EQ(font_.DrawString(2, y, 0xFF8080FF, *l), S_OK);
        if (batched) {
            EXPECT_EQ(font_.EndBatch(), S_OK);
        }
        const uint64_t draws = d3d9::GlimmerDrawCalls(device) - before;
        device->EndScene();
        IDirect3DSurface9* bb = BackBuffer();
        std::vector<uint8_t> pixels = ReadBack(bb);
        bb->Release();
        return std::make_pair(draws, pixels);
    };
    auto [oneByOneDraws, oneByOne] = frame(false);
    // Without a batch each of the three strings is its own draw.
    EXPECT_EQ(oneByOneDraws, 3u) << "one draw per string";
    // Five batched frames must each be one draw with the same pixels, which exercises reuse of the
    // ring buffer across frames.
    for (int i = 0; i < 5; ++i) {
        auto [draws, pixels] = frame(true);
        EXPECT_EQ(draws, 1u) << "frame " << i;
        EXPECT_EQ(pixels, oneByOne) << "frame " << i;
    }
    // The vertex buffer's store was allocated only once over all six frames.
    EXPECT_EQ(d3d9::GlimmerBufferStoreAllocations(font_.pVertexBuffer), 1u);

    // A batch larger than the buffer: the buffer grows and it is still one draw.
    const UINT capacity = font_.nQuadCapacity;
    // Ten quads beyond the current capacity force the buffer to grow within a single batch.
    std::string many(capacity + 10, 'x');
    device->BeginScene();
    const uint64_t before = d3d9::GlimmerDrawCalls(device);
    font_.BeginBatch();
    font_.DrawString(0, 0, 0xFFFFFFFF, many.c_str());
    EXPECT_EQ(font_.EndBatch(), S_OK);
    EXPECT_EQ(d3d9::GlimmerDrawCalls(device) - before, 1u);
    device->EndScene();
    EXPECT_GT(font_.nQuadCapacity, capacity);

    font_.ReleaseDeviceObjects();
    // After release, a batch still starts, but both the draw inside it and EndBatch fail.
    font_.BeginBatch();
    EXPECT_EQ(font_.DrawString(0, 0, 0xFFFFFFFF, "x"), E_FAIL);
    EXPECT_EQ(font_.EndBatch(), E_FAIL);
}

// A shadowed font: on black it draws what the plain font draws (up to the
// atlas's 4-bit rounding where glyph and shadow mix); on
// white every inked pixel keeps the text's colour where GDI covers it fully,
// and the pixel one down and to the right of ink that is itself uncovered
// turns dark.
TEST_F(TextFontTest, AShadowedFontDrawsADarkShadowBelowRight) {
    // A second font with the shadow flag, using the same recording manager.
    TextFont shadowed("Courier New", 12, TEXTFONT_BOLD | TEXTFONT_SHADOW);
    ASSERT_EQ(shadowed.CreateDeviceObjects(device, sm_.get()), S_OK);
    const char* text = "Light Pos: 0.8";
    auto draw = [&](TextFont& f, D3DCOLOR background) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, background, 1.0f, 0);
        device->BeginScene();
        f.DrawString(8, 10, 0xFF8080FF, text);
        device->EndScene();
        IDirect3DSurface9* bb = BackBuffer();
        std::vector<uint8_t> pixels = ReadBack(bb);
        if (background == 0xFFFFFFFF && &f == &shadowed)
            D3DXSaveSurfaceToFileA(OutPath("text_font_shadow.png").c_str(), D3DXIFF_PNG, bb, nullptr,
                                   nullptr);
        bb->Release();
        return pixels;
    };
    {
        // On black the shadow cannot be seen, so the largest byte difference, including the unused
        // X byte, measures only the rounding.
        std::vector<uint8_t> a = draw(shadowed, 0xFF000000), b = draw(font_, 0xFF000000);
        int worst = 0;
        for (size_t i = 0; i < a.size(); ++i)
            worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
        EXPECT_LE(worst, 17) << "the shadow is black (two 4-bit roundings at most)";
    }

    // On white, plain shows where ink falls, and shadow is compared against it pixel by pixel.
    std::vector<uint8_t> plain = draw(font_, 0xFFFFFFFF), shadow = draw(shadowed, 0xFFFFFFFF);
    auto at = [](const std::vector<uint8_t>& p, int x, int y) { return &p[(size_t(y) * 256 + x) * 4]; };
    int full = 0, kept = 0, shadowPixels = 0, dark = 0;
    for (int y = 1; y < 40; ++y)
        for (int x = 1; x < 255; ++x) {
            const uint8_t* p = at(plain, x, y);
            const uint8_t* s = at(shadow, x, y);
            // The text colour keeps blue at 0xFF, so any ink shows as a change in green or red.
            const bool inked = p[1] != 255 || p[2] != 255;
            if (p[0] == 0xFF && p[1] == 0x80 && p[2] == 0x80) { // the text's colour: fully covered
                ++full;
                kept += s[0] == 0xFF && s[1] == 0x80 && s[2] == 0x80;
            }
            // The loops start at 1, so the up-left neighbour always exists.
            const uint8_t* above = at(plain, x - 1, y - 1);
            const bool aboveFull = above[0] == 0xFF && above[1] == 0x80 && above[2] == 0x80;
            if (!inked && aboveFull) {
                ++shadowPixels;
                // A shadow pixel counts as dark when all three channels are below 0x40.
                dark += s[0] < 0x40 && s[1] < 0x40 && s[2] < 0x40;
            }
        }
    EXPECT_GT(full, 50);
    EXPECT_EQ(kept, full) << "the glyphs keep their colour";
    EXPECT_GT(shadowPixels, 20);
    EXPECT_EQ(dark, shadowPixels) << "the shadow is dark";
    // The shadowed font is released here, while the fixture's device still exists.
    shadowed.ReleaseDeviceObjects();
}

} // namespace
