// GDI fonts: the face named by CreateFontA is found by fontconfig (which maps
// the usual Windows faces to installed metric-compatible ones, such as
// "Courier New" to Liberation Mono) and rendered by FreeType at 96 dpi. Cell
// metrics follow the face's Windows ascent and descent so that text measures
// as it would on Windows.
#include "gdi_internal.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace gdi {

// Per-font state behind a Font: the opened FreeType face and the pixel metrics that OpenFont works
// out once. MeasureText and DrawText read it for every glyph.
struct FontData {
    FT_Face face = nullptr;
    bool synthBold = false;
    bool antialiased = true;
    // Both values are the face's Windows ascent and descent scaled to the chosen pixel size, so
    // ascent + descent is the cell height that MeasureText reports.
    int ascent = 0;  // pixels above the baseline
    int descent = 0; // pixels below it
    // The last reference can be dropped on any thread, so the face is released under the shared
    // GDI lock. The mutex is recursive, so this also works when the lock is already held.
    ~FontData() {
        std::lock_guard<std::recursive_mutex> lock(Lock());
        if (face) FT_Done_Face(face);
    }
};

namespace {

// Created once, on first use, and kept for the whole run. If initialisation fails it stays null,
// and every later OpenFont call returns null.
FT_Library Library() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) l = nullptr;
        return l;
    }();
    return lib;
}

// File and face index of the installed font that fontconfig picks for the name.
bool MatchFace(const char* name, bool bold, bool italic, std::string* file, int* index) {
    // FcInit runs only once. If it fails, no face can ever be matched.
    static bool ready = FcInit();
    if (!ready) return false;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY,
                       reinterpret_cast<const FcChar8*>(name && *name ? name : "sans-serif"));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Config and default substitution fill in aliases and defaults. They must run on the pattern
    // before FcFontMatch.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return false;
    FcChar8* path = nullptr;
    int idx = 0;
    // The path points into the storage of match, so it is copied into *file before match is
    // destroyed.
    bool ok = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path;
    if (ok) {
        *file = reinterpret_cast<const char*>(path);
        if (FcPatternGetInteger(match, FC_INDEX, 0, &idx) != FcResultMatch) idx = 0;
        *index = idx;
    }
    FcPatternDestroy(match);
    return ok;
}

// Turns CreateFont-style arguments into a FontData: it maps the weight to bold, asks fontconfig
// for a file, opens that file with FreeType and sizes it so the cell matches Windows. Null on any
// failure.
std::shared_ptr<FontData> OpenFont(int height, int weight, bool italic, DWORD quality, const char* name) {
    FT_Library lib = Library();
    if (!lib) return nullptr;
    // FW_SEMIBOLD is 600, so weights of 600 and above ask for a bold face, while 400 or 500 ask
    // for a regular one.
    bool bold = weight >= FW_SEMIBOLD;
    std::string file;
    int index = 0;
    if (!MatchFace(name, bold, italic, &file, &index)) return nullptr;
    auto data = std::make_shared<FontData>();
    if (FT_New_Face(lib, file.c_str(), index, &data->face) != 0) {
        // Cleared so that the FontData destructor only ever frees a face that was actually opened.
        data->face = nullptr;
        return nullptr;
    }
    FT_Face face = data->face;
    // A bold request that found no bold face is emboldened when drawn.
    data->synthBold = bold && !(face->style_flags & FT_STYLE_FLAG_BOLD);
    data->antialiased = quality != NONANTIALIASED_QUALITY;

    // Windows' cell: usWinAscent + usWinDescent; a negative height is the em size.
    double winAscent = face->ascender, winDescent = -face->descender;
    // Non-sfnt faces give no table, and FreeType marks a missing OS/2 table with version 0xFFFF.
    // In both cases the ascender and descender set above are kept.
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        os2 && os2->version != 0xFFFF) {
        winAscent = os2->usWinAscent;
        winDescent = os2->usWinDescent;
    }
    double units = face->units_per_EM ? face->units_per_EM : 2048;
    double em;
    // With 2048 units, usWinAscent 1854 and usWinDescent 434, a height of 20 gives 20 * 2048 /
    // 2288 = 17.9, which rounds to 18 pixels. A height of -20 gives exactly 20 pixels.
    if (height < 0)
        em = -height;
    else if (height > 0)
        em = height * units / (winAscent + winDescent);
    else
        em = 16; // the default size: 12 points at 96 dpi
    FT_UInt pixels = static_cast<FT_UInt>(std::lround(em));
    // Keeps at least one pixel, so a tiny positive height still sizes the face.
    if (pixels == 0) pixels = 1;
    if (FT_Set_Pixel_Sizes(face, 0, pixels) != 0) return nullptr;
    // Continuing the example, the scale is 18 / 2048. That gives an ascent of round(16.3) = 16 and
    // a descent of round(3.8) = 4, a 20-pixel cell as asked.
    double scale = pixels / units;
    data->ascent = static_cast<int>(std::lround(winAscent * scale));
    data->descent = static_cast<int>(std::lround(winDescent * scale));
    return data;
}

