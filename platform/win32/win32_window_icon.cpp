// Icons of the program's resources: an RT_GROUP_ICON directory names RT_ICON
// images (DIBs with an XOR image and an AND mask, the height counting both).
// The image nearest the asked size is decoded to RGBA and scaled to it.
#include "win32_window_internal.h"

#include <cstring>
#include <cstdlib>

namespace win32 {
namespace {

uint16_t U16(const BYTE* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t U32(const BYTE* p) {
    return U16(p) | (static_cast<uint32_t>(U16(p + 2)) << 16);
}

bool FindData(LPCSTR name, LPCSTR type, const BYTE** data, DWORD* size) {
    HRSRC info = FindResourceA(nullptr, name, type);
    if (!info) return false; // FindResourceA has set the error
    HGLOBAL handle = LoadResource(nullptr, info);
    *data = static_cast<const BYTE*>(LockResource(handle));
    *size = SizeofResource(nullptr, info);
    if (!*data) SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return *data != nullptr;
}

// One RT_ICON image: 32-bit (with alpha) or 24-bit (with the AND mask for
// transparency) pixels, bottom-up.
bool DecodeDib(const BYTE* d, DWORD size, int* width, int* height, std::vector<uint32_t>* rgba) {
    if (size < 40 || U32(d) < 40) return false;
    uint32_t header = U32(d);
    int w = static_cast<int32_t>(U32(d + 4));
    int h2 = static_cast<int32_t>(U32(d + 8));
    int bits = U16(d + 14);
    uint32_t compression = U32(d + 16);
    int h = h2 / 2;
    if (w <= 0 || h <= 0 || w > 1024 || h > 1024 || compression != 0 || (bits != 32 && bits != 24))
        return false;
    size_t xorStride = ((static_cast<size_t>(w) * bits + 31) / 32) * 4;
    size_t andStride = ((static_cast<size_t>(w) + 31) / 32) * 4;
    size_t need = header + xorStride * h + andStride * h;
    if (need > size) return false;
    const BYTE* xorBits = d + header;
    const BYTE* andBits = xorBits + xorStride * h;
    rgba->assign(static_cast<size_t>(w) * h, 0);
    for (int y = 0; y < h; ++y) {
        const BYTE* row = xorBits + xorStride * (h - 1 - y);
        const BYTE* mask = andBits + andStride * (h - 1 - y);
        for (int x = 0; x < w; ++x) {
            const BYTE* p = row + x * (bits / 8);
            uint32_t a = bits == 32 ? p[3] : ((mask[x / 8] & (0x80 >> (x % 8))) ? 0 : 255);
            // Packed as SDL_PIXELFORMAT_RGBA32: bytes R, G, B, A in memory.
            uint32_t px;
            BYTE bytes[4] = {p[2], p[1], p[0], static_cast<BYTE>(a)};
            memcpy(&px, bytes, 4);
            (*rgba)[static_cast<size_t>(y) * w + x] = px;
        }
    }
    *width = w;
    *height = h;
    return true;
}

} // namespace

bool LoadIconPixels(LPCSTR name, int cx, int cy, IconPixels* out) {
    const BYTE* dir;
    DWORD dirSize;
    if (!FindData(name, RT_GROUP_ICON, &dir, &dirSize)) return false;
    int count = dirSize >= 6 ? U16(dir + 4) : 0;
    if (dirSize < 6 || U16(dir + 2) != 1 || dirSize < 6u + 14u * count || count == 0) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    // The entry nearest the asked width; the larger of two equally near ones.
    int best = -1, bestDistance = 0, bestWidth = 0;
    for (int i = 0; i < count; ++i) {
        const BYTE* e = dir + 6 + 14 * i;
        int width = e[0] ? e[0] : 256;
        int distance = std::abs(width - cx);
        if (best < 0 || distance < bestDistance || (distance == bestDistance && width > bestWidth)) {
            best = i;
            bestDistance = distance;
            bestWidth = width;
        }
    }
    WORD imageId = U16(dir + 6 + 14 * best + 12);
    const BYTE* image;
    DWORD imageSize;
    if (!FindData(reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(imageId)), RT_ICON, &image, &imageSize))
        return false;
    IconPixels decoded;
    if (!DecodeDib(image, imageSize, &decoded.width, &decoded.height, &decoded.rgba)) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    if (cx <= 0 || cy <= 0 || (cx == decoded.width && cy == decoded.height)) {
        *out = std::move(decoded);
        return true;
    }
    // Scaled to the asked size, nearest pixel.
    out->width = cx;
    out->height = cy;
    out->rgba.resize(static_cast<size_t>(cx) * cy);
    for (int y = 0; y < cy; ++y)
        for (int x = 0; x < cx; ++x)
            out->rgba[static_cast<size_t>(y) * cx + x] =
                decoded.rgba[static_cast<size_t>(y * decoded.height / cy) * decoded.width +
                             x * decoded.width / cx];
    return true;
}

} // namespace win32
