// GDI bitmaps: DIB sections, compatible bitmaps, bitmap resources (packed
// DIBs of 24 or 32 bits, or 8 bits with a palette) and block transfers.
#include "gdi_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gdi {
namespace {

// Pixels start at 0 (black), one uint32_t per pixel. The size_t cast keeps w * h from overflowing
// int, up to 16384 x 16384.
std::shared_ptr<Bitmap> NewBitmap(int w, int h, bool topDown) {
    auto b = std::make_shared<Bitmap>();
    b->width = w;
    b->height = h;
    b->topDown = topDown;
    b->pixels.assign(size_t(w) * h, 0);
    return b;
}

// Largest bitmap made here: 16384 x 16384 pixels.
constexpr int kMaxSide = 16384;

// A packed DIB (header, palette, bottom-up or top-down rows) as a bitmap.
std::shared_ptr<Bitmap> DecodeDib(const BYTE* data, DWORD size) {
    // The header is copied out with memcpy because resource data need not be aligned for
    // BITMAPINFOHEADER.
    if (size < sizeof(BITMAPINFOHEADER)) return nullptr;
    BITMAPINFOHEADER h;
    std::memcpy(&h, data, sizeof h);
    // biHeight > kMaxSide and < -kMaxSide are tested separately because a negative height marks
    // top-down rows.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > size || h.biCompression != BI_RGB ||
        h.biWidth <= 0 || h.biHeight == 0 || h.biWidth > kMaxSide || h.biHeight > kMaxSide ||
        h.biHeight < -kMaxSide)
        return nullptr;
    int bits = h.biBitCount;
    if (bits != 8 && bits != 24 && bits != 32) return nullptr;
    int w = h.biWidth, hgt = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    bool topDown = h.biHeight < 0;
    // An 8-bit DIB with biClrUsed 0 has a full 256-entry palette. The palette begins right after
    // the biSize-byte header, 4 bytes per entry.
    size_t paletteCount = bits == 8 ? (h.biClrUsed ? h.biClrUsed : 256) : 0;
    if (paletteCount > 256) return nullptr;
    size_t paletteOffset = h.biSize;
    size_t pixelOffset = paletteOffset + paletteCount * 4;
    // Rows are padded to a multiple of 4 bytes. For example, 3 pixels of 24 bits take 72 bits, and
    // (72 + 31) / 32 * 4 gives 12 bytes.
    size_t stride = (size_t(w) * bits + 31) / 32 * 4;
    // Written as a subtraction after pixelOffset <= size is known, so a large row total cannot
    // wrap past the check.
    if (pixelOffset > size || stride * hgt > size - pixelOffset) return nullptr;
    auto b = NewBitmap(w, hgt, true);
    for (int y = 0; y < hgt; ++y) {
        // The result is always top-down: for a bottom-up DIB, output row y reads stored row hgt -
        // 1 - y.
        const BYTE* src = data + pixelOffset + stride * size_t(topDown ? y : hgt - 1 - y);
        uint32_t* out = b->Row(y);
        for (int x = 0; x < w; ++x) {
            const BYTE* p;
            if (bits == 8) {
                size_t index = src[x];
                // An index past the palette reads entry 0 instead of memory beyond it.
                if (index >= paletteCount) index = 0;
                p = data + paletteOffset + index * 4;
            } else {
                p = src + size_t(x) * (bits / 8);
            }
            // DIB bytes are blue, green, red, packed here with blue in the low byte. The fourth
            // byte of a 32-bit pixel is dropped, so the top byte is 0.
            out[x] = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
        }
    }
    return b;
}

// Area-weighted resampling of a source rectangle (sx, sy, sw, sh) into a
// destination rectangle: every destination pixel averages the source area it
// covers (for enlargement, the nearest source pixel).
void Resample(Bitmap& dst, int dx, int dy, int dw, int dh, Bitmap& src, int sx, int sy, int sw, int sh,
              bool smooth) {
    for (int y = 0; y < dh; ++y) {
        int ty = dy + y;
        if (ty < 0 || ty >= dst.height) continue;
        uint32_t* out = dst.Row(ty);
        // The destination row maps to source rows [y0, y1). For example, sh = 4 and dh = 2 give y0
        // = sy + 2 and y1 = sy + 4 for y = 1.
        double y0 = sy + double(y) * sh / dh, y1 = sy + double(y + 1) * sh / dh;
        for (int x = 0; x < dw; ++x) {
            int tx = dx + x;
            if (tx < 0 || tx >= dst.width) continue;
            double x0 = sx + double(x) * sw / dw, x1 = sx + double(x + 1) * sw / dw;
            // With equal sizes the centre falls inside one source pixel. For example, sw == dw
            // gives x0 = sx + x and a centre of sx + x + 0.5, which truncates to sx + x. So
            // same-size copies are exact pixel copies.
            if (!smooth || (x1 - x0 <= 1.0 && y1 - y0 <= 1.0)) {
                int px = std::clamp(int((x0 + x1) / 2), 0, src.width - 1);
                int py = std::clamp(int((y0 + y1) / 2), 0, src.height - 1);
                out[tx] = src.Row(py)[px] & 0x00FFFFFF;
                continue;
            }
            double acc[3] = {0, 0, 0}, total = 0;
            for (int py = int(y0); py < int(std::ceil(y1)) && py < src.height; ++py) {
                if (py < 0) continue;
                double wy = std::min<double>(py + 1, y1) - std::max<double>(py, y0);
                const uint32_t* row = src.Row(py);
                for (int px = int(x0); px < int(std::ceil(x1)) && px < src.width; ++px) {
                    if (px < 0) continue;
                    // Each source pixel counts by the part of it the destination pixel covers.
                    // Halving 2 pixels into 1 gives each a weight of 1, so the result is their
                    // average.
                    double wgt = wy * (std::min<double>(px + 1, x1) - std::max<double>(px, x0));
                    for (int c = 0; c < 3; ++c)
                        acc[c] += wgt * ((row[px] >> (8 * c)) & 0xFF);
                    total += wgt;
                }
            }
            uint32_t v = 0;
            for (int c = 0; c < 3; ++c)
                v |= uint32_t(std::clamp(int(acc[c] / (total > 0 ? total : 1) + 0.5), 0, 255)) << (8 * c);
            out[tx] = v;
        }
    }
}