// Hinting targets the same output that LoadGlyph later renders: 8-bit grey, or 1-bit for
// non-antialiased fonts.
FT_Int32 LoadFlags(const FontData& f) {
    return FT_LOAD_DEFAULT | (f.antialiased ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO);
}

// Loads one character's glyph (rendered when render) and gives its advance in pixels.
bool LoadGlyph(FontData& f, unsigned char ch, bool render, int* advance) {
    FT_Face face = f.face;
    if (FT_Load_Char(face, ch, LoadFlags(f)) != 0) return false;
    // Emboldening comes before the advance is read, so measured and drawn widths both include the
    // extra weight.
    if (f.synthBold) FT_GlyphSlot_Embolden(face->glyph);
    // Bitmap-format glyphs are already rendered and skip FT_Render_Glyph. The advance is in 26.6
    // fixed point, so adding 32 and shifting by 6 rounds to whole pixels: 600 gives 9 and 608
    // gives 10.
    if (render && face->glyph->format != FT_GLYPH_FORMAT_BITMAP &&
        FT_Render_Glyph(face->glyph, f.antialiased ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0)
        return false;
    *advance = static_cast<int>((face->glyph->advance.x + 32) >> 6);
    return true;
}

// Example: RGB(255, 128, 0) is 0x000080FF and becomes 0x00FF8000.
uint32_t ToPixel(COLORREF c) {
    // COLORREF is 0x00BBGGRR; a DIB pixel is bytes B, G, R, X (0x00RRGGBB as a number).
    return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

// Mixes each of the three low bytes as (dst * (255 - coverage) + src * coverage) / 255, rounded;
// the top byte stays 0. With dst 0, src 255 and coverage 128 this gives (32640 + 127) / 255 = 128.
uint32_t Blend(uint32_t dst, uint32_t src, unsigned coverage) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        unsigned d = (dst >> shift) & 0xFF, s = (src >> shift) & 0xFF;
        out |= ((d * (255 - coverage) + s * coverage + 127) / 255) << shift;
    }
    return out;
}

// Intersects r with clip, when given, and then with the bitmap. An empty or inverted result fills
// nothing. Row maps y for bottom-up bitmaps.
void FillRect(Bitmap& b, RECT r, const RECT* clip, uint32_t color) {
    if (clip) {
        r.left = std::max(r.left, clip->left);
        r.top = std::max(r.top, clip->top);
        r.right = std::min(r.right, clip->right);
        r.bottom = std::min(r.bottom, clip->bottom);
    }
    r.left = std::max<LONG>(r.left, 0);
    r.top = std::max<LONG>(r.top, 0);
    r.right = std::min<LONG>(r.right, b.width);
    r.bottom = std::min<LONG>(r.bottom, b.height);
    for (LONG y = r.top; y < r.bottom; ++y) {
        uint32_t* row = b.Row(y);
        for (LONG x = r.left; x < r.right; ++x)
            row[x] = color;
    }
}

} // namespace

// Built once: a bold sans-serif font with a 16-pixel em, registered through AddFont like any
// created font. If OpenFont fails, data stays null and text calls using it return false.
std::shared_ptr<Font> SystemFont() {
    static std::shared_ptr<Font> font = [] {
        auto f = std::make_shared<Font>();
        f->data = OpenFont(-16, FW_BOLD, false, DEFAULT_QUALITY, "sans-serif");
        AddFont(f);
        return f;
    }();
    return font;
}

// Sums the rounded advance of each byte. The height is always the cell height, whatever the text.
// A count of 0 succeeds with width 0.
bool MeasureText(Font& font, const char* text, int count, SIZE* size) {
    if (!font.data || !size || count < 0 || (count > 0 && !text)) return false;
    LONG width = 0;
    for (int i = 0; i < count; ++i) {
        int advance = 0;
        if (!LoadGlyph(*font.data, static_cast<unsigned char>(text[i]), false, &advance)) return false;
        width += advance;
    }
    size->cx = width;
    size->cy = font.data->ascent + font.data->descent;
    return true;
}

