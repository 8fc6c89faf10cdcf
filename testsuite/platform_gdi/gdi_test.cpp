// GDI without a display: fonts found through fontconfig and measured as on
// Windows, text painted into DIB sections, object selection rules, bitmap
// resources scaled and copied into a window's client image.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// A 32-bit DIB section selected into its own memory DC, so tests draw with GDI and read the pixels
// straight from bits; the destructor selects the previous bitmap back before deleting, since a
// bitmap still selected into a DC cannot be deleted (see BitmapSelectionAndDeletionRules).
struct Dib {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    DWORD* bits = nullptr;
    int w = 0, h = 0;
    // A negative biHeight stores the top row first; a positive one stores the bottom row first,
    // which callers of Ink have to turn back.
    Dib(int width, int height, bool topDown = true) : w(width), h(height) {
        BITMAPINFO bi{};
        bi.bmiHeader = {
            sizeof(BITMAPINFOHEADER), width, topDown ? -height : height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
        previous = SelectObject(dc, bitmap);
    }
    ~Dib() {
        SelectObject(dc, previous);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // Bounding box of the pixels whose blue byte is set (rows as stored).
    RECT Ink() const {
        // Starts inverted so the first inked pixel sets all four sides; with no ink at all the box
        // stays {w, h, -1, -1}.
        RECT r{w, h, -1, -1};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (bits[y * w + x] & 0xFF) {
                    r.left = std::min<LONG>(r.left, x);
                    r.top = std::min<LONG>(r.top, y);
                    // right and bottom are exclusive: a single inked pixel at (3, 5) gives {3, 5,
                    // 4, 6}.
                    r.right = std::max<LONG>(r.right, x + 1);
                    r.bottom = std::max<LONG>(r.bottom, y + 1);
                }
        return r;
    }
};

// Callers pass a negative height, which in GDI asks for the em height rather than the whole cell
// height.
HFONT Courier(int height, int weight = FW_BOLD) {
    return CreateFontA(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH, "Courier New");
}

TEST(Gdi, MulDivRoundsHalfAwayFromZero) {
    struct Case {
        int n, num, den, expected;
    } cases[] = {{12, 96, 72, 16}, {9, 96, 72, 12}, {20, 96, 72, 27},
                 {-5, 3, 2, -8},   {5, 3, 2, 8},    {1, 1, 0, -1}};
    // Worked rows: 12*96/72 is exactly 16; 20*96/72 = 26.67 rounds to 27; -5*3/2 = -7.5 goes to -8
    // and 5*3/2 = 7.5 to 8, away from zero both ways; a zero denominator gives -1.
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.n, c.num, c.den), c.expected) << c.n << "*" << c.num << "/" << c.den;
}

