// A small vector stroke font for titles drawn into the generated pictures
// (logo, banner, splash). Capital letters, digits and a few marks, drawn as
// anti-aliased lines with an optional glow.
#pragma once

#include "gen_common.h"

#include <string>

namespace assetgen {

struct TextStyle {
    float height = 24.0f;   // cap height in pixels
    float thickness = 3.0f; // stroke width in pixels
    float spacing = 0.35f;  // gap between letters, in cap heights
    Rgba colour{1, 1, 1, 1};
    float glowRadius = 0.0f; // pixels; 0 for none
    Rgba glowColour{1, 1, 1, 1};
};

// Width in pixels of the text in the given style.
float TextWidth(const std::string& text, const TextStyle& style);
// Draws text with its top-left corner at (x, y), blending over the image
// (colour and alpha: premultiplied "over").
void DrawText(ImageF& img, const std::string& text, float x, float y, const TextStyle& style);

// Blends colour c with coverage a over the pixel (alpha included).
void BlendOver(Rgba& dst, const Rgba& c, float a);

} // namespace assetgen
