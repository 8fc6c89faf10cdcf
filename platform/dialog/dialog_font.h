// The font of a dialog template on this system: the font file that stands in
// for the template's face, its pixel height at 96 dpi and the dialog base
// units measured from it. Internal to platform/.
#pragma once

#include <string>

namespace dialog {

struct DialogFont {
    std::string path;    // font file (empty when none was found)
    int emPixels = 11;   // character height of the template's point size at 96 dpi
    int lineHeight = 13; // ascent + descent in pixels
    int baseX = 6;       // horizontal base unit: average width of the Latin letters
    int baseY = 13;      // vertical base unit: the line height
};

// Looks up the face (logical dialog faces such as "MS Shell Dlg" resolve to a
// metric-compatible sans-serif face) and measures it. Cached per face and size.
const DialogFont& ResolveDialogFont(const std::string& typeface, int pointSize);

} // namespace dialog
