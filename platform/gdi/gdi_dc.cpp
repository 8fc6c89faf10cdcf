// GDI handles and device contexts: memory, window and screen DCs, selection
// and deletion of objects, text and mapping attributes, window images and
// their presenter.
#include "gdi_internal.h"

#include <algorithm>
#include <map>

namespace gdi {
namespace {

// dcs, bitmaps and fonts share one handle counter, so a handle value is found in at most one of
// the three maps.
struct Handles {
    std::map<uintptr_t, std::shared_ptr<Dc>> dcs;
    std::map<uintptr_t, std::shared_ptr<Bitmap>> bitmaps;
    std::map<uintptr_t, std::shared_ptr<Font>> fonts;
    // Keyed by window: every DC of a window draws into this same image, and it outlives the DCs.
    std::map<HWND, std::shared_ptr<Bitmap>> windowImages;
    std::shared_ptr<Bitmap> stockBitmap;
    // Null sends PresentWindow to the SDL window instead.
    GlimmerWindowPresenter presenter = nullptr;
    uintptr_t next = 0x20000;
};

// These tables take no lock themselves; the public functions here hold Lock() around every use.
Handles& H() {
    static Handles h;
    return h;
}

// Handles are multiples of 4 starting at 0x20004, so none is zero.
uintptr_t NextHandle() {
    H().next += 4;
    return H().next;
}

uintptr_t Key(const void* h) {
    return reinterpret_cast<uintptr_t>(h);
}

// Made on first use: a 1x1 black bitmap, registered so it has a handle. Its stock flag lets any
// number of memory DCs hold it, and DeleteObject refuses it.
std::shared_ptr<Bitmap> StockBitmap() {
    Handles& h = H();
    if (!h.stockBitmap) {
        h.stockBitmap = std::make_shared<Bitmap>();
        h.stockBitmap->width = h.stockBitmap->height = 1;
        h.stockBitmap->stock = true;
        h.stockBitmap->pixels.assign(1, 0);
        h.bitmaps[NextHandle()] = h.stockBitmap;
    }
    return h.stockBitmap;
}

// A linear reverse lookup. It returns null for an object with no handle.
HGDIOBJ HandleOfBitmap(const std::shared_ptr<Bitmap>& b) {
    for (auto& [key, value] : H().bitmaps)
        if (value == b) return reinterpret_cast<HGDIOBJ>(key);
    return nullptr;
}

HGDIOBJ HandleOfFont(const std::shared_ptr<Font>& f) {
    for (auto& [key, value] : H().fonts)
        if (value == f) return reinterpret_cast<HGDIOBJ>(key);
    return nullptr;
}

HDC AddDc(std::shared_ptr<Dc> dc) {
    uintptr_t key = NextHandle();
    H().dcs[key] = std::move(dc);
    return reinterpret_cast<HDC>(key);
}

// The client image of a window, sized to the client area now.
std::shared_ptr<Bitmap> WindowImage(HWND hwnd) {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    // A negative client size becomes 0, and a failed GetClientRect leaves rc empty, giving a 0x0
    // image.
    int w = std::max<LONG>(rc.right - rc.left, 0), hgt = std::max<LONG>(rc.bottom - rc.top, 0);
    auto& image = H().windowImages[hwnd];
    if (!image) image = std::make_shared<Bitmap>();
    // Only a change of size clears the image, to white. For example, a 640x480 client area gets
    // 307200 pixels. At an unchanged size the earlier drawing stays.
    if (image->width != w || image->height != hgt) {
        image->width = w;
        image->height = hgt;
        image->pixels.assign(size_t(w) * hgt, 0x00FFFFFF);
    }
    return image;
}

} // namespace

// One lock guards all handle tables and the objects behind them. The lookups below take no lock,
// so their callers must hold it.
std::recursive_mutex& Lock() {
    static std::recursive_mutex m;
    return m;
}

// A handle of another kind, or an unknown one, gives null, because each kind has its own map.
std::shared_ptr<Dc> DcOf(HDC hdc) {
    auto it = H().dcs.find(Key(hdc));
    return it == H().dcs.end() ? nullptr : it->second;
}

std::shared_ptr<Bitmap> BitmapOf(HGDIOBJ h) {
    auto it = H().bitmaps.find(Key(h));
    return it == H().bitmaps.end() ? nullptr : it->second;
}

std::shared_ptr<Font> FontOf(HGDIOBJ h) {
    auto it = H().fonts.find(Key(h));
    return it == H().fonts.end() ? nullptr : it->second;
}

HBITMAP AddBitmap(std::shared_ptr<Bitmap> bitmap) {
    uintptr_t key = NextHandle();
    H().bitmaps[key] = std::move(bitmap);
    return reinterpret_cast<HBITMAP>(key);
}

HFONT AddFont(std::shared_ptr<Font> font) {
    uintptr_t key = NextHandle();
    H().fonts[key] = std::move(font);
    return reinterpret_cast<HFONT>(key);
}

// Shows the window's image: through the installed presenter when there is one, else on the SDL
// window. Nothing happens for a DC with no image or a destroyed window.
void PresentWindow(Dc& dc) {
    GlimmerWindowPresenter presenter = H().presenter;
    if (!dc.windowImage || !IsWindow(dc.window)) return;
    if (presenter)
        presenter(dc.window, reinterpret_cast<const DWORD*>(dc.windowImage->pixels.data()),
                  dc.windowImage->width, dc.windowImage->height);
    else
        PresentToSdlWindow(dc.window, dc.windowImage->pixels.data(), dc.windowImage->width,
                           dc.windowImage->height);
}

} // namespace gdi

