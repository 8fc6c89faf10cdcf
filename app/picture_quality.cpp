#include "picture_quality.h"

#include <cmath>
#include <cstdio>

const int kMseCompareList[kMseCompareCount] = {2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                               14, 15, 16, 17, 19, 20, 21, 22, 23, 24, 25, 26};

const char kMseSettingsFileText[] =
    "No MSE values calculated!\nRequired settings for MSE (Mean Square Error) are "
    "1024x768 with X8R8G8B8 or A8R8G8B8 without FSAA!";
const char kMseSettingsScreenText[] =
    "No MSE values calculates!\nRequired settings for MSE (Mean Square Error) are "
    "1024x768 with X8R8G8B8 or A8R8G8B8 without FSAA!";

double PictureDifference(const BYTE* picture, INT picturePitch, const BYTE* reference, INT referencePitch,
                         UINT width, UINT height) {
    double sum = 0.0;
    for (UINT y = 0; y < height; ++y) {
        const BYTE* p = picture + static_cast<ptrdiff_t>(y) * picturePitch;
        const BYTE* r = reference + static_cast<ptrdiff_t>(y) * referencePitch;
        for (UINT i = 0; i < width * 4; ++i) {
            double d = static_cast<double>(p[i]) - static_cast<double>(r[i]);
            sum += std::sqrt(d * d);
        }
    }
    double count = static_cast<double>(width) * height * 4.0;
    return count > 0.0 ? sum / count : 0.0;
}

bool MseDisplayOk(D3DFORMAT displayFormat, D3DFORMAT backBufferFormat, UINT width, UINT height,
                  D3DMULTISAMPLE_TYPE multiSample, DWORD multiSampleQuality, bool gammaFbw) {
    auto is32 = [](D3DFORMAT f) { return f == D3DFMT_X8R8G8B8 || f == D3DFMT_A8R8G8B8; };
    return is32(displayFormat) && is32(backBufferFormat) && width == 1024 && height == 768 &&
           multiSample == D3DMULTISAMPLE_NONE && multiSampleQuality == 0 && gammaFbw;
}

std::string FormatMseEntry(int n, HRESULT status, double value) {
    std::string out;
    if (status != 0) out += "error reading image files...\n";
    if (status < 0) {
        out += "shader not supported\n";
    } else {
        char line[64];
        snprintf(line, sizeof line, "shader %4d   mse: %8.8f\n", n, value);
        out += line;
    }
    return out;
}
