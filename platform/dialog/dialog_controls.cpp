// The standard controls of dialogs: push buttons and group boxes ("Button"),
// texts and bitmaps ("Static"), drop-down list boxes ("ComboBox") and the
// animation control ("SysAnimate32"). Their state lives beside the window
// objects; the renderer draws it.
#include "dialog_internal.h"

#include <commctrl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>

namespace dialog {
namespace {

// Maps each control window to its state. The mutex guards both the map and the serial counter, so
// every access goes through the helpers below.
struct Registry {
    std::mutex mutex;
    std::map<HWND, std::shared_ptr<ControlState>> controls;
    // Starts at 1, so a ControlState whose serial is still the default 0 never equals a value
    // handed out by NextSerial.
    uint64_t serial = 1;
};

Registry& Reg() {
    static Registry r;
    return r;
}

// Creates fresh state for a window and replaces any entry already stored under that handle. It is
// called at WM_NCCREATE so the state exists before any later message reaches the procedure.
std::shared_ptr<ControlState> Attach(HWND hwnd, ControlKind kind) {
    auto state = std::make_shared<ControlState>();
    state->kind = kind;
    Registry& r = Reg();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.controls[hwnd] = state;
    return state;
}

// Removes the entry. A caller that still holds a shared_ptr from ControlOf keeps the state alive
// until it lets go.
void Detach(HWND hwnd) {
    Registry& r = Reg();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.controls.erase(hwnd);
}

// One counter serves all controls, so each call yields a value never handed out before; the
// renderer compares it to see that content changed.
uint64_t NextSerial() {
    Registry& r = Reg();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.serial++;
}

// During WM_NCCREATE, lParam points to the CREATESTRUCTA. A null lParam gives style 0.
DWORD StyleFromCreate(LPARAM lParam) {
    auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    return cs ? static_cast<DWORD>(cs->style) : 0;
}

// Sends the usual WM_COMMAND to the parent: the control id in the low word, the notification code
// in the high word and the control's handle in lParam. A control without a parent notifies no one.
void Notify(HWND control, WORD code) {
    HWND parent = GetParent(control);
    if (parent)
        SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code),
                     reinterpret_cast<LPARAM>(control));
}

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_NCCREATE: {
        // Any button type other than a group box or a default push button, check boxes included,
        // is recorded as a plain push button. Returning TRUE lets creation continue.
        DWORD type = StyleFromCreate(lParam) & BS_TYPEMASK;
        Attach(hwnd, type == BS_GROUPBOX        ? ControlKind::GroupBox
                     : type == BS_DEFPUSHBUTTON ? ControlKind::DefPushButton
                                                : ControlKind::PushButton);
        return TRUE;
    }
    case WM_NCDESTROY:
        Detach(hwnd);
        return 0;
    case WM_NCHITTEST:
        // Group boxes let the mouse through to the dialog.
        if (KindOf(hwnd) == ControlKind::GroupBox) return HTTRANSPARENT;
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    case 0x00F5: // BM_CLICK
        // Disabled buttons ignore BM_CLICK. ClickButton focuses the button, then notifies the
        // parent.
        if (IsWindowEnabled(hwnd)) ClickButton(hwnd);
        return 0;
    case WM_KEYUP:
        // Space acts on key release. Group boxes never click.
        if (wParam == VK_SPACE && KindOf(hwnd) != ControlKind::GroupBox) ClickButton(hwnd);
        return 0;
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

LRESULT CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_NCCREATE:
        // Only SS_BITMAP makes a bitmap control; every other static type is treated as text.
        Attach(hwnd, (StyleFromCreate(lParam) & SS_TYPEMASK) == SS_BITMAP ? ControlKind::Bitmap
                                                                          : ControlKind::Text);
        return TRUE;
    case WM_NCDESTROY:
        Detach(hwnd);
        return 0;
    case WM_NCHITTEST:
        // Without SS_NOTIFY a static control is transparent to the mouse.
        if (!(GetWindowLongA(hwnd, GWL_STYLE) & SS_NOTIFY)) return HTTRANSPARENT;
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

// Moves the selection of a combo box as the keyboard asks; notifies when it changed.
void KeySelect(HWND hwnd, ControlState& s, int wanted) {
    // An empty list has nothing to select, so no notification is sent.
    if (s.items.empty()) return;
    // Clamping turns Up at the first item and Down at the last into no-ops. With 3 items and
    // selection 2, Down asks for 3, which clamps to 2; that equals the selection, so no
    // CBN_SELCHANGE is sent.
    wanted = std::clamp(wanted, 0, static_cast<int>(s.items.size()) - 1);
    if (wanted == s.selected) return;
    s.selected = wanted;
    Notify(hwnd, CBN_SELCHANGE);
}

