// Process-wide display-mode, gamma and exposure state. The application sets it;
// the shader tests, the rendering services and the frame read it. It sits here,
// below every folder that reads it, so no lower folder includes application code.
#pragma once

#include <windows.h>

// HDR mode 0-3, NPR mode 0-2, shadow-map mode 0-2; at most one is nonzero.
extern INT g_nHdrMode;
extern INT g_nNprMode;
extern INT g_nShadowMode;
// Gamma through the DAC ramp, or gamma-correct frame-buffer writes.
extern INT g_bGammaDac;
extern INT g_bGammaFbw;
// HDR exposure.
extern float g_fExposure;
