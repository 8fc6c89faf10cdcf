// TextFont: a GDI-painted glyph atlas and screen-space quads for text.
#include "text_font.h"

#include <cmath>
#include <cstring>

namespace {

// Glyph quads of one draw call: the vertex buffer holds 300 vertices; a batch
// is drawn once it holds more than 294, i.e. at 100 triangles.
constexpr UINT kFlushAfterVertices = TextFont::kMaxBatchVertices;

} // namespace

TextFont::TextFont(const char* fontName, DWORD height, DWORD flags)
    : hrLast(S_OK), szFontName{}, nHeight(height), dwFlags(flags), pDevice(nullptr), pStateManager(nullptr),
      pTexture(nullptr), pVertexBuffer(nullptr), nTexWidth(0), nTexHeight(0), fTextScale(1.0f), afTexCoords{},
      nSpacing(0) {
    if (fontName) std::strncpy(szFontName, fontName, sizeof szFontName);
    szFontName[sizeof szFontName - 1] = '\0';
}

TextFont::~TextFont() {
    ReleaseDeviceObjects();
}

HRESULT TextFont::CreateGdiFont(HDC hdc, HFONT* pFont) {
    int dpi = static_cast<int>(static_cast<float>(GetDeviceCaps(hdc, LOGPIXELSY)) * fTextScale);
    int height = -MulDiv(static_cast<int>(nHeight), dpi, 72);
    *pFont = CreateFontA(height, 0, 0, 0, (dwFlags & TEXTFONT_BOLD) ? FW_BOLD : FW_NORMAL, FALSE, FALSE,
                         FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                         VARIABLE_PITCH, szFontName);
    return *pFont ? S_OK : E_FAIL;
}

