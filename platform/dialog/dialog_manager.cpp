// The dialog manager: dialogs made from extended templates of the program's
// resources, their default window procedure, keyboard handling and the modal
// loop. With a display the modal loop also draws the dialog (renderer).
#include "dialog_internal.h"
#include "dialog_template.h"

#include "win32/win32_window_internal.h"

#include <commctrl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>

namespace dialog {
namespace {

// The well-known name of the system dialog class.
constexpr const char* kDialogClass = "#32770";

// Maps dialog windows to their state. DialogWndProc adds entries at WM_NCCREATE and removes them
// at WM_NCDESTROY.
struct Registry {
    std::mutex mutex;
    std::map<HWND, std::shared_ptr<DialogState>> dialogs;
};

Registry& Reg() {
    static Registry r;
    return r;
}

// The state of the dialog being created, bound to its window at WM_NCCREATE.
thread_local std::shared_ptr<DialogState> t_pending;

// Computes value × numerator / denominator in 64 bits, rounding halves away from zero. 185 dialog
// units × 6 / 4 = 277.5 gives 278, and -5 × 6 / 4 = -7.5 gives -8.
int MulDivRound(int value, int numerator, int denominator) {
    long long p = static_cast<long long>(value) * numerator;
    long long half = denominator / 2;
    return static_cast<int>(p >= 0 ? (p + half) / denominator : -((-p + half) / denominator));
}

LRESULT CALLBACK DialogWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // CreateWindowExA sends WM_NCCREATE before it returns the handle, so the state prepared in
    // t_pending is bound here. Only windows created by CreateFromTemplate find it set.
    if (msg == WM_NCCREATE && t_pending) {
        t_pending->hwnd = hwnd;
        Registry& r = Reg();
        std::lock_guard<std::mutex> lock(r.mutex);
        r.dialogs[hwnd] = t_pending;
    }
    auto state = DialogOf(hwnd);
    // The dialog procedure sees every message except WM_NCCREATE and WM_NCDESTROY. A nonzero
    // return ends processing and becomes the result; otherwise the defaults below run.
    if (state && state->proc && msg != WM_NCCREATE && msg != WM_NCDESTROY) {
        INT_PTR handled = state->proc(hwnd, msg, wParam, lParam);
        if (handled) return handled;
    }
    switch (msg) {
    case WM_CLOSE: {
        // Closing a dialog is its Cancel command.
        HWND cancel = GetDlgItem(hwnd, IDCANCEL);
        // Without a Cancel button the command is still posted, with a null control handle. A
        // disabled Cancel blocks it.
        if (!cancel || IsWindowEnabled(cancel))
            PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                         reinterpret_cast<LPARAM>(cancel));
        return 0;
    }
    case DM_GETDEFID:
        // The default id is reported with DC_HASDEFID in the high word.
        return state ? MAKELONG(state->defaultId, DC_HASDEFID) : 0;
    case DM_SETDEFID:
        if (state) state->defaultId = static_cast<int>(wParam);
        return TRUE;
    case WM_INITDIALOG:
    case WM_COMMAND:
        // A 0 for WM_INITDIALOG tells CreateFromTemplate not to set the focus.
        return 0;
    case WM_NCDESTROY: {
        Registry& r = Reg();
        std::lock_guard<std::mutex> lock(r.mutex);
        r.dialogs.erase(hwnd);
        return 0;
    }
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

// Registers the dialog class and the control classes before any dialog is made, because template
// controls need their classes to exist.
void RegisterDialogClass() {
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DialogWndProc;
        wc.lpszClassName = kDialogClass;
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        RegisterClassA(&wc);
    });
    RegisterControlClasses();
}

