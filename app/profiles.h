// Shader profile codes: the twelve profile/precision pairs every test is compiled
// for, their names and warnings, and the rules that derive a new code.
#pragma once

#include <windows.h>

// Codes of default precision per family; all fp16 and all fp32 are the next two
// codes of 2^n - 1 above each.
constexpr LONG kProfilePs20 = 1;
constexpr LONG kProfilePs2a = 15;
constexpr LONG kProfilePs2b = 127;
constexpr LONG kProfilePs30 = 1023;

enum ProfileFamily { kFamilyPs20 = 0, kFamilyPs2b = 1, kFamilyPs2a = 2, kFamilyPs30 = 3 };
enum ProfilePrecision { kPrecisionDefault = 0, kPrecisionFp16 = 1, kPrecisionFp32 = 2 };

// True for the twelve codes 1, 3, 7, ..., 4095.
bool IsProfileCode(LONG code);
// "Pixel Shader 2_0", "Pixel Shader 2_b - all fp16", ... or "unknown shader profile".
const char* ProfileDisplayName(LONG code);
// The warning shown when a code is chosen that some test cannot run; NULL for an
// unknown code.
const char* ProfileWarning(LONG code);
// Default-precision code of a family (ps_2_0, ps_2_b, ps_2_a, ps_3_0 order).
LONG ProfileFamilyCode(int family);
// The code of the same family as current with the given precision.
LONG ProfilePrecisionCode(LONG current, int precision);
// First code for a new device from its best pixel-shader profile name and its
// instruction slots; current when the name is none of the four.
LONG FirstProfileCode(const char* bestProfile, DWORD slots, LONG current);