TEST(Gdi, CourierNewMeasuresAsAMonospacedFaceAt96Dpi) {
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
    // 12 points at 96 dpi: a 16-pixel em, characters 0.6 em wide.
    HFONT font = Courier(-MulDiv(12, GetDeviceCaps(dc, LOGPIXELSY), 72));
    ASSERT_NE(font, nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    ASSERT_NE(old, nullptr);
    SIZE x{}, wide{}, line{};
    ASSERT_TRUE(GetTextExtentPoint32A(dc, "x", 1, &x));
    ASSERT_TRUE(GetTextExtentPoint32A(dc, "W", 1, &wide));
    ASSERT_TRUE(GetTextExtentPoint32A(dc, "hello, world", 12, &line));
    // The 16-pixel em times 0.6 is 9.6, rounded to 10; 'W' as wide as 'x' and twelve characters
    // measuring 120 show the face is monospaced.
    EXPECT_EQ(x.cx, 10);
    EXPECT_EQ(wide.cx, x.cx);
    EXPECT_EQ(line.cx, 12 * x.cx);
    // The line height is only bounded to 17..19, a little over the 16-pixel em.
    EXPECT_GE(x.cy, 17);
    EXPECT_LE(x.cy, 19);
    EXPECT_EQ(line.cy, x.cy);
    // While the font is selected, DeleteObject must fail and leave it usable; selecting old back
    // returns the font, after which deletion succeeds.
    EXPECT_FALSE(DeleteObject(font)) << "a selected font stays";
    EXPECT_EQ(SelectObject(dc, old), static_cast<HGDIOBJ>(font));
    EXPECT_TRUE(DeleteObject(font));
    DeleteDC(dc);
}

TEST(Gdi, TextIsPaintedInsideItsCellInBothRowOrders) {
    // The same drawing runs in a top-down and a bottom-up DIB, so the text must land in the same
    // place whatever the row order.
    for (bool topDown : {true, false}) {
        Dib dib(64, 32, topDown);
        HFONT font = Courier(-16);
        HGDIOBJ oldFont = SelectObject(dib.dc, font);
        SetTextColor(dib.dc, RGB(255, 255, 255));
        SetBkColor(dib.dc, RGB(0, 0, 0));
        SetTextAlign(dib.dc, TA_LEFT | TA_TOP);
        SIZE cell{};
        GetTextExtentPoint32A(dib.dc, "W", 1, &cell);
        // Draws one W with its cell's top-left corner at (20, 4); ETO_OPAQUE also paints the cell
        // background black, which Ink ignores because its blue byte is 0.
        ASSERT_TRUE(ExtTextOutA(dib.dc, 20, 4, ETO_OPAQUE, nullptr, "W", 1, nullptr));
        RECT ink = dib.Ink();
        if (!topDown) { // stored bottom row first: turn the box back
            // With h = 32, ink stored in rows 20..28 of a bottom-up DIB really covers rows 32 - 28
            // = 4 to 32 - 20 = 12.
            LONG top = dib.h - ink.bottom, bottom = dib.h - ink.top;
            ink.top = top;
            ink.bottom = bottom;
        }
        // The ink must fit in the cell measured for W at the drawing position and be large enough
        // to be a real glyph.
        EXPECT_GE(ink.left, 20) << topDown;
        EXPECT_LE(ink.right, 20 + cell.cx) << topDown;
        EXPECT_GE(ink.top, 4) << topDown;
        EXPECT_LE(ink.bottom, 4 + cell.cy) << topDown;
        EXPECT_GT(ink.right - ink.left, 5) << "a W is wide";
        EXPECT_GT(ink.bottom - ink.top, 8) << "and tall";
        // White text: the three colour bytes agree, the fourth stays 0.
        for (int i = 0; i < dib.w * dib.h; ++i) {
            DWORD p = dib.bits[i];
            ASSERT_EQ(p & 0xFF, (p >> 8) & 0xFF);
            ASSERT_EQ(p & 0xFF, (p >> 16) & 0xFF);
            ASSERT_EQ(p >> 24, 0u);
        }
        SelectObject(dib.dc, oldFont);
        DeleteObject(font);
    }
}

TEST(Gdi, BitmapSelectionAndDeletionRules) {
    Dib a(8, 8);
    HDC other = CreateCompatibleDC(nullptr);
    // a.bitmap is already selected into a.dc, so selecting it into a second DC must return
    // nullptr, and deleting it must fail as well.
    EXPECT_EQ(SelectObject(other, a.bitmap), nullptr) << "a bitmap is in one DC at a time";
    EXPECT_FALSE(DeleteObject(a.bitmap));
    BITMAP bm{};
    // GetObjectA returns the number of bytes it wrote, here the whole BITMAP.
    ASSERT_EQ(GetObjectA(a.bitmap, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 8);
    EXPECT_EQ(bm.bmBitsPixel, 32);
    BITMAPINFO bad{};
    bad.bmiHeader = {sizeof(BITMAPINFOHEADER), 8, 8, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    // bits starts non-null so the test can tell that the refused 24-bit CreateDIBSection also
    // cleared it.
    void* bits = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateDIBSection(other, &bad, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    EXPECT_EQ(bits, nullptr);
    DeleteDC(other);
}

// Counts only presents of a 320 x 200 image; the splash test expects exactly one.
int g_presented = 0;
void Present(HWND, const DWORD*, int width, int height) {
    if (width == 320 && height == 200) ++g_presented;
}

TEST(Gdi, SplashBitmapIsScaledIntoTheWindowImage) {
    // Selects the headless window system before any window is created.
    setenv("GLIMMER_WSI", "headless", 1);
    // Resource 197 is loaded twice: once at its own size, which only has to be non-empty, and once
    // scaled by LoadImageA to the 320 x 200 client size.
    HBITMAP native = LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(197));
    ASSERT_NE(native, nullptr);
    BITMAP bm{};
    GetObjectA(native, sizeof bm, &bm);
    ASSERT_GT(bm.bmWidth, 0);
    HBITMAP scaled = static_cast<HBITMAP>(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(197),
                                                     IMAGE_BITMAP, 320, 200, LR_DEFAULTCOLOR));
    ASSERT_NE(scaled, nullptr);
    GetObjectA(scaled, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, 320);
    EXPECT_EQ(bm.bmHeight, 200);
    // An id with no bitmap resource yields nullptr.
    EXPECT_EQ(LoadBitmapA(nullptr, MAKEINTRESOURCEA(4242)), nullptr);

    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "gdi-test";
    RegisterClassA(&wc);
    RECT r{0, 0, 320, 200};
    // Grows the rectangle by the frame so that the client area, not the outer window, is 320 x
    // 200.
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    HWND hwnd = CreateWindowExA(0, "gdi-test", "gdi", WS_OVERLAPPEDWINDOW, 0, 0, r.right - r.left,
                                r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
    // From here each present of a window image calls Present; it is unhooked at the end so later
    // tests are not counted.
    GlimmerSetWindowPresenter(Present);
    HDC window = GetDC(hwnd);
    HDC memory = CreateCompatibleDC(window);
    HGDIOBJ old = SelectObject(memory, scaled);
    // Copies the scaled bitmap into the window DC; the test expects exactly one present, when the
    // DC is released.
    ASSERT_TRUE(BitBlt(window, 0, 0, 320, 200, memory, 0, 0, SRCCOPY));
    ReleaseDC(hwnd, window);
    EXPECT_EQ(g_presented, 1) << "releasing the window DC shows the image";

    std::vector<DWORD> image(320 * 200);
    int w = 0, h = 0;
    ASSERT_TRUE(GlimmerWindowImage(hwnd, &w, &h, image.data(), image.size()));
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 200);
    // bm was last filled from scaled, so src holds the scaled bitmap's pixels, and the first and
    // last pixel of the window image must match them.
    const DWORD* src = static_cast<const DWORD*>(bm.bmBits);
    EXPECT_EQ(image[0], src[0]);
    EXPECT_EQ(image[199 * 320 + 319], src[199 * 320 + 319]);
    // Two matching corners would also fit a flat fill, so at least one pixel must differ from the
    // first.
    bool varied = false;
    for (DWORD p : image)
        varied |= p != image[0];
    EXPECT_TRUE(varied) << "the splash is a picture, not a flat fill";

    // The old bitmap goes back into the memory DC before the DC and both bitmaps are deleted.
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(scaled);
    DeleteObject(native);
    GlimmerSetWindowPresenter(nullptr);
    DestroyWindow(hwnd);
}

} // namespace