// A packed DIB (RT_BITMAP) as RGBA, top row first: 8-bit (palette), 24 and 32-bit BI_RGB.
bool DecodeDib(const BYTE* data, DWORD size, ControlState* out) {
    // The 40-byte minimum is the BITMAPINFOHEADER. Its fields are read little-endian at their
    // offsets: width at 4, height at 8, bit count at 14, compression at 16 and colours used at 32.
    if (size < 40) return false;
    auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(data[at] | (data[at + 1] << 8) | (data[at + 2] << 16) |
                                     (static_cast<uint32_t>(data[at + 3]) << 24));
    };
    uint32_t headerSize = u32(0);
    int32_t width = static_cast<int32_t>(u32(4));
    int32_t height = static_cast<int32_t>(u32(8));
    int bits = data[14] | (data[15] << 8);
    uint32_t compression = u32(16);
    uint32_t colours = u32(32);
    // Only uncompressed images of at most 8192 pixels in each direction are accepted.
    if (headerSize < 40 || headerSize > size || compression != 0 || width <= 0 || width > 8192 ||
        height == 0 || height > 8192 || height < -8192 || (bits != 8 && bits != 24 && bits != 32))
        return false;
    // A positive height means the rows are stored bottom row first; a negative one means top row
    // first.
    const bool bottomUp = height > 0;
    const int h = bottomUp ? height : -height;
    // An 8-bit image has as many 4-byte palette entries as its colours-used field gives, capped at
    // 256; 0 means 256.
    const size_t paletteEntries = bits == 8 ? (colours ? std::min<uint32_t>(colours, 256) : 256) : 0;
    const size_t pixelsAt = headerSize + paletteEntries * 4;
    // Rows are padded to 4 bytes: 10 pixels at 24 bits take 30 bytes but are stored in 32.
    const size_t stride = (static_cast<size_t>(width) * bits / 8 + 3) & ~static_cast<size_t>(3);
    // Data too short for all rows is rejected before anything is written to out.
    if (pixelsAt + stride * h > size) return false;
    out->imageWidth = width;
    out->imageHeight = h;
    // Every byte starts at 255, so alpha stays opaque; the fourth byte of 32-bit input is ignored.
    out->image.assign(static_cast<size_t>(width) * h * 4, 255);
    for (int y = 0; y < h; ++y) {
        const BYTE* row = data + pixelsAt + stride * (bottomUp ? h - 1 - y : y);
        BYTE* dst = &out->image[static_cast<size_t>(y) * width * 4];
        for (int x = 0; x < width; ++x) {
            // An 8-bit pixel indexes the palette. Palette entries and 24- and 32-bit pixels are
            // stored blue, green, red, and the writes below reorder them to red, green, blue.
            const BYTE* px = bits == 8 ? data + headerSize + 4 * row[x] : row + x * (bits / 8);
            dst[4 * x + 0] = px[2];
            dst[4 * x + 1] = px[1];
            dst[4 * x + 2] = px[0];
        }
    }
    return true;
}

// Looks up the resource in the program's own module (null handle), whatever instance the dialog
// was created with.
bool LoadBitmapResource(WORD id, ControlState* out) {
    HRSRC res = FindResourceA(nullptr, MAKEINTRESOURCEA(id), RT_BITMAP);
    if (!res) return false;
    const BYTE* data = static_cast<const BYTE*>(LockResource(LoadResource(nullptr, res)));
    return data && DecodeDib(data, SizeofResource(nullptr, res), out);
}