// Serves the combo box messages from the state alone. count and index are taken once before the
// switch, so results that report positions refer to the list as it was before the change.
LRESULT ComboMessage(HWND hwnd, ControlState& s, UINT msg, WPARAM wParam, LPARAM lParam) {
    const int count = static_cast<int>(s.items.size());
    // wParam is read as a signed index, so -1 stays -1 instead of becoming a huge value. valid
    // covers only existing items.
    const int index = static_cast<int>(static_cast<INT_PTR>(wParam));
    const bool valid = index >= 0 && index < count;
    switch (msg) {
    case CB_ADDSTRING:
        s.items.push_back(ComboItem{lParam ? reinterpret_cast<const char*>(lParam) : "", 0});
        // count was taken before the push, so it is the new item's index: adding to a list of 3
        // returns 3.
        return count;
    case CB_INSERTSTRING: {
        // An index of -1, or one past the end, appends. Inserting at 1 into 3 items with selection
        // 2 moves the selection to 3, so it stays on the same text.
        int at = (index < 0 || index > count) ? count : index;
        s.items.insert(s.items.begin() + at,
                       ComboItem{lParam ? reinterpret_cast<const char*>(lParam) : "", 0});
        if (s.selected >= at) ++s.selected;
        return at;
    }
    case CB_DELETESTRING:
        if (!valid) return CB_ERR;
        s.items.erase(s.items.begin() + index);
        // Deleting the selected item leaves nothing selected. Deleting one before it shifts the
        // selection down by one, so it stays on the same text. The return value is the new count.
        if (s.selected == index)
            s.selected = -1;
        else if (s.selected > index)
            --s.selected;
        return count - 1;
    case CB_RESETCONTENT:
        s.items.clear();
        s.selected = -1;
        // An open list is asked to close at the renderer's next frame before the flag drops.
        if (s.dropped) s.dropRequest = -1;
        s.dropped = false;
        return CB_OKAY;
    case CB_GETCOUNT:
        return count;
    case CB_GETCURSEL:
        return s.selected;
    case CB_SETCURSEL:
        // Selecting by program sends no notification.
        s.selected = valid ? index : -1;
        // An out-of-range index, including the -1 callers use to clear, removes the selection and
        // returns CB_ERR.
        return valid ? index : CB_ERR;
    case CB_GETITEMDATA:
        return valid ? s.items[index].data : CB_ERR;
    case CB_SHOWDROPDOWN:
        // The renderer opens or closes the list at its next frame; until then
        // the list counts as being in the state asked for.
        s.dropRequest = wParam ? 1 : -1;
        s.dropped = wParam != 0;
        return TRUE;
    case CB_GETDROPPEDSTATE:
        return s.dropped ? TRUE : FALSE;
    case CB_SETITEMDATA:
        if (!valid) return CB_ERR;
        s.items[index].data = lParam;
        return CB_OKAY;
    case CB_GETLBTEXTLEN:
        return valid ? static_cast<LRESULT>(s.items[index].text.size()) : CB_ERR;
    case CB_GETLBTEXT:
        // Needs a valid index and a non-null buffer. The text is copied with its terminating zero,
        // and the returned length excludes that zero.
        if (!valid || !lParam) return CB_ERR;
        memcpy(reinterpret_cast<char*>(lParam), s.items[index].text.c_str(), s.items[index].text.size() + 1);
        return static_cast<LRESULT>(s.items[index].text.size());
    case CB_FINDSTRINGEXACT: {
        if (!lParam) return CB_ERR;
        const char* text = reinterpret_cast<const char*>(lParam);
        for (int k = 0; k < count; ++k) {
            // The search starts after wParam and wraps: with 4 items and wParam 2 it checks 3, 0,
            // 1, 2. A wParam of -1 starts at 0. Case is ignored.
            int i = (index + 1 + k) % std::max(count, 1);
            // Indices below -1 make the remainder negative; adding count brings it back into
            // range.
            if (i < 0) i += count;
            if (strcasecmp(s.items[i].text.c_str(), text) == 0) return i;
        }
        return CB_ERR;
    }
    case WM_KEYDOWN:
        switch (wParam) {
        case VK_UP:
        case VK_LEFT:
            // With nothing selected, Up selects the first item.
            KeySelect(hwnd, s, s.selected < 0 ? 0 : s.selected - 1);
            return 0;
        case VK_DOWN:
        case VK_RIGHT:
            KeySelect(hwnd, s, s.selected + 1);
            return 0;
        case VK_HOME:
            KeySelect(hwnd, s, 0);
            return 0;
        case VK_END:
            KeySelect(hwnd, s, count - 1);
            return 0;
        default:
            // Other keys are consumed without default processing.
            return 0;
        }
    case WM_CHAR: {
        // The next entry that starts with the typed character.
        int c = std::tolower(static_cast<unsigned char>(wParam));
        for (int k = 1; k <= count; ++k) {
            // The search starts at the item after the selection and wraps, with the selected item
            // checked last. Typing the same letter again therefore cycles through the entries that
            // start with it: with 3 items and selection 1 it checks 2, 0, 1. With no selection it
            // starts at 0, and an empty list never enters the loop.
            int i = (s.selected + k + count) % count;
            if (!s.items[i].text.empty() &&
                std::tolower(static_cast<unsigned char>(s.items[i].text[0])) == c) {
                KeySelect(hwnd, s, i);
                break;
            }
        }
        return 0;
    }
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

LRESULT CALLBACK ComboProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_NCCREATE:
        Attach(hwnd, ControlKind::Combo);
        return TRUE;
    case WM_NCDESTROY:
        Detach(hwnd);
        return 0;
    default: {
        auto s = ControlOf(hwnd);
        // Messages that arrive before WM_NCCREATE or after WM_NCDESTROY find no state and get
        // default handling.
        if (!s) return DefWindowProcA(hwnd, msg, wParam, lParam);
        return ComboMessage(hwnd, *s, msg, wParam, lParam);
    }
    }
}