using namespace gdi;

HDC CreateCompatibleDC(HDC hdc) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    if (hdc && !DcOf(hdc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto dc = std::make_shared<Dc>();
    dc->kind = Dc::Kind::Memory;
    // A new memory DC draws into the 1x1 stock bitmap until another bitmap is selected.
    dc->bitmap = StockBitmap();
    return AddDc(std::move(dc));
}

BOOL DeleteDC(HDC hdc) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    auto dc = DcOf(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Lowering the selection counts lets DeleteObject delete these objects afterwards.
    if (dc->bitmap) --dc->bitmap->selectedIn;
    if (dc->font) --dc->font->selectedIn;
    // A window DC shows its drawing when it is given back.
    if (dc->kind == Dc::Kind::Window) PresentWindow(*dc);
    H().dcs.erase(Key(hdc));
    return TRUE;
}

HDC GetDC(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    auto dc = std::make_shared<Dc>();
    if (!hwnd) {
        dc->kind = Dc::Kind::Screen;
    } else {
        if (!IsWindow(hwnd)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        dc->kind = Dc::Kind::Window;
        dc->window = hwnd;
        // Each GetDC makes a new DC handle, but all of them share the window's one image.
        dc->windowImage = WindowImage(hwnd);
    }
    return AddDc(std::move(dc));
}

int ReleaseDC(HWND, HDC hdc) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    auto dc = DcOf(hdc);
    // Memory DCs are refused here: they end with DeleteDC.
    if (!dc || dc->kind == Dc::Kind::Memory) return 0;
    // Only the font count is lowered, because SelectObject never puts a bitmap into a window or
    // screen DC.
    if (dc->font) --dc->font->selectedIn;
    if (dc->kind == Dc::Kind::Window) PresentWindow(*dc);
    H().dcs.erase(Key(hdc));
    return 1;
}

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
    if (!ps) return nullptr;
    *ps = PAINTSTRUCT{};
    HDC hdc = GetDC(hwnd);
    if (!hdc) return nullptr;
    ps->hdc = hdc;
    // The paint rectangle is always the whole client area, and the whole window is validated, so
    // no paint stays pending.
    GetClientRect(hwnd, &ps->rcPaint);
    ValidateRect(hwnd, nullptr);
    return hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
    // Releasing the DC presents the painted image. EndPaint reports TRUE even without a DC.
    if (ps && ps->hdc) ReleaseDC(hwnd, ps->hdc);
    return TRUE;
}

int GetDeviceCaps(HDC hdc, int index) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    if (!DcOf(hdc)) return 0;
    // Fixed answers for every DC kind: 96 DPI, 32 bits per pixel, one plane, and the screen size
    // from the system metrics.
    switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY:
        return 96;
    case HORZRES:
        return GetSystemMetrics(SM_CXSCREEN);
    case VERTRES:
        return GetSystemMetrics(SM_CYSCREEN);
    case BITSPIXEL:
        return 32;
    case PLANES:
        return 1;
    default:
        return 0;
    }
}

int SetMapMode(HDC hdc, int mode) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    auto dc = DcOf(hdc);
    // Only the pixel mapping is offered: logical units are pixels.
    if (!dc || mode != MM_TEXT) return 0;
    int previous = dc->mapMode;
    dc->mapMode = mode;
    return previous;
}

int GetMapMode(HDC hdc) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    auto dc = DcOf(hdc);
    return dc ? dc->mapMode : 0;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    auto dc = DcOf(hdc);
    if (!dc || !h) return nullptr;
    if (auto bitmap = BitmapOf(h)) {
        // Bitmaps go into memory DCs, one DC at a time.
        if (dc->kind != Dc::Kind::Memory) return nullptr;
        // Selecting the current bitmap again returns the same handle and leaves the counts alone.
        if (bitmap == dc->bitmap) return h;
        // A bitmap already selected in another DC is refused; the stock bitmap is exempt.
        if (bitmap->selectedIn > 0 && !bitmap->stock) return nullptr;
        HGDIOBJ previous = HandleOfBitmap(dc->bitmap);
        --dc->bitmap->selectedIn;
        dc->bitmap = bitmap;
        ++bitmap->selectedIn;
        return previous;
    }
    if (auto font = FontOf(h)) {
        // A DC with no font of its own reports the system font's handle as the previous one. Fonts
        // go into DCs of any kind.
        HGDIOBJ previous = HandleOfFont(dc->font ? dc->font : SystemFont());
        if (dc->font) --dc->font->selectedIn;
        dc->font = font;
        ++font->selectedIn;
        return previous;
    }
    // A null handle returns null without setting an error; an unknown handle sets
    // ERROR_INVALID_HANDLE.
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

