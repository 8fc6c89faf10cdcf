/*
 * Defines the shared display-mode, gamma and exposure globals with their start values.
 */
#include "display_modes.h"

INT g_nHdrMode = 0;
INT g_nNprMode = 0;
INT g_nShadowMode = 0;
INT g_bGammaDac = 1;
INT g_bGammaFbw = 0;
float g_fExposure = 1.0f;