// Keeps the clip, play range and still frame in the state, and each change takes a new serial so
// the renderer redraws. No timer drives playback: CurrentAnimationFrame derives the frame from the
// time elapsed.
LRESULT AnimateMessage(HWND hwnd, ControlState& s, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case ACM_OPENA: {
        // Opening first drops the previous clip and stops any play, so a failed open leaves the
        // control empty.
        s.playing = false;
        s.clip.reset();
        s.stillFrame = 0;
        s.serial = NextSerial();
        const char* name = reinterpret_cast<const char*>(lParam);
        if (!name) return TRUE;                 // closes the clip
        if (IS_INTRESOURCE(name)) return FALSE; // clips are read from files only
        auto clip = std::make_shared<AviClip>();
        std::string error;
        char path[MAX_PATH * 2];
        // The given name is translated into the buffer before loading. Load errors go to the debug
        // output, and the control stays without a clip.
        GlimmerHostPath(name, path, sizeof path);
        if (!LoadAviFile(path, clip.get(), &error)) {
            OutputDebugStringA(("animation control: " + std::string(name) + ": " + error + "\n").c_str());
            return FALSE;
        }
        s.clip = clip;
        DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
        // Without ACS_CENTER the control takes the size of the clip's frames.
        if (!(style & ACS_CENTER)) {
            // A control with WS_BORDER is made 2 pixels larger than the frames in each dimension.
            int border = (style & WS_BORDER) ? 2 : 0;
            SetWindowPos(hwnd, nullptr, 0, 0, clip->width + border, clip->height + border,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        if (style & ACS_AUTOPLAY)
            AnimateMessage(hwnd, s, ACM_PLAY, static_cast<WPARAM>(-1), MAKELPARAM(0, 0xFFFF));
        return TRUE;
    }
    case ACM_PLAY: {
        if (!s.clip) return FALSE;
        // last is -1 for a clip without frames, so every range fails the check below.
        const int last = static_cast<int>(s.clip->frames.size()) - 1;
        int from = LOWORD(lParam), to = HIWORD(lParam);
        if (to == 0xFFFF) to = last;
        // 0xFFFF in either word stands for the last frame. With 10 frames, MAKELPARAM(0, 0xFFFF)
        // plays frames 0 through 9.
        if (from == 0xFFFF) from = last;
        if (from > last || to > last || from > to) return FALSE;
        s.firstFrame = from;
        s.lastFrame = to;
        // wParam goes through UINT, so a -1 passed with all bits set gives count -1 (endless). A
        // count of 0 is raised to 1.
        int count = static_cast<int>(static_cast<UINT>(wParam));
        if (from == to) { // one frame: shown, not played
            s.playing = false;
            s.stillFrame = from;
        } else {
            s.playing = true;
            // CurrentAnimationFrame ends the play once repeat × range length frames have elapsed:
            // a repeat of 2 over 4 frames stops after 8 frames.
            s.repeat = count < 0 ? -1 : std::max(count, 1);
            s.playStart = Now();
        }
        s.serial = NextSerial();
        return TRUE;
    }
    case ACM_STOP:
        if (s.playing) {
            // Freezes on the frame showing now. CurrentAnimationFrame returns -1 when there are no
            // frames, and that becomes 0.
            s.stillFrame = std::max(0, CurrentAnimationFrame(hwnd, s));
            s.playing = false;
            s.serial = NextSerial();
        }
        return TRUE;
    case ACM_ISPLAYING:
        // Computing the frame first lets a finite play that has run out end now. The call then
        // answers FALSE without waiting for the renderer.
        if (s.playing) CurrentAnimationFrame(hwnd, s);
        return s.playing ? TRUE : FALSE;
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

LRESULT CALLBACK AnimateProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_NCCREATE:
        Attach(hwnd, ControlKind::Animation);
        return TRUE;
    case WM_NCDESTROY:
        Detach(hwnd);
        return 0;
    default: {
        auto s = ControlOf(hwnd);
        if (!s) return DefWindowProcA(hwnd, msg, wParam, lParam);
        return AnimateMessage(hwnd, *s, msg, wParam, lParam);
    }
    }
}

} // namespace

