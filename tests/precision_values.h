// The precision test's results: significand (S) and exponent (E) bits the pixel
// pipeline keeps, for pixel shaders 1.1, 1.4, 2.0 and 3.0 at full precision and
// 2.0 and 3.0 at partial precision ("pp"). All 0 until measured.
#pragma once

#include <windows.h>

// Measured by the precision test.
extern INT g_nPrecS11, g_nPrecE11;
extern INT g_nPrecS14, g_nPrecE14;
extern INT g_nPrecS20, g_nPrecE20;
extern INT g_nPrecS20pp, g_nPrecE20pp;
extern INT g_nPrecS30, g_nPrecE30;
extern INT g_nPrecS30pp, g_nPrecE30pp;

// The twelve values in the order the report and the screen print them.
void GetPrecisionValues(LONG values[12]);
