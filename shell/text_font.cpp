// TextFont: a GDI-painted glyph atlas and screen-space quads for text.
#include "text_font.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A quad is two separate triangles of a triangle list, so six vertices with no sharing.
constexpr UINT kQuadVertices = 6;
constexpr UINT kQuadBytes = kQuadVertices * sizeof(TextFont::GlyphVertex);

} // namespace

// Only stores the font description; the atlas and vertex buffer come from CreateDeviceObjects once
// a device exists.
TextFont::TextFont(const char* fontName, DWORD height, DWORD flags)
    : hrLast(S_OK), szFontName{}, nHeight(height), dwFlags(flags), pDevice(nullptr), pStateManager(nullptr),
      pTexture(nullptr), pVertexBuffer(nullptr), nTexWidth(0), nTexHeight(0),
      fTextScale(1.0f), afTexCoords{}, afInkCoords{}, nSpacing(0), nQuadCapacity(kInitialQuads),
      nRingQuad(0) {
    // strncpy leaves no terminator when the name fills the buffer, so the last byte is forced to
    // '\0'.
    if (fontName) std::strncpy(szFontName, fontName, sizeof szFontName);
    szFontName[sizeof szFontName - 1] = '\0';
}

TextFont::~TextFont() {
    ReleaseDeviceObjects();
}

HRESULT TextFont::CreateGdiFont(HDC hdc, HFONT* pFont) {
    // Converts the point size to pixels at the DC's vertical resolution, scaled by fTextScale. For
    // 12 points at 96 dpi and scale 1: MulDiv(12, 96, 72) = 16, and the negative height asks GDI
    // for a 16-pixel character height.
    int dpi = static_cast<int>(static_cast<float>(GetDeviceCaps(hdc, LOGPIXELSY)) * fTextScale);
    int height = -MulDiv(static_cast<int>(nHeight), dpi, 72);
    *pFont = CreateFontA(height, 0, 0, 0, (dwFlags & TEXTFONT_BOLD) ? FW_BOLD : FW_NORMAL, FALSE, FALSE,
                         FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                         VARIABLE_PITCH, szFontName);
    return *pFont ? S_OK : E_FAIL;
}

// Lays glyphs 32 to 126 out in rows across an nTexWidth by nTexHeight atlas. With measureOnly it
// only checks that they fit; otherwise it draws each one and records its cell in afTexCoords.
// D3DERR_MOREDATA means the atlas is too small.
HRESULT TextFont::PaintGlyphs(HDC hdc, bool measureOnly) {
    SIZE size{};
    if (!GetTextExtentPoint32A(hdc, "x", 1, &size)) return E_FAIL;
    // The margin on each side of a glyph is 30% of the line height, rounded up: a height of 16
    // gives ceil(4.8) = 5.
    nSpacing = static_cast<DWORD>(std::ceil(size.cy * 0.3f));
    DWORD x = nSpacing, y = 0;
    for (char ch = 32; ch < 127; ++ch) {
        if (!GetTextExtentPoint32A(hdc, &ch, 1, &size)) return E_FAIL;
        DWORD cx = static_cast<DWORD>(size.cx), cy = static_cast<DWORD>(size.cy);
        // A glyph that would pass the right edge with its right margin starts a new row; rows are
        // one texel apart.
        if (x + cx + nSpacing > nTexWidth) {
            x = nSpacing;
            y += cy + 1;
        }
        if (y + cy > nTexHeight) return D3DERR_MOREDATA;
        if (!measureOnly) {
            if (!ExtTextOutA(hdc, static_cast<int>(x), static_cast<int>(y), ETO_OPAQUE, nullptr, &ch, 1,
                             nullptr))
                return E_FAIL;
            // The cell's coordinates include both margins: from x - nSpacing to x + cx + nSpacing,
            // in the 0 to 1 range of the atlas.
            float* t = afTexCoords[ch - 32];
            t[0] = static_cast<float>(x - nSpacing) / static_cast<float>(nTexWidth);
            t[1] = static_cast<float>(y) / static_cast<float>(nTexHeight);
            t[2] = static_cast<float>(x + cx + nSpacing) / static_cast<float>(nTexWidth);
            t[3] = static_cast<float>(y + cy) / static_cast<float>(nTexHeight);
        }
        x += cx + 2 * nSpacing;
    }
    return S_OK;
}