bool Blt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc, int wSrc,
         int hSrc, DWORD rop) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    auto dst = DcOf(hdcDest);
    // A negative destination size is refused. A zero size draws nothing and still succeeds.
    if (!dst || !dst->Target() || wDest < 0 || hDest < 0) return false;
    Bitmap& d = *dst->Target();
    // These fills ignore the source DC and are clipped to the destination bitmap.
    if (rop == BLACKNESS || rop == WHITENESS) {
        uint32_t v = rop == BLACKNESS ? 0 : 0x00FFFFFF;
        for (int y = std::max(yDest, 0); y < std::min(yDest + hDest, d.height); ++y)
            for (int x = std::max(xDest, 0); x < std::min(xDest + wDest, d.width); ++x)
                d.Row(y)[x] = v;
    } else if (rop == SRCCOPY) {
        auto src = DcOf(hdcSrc);
        if (!src || !src->Target() || wSrc <= 0 || hSrc <= 0) return false;
        Bitmap& s = *src->Target();
        if (&s == &d) {
            // Overlapping copies within one bitmap read from a snapshot.
            Bitmap copy = s;
            Resample(d, xDest, yDest, wDest, hDest, copy, xSrc, ySrc, wSrc, hSrc,
                     dst->stretchMode == HALFTONE);
        } else {
            Resample(d, xDest, yDest, wDest, hDest, s, xSrc, ySrc, wSrc, hSrc, dst->stretchMode == HALFTONE);
        }
    } else {
        return false; // other raster operations are not offered
    }
    return true;
}

} // namespace

HBITMAP LoadBitmapResource(LPCSTR name, int cx, int cy) {
    // A null module makes FindResourceA search the executable of the process.
    HRSRC res = FindResourceA(nullptr, name, RT_BITMAP);
    if (!res) return nullptr;
    HGLOBAL global = LoadResource(nullptr, res);
    auto* data = static_cast<const BYTE*>(LockResource(global));
    auto bitmap = data ? DecodeDib(data, SizeofResource(nullptr, res)) : nullptr;
    if (!bitmap) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    // Decoding happens outside the lock. The lock covers only the scaling and the handle table.
    std::lock_guard<std::recursive_mutex> lock(Lock());
    // Scaling happens only when both sizes are positive and either one differs, and it always
    // averages.
    if (cx > 0 && cy > 0 && (cx != bitmap->width || cy != bitmap->height)) {
        if (cx > kMaxSide || cy > kMaxSide) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        auto scaled = NewBitmap(cx, cy, true);
        Resample(*scaled, 0, 0, cx, cy, *bitmap, 0, 0, bitmap->width, bitmap->height, true);
        bitmap = scaled;
    }
    return AddBitmap(std::move(bitmap));
}

} // namespace gdi

using namespace gdi;

// *bits is cleared first, so every failure leaves the caller a null pointer.
HBITMAP CreateDIBSection(HDC, const BITMAPINFO* bmi, UINT usage, void** bits, HANDLE section, DWORD) {
    if (bits) *bits = nullptr;
    if (!bmi || usage != DIB_RGB_COLORS || section) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const BITMAPINFOHEADER& h = bmi->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biBitCount != 32 || h.biCompression != BI_RGB ||
        h.biPlanes != 1 || h.biWidth <= 0 || h.biHeight == 0 || h.biWidth > kMaxSide ||
        h.biHeight > kMaxSide || h.biHeight < -kMaxSide) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard<std::recursive_mutex> lock(Lock());
    auto b = NewBitmap(h.biWidth, h.biHeight < 0 ? -h.biHeight : h.biHeight, h.biHeight < 0);
    // The pointer is the bitmap's own pixel storage, so writes through it change the bitmap
    // directly. With a negative biHeight the rows run top-down, otherwise bottom-up.
    if (bits) *bits = b->pixels.data();
    return AddBitmap(std::move(b));
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    // The DC is only checked to exist. The result is always a 32-bit, top-down bitmap starting
    // black.
    if (!DcOf(hdc) || cx <= 0 || cy <= 0 || cx > kMaxSide || cy > kMaxSide) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return AddBitmap(NewBitmap(cx, cy, true));
}

HBITMAP LoadBitmapA(HINSTANCE, LPCSTR name) {
    // The instance is ignored and the bitmap keeps its stored size.
    return LoadBitmapResource(name, 0, 0);
}

BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
    // Source and destination sizes are equal, so Resample copies pixel for pixel.
    return Blt(hdc, x, y, cx, cy, hdcSrc, x1, y1, cx, cy, rop) ? TRUE : FALSE;
}

BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc,
                int wSrc, int hSrc, DWORD rop) {
    return Blt(hdcDest, xDest, yDest, wDest, hDest, hdcSrc, xSrc, ySrc, wSrc, hSrc, rop) ? TRUE : FALSE;
}
