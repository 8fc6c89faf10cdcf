/*
 * Compares rendered pictures with stored reference pictures for the quality mode. Reference BMP
 * files are unpacked into packed top-down rows of four bytes per pixel. MseDisplayOk decides
 * whether the display setup allows a comparison at all. PictureDifference reduces a picture pair
 * to one number, and FormatMseEntry turns that number or a failure status into a line of text.
 */
#include "picture_quality.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

// These are the test numbers compared, in this order; 1 and 18 are not among them.
const int kMseCompareList[kMseCompareCount] = {2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                               14, 15, 16, 17, 19, 20, 21, 22, 23, 24, 25, 26};

const char kMseSettingsFileText[] =
    "No MSE values calculated!\nRequired settings for MSE (Mean Square Error) are "
    "1024x768 with X8R8G8B8 or A8R8G8B8 without FSAA!";
const char kMseSettingsScreenText[] =
    "No MSE values calculates!\nRequired settings for MSE (Mean Square Error) are "
    "1024x768 with X8R8G8B8 or A8R8G8B8 without FSAA!";

// sqrt(d*d) is |d|, so the result is the mean absolute byte difference over all four bytes of each
// pixel, the unused or alpha byte included. For example, a 1x1 picture that is off by 10 in one
// channel gives 10 / 4 = 2.5. A zero width or height gives 0.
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

namespace {
uint32_t Read32(const std::string& f, size_t at) {
    return uint32_t(BYTE(f[at])) | uint32_t(BYTE(f[at + 1])) << 8 | uint32_t(BYTE(f[at + 2])) << 16 |
           uint32_t(BYTE(f[at + 3])) << 24;
}
} // namespace

// Fields are read little-endian at fixed header offsets: 10 is the pixel data start, 14 the info
// header size, 18 and 22 the width and height, 28 the bit count (low 16 bits) and 30 the
// compression. On success, rows are copied so that row 0 is the top of the picture. The output has
// exactly width*4 bytes per row, because 32-bit rows carry no padding.
bool StoredBmpPixels(const std::string& file, UINT* width, UINT* height, std::vector<BYTE>* pixels) {
    if (file.size() < 54 || file[0] != 'B' || file[1] != 'M') return false;
    const uint32_t offset = Read32(file, 10), header = Read32(file, 14);
    if (header < 40) return false;
    const int32_t w = static_cast<int32_t>(Read32(file, 18)), h = static_cast<int32_t>(Read32(file, 22));
    const uint32_t bits = Read32(file, 28) & 0xFFFF, compression = Read32(file, 30);
    // Plain 32-bit pixels, with or without colour masks in the header.
    if (bits != 32 || (compression != 0 && compression != 3)) return false;
    // INT32_MIN is refused because its negation below would not fit.
    if (w <= 0 || h == 0 || h == INT32_MIN) return false;
    const uint64_t rows = static_cast<uint64_t>(h < 0 ? -static_cast<int64_t>(h) : h);
    const uint64_t rowBytes = static_cast<uint64_t>(w) * 4;
    // Capping both sizes at 65536 keeps rowBytes*rows far below 64-bit overflow, so the
    // end-of-data check against the file size holds.
    if (rows > 65536 || static_cast<uint64_t>(w) > 65536 || offset + rowBytes * rows > file.size())
        return false;
    pixels->resize(static_cast<size_t>(rowBytes * rows));
    for (uint64_t y = 0; y < rows; ++y) {
        // Positive heights store the bottom row first.
        const uint64_t stored = h > 0 ? rows - 1 - y : y;
        memcpy(pixels->data() + y * rowBytes, file.data() + offset + stored * rowBytes, rowBytes);
    }
    *width = static_cast<UINT>(w);
    *height = static_cast<UINT>(rows);
    return true;
}

// Every condition must hold: 32-bit display and back buffer formats, exactly 1024x768, no
// multisampling, and gamma applied through frame buffer writes.
bool MseDisplayOk(D3DFORMAT displayFormat, D3DFORMAT backBufferFormat, UINT width, UINT height,
                  D3DMULTISAMPLE_TYPE multiSample, DWORD multiSampleQuality, bool gammaFbw) {
    auto is32 = [](D3DFORMAT f) { return f == D3DFMT_X8R8G8B8 || f == D3DFMT_A8R8G8B8; };
    return is32(displayFormat) && is32(backBufferFormat) && width == 1024 && height == 768 &&
           multiSample == D3DMULTISAMPLE_NONE && multiSampleQuality == 0 && gammaFbw;
}

// Any nonzero status adds the read-error line. A negative status replaces the value line with
// "shader not supported", while a positive one prints the error line and the value. For example,
// n=3, status 0 and value 0.5 give "shader    3   mse: 0.50000000".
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
