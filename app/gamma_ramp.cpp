/*
 * Fills both ramps from one gamma value, with the same entry in red, green and blue: entry i maps
 * i/255 to x^(1/g) for the DAC ramp and to x^(2.2/g) for the frame-buffer-write ramp.
 */
#include "gamma_ramp.h"

#include <cmath>

namespace {
// Ramp entry of x^e, truncated; held within 0..65535 for any exponent.
WORD RampEntry(double x, double e) {
    double v = std::pow(x, e) * 65535.0;
    // The negated test also sends NaN to 0.
    if (!(v >= 0.0)) return 0;
    if (v >= 65535.0) return 65535;
    return static_cast<WORD>(v);
}
} // namespace

void BuildGammaRampPair(float gamma, D3DGAMMARAMP* dac, D3DGAMMARAMP* fbw) {
    const double g = gamma;
    for (int i = 0; i < 256; ++i) {
        const double x = i / 255.0;
        const WORD d = RampEntry(x, 1.0 / g);
        // A gamma of 2.2 makes this exponent 1, so the ramp is linear: entry 255 is 65535.
        const WORD f = RampEntry(x, 2.2 / g);
        dac->red[i] = dac->green[i] = dac->blue[i] = d;
        fbw->red[i] = fbw->green[i] = fbw->blue[i] = f;
    }
}
