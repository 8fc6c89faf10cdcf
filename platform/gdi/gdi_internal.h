// GDI objects shared by the DC, font and bitmap files. Internal to platform/.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace gdi {

// A 32-bit BGRX bitmap. Rows are stored in the order the creator asked for
// (bottom-up DIB sections keep the last row first) so that the bits pointer
// of a DIB section shows exactly what was drawn.
struct Bitmap {
    int width = 0;
    int height = 0;
    bool topDown = true;
    bool stock = false; // the 1 x 1 bitmap of a new memory DC
    int selectedIn = 0; // DCs it is selected into (at most one)
    std::vector<uint32_t> pixels;
    uint32_t* Row(int y) { return pixels.data() + size_t(topDown ? y : height - 1 - y) * width; }
};

struct FontData; // gdi_font.cpp
struct Font {
    std::shared_ptr<FontData> data;
    int selectedIn = 0;
};

struct Dc {
    enum class Kind { Memory, Window, Screen } kind = Kind::Memory;
    HWND window = nullptr;               // Window DCs
    std::shared_ptr<Bitmap> windowImage; // Window DCs: the client image
    std::shared_ptr<Bitmap> bitmap;      // Memory DCs: the selected bitmap
    std::shared_ptr<Font> font;          // null: the system font
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    UINT textAlign = TA_LEFT | TA_TOP;
    int mapMode = MM_TEXT;
    int stretchMode = 1; // BLACKONWHITE
    // The drawing surface (null for the screen DC).
    Bitmap* Target() { return kind == Kind::Window ? windowImage.get() : bitmap.get(); }
};

// One lock for every GDI object.
std::recursive_mutex& Lock();

std::shared_ptr<Dc> DcOf(HDC hdc);
std::shared_ptr<Bitmap> BitmapOf(HGDIOBJ h);
std::shared_ptr<Font> FontOf(HGDIOBJ h);
HBITMAP AddBitmap(std::shared_ptr<Bitmap> bitmap);
HFONT AddFont(std::shared_ptr<Font> font);

// The system font (a DC's font before one is selected).
std::shared_ptr<Font> SystemFont();

// Text on a DC's target (gdi_font.cpp).
bool MeasureText(Font& font, const char* text, int count, SIZE* size);
bool DrawText(Dc& dc, Font& font, int x, int y, UINT options, const RECT* rect, const char* text, UINT count,
              const INT* dx);

// A bitmap resource decoded (gdi_bitmap.cpp); scaled when cx and cy are both non-zero.
HBITMAP LoadBitmapResource(LPCSTR name, int cx, int cy);

// Called when a window DC is released: hands the window image to the presenter
// (the installed one, else the SDL window's own when there is a display).
void PresentWindow(Dc& dc);
void PresentToSdlWindow(HWND hwnd, const uint32_t* pixels, int width, int height);

} // namespace gdi
