// Gamma ramps for the two gamma modes: the DAC ramp applies the whole correction,
// the frame-buffer-write ramp complements the sRGB curve of gamma-correct writes.
#pragma once

#include <d3d9.h>

void BuildGammaRampPair(float gamma, D3DGAMMARAMP* dac, D3DGAMMARAMP* fbw);
