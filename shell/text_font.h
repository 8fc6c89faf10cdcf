// TextFont: on-screen text. The printable ASCII characters are painted once
// with GDI into a glyph atlas texture; strings are drawn as screen-space
// textured quads (two triangles per character, each quad as tight as the
// glyph's inked texels) from a dynamic vertex buffer, with every state set
// through the application's effect state manager. Between BeginBatch and
// EndBatch the strings of a frame are collected and drawn with one vertex
// buffer write and one draw call.
#pragma once

#include <d3d9.h>
#include <d3dx9effect.h>
#include <windows.h>

#include <vector>

// FontFlags: bit 0 asks for a bold face; bit 1 gives every glyph a black
// shadow one pixel to its lower right (painted into the atlas under the
// glyph), so that text reads on any background.
#define TEXTFONT_BOLD 0x0001
#define TEXTFONT_SHADOW 0x0002

class TextFont {
  public:
    // Vertex of a glyph quad: pre-transformed position, colour, atlas coordinates.
    struct GlyphVertex {
        float x, y, z, rhw;
        D3DCOLOR color;
        float u, v;
    };
    static constexpr DWORD kVertexFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    // The vertex buffer is a ring of whole quads written with NOOVERWRITE
    // appends (DISCARD when it wraps). It starts with room for kInitialQuads
    // and doubles, up to kMaxQuads, when a batch does not fit; a batch larger
    // than that is drawn in several calls.
    static constexpr UINT kInitialQuads = 1024;
    static constexpr UINT kMaxQuads = 16384;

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
    // skipped. flags: 0. Inside a batch the text is drawn at EndBatch.
    HRESULT DrawString(float x, float y, D3DCOLOR colour, const char* text, DWORD flags = 0);

    // Collects the strings drawn until EndBatch, which writes them into the
    // vertex buffer at once and draws them with one call, in the order the
    // strings were drawn.
    void BeginBatch();
    HRESULT EndBatch();

    // The quads DrawString writes for text at (x, y): vertices in drawing
    // order and the triangle count of every draw call.
    void LayoutText(float x, float y, D3DCOLOR colour, const char* text, std::vector<GlyphVertex>* vertices,
                    std::vector<UINT>* batches) const;

    HRESULT CreateGdiFont(HDC hdc, HFONT* pFont);
    HRESULT PaintGlyphs(HDC hdc, bool measureOnly);
    // The atlas texels from the painted glyphs (32-bit DIB, white on black).
    std::vector<WORD> AtlasTexels(const DWORD* bits) const;
    // The inked rectangle of every glyph's cell in those texels.
    void FindInkBoxes(const std::vector<WORD>& texels);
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
    // Per character: the smallest rectangle of its cell (left u, top v, right
    // u, bottom v) that holds every inked texel; empty (left = right) when the
    // cell has none. Quads cover only this.
    float afInkCoords[96][4];
    DWORD nSpacing;
    UINT nQuadCapacity; // quads the vertex buffer holds
    UINT nRingQuad;     // where the next append starts

  private:
    void AppendText(float x, float y, D3DCOLOR colour, const char* text, std::vector<GlyphVertex>* out) const;
    // Writes the collected quads into the ring and draws them.
    void DrawQueued();
    bool EnsureCapacity(UINT quads);

    bool batching_ = false;
    std::vector<GlyphVertex> queue_;
};
static_assert(sizeof(TextFont::GlyphVertex) == 28, "a glyph vertex is 28 bytes");