HRESULT TextFont::CreateDeviceObjects(IDirect3DDevice9* device, ID3DXEffectStateManager* stateManager) {
    // Objects of an earlier device are gone first, so nothing leaks when the
    // calls do not alternate.
    ReleaseDeviceObjects();
    // Both pointers are stored before the null check, so the state helpers see whatever was
    // passed.
    pDevice = device;
    pStateManager = stateManager;
    if (!pDevice) return E_FAIL;

    // 1. The vertex buffer (a font without one does not draw), as large as
    // the largest batch needed so far.
    nRingQuad = 0;
    // A failed vertex buffer does not stop the atlas from being built. The failure stays in
    // hrLast, and DrawString and EndBatch then return E_FAIL.
    hrLast = pDevice->CreateVertexBuffer(nQuadCapacity * kQuadBytes, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, 0,
                                         D3DPOOL_DEFAULT, &pVertexBuffer, nullptr);
    if (SUCCEEDED(hrLast)) SetDrawStates();

    // 2. A memory DC with the GDI font.
    fTextScale = 1.0f;
    HDC hdc = CreateCompatibleDC(nullptr);
    if (!hdc) return E_FAIL;
    HRESULT hr = S_OK;
    HFONT font = nullptr;
    HGDIOBJ oldFont = nullptr;
    HBITMAP dib = nullptr;
    HGDIOBJ oldBitmap = nullptr;
    bool locked = false;
    DWORD* bits = nullptr;

    do {
        SetMapMode(hdc, MM_TEXT);
        hr = CreateGdiFont(hdc, &font);
        if (FAILED(hr)) break;
        oldFont = SelectObject(hdc, font);

        // 3. The smallest square power-of-two atlas that holds every glyph.
        nTexWidth = nTexHeight = 128;
        // Doubles the square atlas until every glyph fits: 128, 256, 512 and so on.
        while ((hr = PaintGlyphs(hdc, true)) == D3DERR_MOREDATA) {
            nTexWidth *= 2;
            nTexHeight *= 2;
        }
        if (FAILED(hr)) break;

        // 4. Larger than the device allows: a smaller font in the largest atlas.
        D3DCAPS9 caps{};
        pDevice->GetDeviceCaps(&caps);
        if (caps.MaxTextureWidth < nTexWidth) {
            // The font shrinks by the ratio of the allowed to the needed size: needing 4096 with a
            // limit of 2048 gives 0.5. Each further try takes another 10% off until the glyphs
            // fit.
            fTextScale = static_cast<float>(caps.MaxTextureWidth) / static_cast<float>(nTexWidth);
            nTexWidth = nTexHeight = caps.MaxTextureWidth;
            bool first = true;
            do {
                if (!first) fTextScale *= 0.9f;
                first = false;
                HFONT smaller = nullptr;
                hr = CreateGdiFont(hdc, &smaller);
                if (FAILED(hr)) break;
                // The smaller font is selected before the old one is deleted, so the DC never
                // holds a deleted font.
                SelectObject(hdc, smaller);
                DeleteObject(font);
                font = smaller;
                hr = PaintGlyphs(hdc, true);
            } while (hr == D3DERR_MOREDATA);
            if (FAILED(hr)) break;
        }

        // 5. The atlas texture.
        hr = pDevice->CreateTexture(nTexWidth, nTexHeight, 1, D3DUSAGE_DYNAMIC, D3DFMT_A4R4G4B4,
                                    D3DPOOL_DEFAULT, &pTexture, nullptr);
        if (FAILED(hr)) break;

        // 6. The glyphs, white on black, into a top-down 32-bit DIB section.
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = static_cast<LONG>(nTexWidth);
        // A negative height gives a top-down DIB, so row 0 is the top, as the y values in
        // PaintGlyphs assume.
        bi.bmiHeader.biHeight = -static_cast<LONG>(nTexHeight);
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        dib = CreateDIBSection(hdc, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
        if (!dib || !bits) {
            hr = E_FAIL;
            break;
        }
        oldBitmap = SelectObject(hdc, dib);
        SetTextColor(hdc, RGB(255, 255, 255));
        // ETO_OPAQUE fills each glyph's box with this black background, so only ink has a non-zero
        // channel.
        SetBkColor(hdc, 0x00000000);
        SetTextAlign(hdc, TA_LEFT | TA_TOP);
        hr = PaintGlyphs(hdc, false);
        if (FAILED(hr)) break;
        // 7. Coverage becomes the alpha of white texels; a shadowed font lays
        // each glyph over a black copy of itself one texel down and right.
        std::vector<WORD> texels = AtlasTexels(bits);
        FindInkBoxes(texels);
        D3DLOCKED_RECT lr{};
        hr = pTexture->LockRect(0, &lr, nullptr, 0);
        if (FAILED(hr)) break;
        locked = true;
        auto* dst = static_cast<BYTE*>(lr.pBits);
        // Copied row by row because the locked pitch may exceed nTexWidth * 2 bytes.
        for (DWORD row = 0; row < nTexHeight; ++row)
            std::memcpy(dst + static_cast<size_t>(row) * lr.Pitch,
                        texels.data() + static_cast<size_t>(row) * nTexWidth, nTexWidth * sizeof(WORD));
        hr = S_OK;
    } while (false);

    // 8. Every path frees the GDI objects.
    if (locked) pTexture->UnlockRect(0);
    if (oldBitmap) SelectObject(hdc, oldBitmap);
    if (oldFont) SelectObject(hdc, oldFont);
    if (dib) DeleteObject(dib);
    if (font) DeleteObject(font);
    DeleteDC(hdc);
    return hr;
}

// Texture and vertex buffer live in D3DPOOL_DEFAULT, which does not survive a device reset;
// CreateDeviceObjects builds both again. Text queued in a batch is dropped too.
HRESULT TextFont::ReleaseDeviceObjects() {
    if (pVertexBuffer) {
        pVertexBuffer->Release();
        pVertexBuffer = nullptr;
    }
    if (pTexture) {
        pTexture->Release();
        pTexture = nullptr;
    }
    pDevice = nullptr;
    pStateManager = nullptr;
    batching_ = false;
    queue_.clear();
    return S_OK;
}

std::vector<WORD> TextFont::AtlasTexels(const DWORD* bits) const {
    const size_t w = nTexWidth, h = nTexHeight;
    std::vector<WORD> texels(w * h, 0);
    // The text is white, so any one channel gives the coverage; the low byte's top 4 bits give a
    // level from 0 to 15.
    auto ink = [&](size_t x, size_t y) { return static_cast<int>((bits[y * w + x] & 0xFF) >> 4); };
    const bool shadowed = (dwFlags & TEXTFONT_SHADOW) != 0;
    for (size_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x) {
            const int g = ink(x, y);
            // Reading the texel up and to the left is what puts the shadow one texel down and to
            // the right.
            const int s = (shadowed && x > 0 && y > 0) ? ink(x - 1, y - 1) : 0;
            if (s == 0) { // the glyph alone: white with its coverage as alpha
                // A fully inked texel (g = 15) becomes 0xFFFF, opaque white; an empty one becomes
                // 0, fully transparent.
                texels[y * w + x] = g > 0 ? static_cast<WORD>((g << 12) | 0x0FFF) : 0;
                continue;
            }
            // Glyph over shadow: alpha a = g + s (1 - g); the texel's grey
            // level g / a is the share of the glyph's colour in it.
            const float gf = static_cast<float>(g) / 15.0f, sf = static_cast<float>(s) / 15.0f;
            // g = 8 over s = 15: gf = 0.533, a = 0.533 + 0.467 = 1.0, so a4 = 15 and c4 =
            // lround(0.533 * 15) = 8, giving 0xF888. g = 0 over s = 15 gives 0xF000, the opaque
            // black shadow.
            const float a = gf + sf * (1.0f - gf);
            const int a4 = static_cast<int>(std::lround(a * 15.0f));
            const int c4 = static_cast<int>(std::lround(gf / a * 15.0f));
            texels[y * w + x] = static_cast<WORD>((a4 << 12) | (c4 << 8) | (c4 << 4) | c4);
        }
    return texels;
}

// Shrinks each glyph's cell to the smallest box of non-zero texels, so AppendText draws only inked
// quads.
void TextFont::FindInkBoxes(const std::vector<WORD>& texels) {
    const float w = static_cast<float>(nTexWidth), h = static_cast<float>(nTexHeight);
    // A shadow reaches one row below its cell, into the free row between
    // atlas rows.
    const long extraRow = (dwFlags & TEXTFONT_SHADOW) ? 1 : 0;
    for (int i = 0; i < 96; ++i) {
        const float* t = afTexCoords[i];
        float* k = afInkCoords[i];
        const long left = std::lround(t[0] * w), top = std::lround(t[1] * h);
        const long right = std::min(std::lround(t[2] * w), static_cast<long>(nTexWidth));
        const long bottom = std::min(std::lround(t[3] * h) + extraRow, static_cast<long>(nTexHeight));
        // The box starts inverted (min at the far edge, max at the near one), so the first inked
        // texel sets it and a cell with no ink keeps x1 <= x0.
        long x0 = right, y0 = bottom, x1 = left, y1 = top;
        for (long y = top; y < bottom; ++y)
            for (long x = left; x < right; ++x)
                if (texels[static_cast<size_t>(y) * nTexWidth + x] != 0) {
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x + 1);
                    y0 = std::min(y0, y);
                    y1 = std::max(y1, y + 1);
                }
        // Glyphs such as space get a zero-size box; AppendText draws no quad for them but still
        // advances the pen.
        if (x1 <= x0) { // nothing inked: an empty box at the cell's corner
            k[0] = k[2] = t[0];
            k[1] = k[3] = t[1];
            continue;
        }
        k[0] = static_cast<float>(x0) / w;
        k[1] = static_cast<float>(y0) / h;
        k[2] = static_cast<float>(x1) / w;
        k[3] = static_cast<float>(y1) / h;
    }
}

