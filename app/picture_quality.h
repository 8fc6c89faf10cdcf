// Picture quality: the comparison of saved frames with reference pictures and
// the lines of "mse.txt".
#pragma once

#include <d3d9.h>

#include <string>
#include <vector>

// Pictures compared, in order: 2..17 and 19..26 (18 is saved, never compared).
constexpr int kMseCompareCount = 24;
extern const int kMseCompareList[kMseCompareCount];

// Mean absolute byte difference of two 32-bit pictures of width x height pixels
// (all four bytes of each pixel count).
double PictureDifference(const BYTE* picture, INT picturePitch, const BYTE* reference, INT referencePitch,
                         UINT width, UINT height);

// The pixels of a 32-bit uncompressed BMP file exactly as stored (four bytes per
// pixel in file order: blue, green, red, alpha), rows from the top, pitch
// width * 4. False for any other file.
bool StoredBmpPixels(const std::string& file, UINT* width, UINT* height, std::vector<BYTE>* pixels);

// The display a comparison needs: 1024x768 32-bit colour, no multisampling, and
// gamma through frame-buffer writes.
bool MseDisplayOk(D3DFORMAT displayFormat, D3DFORMAT backBufferFormat, UINT width, UINT height,
                  D3DMULTISAMPLE_TYPE multiSample, DWORD multiSampleQuality, bool gammaFbw);

// The line(s) for picture n: status is the OR of the read results (0 = both read).
std::string FormatMseEntry(int n, HRESULT status, double value);

extern const char kMseSettingsFileText[];
extern const char kMseSettingsScreenText[];
