/*
 * Holds the twelve precision counts, each zero until the precision test writes it.
 * GetPrecisionValues copies them out as significand-exponent pairs, from 1.1 up to 3.0 partial
 * precision.
 */
#include "precision_values.h"

INT g_nPrecS11 = 0, g_nPrecE11 = 0;
INT g_nPrecS14 = 0, g_nPrecE14 = 0;
INT g_nPrecS20 = 0, g_nPrecE20 = 0;
INT g_nPrecS20pp = 0, g_nPrecE20pp = 0;
INT g_nPrecS30 = 0, g_nPrecE30 = 0;
INT g_nPrecS30pp = 0, g_nPrecE30pp = 0;

void GetPrecisionValues(LONG values[12]) {
    const LONG all[12] = {g_nPrecS11,   g_nPrecE11,   g_nPrecS14, g_nPrecE14, g_nPrecS20,   g_nPrecE20,
                          g_nPrecS20pp, g_nPrecE20pp, g_nPrecS30, g_nPrecE30, g_nPrecS30pp, g_nPrecE30pp};
    for (int i = 0; i < 12; ++i)
        values[i] = all[i];
}
