// Dialog fonts: fontconfig finds the face, FreeType measures it with hinting
// at the template's size, as the window system measures a dialog's font.
#include "dialog_font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>
#include <mutex>
#include <strings.h>

namespace dialog {
namespace {

// Faces a dialog template may name that are logical names on the system the
// templates come from; they stand for a sans-serif face of Arial's metrics.
bool IsLogicalFace(const std::string& face) {
    // An empty face also counts as logical, so a template that names no face gets the same
    // substitute.
    return face.empty() || strcasecmp(face.c_str(), "MS Shell Dlg") == 0 ||
           strcasecmp(face.c_str(), "MS Shell Dlg 2") == 0 ||
           strcasecmp(face.c_str(), "MS Sans Serif") == 0 || strcasecmp(face.c_str(), "System") == 0;
}

// Asks fontconfig for the regular upright style of the face, or of Liberation Sans for logical
// faces. If that yields no file, it tries the generic sans-serif family. Returns an empty path
// when fontconfig fails to start or nothing matches.
std::string FindFontFile(const std::string& face) {
    std::string path;
    if (!FcInit()) return path;
    const char* wanted[] = {IsLogicalFace(face) ? "Liberation Sans" : face.c_str(), "sans-serif"};
    for (const char* family : wanted) {
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
        FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        FcPatternDestroy(pattern);
        if (match) {
            FcChar8* file = nullptr;
            // The file string belongs to match, so it is copied into path before match is
            // destroyed.
            if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
                path = reinterpret_cast<const char*>(file);
            FcPatternDestroy(match);
        }
        if (!path.empty()) break;
    }
    return path;
}

// Loads the file at emPixels height in its own FreeType library and fills lineHeight, baseX and
// baseY. Any FreeType failure leaves the font's values as they were.
void Measure(DialogFont* font) {
    FT_Library library;
    if (FT_Init_FreeType(&library)) return;
    FT_Face face;
    if (FT_New_Face(library, font->path.c_str(), 0, &face) == 0) {
        if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(font->emPixels)) == 0) {
            // The metrics are 26.6 fixed point: adding 63 and shifting right by 6 rounds ascent
            // and descent up to whole pixels.
            long ascent = (face->size->metrics.ascender + 63) >> 6;
            long descent = (-face->size->metrics.descender + 63) >> 6;
            font->lineHeight = static_cast<int>(ascent + descent);
            long total = 0;
            const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
            // Each advance is rounded to the nearest pixel (+32, >>6) before it is summed, and
            // letters that fail to load add nothing. baseX then takes total/26, adds 1 and halves
            // it, which rounds the 52-letter average half up: a total of 338 gives 13, then 7,
            // where the exact average is 6.5.
            for (const char* c = letters; *c; ++c)
                if (FT_Load_Char(face, static_cast<FT_ULong>(*c), FT_LOAD_DEFAULT) == 0)
                    total += (face->glyph->advance.x + 32) >> 6;
            // The average width of the 52 letters, rounded.
            font->baseX = static_cast<int>((total / 26 + 1) / 2);
            font->baseY = font->lineHeight;
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
}

} // namespace

// Returns a reference into the map; map entries never move, so the reference stays valid for the
// rest of the program. The key holds the size as passed, so 0 and 8 are cached separately even
// though both measure 8 points.
const DialogFont& ResolveDialogFont(const std::string& typeface, int pointSize) {
    static std::mutex mutex;
    static std::map<std::pair<std::string, int>, DialogFont> cache;
    std::lock_guard<std::mutex> lock(mutex);
    auto key = std::make_pair(typeface, pointSize);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    DialogFont font;
    if (pointSize <= 0) pointSize = 8;
    // Converts points to pixels at 96 dpi, rounded to nearest: 8 pt gives 804/72 = 11, and 9 pt
    // gives 900/72 = 12.
    font.emPixels = (pointSize * 96 + 36) / 72;
    font.path = FindFontFile(typeface);
    if (!font.path.empty()) Measure(&font);
    // Without a font file or a successful measurement, the defaults 6 and 13 are used.
    if (font.baseX <= 0 || font.baseY <= 0) {
        font.baseX = 6;
        font.baseY = 13;
    }
    return cache.emplace(key, font).first->second;
}

} // namespace dialog
