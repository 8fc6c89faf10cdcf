/*
 * Draws text with a stroke font and blends colours with straight alpha. GlyphSegments parses a
 * glyph's polyline string into segments scaled by height / 6. DrawText collects every character's
 * segments, then shades each nearby pixel by its distance to the closest segment: first a Gaussian
 * glow, then the anti-aliased stroke. TextWidth uses the same advance as DrawText, so callers can
 * centre or place text before drawing it. Characters not in the table, such as space, add no
 * strokes but still advance.
 */
#include "stroke_font.h"

#include <algorithm>
#include <cstring>

namespace assetgen {

namespace {

// Glyphs on a 4 x 6 grid, y downwards. Polylines are separated by ';', points
// are "x,y" pairs separated by blanks.
struct Glyph {
    char ch;
    const char* strokes;
};

// Only these characters have strokes; any other character is drawn blank.
const Glyph kGlyphs[] = {
    {'A', "0,6 0,2 2,0 4,2 4,6;0,3.5 4,3.5"},
    {'B', "0,0 0,6 3,6 4,5 4,4 3,3 0,3;0,0 3,0 4,1 4,2 3,3"},
    {'C', "4,1 3,0 1,0 0,1 0,5 1,6 3,6 4,5"},
    {'D', "0,0 0,6 2.5,6 4,4.5 4,1.5 2.5,0 0,0"},
    {'E', "4,0 0,0 0,6 4,6;0,3 3,3"},
    {'F', "4,0 0,0 0,6;0,3 3,3"},
    {'G', "4,1 3,0 1,0 0,1 0,5 1,6 3,6 4,5 4,3.2 2.2,3.2"},
    {'H', "0,0 0,6;4,0 4,6;0,3 4,3"},
    {'I', "1,0 3,0;2,0 2,6;1,6 3,6"},
    {'K', "0,0 0,6;4,0 0,3.8;1.4,2.9 4,6"},
    {'L', "0,0 0,6 4,6"},
    {'M', "0,6 0,0 2,3.2 4,0 4,6"},
    {'N', "0,6 0,0 4,6 4,0"},
    {'O', "1,0 3,0 4,1 4,5 3,6 1,6 0,5 0,1 1,0"},
    {'P', "0,6 0,0 3,0 4,1 4,2 3,3 0,3"},
    {'R', "0,6 0,0 3,0 4,1 4,2 3,3 0,3;2,3 4,6"},
    {'S', "4,1 3,0 1,0 0,1 0,2 1,3 3,3 4,4 4,5 3,6 1,6 0,5"},
    {'T', "0,0 4,0;2,0 2,6"},
    {'U', "0,0 0,5 1,6 3,6 4,5 4,0"},
    {'V', "0,0 2,6 4,0"},
    {'X', "0,0 4,6;4,0 0,6"},
    {'1', "1,1 2,0 2,6;1,6 3,6"},
    {'2', "0,1 1,0 3,0 4,1 4,2 0,6 4,6"},
    {'.', "1.8,5.7 2.2,5.7"},
    {'-', "0.8,3 3.2,3"},
};

struct Segment {
    float x0, y0, x1, y1;
};

// Each point after the first in a polyline joins the previous point; ';' starts a new polyline.
// For example, "0,6 0,2 2,0" gives (0,6)-(0,2) and (0,2)-(2,0), scaled by unit and offset by (ox,
// oy).
std::vector<Segment> GlyphSegments(char ch, float ox, float oy, float unit) {
    std::vector<Segment> segs;
    for (const Glyph& g : kGlyphs) {
        if (g.ch != ch) continue;
        const char* p = g.strokes;
        bool havePrev = false;
        float px = 0, py = 0;
        while (*p) {
            if (*p == ';') {
                havePrev = false;
                ++p;
                continue;
            }
            if (*p == ' ') {
                ++p;
                continue;
            }
            char* end = nullptr;
            float x = std::strtof(p, &end);
            // Skips the single character after x, which in every entry is the comma.
            p = end + 1; // skip ','
            float y = std::strtof(p, &end);
            p = end;
            float sx = ox + x * unit, sy = oy + y * unit;
            if (havePrev) segs.push_back({px, py, sx, sy});
            px = sx;
            py = sy;
            havePrev = true;
        }
    }
    return segs;
}

float SegmentDistance(const Segment& s, float x, float y) {
    float dx = s.x1 - s.x0, dy = s.y1 - s.y0;
    float len2 = dx * dx + dy * dy;
    // The closest point on the segment comes from projecting onto it and clamping t to [0, 1]; a
    // zero-length segment uses its start point. For example, from (0,0)-(4,0) to the point (6,1):
    // t = 1, so the distance is sqrt(5).
    float t = len2 > 0.0f ? Clamp01(((x - s.x0) * dx + (y - s.y0) * dy) / len2) : 0.0f;
    float ex = s.x0 + t * dx - x, ey = s.y0 + t * dy - y;
    return std::sqrt(ex * ex + ey * ey);
}

} // namespace

// Straight-alpha "over": the coverage a is scaled by the source alpha, and the colour is divided
// by the new alpha. Onto an opaque dst this is a plain lerp; if both alphas are zero, dst becomes
// transparent black.
void BlendOver(Rgba& dst, const Rgba& c, float a) {
    a = Clamp01(a * c.a);
    float outA = a + dst.a * (1.0f - a);
    if (outA <= 0.0f) {
        dst = {0, 0, 0, 0};
        return;
    }
    dst.r = (c.r * a + dst.r * dst.a * (1.0f - a)) / outA;
    dst.g = (c.g * a + dst.g * dst.a * (1.0f - a)) / outA;
    dst.b = (c.b * a + dst.b * dst.a * (1.0f - a)) / outA;
    dst.a = outA;
}

float TextWidth(const std::string& text, const TextStyle& style) {
    if (text.empty()) return 0.0f;
    // n glyph cells of 4 units, n - 1 gaps of spacing * height, plus one stroke thickness for the
    // half-strokes at both ends.
    float unit = style.height / 6.0f;
    return static_cast<float>(text.size()) * 4.0f * unit +
           static_cast<float>(text.size() - 1) * style.spacing * style.height + style.thickness;
}

void DrawText(ImageF& img, const std::string& text, float x, float y, const TextStyle& style) {
    float unit = style.height / 6.0f;
    std::vector<Segment> segs;
    // Glyph points are moved in by half a thickness, so the outer edge of the stroke starts at x
    // and y.
    float cx = x + style.thickness * 0.5f;
    for (char ch : text) {
        std::vector<Segment> g = GlyphSegments(ch, cx, y + style.thickness * 0.5f, unit);
        segs.insert(segs.end(), g.begin(), g.end());
        cx += 4.0f * unit + style.spacing * style.height;
    }
    // Distance from each pixel to the nearest stroke, limited to the area the
    // strokes and their glow can reach.
    float reach = style.thickness + style.glowRadius * 3.0f + 2.0f;
    // The pixel box runs from the start to past the last advance, widened by reach and clipped to
    // the image.
    int x0 = std::max(0, static_cast<int>(x - reach));
    int x1 = std::min(img.width - 1, static_cast<int>(cx + reach));
    int y0 = std::max(0, static_cast<int>(y - reach));
    int y1 = std::min(img.height - 1, static_cast<int>(y + style.height + style.thickness + reach));
    for (int py = y0; py <= y1; ++py) {
        for (int px = x0; px <= x1; ++px) {
            float fx = static_cast<float>(px) + 0.5f, fy = static_cast<float>(py) + 0.5f;
            float d = 1e9f;
            for (const Segment& s : segs) {
                float bx0 = std::min(s.x0, s.x1) - reach, bx1 = std::max(s.x0, s.x1) + reach;
                float by0 = std::min(s.y0, s.y1) - reach, by1 = std::max(s.y0, s.y1) + reach;
                // Skipping segments whose box, grown by reach, misses the pixel avoids most
                // distance evaluations.
                if (fx < bx0 || fx > bx1 || fy < by0 || fy > by1) continue;
                d = std::min(d, SegmentDistance(s, fx, fy));
            }
            // Pixels out of reach of every segment stay untouched, including those left at the
            // initial 1e9.
            if (d > reach) continue;
            Rgba& dst = img.at(px, py);
            if (style.glowRadius > 0.0f) {
                // A Gaussian with sigma glowRadius, peaking at 60% opacity on the stroke, drawn
                // before the stroke so the stroke sits on top.
                float g = std::exp(-(d * d) / (2.0f * style.glowRadius * style.glowRadius));
                BlendOver(dst, style.glowColour, 0.6f * g);
            }
            // Coverage is full out to thickness / 2 - 0.5 from the centre line and zero beyond
            // thickness / 2 + 0.5.
            BlendOver(dst, style.colour, Clamp01(style.thickness * 0.5f + 0.5f - d));
        }
    }
}

} // namespace assetgen