double Now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // CLOCK_MONOTONIC ignores changes to the wall clock, so elapsed play time never jumps.
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

// Returns a shared copy, so the state outlives a Detach that happens while the caller is using it.
std::shared_ptr<ControlState> ControlOf(HWND hwnd) {
    Registry& r = Reg();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.controls.find(hwnd);
    return it == r.controls.end() ? nullptr : it->second;
}

ControlKind KindOf(HWND hwnd) {
    auto s = ControlOf(hwnd);
    // Windows without state, such as other classes or windows not yet created, report Other.
    return s ? s->kind : ControlKind::Other;
}

int CurrentAnimationFrame(HWND, ControlState& s) {
    if (!s.clip || s.clip->frames.empty()) return -1;
    // A still frame is clamped to the clip's last frame.
    if (!s.playing) return std::min(s.stillFrame, static_cast<int>(s.clip->frames.size()) - 1);
    const int length = s.lastFrame - s.firstFrame + 1;
    // k counts whole frame periods since the pass began: at 15 fps after 0.5 s, k is 7.
    const long long k = static_cast<long long>(std::floor((Now() - s.playStart) * s.clip->framesPerSecond));
    // Ending a finite play here changes the state, so the stop is recorded with a new serial and
    // the range's last frame stays shown.
    if (s.repeat >= 0 && k >= static_cast<long long>(s.repeat) * length) {
        s.playing = false;
        s.stillFrame = s.lastFrame;
        s.serial = NextSerial();
        return s.lastFrame;
    }
    // Playback loops within the range: with first 2, last 5 (length 4) and k 7, the frame is 2 + 7
    // % 4 = 5. A negative k is treated as 0.
    return s.firstFrame + static_cast<int>(std::max(0LL, k) % length);
}

double SecondsToNextFrame(const ControlState& s) {
    if (!s.playing || !s.clip) return -1;
    const double fps = s.clip->framesPerSecond;
    const double elapsed = Now() - s.playStart;
    // Finds the time of the next frame boundary. At 10 fps with 0.23 s elapsed, floor(2.3) + 1 = 3
    // puts it at 0.3 s, so 0.07 s remain; the result is never negative.
    const double next = (std::floor(elapsed * fps) + 1) / fps;
    return std::max(0.0, next - elapsed);
}

void RegisterControlClasses() {
    static std::once_flag once;
    // call_once lets RegisterDialogClass and InitCommonControls both call this freely; the classes
    // are registered on the first call only. The results of RegisterClassA are not checked.
    std::call_once(once, [] {
        HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
        struct {
            const char* name;
            WNDPROC proc;
        } classes[] = {{"Button", ButtonProc},
                       {"Static", StaticProc},
                       {"ComboBox", ComboProc},
                       {ANIMATE_CLASSA, AnimateProc}};
        for (auto& c : classes) {
            WNDCLASSA wc{};
            wc.lpfnWndProc = c.proc;
            wc.lpszClassName = c.name;
            wc.hCursor = arrow;
            RegisterClassA(&wc);
        }
    });
}

void ClickButton(HWND button) {
    // Group boxes never click. Focus moves before the parent hears BN_CLICKED, so its handler
    // already sees the button focused.
    if (KindOf(button) == ControlKind::GroupBox) return;
    FocusControl(button);
    Notify(button, BN_CLICKED);
}

void ChooseComboItem(HWND combo, int index) {
    auto s = ControlOf(combo);
    // An out-of-range index, or a window without state, does nothing, not even move the focus.
    if (!s || index < 0 || index >= static_cast<int>(s->items.size())) return;
    FocusControl(combo);
    // Choosing the item already selected focuses the combo box but sends no notification.
    if (index == s->selected) return;
    s->selected = index;
    Notify(combo, CBN_SELCHANGE);
}

void FocusControl(HWND control) {
    // SetFocus is called only when the focus is elsewhere.
    if (GetFocus() != control) SetFocus(control);
}

} // namespace dialog

void InitCommonControls() {
    // Registers the Button, Static, ComboBox and animation classes.
    dialog::RegisterControlClasses();
}
