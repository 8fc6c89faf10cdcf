// SDL scancodes to Windows virtual keys, PC set-1 scan codes and DirectInput
// key codes (US layout positions: the codes name keys, not characters).
#include "win32_window_internal.h"

namespace win32 {
namespace {

// One row of the lookup table, tying an SDL scancode to the three codes a Windows program may read
// for the same physical key.
struct Entry {
    // The lookup key; each scancode appears in just one row of kKeys.
    SDL_Scancode sdl;
    // Left and right modifiers share one generic code here (both Shifts give VK_SHIFT, both Ctrls
    // VK_CONTROL, both Alts VK_MENU), so only scan and extended tell the sides apart.
    BYTE vk;
    // Set-1 make code, which several keys share: keypad 8 and Up are both 0x48, and Return and
    // keypad Enter are both 0x1C, so extended is what separates each pair.
    BYTE scan;
    // Becomes bit 24 of the key message lParam in OnKey; Num Lock is marked extended while Pause,
    // which has the same scan code, is not.
    bool extended;
    // For extended keys this is scan with bit 7 set, e.g. Up 0x48 | 0x80 = 0xC8; Pause also gets
    // 0xC5 although its extended flag is false.
    BYTE dik;
};

// An extended key's DirectInput code is its scan code with bit 7 set, except
// Pause, whose scan code is Num Lock's.
constexpr Entry kKeys[] = {
    {SDL_SCANCODE_ESCAPE, VK_ESCAPE, 0x01, false, 0x01},
    {SDL_SCANCODE_1, '1', 0x02, false, 0x02},
    {SDL_SCANCODE_2, '2', 0x03, false, 0x03},
    {SDL_SCANCODE_3, '3', 0x04, false, 0x04},
    {SDL_SCANCODE_4, '4', 0x05, false, 0x05},
    {SDL_SCANCODE_5, '5', 0x06, false, 0x06},
    {SDL_SCANCODE_6, '6', 0x07, false, 0x07},
    {SDL_SCANCODE_7, '7', 0x08, false, 0x08},
    {SDL_SCANCODE_8, '8', 0x09, false, 0x09},
    {SDL_SCANCODE_9, '9', 0x0A, false, 0x0A},
    {SDL_SCANCODE_0, '0', 0x0B, false, 0x0B},
    {SDL_SCANCODE_MINUS, VK_OEM_MINUS, 0x0C, false, 0x0C},
    {SDL_SCANCODE_EQUALS, VK_OEM_PLUS, 0x0D, false, 0x0D},
    {SDL_SCANCODE_BACKSPACE, VK_BACK, 0x0E, false, 0x0E},
    {SDL_SCANCODE_TAB, VK_TAB, 0x0F, false, 0x0F},
    {SDL_SCANCODE_Q, 'Q', 0x10, false, 0x10},
    {SDL_SCANCODE_W, 'W', 0x11, false, 0x11},
    {SDL_SCANCODE_E, 'E', 0x12, false, 0x12},
    {SDL_SCANCODE_R, 'R', 0x13, false, 0x13},
    {SDL_SCANCODE_T, 'T', 0x14, false, 0x14},
    {SDL_SCANCODE_Y, 'Y', 0x15, false, 0x15},
    {SDL_SCANCODE_U, 'U', 0x16, false, 0x16},
    {SDL_SCANCODE_I, 'I', 0x17, false, 0x17},
    {SDL_SCANCODE_O, 'O', 0x18, false, 0x18},
    {SDL_SCANCODE_P, 'P', 0x19, false, 0x19},
    {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4, 0x1A, false, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6, 0x1B, false, 0x1B},
    {SDL_SCANCODE_RETURN, VK_RETURN, 0x1C, false, 0x1C},
    {SDL_SCANCODE_LCTRL, VK_CONTROL, 0x1D, false, 0x1D},
    {SDL_SCANCODE_A, 'A', 0x1E, false, 0x1E},
    {SDL_SCANCODE_S, 'S', 0x1F, false, 0x1F},
    {SDL_SCANCODE_D, 'D', 0x20, false, 0x20},
    {SDL_SCANCODE_F, 'F', 0x21, false, 0x21},
    {SDL_SCANCODE_G, 'G', 0x22, false, 0x22},
    {SDL_SCANCODE_H, 'H', 0x23, false, 0x23},
    {SDL_SCANCODE_J, 'J', 0x24, false, 0x24},
    {SDL_SCANCODE_K, 'K', 0x25, false, 0x25},
    {SDL_SCANCODE_L, 'L', 0x26, false, 0x26},
    {SDL_SCANCODE_SEMICOLON, VK_OEM_1, 0x27, false, 0x27},
    {SDL_SCANCODE_APOSTROPHE, VK_OEM_7, 0x28, false, 0x28},
    {SDL_SCANCODE_GRAVE, VK_OEM_3, 0x29, false, 0x29},
    {SDL_SCANCODE_LSHIFT, VK_SHIFT, 0x2A, false, 0x2A},
    {SDL_SCANCODE_BACKSLASH, VK_OEM_5, 0x2B, false, 0x2B},
    {SDL_SCANCODE_Z, 'Z', 0x2C, false, 0x2C},
    {SDL_SCANCODE_X, 'X', 0x2D, false, 0x2D},
    {SDL_SCANCODE_C, 'C', 0x2E, false, 0x2E},
    {SDL_SCANCODE_V, 'V', 0x2F, false, 0x2F},
    {SDL_SCANCODE_B, 'B', 0x30, false, 0x30},
    {SDL_SCANCODE_N, 'N', 0x31, false, 0x31},
    {SDL_SCANCODE_M, 'M', 0x32, false, 0x32},
    {SDL_SCANCODE_COMMA, VK_OEM_COMMA, 0x33, false, 0x33},
    {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD, 0x34, false, 0x34},
    {SDL_SCANCODE_SLASH, VK_OEM_2, 0x35, false, 0x35},
    {SDL_SCANCODE_RSHIFT, VK_SHIFT, 0x36, false, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY, 0x37, false, 0x37},
    {SDL_SCANCODE_LALT, VK_MENU, 0x38, false, 0x38},
    {SDL_SCANCODE_SPACE, VK_SPACE, 0x39, false, 0x39},
    {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL, 0x3A, false, 0x3A},
    {SDL_SCANCODE_F1, VK_F1, 0x3B, false, 0x3B},
    {SDL_SCANCODE_F2, VK_F1 + 1, 0x3C, false, 0x3C},
    {SDL_SCANCODE_F3, VK_F1 + 2, 0x3D, false, 0x3D},
    {SDL_SCANCODE_F4, VK_F1 + 3, 0x3E, false, 0x3E},
    {SDL_SCANCODE_F5, VK_F1 + 4, 0x3F, false, 0x3F},
    {SDL_SCANCODE_F6, VK_F1 + 5, 0x40, false, 0x40},
    {SDL_SCANCODE_F7, VK_F1 + 6, 0x41, false, 0x41},
    {SDL_SCANCODE_F8, VK_F1 + 7, 0x42, false, 0x42},
    {SDL_SCANCODE_F9, VK_F1 + 8, 0x43, false, 0x43},
    {SDL_SCANCODE_F10, VK_F1 + 9, 0x44, false, 0x44},
    {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK, 0x45, true, 0x45},
    {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL, 0x46, false, 0x46},
    {SDL_SCANCODE_KP_7, VK_NUMPAD0 + 7, 0x47, false, 0x47},
    {SDL_SCANCODE_KP_8, VK_NUMPAD0 + 8, 0x48, false, 0x48},
    {SDL_SCANCODE_KP_9, VK_NUMPAD0 + 9, 0x49, false, 0x49},
    {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT, 0x4A, false, 0x4A},
    {SDL_SCANCODE_KP_4, VK_NUMPAD0 + 4, 0x4B, false, 0x4B},
    {SDL_SCANCODE_KP_5, VK_NUMPAD0 + 5, 0x4C, false, 0x4C},
    {SDL_SCANCODE_KP_6, VK_NUMPAD0 + 6, 0x4D, false, 0x4D},
    {SDL_SCANCODE_KP_PLUS, VK_ADD, 0x4E, false, 0x4E},
    {SDL_SCANCODE_KP_1, VK_NUMPAD0 + 1, 0x4F, false, 0x4F},
    {SDL_SCANCODE_KP_2, VK_NUMPAD0 + 2, 0x50, false, 0x50},
    {SDL_SCANCODE_KP_3, VK_NUMPAD0 + 3, 0x51, false, 0x51},
    {SDL_SCANCODE_KP_0, VK_NUMPAD0, 0x52, false, 0x52},
    {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL, 0x53, false, 0x53},
    {SDL_SCANCODE_F11, VK_F1 + 10, 0x57, false, 0x57},
    {SDL_SCANCODE_F12, VK_F12, 0x58, false, 0x58},
    {SDL_SCANCODE_KP_ENTER, VK_RETURN, 0x1C, true, 0x9C},
    {SDL_SCANCODE_RCTRL, VK_CONTROL, 0x1D, true, 0x9D},
    {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE, 0x35, true, 0xB5},
    {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT, 0x37, true, 0xB7},
    {SDL_SCANCODE_RALT, VK_MENU, 0x38, true, 0xB8},
    {SDL_SCANCODE_PAUSE, VK_PAUSE, 0x45, false, 0xC5},
    {SDL_SCANCODE_HOME, VK_HOME, 0x47, true, 0xC7},
    {SDL_SCANCODE_UP, VK_UP, 0x48, true, 0xC8},
    {SDL_SCANCODE_PAGEUP, VK_PRIOR, 0x49, true, 0xC9},
    {SDL_SCANCODE_LEFT, VK_LEFT, 0x4B, true, 0xCB},
    {SDL_SCANCODE_RIGHT, VK_RIGHT, 0x4D, true, 0xCD},
    {SDL_SCANCODE_END, VK_END, 0x4F, true, 0xCF},
    {SDL_SCANCODE_DOWN, VK_DOWN, 0x50, true, 0xD0},
    {SDL_SCANCODE_PAGEDOWN, VK_NEXT, 0x51, true, 0xD1},
    {SDL_SCANCODE_INSERT, VK_INSERT, 0x52, true, 0xD2},
    {SDL_SCANCODE_DELETE, VK_DELETE, 0x53, true, 0xD3},
    {SDL_SCANCODE_LGUI, VK_LWIN, 0x5B, true, 0xDB},
    {SDL_SCANCODE_RGUI, VK_RWIN, 0x5C, true, 0xDC},
    {SDL_SCANCODE_APPLICATION, VK_APPS, 0x5D, true, 0xDD},
};

} // namespace

// Maps one SDL scancode to its KeyCode by searching kKeys; OnKey calls it for every key event and
// posts nothing when the returned vk is 0.
KeyCode KeyFromScancode(SDL_Scancode sc) {
    // A linear scan that stops at the first match; the table is not sorted by scancode, since the
    // extended keys come last, so any faster search would need the rows reordered.
    for (const Entry& e : kKeys)
        if (e.sdl == sc) return KeyCode{e.vk, e.scan, e.extended, e.dik};
    // Scancodes without a row, such as F13 or media keys, give an all-zero KeyCode; vk 0 is the
    // signal callers test for "no such key".
    return KeyCode{0, 0, false, 0};
}

} // namespace win32