// Only visible, enabled controls with WS_TABSTOP take the focus from Tab or a mnemonic.
bool IsTabStop(HWND h) {
    DWORD style = static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE));
    return (style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

HWND FirstTabStop(HWND dlg) {
    for (HWND h : ChildrenOf(dlg))
        if (IsTabStop(h)) return h;
    return nullptr;
}

HWND NextTabStop(HWND dlg, HWND from, bool backwards) {
    std::vector<HWND> stops;
    for (HWND h : ChildrenOf(dlg))
        if (IsTabStop(h)) stops.push_back(h);
    if (stops.empty()) return nullptr;
    auto it = std::find(stops.begin(), stops.end(), from);
    // A focus outside the tab stops, or no focus at all, moves to the first stop. Otherwise the
    // focus steps through template order and wraps, going backwards with Shift.
    if (it == stops.end()) return stops.front();
    size_t i = static_cast<size_t>(it - stops.begin());
    return stops[backwards ? (i + stops.size() - 1) % stops.size() : (i + 1) % stops.size()];
}

// Alt+letter: the control whose label carries the letter as its accelerator.
bool Mnemonic(HWND dlg, char letter) {
    // Children are checked in template order, and the first whose label carries the letter wins.
    // Any match consumes the key, even when nothing gets the focus.
    auto children = ChildrenOf(dlg);
    for (size_t i = 0; i < children.size(); ++i) {
        char text[512];
        GetWindowTextA(children[i], text, sizeof text);
        char accel = 0;
        StripAccelerator(text, &accel, nullptr);
        if (!accel || std::tolower(static_cast<unsigned char>(accel)) !=
                          std::tolower(static_cast<unsigned char>(letter)))
            continue;
        ControlKind kind = KindOf(children[i]);
        // A button with the letter is clicked at once if enabled; a disabled one still consumes
        // the key.
        if (kind == ControlKind::PushButton || kind == ControlKind::DefPushButton) {
            if (IsWindowEnabled(children[i])) ClickButton(children[i]);
            return true;
        }
        // A label: the control it labels, the nearest one to its right on the
        // same row (the template lists labels apart from their controls);
        // otherwise the next control that takes the focus.
        RECT label{};
        GetWindowRect(children[i], &label);
        HWND best = nullptr;
        LONG bestScore = 0;
        const LONG labelHeight = label.bottom - label.top;
        for (HWND c : children) {
            RECT r{};
            // Candidates are tab stops whose left edge is at or to the right of the label's left
            // edge.
            if (!IsTabStop(c) || !GetWindowRect(c, &r) || r.left < label.left) continue;
            // A drop-down list's window reaches down over its list: its row is its top.
            const LONG top = r.top, bottom = std::min(r.bottom, r.top + 2 * labelHeight);
            // A candidate must overlap the label vertically.
            if (std::min(label.bottom, bottom) <= std::max(label.top, top)) continue;
            // Misaligned centres weigh 4 times the horizontal gap, and the lowest score wins. For
            // a label spanning 100–113 with its right edge at 150, a control spanning 98–118 with
            // its left edge at 160 scores |216 − 213| × 4 + 10 = 22.
            const LONG score =
                std::abs((top + bottom) - (label.top + label.bottom)) * 4 + (r.left - label.right);
            if (!best || score < bestScore) {
                best = c;
                bestScore = score;
            }
        }
        if (best) {
            FocusControl(best);
            return true;
        }
        // Fallback: the next tab stop after the label in template order.
        for (size_t j = i + 1; j < children.size(); ++j)
            if (IsTabStop(children[j])) {
                FocusControl(children[j]);
                return true;
            }
        return true;
    }
    return false;
}

// The combo box of the dialog whose list is open, if any.
HWND DroppedCombo(HWND dlg) {
    // Asks each combo box with CB_GETDROPPEDSTATE, so a list that CB_SHOWDROPDOWN has asked to
    // close already counts as closed.
    for (HWND h : ChildrenOf(dlg))
        if (KindOf(h) == ControlKind::Combo && SendMessageA(h, CB_GETDROPPEDSTATE, 0, 0)) return h;
    return nullptr;
}

// Parses the RT_DIALOG resource, creates the hidden dialog window sized in dialog units, then each
// control, then sends WM_INITDIALOG. Returns null when the template is missing or malformed, the
// window fails, a control fails without DS_NOFAILCREATE, or the dialog procedure destroys the
// dialog during WM_INITDIALOG.
HWND CreateFromTemplate(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param, bool modal) {
    RegisterDialogClass();
    HRSRC res = FindResourceA(nullptr, name, RT_DIALOG);
    if (!res) return nullptr;
    const BYTE* data = static_cast<const BYTE*>(LockResource(LoadResource(nullptr, res)));
    DialogTemplate t;
    std::string error;
    if (!data || !ParseTemplate(data, SizeofResource(nullptr, res), &t, &error)) {
        OutputDebugStringA(("dialog template: " + error + "\n").c_str());
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    auto state = std::make_shared<DialogState>();
    state->proc = proc;
    state->modal = modal;
    // Without DS_SETFONT, the template's face is resolved at 8 points.
    state->font = ResolveDialogFont(t.typeface, (t.style & DS_SETFONT) ? t.pointSize : 8);
    const DialogFont& f = state->font;

    DWORD exStyle = t.exStyle | ((t.style & DS_MODALFRAME) ? WS_EX_DLGMODALFRAME : 0);
    // The window stays hidden while its controls are made; callers show it afterwards.
    DWORD style = t.style & ~WS_VISIBLE;
    // Client size in pixels is dialog units × baseX/4 across and × baseY/8 down.
    // AdjustWindowRectEx then adds the frame of the style.
    RECT rc{0, 0, MulDivRound(t.cx, f.baseX, 4), MulDivRound(t.cy, f.baseY, 8)};
    AdjustWindowRectEx(&rc, style, FALSE, exStyle);
    int width = rc.right - rc.left, height = rc.bottom - rc.top;
    int x, y;
    if (t.style & DS_CENTER) {
        RECT area{};
        // Centres on the owner only when the owner is visible and its rectangle can be read;
        // otherwise centres on the desktop.
        if (!owner || !IsWindowVisible(owner) || !GetWindowRect(owner, &area))
            GetWindowRect(GetDesktopWindow(), &area);
        x = area.left + ((area.right - area.left) - width) / 2;
        y = area.top + ((area.bottom - area.top) - height) / 2;
    } else {
        POINT p{MulDivRound(t.x, f.baseX, 4), MulDivRound(t.y, f.baseY, 8)};
        // Template coordinates are relative to the owner's client area, or to the screen when
        // there is no owner.
        if (owner) ClientToScreen(owner, &p);
        x = p.x;
        y = p.y;
    }
    // t_pending is held only for the duration of CreateWindowExA and is reset whether creation
    // succeeds or not, so no later window binds to this state.
    t_pending = state;
    HWND dlg = CreateWindowExA(exStyle, kDialogClass, t.title.c_str(), style, x, y, width, height, owner,
                               nullptr, instance, nullptr);
    t_pending.reset();
    if (!dlg) return nullptr;

    for (const TemplateItem& item : t.items) {
        std::string cls = ItemClassName(item);
        RECT r{item.x, item.y, item.x + item.cx, item.y + item.cy};
        // This must come after the dialog exists, because MapDialogRect finds the font through the
        // dialog's registered state.
        MapDialogRect(dlg, &r);
        // An ordinal title, such as a bitmap's resource id, gives the control empty text.
        const char* text = item.title.isOrdinal ? "" : item.title.text.c_str();
        HWND control = CreateWindowExA(
            item.exStyle, cls.c_str(), text, item.style | WS_CHILD, r.left, r.top, r.right - r.left,
            r.bottom - r.top, dlg, reinterpret_cast<HMENU>(static_cast<INT_PTR>(item.id)), instance, nullptr);
        if (!control) {
            OutputDebugStringA(("dialog: no control class \"" + cls + "\"\n").c_str());
            if (t.style & DS_NOFAILCREATE) continue;
            DestroyWindow(dlg);
            return nullptr;
        }
        auto cs = ControlOf(control);
        if (!cs) continue;
        // The mapped height includes the list, and the renderer uses it to size the open list.
        if (cs->kind == ControlKind::Combo) cs->dropHeight = r.bottom - r.top;
        // When the template has several default push buttons, the last one sets the default id.
        if (cs->kind == ControlKind::DefPushButton) state->defaultId = item.id;
        if (cs->kind == ControlKind::Bitmap && item.title.isOrdinal &&
            LoadBitmapResource(item.title.ordinal, cs.get()) &&
            !(item.style & (SS_REALSIZECONTROL | SS_CENTERIMAGE))) {
            // A bitmap control takes the size of its bitmap.
            SetWindowPos(control, nullptr, 0, 0, cs->imageWidth, cs->imageHeight,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    // The first tab stop also goes to WM_INITDIALOG as its wParam.
    HWND first = FirstTabStop(dlg);
    LRESULT focus = SendMessageA(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
    if (!IsWindow(dlg)) return nullptr;
    // A nonzero return from WM_INITDIALOG asks for default focus. The first tab stop gets the
    // focus when nothing is focused or when the focus lies outside this dialog.
    if (focus && first && IsWindow(first) && !GetFocus()) FocusControl(first);
    if (focus && first && IsWindow(first)) {
        HWND f2 = GetFocus();
        if (!f2 || DialogOfControl(f2) != dlg) FocusControl(first);
    }
    return dlg;
}

} // namespace

std::shared_ptr<DialogState> DialogOf(HWND hwnd) {
    Registry& r = Reg();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.dialogs.find(hwnd);
    return it == r.dialogs.end() ? nullptr : it->second;
}

HWND DialogOfControl(HWND hwnd) {
    HWND parent = GetParent(hwnd);
    // A parent counts only if it is registered as a dialog.
    return (parent && DialogOf(parent)) ? parent : nullptr;
}

std::vector<HWND> ChildrenOf(HWND dlg) {
    std::vector<HWND> out;
    for (auto& w : win32::AllWindows()) // handles grow with creation: template order
        if (w->parent == dlg && (w->style & WS_CHILD) && !w->destroying) out.push_back(w->handle);
    return out;
}

// Each '&' marks the next character as the accelerator and is dropped, and only the first mark
// counts. "&&" yields one literal '&', and a trailing '&' is kept. "Save &As" gives "Save As" with
// accelerator 'A' and underline position 5.
std::string StripAccelerator(const std::string& text, char* accelerator, size_t* underlineAt) {
    std::string out;
    if (accelerator) *accelerator = 0;
    if (underlineAt) *underlineAt = std::string::npos;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) {
            ++i;
            if (text[i] != '&' && accelerator && !*accelerator) {
                *accelerator = text[i];
                if (underlineAt) *underlineAt = out.size();
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

} // namespace dialog

using namespace dialog;

HWND CreateDialogParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
    HWND dlg = CreateFromTemplate(instance, name, owner, proc, param, false);
    if (dlg && (GetWindowLongA(dlg, GWL_STYLE) & WS_VISIBLE) == 0) {
        // The template's WS_VISIBLE was held back during creation.
        HRSRC res = FindResourceA(nullptr, name, RT_DIALOG);
        DialogTemplate t;
        const BYTE* data = res ? static_cast<const BYTE*>(LockResource(LoadResource(nullptr, res))) : nullptr;
        // The template is parsed again only to read its WS_VISIBLE, and the dialog is shown when
        // the template asks for that.
        if (data && ParseTemplate(data, SizeofResource(nullptr, res), &t, nullptr) && (t.style & WS_VISIBLE))
            ShowWindow(dlg, SW_SHOWNORMAL);
    }
    return dlg;
}

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
    // An invalid owner is dropped, so the dialog is then placed relative to the screen or centred
    // on the desktop.
    if (owner && !IsWindow(owner)) owner = nullptr;
    HWND dlg = CreateFromTemplate(instance, name, owner, proc, param, true);
    if (!dlg) return -1;
    auto state = DialogOf(dlg);
    bool ownerDisabled = false;
    // The owner is re-enabled afterwards only if this call disabled it, so an owner that was
    // already disabled stays disabled.
    if (owner && IsWindowEnabled(owner)) {
        EnableWindow(owner, FALSE);
        ownerDisabled = true;
    }
    // If EndDialog was called during WM_INITDIALOG, the dialog ends without ever being shown or
    // drawn.
    if (state && !state->ended) {
        ShowWindow(dlg, SW_SHOWNORMAL);
        if (win32::UseSdl()) state->renderer = Renderer::Create(dlg);
    }
    INT_PTR result = -1;
    // The loop runs until EndDialog sets ended or the window disappears. The loop, not EndDialog,
    // destroys the dialog.
    while (state && !state->ended && IsWindow(dlg)) {
        MSG msg;
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                // The program is ending: the quit stays for the outer loop.
                PostQuitMessage(static_cast<int>(msg.wParam));
                break;
            }
            if (!IsDialogMessageA(dlg, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            // Any message may change what the dialog shows, so the next Update draws again.
            if (state->renderer) state->renderer->Invalidate();
            continue;
        }
        if (state->renderer) {
            state->renderer->Update();
            int wait = state->renderer->WaitMilliseconds();
            // With no input pending, a frame is drawn and SDL events are then awaited for at most
            // the time until the next due frame. A wait of 0 makes the loop poll again at once.
            if (wait > 0) win32::PumpSdlEvents(true, wait);
        } else {
            WaitMessage();
        }
    }
    // The result stays -1 when the loop stopped for WM_QUIT or the window was destroyed without
    // EndDialog.
    if (state && state->ended) result = state->result;
    if (ownerDisabled && IsWindow(owner)) EnableWindow(owner, TRUE);
    // The renderer is released before the window it draws.
    if (state) state->renderer.reset();
    if (IsWindow(dlg)) DestroyWindow(dlg);
    return result;
}

// Only marks the state as ended and hides the window; a modal loop destroys the window afterwards.
// Fails for windows not created as dialogs.
BOOL EndDialog(HWND dlg, INT_PTR result) {
    auto state = DialogOf(dlg);
    if (!state) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    state->ended = true;
    state->result = result;
    ShowWindow(dlg, SW_HIDE);
    return TRUE;
}

LRESULT SendDlgItemMessageA(HWND dlg, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND item = GetDlgItem(dlg, id);
    // A missing item gives 0.
    return item ? SendMessageA(item, msg, wParam, lParam) : 0;
}

int GetDlgCtrlID(HWND hwnd) {
    return static_cast<int>(GetWindowLongPtrA(hwnd, GWL_ID));
}

// Converts dialog units in place with the dialog's measured base units. With baseX 6 and baseY 13,
// the rectangle 10,8–50,22 becomes 15,13–75,36.
BOOL MapDialogRect(HWND dlg, LPRECT rect) {
    auto state = DialogOf(dlg);
    if (!state || !rect) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    const DialogFont& f = state->font;
    rect->left = MulDivRound(rect->left, f.baseX, 4);
    rect->right = MulDivRound(rect->right, f.baseX, 4);
    rect->top = MulDivRound(rect->top, f.baseY, 8);
    rect->bottom = MulDivRound(rect->bottom, f.baseY, 8);
    return TRUE;
}

BOOL IsDialogMessageA(HWND dlg, LPMSG msg) {
    // Handles any message addressed to the dialog or to one of its direct controls, and returns
    // TRUE for all of them; messages it does not consume are translated and dispatched here.
    if (!msg || !DialogOf(dlg)) return FALSE;
    if (msg->hwnd != dlg && DialogOfControl(msg->hwnd) != dlg) return FALSE;
    auto state = DialogOf(dlg);
    switch (msg->message) {
    case WM_KEYDOWN:
        // While a drop-down list is open, Enter and Esc belong to the list: they
        // close it (the selection stays) and reach neither the default button
        // nor Cancel.
        if (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)
            if (HWND open = DroppedCombo(dlg)) {
                SendMessageA(open, CB_SHOWDROPDOWN, FALSE, 0);
                return TRUE;
            }
        switch (msg->wParam) {
        case VK_RETURN: {
            // A focused push button takes Enter itself. Otherwise the default id is sent as a
            // command, unless its control exists and is disabled.
            HWND focus = GetFocus();
            ControlKind kind = KindOf(focus);
            if (DialogOfControl(focus) == dlg &&
                (kind == ControlKind::PushButton || kind == ControlKind::DefPushButton)) {
                ClickButton(focus);
            } else {
                HWND def = GetDlgItem(dlg, state->defaultId);
                if (!def || IsWindowEnabled(def))
                    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(state->defaultId, BN_CLICKED),
                                 reinterpret_cast<LPARAM>(def));
            }
            return TRUE;
        }
        case VK_ESCAPE: {
            HWND cancel = GetDlgItem(dlg, IDCANCEL);
            if (!cancel || IsWindowEnabled(cancel))
                SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                             reinterpret_cast<LPARAM>(cancel));
            return TRUE;
        }
        case VK_TAB:
            // A negative key state means Shift is held, so Tab walks backwards.
            if (HWND next = NextTabStop(dlg, GetFocus(), GetKeyState(VK_SHIFT) < 0)) FocusControl(next);
            return TRUE;
        default:
            break;
        }
        break;
    case WM_KEYUP:
        // The release and the character of Enter, Esc and Tab are swallowed, because their
        // key-down has already been acted on.
        if (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE || msg->wParam == VK_TAB) return TRUE;
        break;
    case WM_CHAR:
        if (msg->wParam == '\r' || msg->wParam == 27 || msg->wParam == '\t') return TRUE;
        break;
    case WM_SYSCHAR:
        // Alt+letter arrives as WM_SYSCHAR. Letters that match no accelerator fall through to
        // normal dispatch.
        if (Mnemonic(dlg, static_cast<char>(msg->wParam))) return TRUE;
        break;
    default:
        break;
    }
    TranslateMessage(msg);
    DispatchMessageA(msg);
    return TRUE;
}

BOOL GlimmerDialogsVisible() {
    // TRUE only when windows are SDL windows, which is the case in which modal dialogs get a
    // renderer.
    return win32::UseSdl() ? TRUE : FALSE;
}
