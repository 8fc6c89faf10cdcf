// TextFont: on-screen text. The printable ASCII characters are painted once
// with GDI into a glyph atlas texture; strings are drawn as screen-space
// textured quads (two triangles per character) from a dynamic vertex buffer,
// with every state set through the application's effect state manager.
#pragma once

#include <d3d9.h>
#include <d3dx9effect.h>
#include <windows.h>

#include <vector>

// FontFlags: bit 0 asks for a bold face.
#define TEXTFONT_BOLD 0x0001

class TextFont {
  public:
    // Vertex of a glyph quad: pre-transformed position, colour, atlas coordinates.
    struct GlyphVertex {
        float x, y, z, rhw;
        D3DCOLOR color;
        float u, v;
    };
    static constexpr DWORD kVertexFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    static constexpr UINT kVertexBufferBytes = 300 * 32;
    static constexpr UINT kMaxBatchVertices = 294;

    TextFont(const char* fontName, DWORD height, DWORD flags = 0);
    ~TextFont();
    TextFont(const TextFont&) = delete;
    TextFont& operator=(const TextFont&) = delete;

    // Builds the vertex buffer, the GDI font, the atlas layout and the atlas
    // texture for the device. The state manager receives every state the font
    // sets (null: the device itself).
    HRESULT CreateDeviceObjects(IDirect3DDevice9* device, ID3DXEffectStateManager* stateManager);
    // Releases the vertex buffer and the atlas; drawing fails until the next
    // CreateDeviceObjects.
    HRESULT ReleaseDeviceObjects();
    // Draws text with its top-left corner at pixel (x, y) of the render target,
    // inside a scene. '\n' starts a new line; other control characters are
    // skipped. flags: 0.
    HRESULT DrawString(float x, float y, D3DCOLOR colour, const char* text, DWORD flags = 0);

    // The quads DrawString writes for text at (x, y): vertices in drawing
    // order and the triangle count of every draw call (at most 100 each).
    void LayoutText(float x, float y, D3DCOLOR colour, const char* text, std::vector<GlyphVertex>* vertices,
                    std::vector<UINT>* batches) const;

    HRESULT CreateGdiFont(HDC hdc, HFONT* pFont);
    HRESULT PaintGlyphs(HDC hdc, bool measureOnly);
    void SetDrawStates();
    void RestoreDrawStates();

    HRESULT hrLast;
    char szFontName[80];
    DWORD nHeight;
    DWORD dwFlags;
    IDirect3DDevice9* pDevice;
    ID3DXEffectStateManager* pStateManager;
    IDirect3DTexture9* pTexture;
    IDirect3DVertexBuffer9* pVertexBuffer;
    DWORD nTexWidth, nTexHeight;
    float fTextScale;
    float afTexCoords[96][4];
    DWORD nSpacing;
};
static_assert(sizeof(TextFont::GlyphVertex) == 28, "a glyph vertex is 28 bytes");