// Each state goes through the effect state manager when one was given, and otherwise straight to
// the device.
void TextFont::SetDrawStates() {
    ID3DXEffectStateManager* sm = pStateManager;
    IDirect3DDevice9* dev = pDevice;
    if (!sm && !dev) return;
    auto rs = [&](D3DRENDERSTATETYPE s, DWORD v) {
        sm ? sm->SetRenderState(s, v) : dev->SetRenderState(s, v);
    };
    auto tss = [&](DWORD stage, D3DTEXTURESTAGESTATETYPE s, DWORD v) {
        sm ? sm->SetTextureStageState(stage, s, v) : dev->SetTextureStageState(stage, s, v);
    };
    auto ss = [&](D3DSAMPLERSTATETYPE s, DWORD v) {
        sm ? sm->SetSamplerState(0, s, v) : dev->SetSamplerState(0, s, v);
    };
    sm ? sm->SetTexture(0, pTexture) : dev->SetTexture(0, pTexture);
    rs(D3DRS_ZENABLE, FALSE);
    rs(D3DRS_ALPHABLENDENABLE, TRUE);
    rs(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    rs(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    rs(D3DRS_ALPHATESTENABLE, TRUE);
    // Together with the modulated alpha, the test drops pixels whose alpha is below 8 of 255,
    // including every transparent atlas texel.
    rs(D3DRS_ALPHAREF, 8);
    rs(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    tss(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    tss(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    tss(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    tss(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    tss(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    tss(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    // Point filtering with clamping keeps atlas texels crisp when they map one to one onto pixels
    // and stops sampling from neighbouring cells.
    ss(D3DSAMP_MINFILTER, D3DTEXF_POINT);
    ss(D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    ss(D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    ss(D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    ss(D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    ss(D3DSAMP_ADDRESSW, D3DTADDRESS_CLAMP);
    ss(D3DSAMP_MAXANISOTROPY, 1);
    ss(D3DSAMP_SRGBTEXTURE, 0);
    tss(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    tss(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

// Sets fixed values for the states SetDrawStates changed; it does not read back what was set
// before.
void TextFont::RestoreDrawStates() {
    ID3DXEffectStateManager* sm = pStateManager;
    IDirect3DDevice9* dev = pDevice;
    if (!sm && !dev) return;
    auto rs = [&](D3DRENDERSTATETYPE s, DWORD v) {
        sm ? sm->SetRenderState(s, v) : dev->SetRenderState(s, v);
    };
    auto tss = [&](DWORD stage, D3DTEXTURESTAGESTATETYPE s, DWORD v) {
        sm ? sm->SetTextureStageState(stage, s, v) : dev->SetTextureStageState(stage, s, v);
    };
    rs(D3DRS_ZENABLE, TRUE);
    rs(D3DRS_ALPHABLENDENABLE, FALSE);
    rs(D3DRS_ALPHATESTENABLE, FALSE);
    rs(D3DRS_SRCBLEND, D3DBLEND_ONE);
    rs(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    rs(D3DRS_ALPHAREF, 0);
    rs(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS);
    tss(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    tss(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    tss(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    tss(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    tss(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    tss(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    tss(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    tss(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

// Appends six screen-space vertices per inked glyph to out, starting at pixel (x, y), and moves a
// pen from left to right. '\n' returns to the start of the line and moves one line down;
// characters outside 32 to 126 draw nothing.
void TextFont::AppendText(float x, float y, D3DCOLOR colour, const char* text,
                          std::vector<GlyphVertex>* out) const {
    if (!text || nTexWidth == 0 || nTexHeight == 0) return;
    // Atlas texels to screen pixels: 1, or more when the atlas was shrunk.
    const float sx = static_cast<float>(nTexWidth) / fTextScale,
                sy = static_cast<float>(nTexHeight) / fTextScale;
    // The pen is moved back by the left margin, so the glyph itself starts at the requested x.
    x -= static_cast<float>(nSpacing);
    const float lineStart = x;
    const float* space = afTexCoords[0];
    auto quad = [](std::vector<GlyphVertex>* out, float l, float tp, float r, float b, D3DCOLOR c,
                   const float* k) {
        const GlyphVertex v[6] = {
            {l, b, 0.9f, 1.0f, c, k[0], k[3]}, {l, tp, 0.9f, 1.0f, c, k[0], k[1]},
            {r, b, 0.9f, 1.0f, c, k[2], k[3]}, {r, tp, 0.9f, 1.0f, c, k[2], k[1]},
            {r, b, 0.9f, 1.0f, c, k[2], k[3]}, {l, tp, 0.9f, 1.0f, c, k[0], k[1]},
        };
        out->insert(out->end(), v, v + 6);
    };
    for (const char* p = text; *p; ++p) {
        auto ch = static_cast<unsigned char>(*p);
        if (ch == '\n') {
            // One glyph height on screen: the atlas height of a glyph, enlarged
            // like the quads when the atlas was shrunk.
            x = lineStart;
            // '\n' then reaches the range check below and draws nothing.
            y += (space[3] - space[1]) * sy;
        }
        if (ch < 32 || ch > 126) continue;
        const float* t = afTexCoords[ch - 32];
        const float* k = afInkCoords[ch - 32];
        // The pen sits at the cell's left edge (its margin included); the quad
        // covers only the inked part of the cell, at the same place the cell's
        // texels would land, so the text looks as if the whole cell was drawn.
        if (k[2] > k[0]) {
            // The -0.5 shift lines texel centres up with pixel centres under Direct3D 9's pixel
            // mapping.
            const float l = x + (k[0] - t[0]) * sx - 0.5f, r = x + (k[2] - t[0]) * sx - 0.5f;
            const float tp = y + (k[1] - t[1]) * sy - 0.5f, b = y + (k[3] - t[1]) * sy - 0.5f;
            quad(out, l, tp, r, b, colour, k);
        }
        // The cell width minus both margins is the glyph's own width: a 10-texel glyph with
        // 5-texel margins has a cell of 20 and advances the pen by 10 at scale 1.
        x += (t[2] - t[0]) * sx - 2.0f * static_cast<float>(nSpacing);
    }
}

// Builds the vertices for one string and splits them into draw batches of triangle counts.
// Example: 100 quads with a capacity of 64 gives a capacity of 128 when kMaxQuads allows it, so
// one batch of 200 triangles; if the capacity stops at the limit, the quads are split into several
// batches.
void TextFont::LayoutText(float x, float y, D3DCOLOR colour, const char* text,
                          std::vector<GlyphVertex>* vertices, std::vector<UINT>* batches) const {
    vertices->clear();
    batches->clear();
    AppendText(x, y, colour, text, vertices);
    // The buffer grows to hold the whole batch unless that passes kMaxQuads.
    UINT quads = static_cast<UINT>(vertices->size() / kQuadVertices);
    UINT capacity = nQuadCapacity;
    while (capacity < quads && capacity < kMaxQuads)
        capacity *= 2;
    for (; quads > 0; quads -= std::min(quads, capacity))
        batches->push_back(std::min(quads, capacity) * 2);
}

// Grows the vertex buffer by doubling up to kMaxQuads. It returns false when the capacity cannot
// grow or the larger buffer cannot be made; the old buffer stays in use in both cases.
bool TextFont::EnsureCapacity(UINT quads) {
    if (quads <= nQuadCapacity) return true;
    UINT capacity = nQuadCapacity;
    while (capacity < quads && capacity < kMaxQuads)
        capacity *= 2;
    if (capacity == nQuadCapacity) return false;
    IDirect3DVertexBuffer9* larger = nullptr;
    if (FAILED(pDevice->CreateVertexBuffer(capacity * kQuadBytes, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, 0,
                                           D3DPOOL_DEFAULT, &larger, nullptr)))
        return false; // the batch goes out in several draws from the buffer there is
    // The old buffer is released only after the larger one exists.
    pVertexBuffer->Release();
    pVertexBuffer = larger;
    nQuadCapacity = capacity;
    // A new buffer starts its ring at 0, so its first lock discards.
    nRingQuad = 0;
    return true;
}

void TextFont::DrawQueued() {
    const UINT quads = static_cast<UINT>(queue_.size() / kQuadVertices);
    // If growing fails, the loop below sends the quads in several chunks of the current capacity.
    EnsureCapacity(quads);
    SetDrawStates();
    if (pStateManager) {
        pStateManager->SetFVF(kVertexFvf);
        pStateManager->SetPixelShader(nullptr);
    } else {
        pDevice->SetFVF(kVertexFvf);
        pDevice->SetPixelShader(nullptr);
    }
    pDevice->SetStreamSource(0, pVertexBuffer, 0, sizeof(GlyphVertex));

    for (UINT done = 0; done < quads;) {
        const UINT n = std::min(quads - done, nQuadCapacity);
        // Appends go behind what earlier draws of this buffer still read; a
        // full ring starts over on a discarded store.
        if (nRingQuad + n > nQuadCapacity) nRingQuad = 0;
        const DWORD flags = nRingQuad == 0 ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE;
        void* data = nullptr;
        // A failed lock skips this chunk's draw, but the ring position still moves on.
        if (SUCCEEDED(pVertexBuffer->Lock(nRingQuad * kQuadBytes, n * kQuadBytes, &data, flags)) && data) {
            std::memcpy(data, queue_.data() + static_cast<size_t>(done) * kQuadVertices, n * kQuadBytes);
            pVertexBuffer->Unlock();
            pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, nRingQuad * kQuadVertices, n * 2);
        }
        nRingQuad += n;
        done += n;
    }
    RestoreDrawStates();
}

// Until EndBatch, DrawString only queues vertices, and everything queued is drawn together in one
// DrawQueued.
void TextFont::BeginBatch() {
    batching_ = true;
    queue_.clear();
}

// Draws the queue only if a batch was open and device objects exist; the queue is emptied in every
// case, so text queued without them is dropped.
HRESULT TextFont::EndBatch() {
    const bool wasBatching = batching_;
    batching_ = false;
    HRESULT hr = S_OK;
    if (!pDevice || !pVertexBuffer)
        hr = E_FAIL;
    else if (wasBatching)
        DrawQueued();
    queue_.clear();
    return hr;
}

HRESULT TextFont::DrawString(float x, float y, D3DCOLOR colour, const char* text, DWORD) {
    // No device objects, or a vertex buffer that could not be made: nothing to draw with.
    if (!pDevice || !pVertexBuffer) return E_FAIL;
    // Vertices always go to the queue first; outside a batch the queue holds just this string and
    // is drawn and cleared right away.
    AppendText(x, y, colour, text, &queue_);
    if (batching_) return S_OK;
    DrawQueued();
    queue_.clear();
    return S_OK;
}