BOOL DeleteObject(HGDIOBJ h) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    if (auto bitmap = BitmapOf(h)) {
        // Stock objects stay; an object still selected into a DC is not deleted.
        if (bitmap->stock || bitmap->selectedIn > 0) return FALSE;
        H().bitmaps.erase(Key(h));
        return TRUE;
    }
    if (auto font = FontOf(h)) {
        // The system font is never deleted.
        if (font == SystemFont() || font->selectedIn > 0) return FALSE;
        H().fonts.erase(Key(h));
        return TRUE;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

int GetObjectA(HGDIOBJ h, int c, LPVOID pv) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    auto bitmap = BitmapOf(h);
    if (!bitmap) return 0;
    // With pv null, the function returns the size the caller must supply.
    if (!pv) return sizeof(BITMAP);
    if (c < static_cast<int>(sizeof(BITMAP))) return 0;
    BITMAP bm{};
    bm.bmWidth = bitmap->width;
    bm.bmHeight = bitmap->height;
    // 32-bit pixels never need row padding, so each row is width * 4 bytes.
    bm.bmWidthBytes = bitmap->width * 4;
    bm.bmPlanes = 1;
    bm.bmBitsPixel = 32;
    // Points at the live pixel storage, not at a copy.
    bm.bmBits = bitmap->pixels.data();
    *static_cast<BITMAP*>(pv) = bm;
    return sizeof(BITMAP);
}

COLORREF SetTextColor(HDC hdc, COLORREF color) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    auto dc = DcOf(hdc);
    if (!dc) return CLR_INVALID;
    COLORREF previous = dc->textColor;
    // Only the low 24 bits are kept; for example, 0x01FF0000 is stored as 0x00FF0000.
    dc->textColor = color & 0x00FFFFFF;
    return previous;
}

COLORREF SetBkColor(HDC hdc, COLORREF color) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    auto dc = DcOf(hdc);
    if (!dc) return CLR_INVALID;
    COLORREF previous = dc->bkColor;
    dc->bkColor = color & 0x00FFFFFF;
    return previous;
}

int SetBkMode(HDC hdc, int mode) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    auto dc = DcOf(hdc);
    if (!dc || (mode != OPAQUE && mode != TRANSPARENT)) return 0;
    int previous = dc->bkMode;
    dc->bkMode = mode;
    return previous;
}

UINT SetTextAlign(HDC hdc, UINT align) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    auto dc = DcOf(hdc);
    // Drawing at the current position is not offered.
    if (!dc || (align & TA_UPDATECP)) return GDI_ERROR;
    UINT previous = dc->textAlign;
    dc->textAlign = align;
    return previous;
}

int SetStretchBltMode(HDC hdc, int mode) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    auto dc = DcOf(hdc);
    // Modes 1 to 4 are accepted, but Blt treats only HALFTONE differently.
    if (!dc || mode < 1 || mode > 4) return 0;
    int previous = dc->stretchMode;
    dc->stretchMode = mode;
    return previous;
}

int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) return -1;
    // The 64-bit product cannot overflow, whatever the two int factors are.
    int64_t product = int64_t(number) * numerator;
    // Rounded half away from zero, as the Win32 function does.
    int64_t half = (denominator < 0 ? -int64_t(denominator) : denominator) / 2;
    bool negative = (product < 0) != (denominator < 0);
    // Adding half the divisor before the truncating division rounds. For example, MulDiv(5, 1, 2)
    // gives (5 + 1) / 2 = 3, and MulDiv(-5, 1, 2) gives the same magnitude, negated to -3.
    int64_t magnitude = (product < 0 ? -product : product) + half;
    int64_t result = magnitude / (denominator < 0 ? -int64_t(denominator) : denominator);
    if (negative) result = -result;
    // Results outside int return -1, as a zero denominator does.
    if (result > INT32_MAX || result < INT32_MIN) return -1;
    return static_cast<int>(result);
}

void GlimmerSetWindowPresenter(GlimmerWindowPresenter presenter) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    // Passing null sends windows to SDL again.
    H().presenter = presenter;
}

bool GlimmerWindowImage(HWND hwnd, int* width, int* height, DWORD* pixels, size_t pixelCount) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    auto it = H().windowImages.find(hwnd);
    // False for a window that never had a DC, or one that is destroyed.
    if (it == H().windowImages.end() || !IsWindow(hwnd)) return false;
    Bitmap& b = *it->second;
    if (width) *width = b.width;
    if (height) *height = b.height;
    if (pixels) {
        // The size is reported in full even when the buffer is smaller. At most pixelCount pixels
        // are copied, so a call with null pixels can size the buffer first.
        size_t n = std::min(pixelCount, b.pixels.size());
        std::copy_n(b.pixels.begin(), n, reinterpret_cast<uint32_t*>(pixels));
    }
    return true;
}
