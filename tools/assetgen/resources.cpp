/*
 * Draws the program's own pictures and encodes its launch dialog as binary template bytes. The
 * pictures share one recipe: Backdrop paints a night gradient with reeds and Gaussian points of
 * light, PasteObject composites a supersampled preview of the given mesh, and CentredText or
 * DrawText adds the titles. MakeLogo and MakeIconImages start from a transparent image, so they
 * keep alpha; the splash and banner are fully covered by Backdrop. EncodeLaunchDialogTemplate
 * walks a fixed table of Item records and streams a DLGTEMPLATEEX header and one DLGITEMTEMPLATEEX
 * per item through a ByteWriter.
 */
#include "resources.h"

#include "avi.h"
#include "stroke_font.h"

#include <algorithm>

namespace assetgen {

namespace {

// Straight (not premultiplied) colours shared by every picture: amber serves as the light, glow
// and object tint, pale for titles, teal for subtitles.
const Rgba kAmber{1.0f, 0.72f, 0.28f, 1.0f};
const Rgba kPale{1.0f, 0.93f, 0.78f, 1.0f};
const Rgba kTeal{0.25f, 0.65f, 0.62f, 1.0f};

// Night-fen backdrop: vertical gradient, reeds along the bottom and a scatter
// of soft points of light.
void Backdrop(ImageF& img, uint64_t seed, bool reeds) {
    for (int y = 0; y < img.height; ++y) {
        // t runs from 0 on the top row to 1 on the bottom row, which needs a height of at least 2;
        // the top is (0.02, 0.04, 0.10) and the bottom (0.06, 0.11, 0.13).
        float t = static_cast<float>(y) / static_cast<float>(img.height - 1);
        Rgba c{Lerp(0.02f, 0.06f, t), Lerp(0.04f, 0.11f, t), Lerp(0.10f, 0.13f, t), 1.0f};
        for (int x = 0; x < img.width; ++x)
            img.at(x, y) = c;
    }
    // One generator feeds both the reeds and the lights, so with reeds on the lights land
    // elsewhere than with the same seed and reeds off; a fixed seed gives an identical picture on
    // every run.
    Rng rng(seed);
    if (reeds) {
        // One reed per 6 pixels of width, so 106 reeds on the 640-wide splash and 145 on the
        // 870-wide banner.
        int count = img.width / 6;
        for (int i = 0; i < count; ++i) {
            float x0 = rng.uniform() * static_cast<float>(img.width);
            float len = rng.range(0.15f, 0.45f) * static_cast<float>(img.height);
            float bend = rng.range(-0.25f, 0.25f);
            float shade = rng.range(0.5f, 1.0f);
            Rgba col{0.03f * shade, 0.10f * shade, 0.09f * shade, 1.0f};
            // A reed is drawn row by row upward from the bottom row (k = 0), len rows tall.
            for (int k = 0; k < static_cast<int>(len); ++k) {
                float s = static_cast<float>(k) / len;
                // The sideways offset grows with s squared, so the stalk is straight at its foot
                // and curves most near its tip, leaning at most |bend| * len pixels.
                float fx = x0 + bend * s * s * len;
                int y = img.height - 1 - k;
                // Half-width tapers from 1.6 pixels at the base to 0.48 at the tip.
                float w = 1.6f * (1.0f - 0.7f * s);
                for (int xx = static_cast<int>(fx - w - 1); xx <= static_cast<int>(fx + w + 1); ++xx) {
                    if (xx < 0 || xx >= img.width || y < 0) continue;
                    float d = std::fabs(static_cast<float>(xx) + 0.5f - fx);
                    // Coverage is 1 for pixels well inside the half-width and falls to 0 over the
                    // last pixel, which anti-aliases the edge; for example, w = 1.6 and d = 1.6
                    // gives 0.5.
                    BlendOver(img.at(xx, y), col, Clamp01(w - d + 0.5f));
                }
            }
        }
    }
    // Roughly one light per 3000 pixels plus 6, so 640 x 480 gets 108 lights and 870 x 133 gets
    // 44.
    int lights = img.width * img.height / 3000 + 6;
    for (int i = 0; i < lights; ++i) {
        float cx = rng.uniform() * static_cast<float>(img.width);
        float cy = rng.range(0.15f, 0.95f) * static_cast<float>(img.height);
        float r = rng.range(1.0f, 3.5f);
        float bright = rng.range(0.4f, 1.0f);
        // The Gaussian has sigma r; at 4r its exponent is -8, so the square of half-side 4r + 1
        // holds all but a negligible tail.
        int reach = static_cast<int>(r * 4.0f) + 1;
        for (int y = static_cast<int>(cy) - reach; y <= static_cast<int>(cy) + reach; ++y) {
            for (int x = static_cast<int>(cx) - reach; x <= static_cast<int>(cx) + reach; ++x) {
                if (x < 0 || y < 0 || x >= img.width || y >= img.height) continue;
                float dx = static_cast<float>(x) + 0.5f - cx, dy = static_cast<float>(y) + 0.5f - cy;
                float g = std::exp(-(dx * dx + dy * dy) / (2.0f * r * r)) * bright;
                BlendOver(img.at(x, y), kAmber, g);
            }
        }
    }
}

// Pastes a rendered preview (background alpha 0) at (ox, oy), 4x supersampled.
void PasteObject(ImageF& img, const MeshData& object, int ox, int oy, int size, float yaw, float pitch) {
    // Rendered at four times the target size on a transparent background, so alpha marks where the
    // mesh covers the picture.
    ImageF big = RenderMeshPreview(object, size * 4, size * 4, yaw, pitch, kAmber, Rgba{0, 0, 0, 0});
    // Premultiply before filtering so the edges do not pick up the background.
    for (Rgba& p : big.px)
        p = {p.r * p.a, p.g * p.a, p.b * p.a, p.a};
    // The two Downsample passes bring the size * 4 render back to size x size.
    ImageF small = Downsample(Downsample(big));
    for (int y = 0; y < small.height; ++y) {
        for (int x = 0; x < small.width; ++x) {
            int tx = ox + x, ty = oy + y;
            if (tx < 0 || ty < 0 || tx >= img.width || ty >= img.height) continue;
            const Rgba& p = small.at(x, y);
            // Fully transparent texels are skipped, which also keeps the division below from
            // reaching zero.
            if (p.a <= 0.0f) continue;
            // Undoing the premultiply gives BlendOver the straight colour it expects, with the
            // filtered alpha as the coverage.
            BlendOver(img.at(tx, ty), Rgba{p.r / p.a, p.g / p.a, p.b / p.a, 1.0f}, p.a);
        }
    }
}

void CentredText(ImageF& img, const std::string& text, float y, const TextStyle& style) {
    // The x origin is half the spare width, so the TextWidth box, stroke thickness included, sits
    // in the middle of the image.
    DrawText(img, text, (static_cast<float>(img.width) - TextWidth(text, style)) * 0.5f, y, style);
}

} // namespace

ImageF MakeLogo(const MeshData& object) {
    // The logo keeps a transparent background, so only the object and text carry alpha.
    ImageF img(287, 164);
    for (Rgba& p : img.px)
        p = {0, 0, 0, 0};
    // A 104-pixel object centred horizontally (x = 91) at the top, leaving the band from y = 112
    // down for the two lines of text.
    PasteObject(img, object, (287 - 104) / 2, 4, 104, 0.6f, 0.45f);
    TextStyle title;
    title.height = 26.0f;
    title.thickness = 3.2f;
    title.colour = kPale;
    title.glowRadius = 3.0f;
    title.glowColour = kAmber;
    CentredText(img, "GLIMMERFEN", 112.0f, title);
    // The subtitle's thin strokes get a dark halo, so that they read on a
    // bright sky as well as on a dark one.
    TextStyle sub;
    sub.height = 9.0f;
    sub.thickness = 1.4f;
    sub.colour = kTeal;
    sub.glowRadius = 1.6f;
    sub.glowColour = Rgba{0, 0, 0, 1};
    CentredText(img, "PIXEL SHADER BENCHMARK", 148.0f, sub);
    return img;
}

ImageF MakeSplash(const MeshData& object) {
    ImageF img(640, 480);
    // Fixed seeds (201 here, 301 for the banner) keep the generated pictures identical from run to
    // run.
    Backdrop(img, 201, true);
    PasteObject(img, object, 320 - 110, 60, 220, 0.9f, 0.4f);
    TextStyle title;
    title.height = 44.0f;
    title.thickness = 5.0f;
    title.colour = kPale;
    title.glowRadius = 5.0f;
    title.glowColour = kAmber;
    CentredText(img, "GLIMMERFEN 2.1", 300.0f, title);
    TextStyle sub;
    sub.height = 14.0f;
    sub.thickness = 2.0f;
    sub.colour = kTeal;
    CentredText(img, "PIXEL SHADER BENCHMARK", 366.0f, sub);
    TextStyle small = sub;
    small.height = 10.0f;
    small.thickness = 1.5f;
    small.colour = Rgba{0.6f, 0.6f, 0.55f, 1};
    CentredText(img, "LOADING...", 420.0f, small);
    return img;
}

ImageF MakeBanner(const MeshData& object) {
    ImageF img(870, 133);
    Backdrop(img, 301, true);
    // The 125-pixel object sits at x = 720 and ends 25 pixels short of the right edge, clear of
    // the left-aligned text.
    PasteObject(img, object, 870 - 150, 4, 125, 1.3f, 0.5f);
    TextStyle title;
    title.height = 42.0f;
    title.thickness = 5.0f;
    title.colour = kPale;
    title.glowRadius = 5.0f;
    title.glowColour = kAmber;
    DrawText(img, "GLIMMERFEN", 36.0f, 26.0f, title);
    TextStyle sub;
    sub.height = 14.0f;
    sub.thickness = 2.0f;
    sub.colour = kTeal;
    DrawText(img, "PIXEL SHADER BENCHMARK - V2.1", 40.0f, 90.0f, sub);
    return img;
}

std::vector<ImageF> MakeIconImages(const MeshData& object) {
    std::vector<ImageF> out;
    // Sizes come out largest first, and each icon is filled by the object from its top-left
    // corner.
    for (int size : {96, 48, 32, 16}) {
        ImageF img(size, size);
        for (Rgba& p : img.px)
            p = {0, 0, 0, 0};
        PasteObject(img, object, 0, 0, size, 0.6f, 0.45f);
        out.push_back(std::move(img));
    }
    return out;
}

namespace {

// Window and control styles used by the template (published Win32 values).
constexpr uint32_t WS_CHILD = 0x40000000, WS_VISIBLE = 0x10000000, WS_DISABLED = 0x08000000;
constexpr uint32_t WS_CAPTION = 0x00C00000, WS_SYSMENU = 0x00080000, WS_VSCROLL = 0x00200000;
constexpr uint32_t WS_TABSTOP = 0x00010000;
constexpr uint32_t DS_3DLOOK = 0x4, DS_FIXEDSYS = 0x8, DS_SETFONT = 0x40, DS_MODALFRAME = 0x80,
                   DS_CENTER = 0x800;
constexpr uint32_t WS_EX_APPWINDOW = 0x00040000;
constexpr uint32_t BS_PUSHBUTTON = 0, BS_DEFPUSHBUTTON = 1, BS_GROUPBOX = 7;
constexpr uint32_t CBS_DROPDOWNLIST = 3;
constexpr uint32_t SS_LEFT = 0, SS_CENTER = 1, SS_BITMAP = 0xE;
constexpr uint16_t kButton = 0x80, kStatic = 0x82, kComboBox = 0x85;

// One dialog control: the window class is a predefined ordinal or, when classOrdinal is 0, the
// name in className; the caption is a string or, when text is null, a resource ordinal; position
// and size are in dialog units.
struct Item {
    int32_t id;
    uint16_t classOrdinal; // 0: use className
    const char* className;
    uint32_t style;
    const char* text;     // null: resource ordinal below
    uint16_t textOrdinal; // bitmap resource number for SS_BITMAP
    int16_t x, y, cx, cy;
};

// Each byte becomes one UTF-16 code unit, zero-terminated; casting to uint8_t first stops a
// negative char from sign-extending, so only ASCII maps to the same characters.
void WideString(ByteWriter& w, const char* s) {
    for (; *s; ++s)
        w.u16(static_cast<uint8_t>(*s));
    w.u16(0);
}

// Every DLGITEMTEMPLATEEX must start on a 4-byte boundary; ByteWriter's size counts from the
// template start, so padding to a multiple of 4 satisfies this.
void AlignDword(ByteWriter& w) {
    while (w.size() % 4)
        w.u8(0);
}

} // namespace

std::vector<uint8_t> EncodeLaunchDialogTemplate() {
    const uint32_t combo = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
    const uint32_t label = WS_CHILD | WS_VISIBLE | SS_LEFT;
    const uint32_t group = WS_CHILD | WS_VISIBLE | BS_GROUPBOX;
    // Template order is tab and z-order.
    const Item items[] = {
        {1, kButton, nullptr, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, "Run", 0, 151, 332, 50,
         14},
        {2, kButton, nullptr, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, "Exit", 0, 377, 332, 50,
         14},
        {1002, kComboBox, nullptr, combo, "", 0, 127, 98, 150, 100},
        {1000, kComboBox, nullptr, combo, "", 0, 127, 115, 150, 100},
        {1003, kComboBox, nullptr, combo, "", 0, 128, 149, 149, 204},
        {1004, kComboBox, nullptr, combo, "", 0, 128, 166, 149, 204},
        {1006, kComboBox, nullptr, combo, "", 0, 128, 183, 149, 204},
        {1007, kComboBox, nullptr, combo, "", 0, 128, 218, 149, 100},
        {1008, kComboBox, nullptr, combo, "", 0, 128, 235, 149, 100},
        {1005, kComboBox, nullptr, combo, "", 0, 128, 252, 149, 100},
        {1011, kComboBox, nullptr, combo, "", 0, 128, 269, 149, 100},
        {1009, kComboBox, nullptr, combo, "", 0, 128, 286, 149, 100},
        {1010, kComboBox, nullptr, combo, "", 0, 128, 303, 149, 100},
        {1027, kButton, nullptr, group, "Glimmerfen Info", 0, 293, 271, 277, 50},
        {-1, kStatic, nullptr, WS_CHILD | WS_VISIBLE | SS_CENTER,
         "Glimmerfen v2.1 - DirectX 9 HLSL Pixel Shader Benchmark\nClick here to visit the Glimmerfen pages.",
         0, 300, 284, 263, 30},
        {-1, kButton, nullptr, group, "Adapter and device settings", 0, 9, 88, 276, 47},
        {-1, kStatic, nullptr, label, "Display &Adapter:", 0, 19, 100, 98, 10},
        {-1, kStatic, nullptr, label, "Render &Device:", 0, 19, 117, 98, 10},
        {-1, kButton, nullptr, group, "Display mode settings", 0, 9, 139, 276, 64},
        {-1, kStatic, nullptr, label, "Adapter F&ormat:", 0, 30, 151, 88, 8},
        {-1, kStatic, nullptr, label, "&Resolution:", 0, 30, 168, 88, 8},
        {-1, kStatic, nullptr, label, "R&efresh Rate:", 0, 30, 185, 88, 8},
        {-1, kButton, nullptr, group, "Device settings", 0, 9, 207, 276, 115},
        {-1, kStatic, nullptr, label, "&Back Buffer Format:", 0, 28, 221, 90, 8},
        {-1, kStatic, nullptr, label, "De&pth/Stencil Buffer Format:", 0, 28, 238, 92, 8},
        {-1, kStatic, nullptr, label, "&Multisample Type:", 0, 28, 255, 90, 10},
        {-1, kStatic, nullptr, label, "Multisample &Quality:", 0, 28, 272, 90, 8},
        {-1, kStatic, nullptr, label, "&Vertex Processing:", 0, 28, 289, 90, 8},
        {-1, kStatic, nullptr, label, "Present &Interval:", 0, 28, 306, 90, 8},
        {1029, kStatic, nullptr, WS_CHILD | WS_VISIBLE | WS_DISABLED | SS_BITMAP, nullptr, 209, 0, 0, 579,
         83},
        {4, kButton, nullptr, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, "Donate", 0, 254, 332, 72,
         14},
        {1033, kButton, nullptr, BS_GROUPBOX | WS_CHILD, "", 0, 0, 0, 579, 83},
        {1035, 0, "SysAnimate32", WS_CHILD | WS_VISIBLE, "", 0, 293, 91, 276, 172},
    };
    // Counted from the table, so adding or removing an Item keeps cDlgItems in step.
    const uint16_t count = static_cast<uint16_t>(sizeof(items) / sizeof(items[0]));
    ByteWriter w;
    // dlgVer 1 together with signature 0xFFFF marks the extended template layout that the rest of
    // this writer follows.
    w.u16(1);      // dlgVer
    w.u16(0xFFFF); // signature: extended template
    w.u32(0);      // help id
    w.u32(WS_EX_APPWINDOW);
    // DS_SETFONT is what requires the point size, weight, italic, charset and typeface fields
    // written after the title.
    w.u32(WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_3DLOOK | DS_FIXEDSYS | DS_CENTER);
    w.u16(count);
    // Dialog x and y of 0; DS_CENTER positions the window at run time.
    w.u16(0);
    w.u16(0);
    // Width 579 and height 353 in dialog units; the banner bitmap item uses the same 579 width
    // across the top.
    w.u16(579);
    w.u16(353);
    w.u16(0); // no menu
    w.u16(0); // predefined dialog class
    WideString(w, "Glimmerfen v2.1");
    w.u16(8);   // point size
    w.u16(400); // weight
    w.u8(0);    // italic
    w.u8(1);    // DEFAULT_CHARSET
    WideString(w, "MS Shell Dlg");
    for (const Item& it : items) {
        // Padding comes before each item, because the header's strings and the previous item's
        // strings leave the size at any even offset.
        AlignDword(w);
        w.u32(0); // help id
        w.u32(0); // extended style
        w.u32(it.style);
        w.u16(static_cast<uint16_t>(it.x));
        w.u16(static_cast<uint16_t>(it.y));
        w.u16(static_cast<uint16_t>(it.cx));
        w.u16(static_cast<uint16_t>(it.cy));
        // The extended item stores the id as a 32-bit value, so -1 is written as 0xFFFFFFFF.
        w.i32(it.id);
        // A class ordinal is written as 0xFFFF followed by its predefined atom (0x80 button, 0x82
        // static, 0x85 combo box); otherwise the class name is written as a string, as for
        // SysAnimate32.
        if (it.classOrdinal) {
            w.u16(0xFFFF);
            w.u16(it.classOrdinal);
        } else {
            WideString(w, it.className);
        }
        // An empty caption still writes its terminating zero; a null caption writes 0xFFFF plus
        // textOrdinal, which for the SS_BITMAP item names bitmap resource 209.
        if (it.text) {
            WideString(w, it.text);
        } else {
            w.u16(0xFFFF);
            w.u16(it.textOrdinal);
        }
        w.u16(0); // no creation data
    }
    return w.bytes;
}

} // namespace assetgen