HRESULT TextFont::PaintGlyphs(HDC hdc, bool measureOnly) {
    SIZE size{};
    if (!GetTextExtentPoint32A(hdc, "x", 1, &size)) return E_FAIL;
    nSpacing = static_cast<DWORD>(std::ceil(size.cy * 0.3f));
    DWORD x = nSpacing, y = 0;
    for (char ch = 32; ch < 127; ++ch) {
        if (!GetTextExtentPoint32A(hdc, &ch, 1, &size)) return E_FAIL;
        DWORD cx = static_cast<DWORD>(size.cx), cy = static_cast<DWORD>(size.cy);
        if (x + cx + nSpacing > nTexWidth) {
            x = nSpacing;
            y += cy + 1;
        }
        if (y + cy > nTexHeight) return D3DERR_MOREDATA;
        if (!measureOnly) {
            if (!ExtTextOutA(hdc, static_cast<int>(x), static_cast<int>(y), ETO_OPAQUE, nullptr, &ch, 1,
                             nullptr))
                return E_FAIL;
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
    pDevice = device;
    pStateManager = stateManager;
    if (!pDevice) return E_FAIL;

    // 1. The vertex buffer (a font without one does not draw).
    hrLast = pDevice->CreateVertexBuffer(kVertexBufferBytes, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, 0,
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
        while ((hr = PaintGlyphs(hdc, true)) == D3DERR_MOREDATA) {
            nTexWidth *= 2;
            nTexHeight *= 2;
        }
        if (FAILED(hr)) break;

        // 4. Larger than the device allows: a smaller font in the largest atlas.
        D3DCAPS9 caps{};
        pDevice->GetDeviceCaps(&caps);
        if (caps.MaxTextureWidth < nTexWidth) {
            fTextScale = static_cast<float>(caps.MaxTextureWidth) / static_cast<float>(nTexWidth);
            nTexWidth = nTexHeight = caps.MaxTextureWidth;
            bool first = true;
            do {
                if (!first) fTextScale *= 0.9f;
                first = false;
                HFONT smaller = nullptr;
                hr = CreateGdiFont(hdc, &smaller);
                if (FAILED(hr)) break;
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
        SetBkColor(hdc, 0x00000000);
        SetTextAlign(hdc, TA_LEFT | TA_TOP);
        hr = PaintGlyphs(hdc, false);
        if (FAILED(hr)) break;

        // 7. Coverage becomes the alpha of white texels.
        D3DLOCKED_RECT lr{};
        hr = pTexture->LockRect(0, &lr, nullptr, 0);
        if (FAILED(hr)) break;
        locked = true;
        auto* dst = static_cast<BYTE*>(lr.pBits);
        for (DWORD row = 0; row < nTexHeight; ++row) {
            auto* texels = reinterpret_cast<WORD*>(dst + static_cast<size_t>(row) * lr.Pitch);
            const DWORD* src = bits + static_cast<size_t>(row) * nTexWidth;
            for (DWORD col = 0; col < nTexWidth; ++col) {
                BYTE a = static_cast<BYTE>((src[col] & 0xFF) >> 4);
                texels[col] = a > 0 ? static_cast<WORD>((a << 12) | 0x0FFF) : 0;
            }
        }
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
    return S_OK;
}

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
    rs(D3DRS_ALPHAREF, 8);
    rs(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    tss(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    tss(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    tss(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    tss(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    tss(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    tss(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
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

void TextFont::LayoutText(float x, float y, D3DCOLOR colour, const char* text,
                          std::vector<GlyphVertex>* vertices, std::vector<UINT>* batches) const {
    vertices->clear();
    batches->clear();
    if (!text || nTexWidth == 0 || nTexHeight == 0) return;
    x -= static_cast<float>(nSpacing);
    const float lineStart = x;
    const float* space = afTexCoords[0];
    UINT triangles = 0;
    for (const char* p = text; *p; ++p) {
        auto ch = static_cast<unsigned char>(*p);
        if (ch == '\n') {
            // One glyph height on screen: the atlas height of a glyph, enlarged
            // like the quads when the atlas was shrunk.
            x = lineStart;
            y += (space[3] - space[1]) * static_cast<float>(nTexHeight) / fTextScale;
        }
        if (ch < 32 || ch > 126) continue;
        const float* t = afTexCoords[ch - 32];
        float w = (t[2] - t[0]) * static_cast<float>(nTexWidth) / fTextScale;
        float h = (t[3] - t[1]) * static_cast<float>(nTexHeight) / fTextScale;
        if (ch != ' ') {
            float l = x - 0.5f, tp = y - 0.5f, r = x + w - 0.5f, b = y + h - 0.5f;
            const GlyphVertex quad[6] = {
                {l, b, 0.9f, 1.0f, colour, t[0], t[3]}, {l, tp, 0.9f, 1.0f, colour, t[0], t[1]},
                {r, b, 0.9f, 1.0f, colour, t[2], t[3]}, {r, tp, 0.9f, 1.0f, colour, t[2], t[1]},
                {r, b, 0.9f, 1.0f, colour, t[2], t[3]}, {l, tp, 0.9f, 1.0f, colour, t[0], t[1]},
            };
            vertices->insert(vertices->end(), quad, quad + 6);
            triangles += 2;
            if (triangles * 3 > kFlushAfterVertices) {
                batches->push_back(triangles);
                triangles = 0;
            }
        }
        x += w - 2.0f * static_cast<float>(nSpacing);
    }
    if (triangles) batches->push_back(triangles);
}

HRESULT TextFont::DrawString(float x, float y, D3DCOLOR colour, const char* text, DWORD) {
    // No device objects, or a vertex buffer that could not be made: nothing to draw with.
    if (!pDevice || !pVertexBuffer) return E_FAIL;
    SetDrawStates();
    if (pStateManager) {
        pStateManager->SetFVF(kVertexFvf);
        pStateManager->SetPixelShader(nullptr);
    } else {
        pDevice->SetFVF(kVertexFvf);
        pDevice->SetPixelShader(nullptr);
    }
    pDevice->SetStreamSource(0, pVertexBuffer, 0, sizeof(GlyphVertex));

    std::vector<GlyphVertex> vertices;
    std::vector<UINT> batches;
    LayoutText(x, y, colour, text, &vertices, &batches);
    size_t first = 0;
    for (UINT triangles : batches) {
        void* data = nullptr;
        if (SUCCEEDED(pVertexBuffer->Lock(0, 0, &data, D3DLOCK_DISCARD)) && data) {
            std::memcpy(data, vertices.data() + first, size_t(triangles) * 3 * sizeof(GlyphVertex));
            pVertexBuffer->Unlock();
            pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, triangles);
        }
        first += size_t(triangles) * 3;
    }
    RestoreDrawStates();
    return S_OK;
}