bool DrawText(Dc& dc, Font& font, int x, int y, UINT options, const RECT* rect, const char* text, UINT count,
              const INT* dx) {
    Bitmap* target = dc.Target();
    if (!target || !font.data || (count > 0 && !text)) return false;
    FontData& f = *font.data;
    // With ETO_CLIPPED and a rect, glyph pixels and the opaque text box are limited to that rect.
    // Otherwise only the target's bounds clip them.
    const RECT* clip = (options & ETO_CLIPPED) ? rect : nullptr;
    uint32_t bk = ToPixel(dc.bkColor), fg = ToPixel(dc.textColor);
    // Fills the whole rect unclipped, before any glyph is drawn, whatever bkMode is.
    if ((options & ETO_OPAQUE) && rect) FillRect(*target, *rect, nullptr, bk);

    // The string's width decides where it starts for right and centred alignment.
    SIZE extent{};
    // Given dx, the width is the sum of its advances, matching where the loop below places glyphs.
    if (dx) {
        for (UINT i = 0; i < count; ++i)
            extent.cx += dx[i];
        extent.cy = f.ascent + f.descent;
    } else if (!MeasureText(font, text, static_cast<int>(count), &extent)) {
        return false;
    }
    // TA_LEFT is 0, TA_RIGHT 2 and TA_CENTER 6, so the mask yields exactly one of them. Centring a
    // 90-pixel string at x = 100 starts it at 55.
    UINT horizontal = dc.textAlign & TA_CENTER;
    if (horizontal == TA_RIGHT)
        x -= extent.cx;
    else if (horizontal == TA_CENTER)
        x -= extent.cx / 2;
    int top = y;
    // TA_BOTTOM is 8 and TA_BASELINE is 24, which includes TA_BOTTOM's bit. Baseline must
    // therefore be tested with both bits first.
    if ((dc.textAlign & TA_BASELINE) == TA_BASELINE)
        top = y - f.ascent;
    else if (dc.textAlign & TA_BOTTOM)
        top = y - extent.cy;
    int baseline = top + f.ascent;

    if (dc.bkMode == OPAQUE) FillRect(*target, RECT{x, top, x + extent.cx, top + extent.cy}, clip, bk);

    int penX = x;
    for (UINT i = 0; i < count; ++i) {
        int advance = 0;
        if (!LoadGlyph(f, static_cast<unsigned char>(text[i]), true, &advance)) return false;
        const FT_Bitmap& bm = f.face->glyph->bitmap;
        // bitmap_top is the height of the glyph bitmap's top row above the baseline, and
        // bitmap_left is its offset from the pen.
        int left = penX + f.face->glyph->bitmap_left, glyphTop = baseline - f.face->glyph->bitmap_top;
        for (unsigned row = 0; row < bm.rows; ++row) {
            int py = glyphTop + static_cast<int>(row);
            if (py < 0 || py >= target->height) continue;
            if (clip && (py < clip->top || py >= clip->bottom)) continue;
            uint32_t* out = target->Row(py);
            const unsigned char* src = bm.buffer + static_cast<ptrdiff_t>(row) * bm.pitch;
            for (unsigned col = 0; col < bm.width; ++col) {
                int px = left + static_cast<int>(col);
                if (px < 0 || px >= target->width) continue;
                if (clip && (px < clip->left || px >= clip->right)) continue;
                // Mono rows hold 8 pixels per byte, with the leftmost pixel in the high bit. A set
                // bit becomes full coverage, so mono text is solid fg.
                unsigned coverage = bm.pixel_mode == FT_PIXEL_MODE_MONO
                                        ? ((src[col >> 3] >> (7 - (col & 7))) & 1) * 255
                                        : src[col];
                // Zero coverage leaves the pixel alone, keeping whatever lies under the glyph's
                // empty parts.
                if (coverage) out[px] = Blend(out[px], fg, coverage);
            }
        }
        penX += dx ? dx[i] : advance;
    }
    return true;
}

} // namespace gdi

using namespace gdi;

// Only the height, weight, italic flag, quality and face name are used. The lock covers the
// FreeType face creation.
HFONT CreateFontA(int cHeight, int, int, int, int cWeight, DWORD bItalic, DWORD, DWORD, DWORD, DWORD, DWORD,
                  DWORD iQuality, DWORD, LPCSTR pszFaceName) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    auto data = OpenFont(cHeight, cWeight, bItalic != 0, iQuality, pszFaceName);
    if (!data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto font = std::make_shared<Font>();
    font->data = std::move(data);
    return AddFont(std::move(font));
}

BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int c, LPSIZE size) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    auto dc = DcOf(hdc);
    if (!dc) return FALSE;
    auto font = dc->font ? dc->font : SystemFont();
    return MeasureText(*font, text, c, size) ? TRUE : FALSE;
}

BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT c, const INT* dx) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    auto dc = DcOf(hdc);
    if (!dc) return FALSE;
    auto font = dc->font ? dc->font : SystemFont();
    return DrawText(*dc, *font, x, y, options, rect, text, c, dx) ? TRUE : FALSE;
}

BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int c) {
    // Rejected here because a negative count would wrap when converted to UINT.
    if (c < 0) return FALSE;
    return ExtTextOutA(hdc, x, y, 0, nullptr, text, static_cast<UINT>(c), nullptr);
}
