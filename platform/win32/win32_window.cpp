// Window classes and windows: creation, destruction, rectangles, styles, text,
// showing, positioning and the frame metrics behind AdjustWindowRect.
#include "win32_window_internal.h"

#include "win32/win32_display.h"
#include "wsi/wsi_backends.h"
#include "wsi/wsi_x11.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <strings.h>

namespace win32 {
namespace {

// Frame metrics at 96 dpi.
constexpr int kCaption = 23;
constexpr int kMenuBar = 20;
constexpr int kBorder = 1;
constexpr int kFixedFrame = 3;
constexpr int kSizeFrame = 4;
// A sizing frame is kSizeFrame plus kPaddedBorder, 8 pixels per side in FrameInsets.
constexpr int kPaddedBorder = 4;

// Process-wide table of live windows keyed by handle value and of registered classes; the lookup
// and registration functions take mutex before touching it.
struct Registry {
    std::mutex mutex;
    std::map<uintptr_t, std::shared_ptr<Window>> windows;
    std::vector<std::shared_ptr<WindowClass>> classes;
    // Handles start at this value and step by 4, so a destroyed window's handle is not handed out
    // again by this counter.
    uintptr_t nextHandle = 0x10010;
    // Class atoms are handed out upward from here, one per successful RegisterClassA.
    ATOM nextAtom = 0xC000;
    // Created lazily by GetDesktopWindow; DestroyWindow refuses this handle.
    HWND desktop = nullptr;
    // Counts default-positioned top-level windows; CreateWindowExA cycles it through eight cascade
    // offsets.
    int cascade = 0;
};

// Function-local static, so the registry is built on first use.
Registry& Reg() {
    static Registry r;
    return r;
}

// A pointer value below 0x10000 is read as an integer atom carried in the pointer, not as a string
// address.
bool IsIntName(LPCSTR name) {
    return (reinterpret_cast<uintptr_t>(name) >> 16) == 0;
}

std::shared_ptr<WindowClass> FindClass(LPCSTR name) {
    Registry& r = Reg();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (auto& c : r.classes) {
        // Integer names match the atom; string names match case-insensitively, so "Foo" and "FOO"
        // find the same class.
        if (IsIntName(name) ? c->atom == static_cast<ATOM>(reinterpret_cast<uintptr_t>(name))
                            : strcasecmp(c->name.c_str(), name) == 0)
            return c;
    }
    return nullptr;
}

LRESULT Send(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return SendMessageA(hwnd, msg, wp, lp);
}

bool IsChild(const Window& w) {
    return (w.style & WS_CHILD) != 0;
}

// Client area size of a window in its current state.
void ClientSize(const Window& w, int* cw, int* ch) {
    RECT c = ClientRectOf(w);
    *cw = c.right;
    *ch = c.bottom;
}

// Windows keeps overlapped and sizing-frame windows at least as large as the
// minimum tracking size of WM_GETMINMAXINFO.
bool KeepsTrackSize(DWORD style) {
    // E.g. an overlapped window or anything with WS_THICKFRAME qualifies; a plain WS_POPUP or
    // WS_CHILD does not.
    return (style & WS_THICKFRAME) || !(style & (WS_POPUP | WS_CHILD));
}

// Lets the window system enforce the same minimum when the user sizes the window.
void ApplyMinimumSize(Window& w) {
    if (!w.sdl) return;
    // SDL takes a client-area minimum, so the frame insets are taken off the window-sized
    // minTrack. E.g. 136x39 on a captioned thick-frame window with insets 8,31,8,8 gives 120x0,
    // clamped to 120x1; other styles get 1x1.
    int mw = 1, mh = 1;
    if (KeepsTrackSize(w.style)) {
        RECT in = FrameInsets(w.style, w.exStyle, w.menu != nullptr);
        mw = std::max<int>(1, w.minTrack.x - in.left - in.right);
        mh = std::max<int>(1, w.minTrack.y - in.top - in.bottom);
    }
    SDL_SetWindowMinimumSize(w.sdl, mw, mh);
}

// Asks the window procedure for its minimum tracking size.
POINT QueryMinTrack(HWND hwnd) {
    RECT screen = ScreenRect();
    // Defaults are the screen size for the maximum and the SM_CXMINTRACK/SM_CYMINTRACK metrics
    // (136x39) for the minimum; the procedure may change them in place.
    MINMAXINFO mmi{};
    mmi.ptMaxSize = POINT{screen.right - screen.left, screen.bottom - screen.top};
    mmi.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    mmi.ptMaxTrackSize = mmi.ptMaxSize;
    Send(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    // Cached for ApplyMinimumSize; looked up afresh because the procedure may have destroyed the
    // window.
    if (auto w = Lookup(hwnd)) w->minTrack = mmi.ptMinTrackSize;
    return mmi.ptMinTrackSize;
}

} // namespace

// Mirrors the Win32 rect and style onto the SDL window: minimum size first, then border and
// resizable flags, then size and position, each only when SDL's current value differs.
void PushToSdl(Window& w) {
    if (!w.sdl) return;
    ApplyMinimumSize(w);
    int cw, ch;
    ClientSize(w, &cw, &ch);
    Uint32 flags = SDL_GetWindowFlags(w.sdl);
    // Full-screen or minimised SDL windows keep their own geometry; the minimum size above has
    // still been applied.
    if (flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MINIMIZED)) return;
    POINT o = ClientOriginOf(w);
    SDL_SetWindowBordered(w.sdl, (w.style & (WS_CAPTION | WS_THICKFRAME)) ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowResizable(w.sdl, (w.style & WS_THICKFRAME) ? SDL_TRUE : SDL_FALSE);
    int sw, sh, sx, sy;
    SDL_GetWindowSize(w.sdl, &sw, &sh);
    SDL_GetWindowPosition(w.sdl, &sx, &sy);
    // SDL cannot take a zero size, so an empty client area is pushed as 1 pixel.
    if (sw != std::max(cw, 1) || sh != std::max(ch, 1))
        SDL_SetWindowSize(w.sdl, std::max(cw, 1), std::max(ch, 1));
    if (sx != o.x || sy != o.y) SDL_SetWindowPosition(w.sdl, o.x, o.y);
}

namespace {} // namespace

bool UseSdl() {
    return wsi::VideoAvailable();
}

// Returns a shared owner, so the Window stays valid for the caller even if it is erased from the
// registry meanwhile; unknown handles give null.
std::shared_ptr<Window> Lookup(HWND hwnd) {
    Registry& r = Reg();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.windows.find(reinterpret_cast<uintptr_t>(hwnd));
    return it == r.windows.end() ? nullptr : it->second;
}

// Maps an SDL window ID back to its Win32 window by a linear scan; null once SDL no longer knows
// the ID.
std::shared_ptr<Window> LookupSdl(Uint32 windowId) {
    SDL_Window* sdl = SDL_GetWindowFromID(windowId);
    if (!sdl) return nullptr;
    Registry& r = Reg();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (auto& [h, w] : r.windows)
        if (w->sdl == sdl) return w;
    return nullptr;
}

// A snapshot taken under the lock, so callers can send messages that create or destroy windows
// while they iterate.
std::vector<std::shared_ptr<Window>> AllWindows() {
    Registry& r = Reg();
    std::lock_guard<std::mutex> lock(r.mutex);
    std::vector<std::shared_ptr<Window>> all;
    for (auto& [h, w] : r.windows)
        all.push_back(w);
    return all;
}

SDL_Window* SdlWindowOf(HWND hwnd) {
    auto w = Lookup(hwnd);
    return w ? w->sdl : nullptr;
}

// Per-side thickness comes from the strongest frame style, then a client edge adds 2, a full
// caption adds kCaption on top and a menu on a non-child adds kMenuBar. E.g. an overlapped window
// with a menu: 8 per side, top 8+23+20=51.
RECT FrameInsets(DWORD style, DWORD exStyle, bool hasMenu) {
    int frame = 0;
    if (style & WS_THICKFRAME)
        frame = kSizeFrame + kPaddedBorder;
    else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
        frame = kFixedFrame;
    else if (style & WS_BORDER)
        frame = kBorder;
    if (exStyle & WS_EX_CLIENTEDGE) frame += 2;
    RECT in{frame, frame, frame, frame};
    // WS_CAPTION is two bits; only both together count as a caption bar.
    if ((style & WS_CAPTION) == WS_CAPTION) in.top += kCaption;
    if (hasMenu && !(style & WS_CHILD)) in.top += kMenuBar;
    return in;
}

RECT ClientRectOf(const Window& w) {
    // Minimised windows report an empty client area whatever their rect.
    if (w.style & WS_MINIMIZE) return RECT{0, 0, 0, 0};
    RECT in = FrameInsets(w.style, w.exStyle, w.menu != nullptr);
    // Clamped at 0, so a rect smaller than its frame yields an empty rather than a negative client
    // area.
    LONG cw = std::max<LONG>(0, (w.rect.right - w.rect.left) - in.left - in.right);
    LONG ch = std::max<LONG>(0, (w.rect.bottom - w.rect.top) - in.top - in.bottom);
    return RECT{0, 0, cw, ch};
}

POINT ClientOriginOf(const Window& w) {
    RECT in = FrameInsets(w.style, w.exStyle, w.menu != nullptr);
    POINT p{w.rect.left + in.left, w.rect.top + in.top};
    // Child rects are in the parent's client coordinates, so parents' client origins are added
    // recursively up to the top-level window, giving screen coordinates.
    if (IsChild(w)) {
        if (auto parent = Lookup(w.parent)) {
            POINT po = ClientOriginOf(*parent);
            p.x += po.x;
            p.y += po.y;
        }
    }
    return p;
}

RECT ScreenRect() {
    // Display 0's bounds when SDL video is up; if that query fails it falls through to the
    // headless mode.
    if (UseSdl()) {
        SDL_Rect b;
        if (SDL_GetDisplayBounds(0, &b) == 0) return RECT{b.x, b.y, b.x + b.w, b.y + b.h};
    }
    // Without a display the screen is the headless adapter's current mode.
    wsi::DisplayMode mode = wsi::headless::CurrentMode(0);
    return RECT{0, 0, static_cast<LONG>(mode.width), static_cast<LONG>(mode.height)};
}

// Sends WM_MOVE and WM_SIZE only for values that differ from the last ones sent (sentX, sentY,
// sentWidth, sentHeight), so repeated calls send nothing new.
void AnnounceGeometry(HWND hwnd, bool sizeFirst) {
    auto w = Lookup(hwnd);
    if (!w || w->destroying) return;
    RECT c = ClientRectOf(*w);
    POINT o = ClientOriginOf(*w);
    if (IsChild(*w)) { // WM_MOVE of a child is in the parent's client coordinates
        RECT in = FrameInsets(w->style, w->exStyle, false);
        // Recomputed without the parent's origin, keeping only the child's own rect plus its
        // frame.
        o = POINT{w->rect.left + in.left, w->rect.top + in.top};
    }
    auto move = [&] {
        // A minimised window sends no WM_MOVE, so sentX and sentY keep the last restored position.
        if (!(w->style & WS_MINIMIZE) && (o.x != w->sentX || o.y != w->sentY)) {
            w->sentX = o.x;
            w->sentY = o.y;
            Send(hwnd, WM_MOVE, 0, MAKELPARAM(o.x, o.y));
        }
    };
    auto size = [&] {
        if (c.right != w->sentWidth || c.bottom != w->sentHeight) {
            w->sentWidth = c.right;
            w->sentHeight = c.bottom;
            WPARAM type = (w->style & WS_MINIMIZE)   ? SIZE_MINIMIZED
                          : (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED
                                                     : SIZE_RESTORED;
            Send(hwnd, WM_SIZE, type, MAKELPARAM(c.right, c.bottom));
        }
    };
    // CreateWindowExA asks for WM_SIZE before WM_MOVE; other callers get the reverse order.
    if (sizeFirst) {
        size();
        move();
    } else {
        move();
        size();
    }
}

// Carries SDL window changes back into the Win32 state. For Move, a and b are the new client
// origin; the other kinds re-read state, position and size from SDL.
void SyncFromSdl(HWND hwnd, SyncKind kind, int a, int b) {
    auto w = Lookup(hwnd);
    if (!w || !w->sdl || w->destroying) return;
    Uint32 flags = SDL_GetWindowFlags(w->sdl);
    if (kind == SyncKind::Move) {
        if ((w->style & WS_MINIMIZE) || (flags & SDL_WINDOW_FULLSCREEN)) return;
        POINT o = ClientOriginOf(*w);
        // Shifts the whole rect by how far the client origin moved, keeping its size; e.g. origin
        // (108,131) reported as (208,131) moves the rect 100 pixels right.
        w->rect = RECT{w->rect.left + a - o.x, w->rect.top + b - o.y, w->rect.right + a - o.x,
                       w->rect.bottom + b - o.y};
        if (!(w->style & WS_MAXIMIZE)) w->normalRect = w->rect;
        AnnounceGeometry(hwnd);
        return;
    }
    DWORD oldStyle = w->style;
    // Minimise and maximise bits are rebuilt from SDL flags, minimised winning if both are set.
    w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
    if (flags & SDL_WINDOW_MINIMIZED)
        w->style |= WS_MINIMIZE;
    else if (flags & SDL_WINDOW_MAXIMIZED)
        w->style |= WS_MAXIMIZE;
    bool stateChanged = oldStyle != w->style;
    // The rect is left alone while minimised so a restore finds it; AnnounceGeometry then reports
    // the empty client area.
    if (w->style & WS_MINIMIZE) {
        AnnounceGeometry(hwnd);
        return;
    }
    int x, y, cw, ch;
    SDL_GetWindowPosition(w->sdl, &x, &y);
    SDL_GetWindowSize(w->sdl, &cw, &ch);
    // A full-screen window covers its output (a borderless window over the
    // desktop) or its mode (after a mode switch), whatever configure events of
    // earlier sizes are still on their way.
    SDL_DisplayMode mode;
    SDL_Rect bounds;
    if ((flags & SDL_WINDOW_FULLSCREEN) &&
        SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(w->sdl)), &bounds) == 0) {
        x = bounds.x;
        y = bounds.y;
        cw = bounds.w;
        ch = bounds.h;
        // Only exclusive full-screen, not the desktop variant, takes its size from the display
        // mode instead of the output bounds.
        if ((flags & SDL_WINDOW_FULLSCREEN_DESKTOP) != SDL_WINDOW_FULLSCREEN_DESKTOP &&
            SDL_GetWindowDisplayMode(w->sdl, &mode) == 0) {
            cw = mode.w;
            ch = mode.h;
        }
    }
    RECT in = FrameInsets(w->style, w->exStyle, w->menu != nullptr);
    // Window rect is the SDL client area grown by the frame insets.
    RECT r{x - in.left, y - in.top, x + cw + in.right, y + ch + in.bottom};
    RECT old = ClientRectOf(*w);
    bool resized = old.right != cw || old.bottom != ch;
    // A resize by the user is framed as a drag is on Windows.
    bool frame = kind == SyncKind::UserSize && resized && !stateChanged && !(w->style & WS_MAXIMIZE) &&
                 !(flags & SDL_WINDOW_FULLSCREEN);
    if (frame) Send(hwnd, WM_ENTERSIZEMOVE, 0, 0);
    // The procedure may destroy the window during WM_ENTERSIZEMOVE, so it is looked up again
    // before anything is written.
    w = Lookup(hwnd);
    if (!w) return;
    w->rect = r;
    if (!(w->style & WS_MAXIMIZE)) w->normalRect = r;
    AnnounceGeometry(hwnd);
    if (frame) Send(hwnd, WM_EXITSIZEMOVE, 0, 0);
}

} // namespace win32

using namespace win32;

namespace {

// Tears down one window and, recursively, its children and owned windows; the destroying flag
// stops re-entry from messages sent during the teardown.
void DestroyOne(HWND hwnd) {
    auto w = Lookup(hwnd);
    if (!w || w->destroying) return;
    if (w->style & WS_VISIBLE) {
        w->style &= ~WS_VISIBLE;
        if (w->sdl) SDL_HideWindow(w->sdl);
    }
    w->destroying = true;
    if (GetFocus() == hwnd) SetFocus(nullptr);
    // WM_DESTROY reaches the window before its children and owned windows.
    Send(hwnd, WM_DESTROY, 0, 0);
    // Walks a snapshot; each recursive call erases its own window, and windows already being
    // destroyed return at once.
    for (auto& other : AllWindows())
        if (other->parent == hwnd || other->owner == hwnd) DestroyOne(other->handle);
    Send(hwnd, WM_NCDESTROY, 0, 0);
    if (w->menu) DestroyMenu(w->menu);
    // Queued messages for the handle are purged before the handle leaves the registry.
    PurgeMessages(hwnd);
    if (w->sdl) SDL_DestroyWindow(w->sdl);
    w->sdl = nullptr;
    Registry& r = Reg();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Erased last, so Lookup still finds the window while WM_DESTROY and WM_NCDESTROY run.
    r.windows.erase(reinterpret_cast<uintptr_t>(hwnd));
}

// Writes the field chosen by index and returns the previous value in *old; an unknown index
// returns false, changing nothing and leaving *old unset.
bool SetLong(Window& w, int index, LONG_PTR value, LONG_PTR* old) {
    switch (index) {
    case GWL_STYLE: {
        *old = static_cast<LONG>(w.style);
        DWORD keep = w.style & (WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
        DWORD wanted = static_cast<DWORD>(value);
        // Minimise and maximise bits cannot be changed through the style and keep their current
        // values; all other bits, visibility included, come from the caller.
        w.style = (wanted & ~(WS_MINIMIZE | WS_MAXIMIZE)) | (keep & (WS_MINIMIZE | WS_MAXIMIZE));
        PushToSdl(w);
        // WS_VISIBLE set or cleared through the style shows or hides the window.
        if ((wanted & WS_VISIBLE) != (keep & WS_VISIBLE) && w.sdl) {
            if (wanted & WS_VISIBLE)
                SDL_ShowWindow(w.sdl);
            else
                SDL_HideWindow(w.sdl);
        }
        return true;
    }
    case GWL_EXSTYLE:
        *old = static_cast<LONG>(w.exStyle);
        w.exStyle = static_cast<DWORD>(value);
        PushToSdl(w);
        return true;
    case GWL_WNDPROC:
        *old = reinterpret_cast<LONG_PTR>(w.proc);
        w.proc = reinterpret_cast<WNDPROC>(value);
        return true;
    case GWL_USERDATA:
        *old = w.userData;
        w.userData = value;
        return true;
    case GWL_ID:
        *old = w.id;
        w.id = value;
        return true;
    case GWL_HINSTANCE:
        *old = reinterpret_cast<LONG_PTR>(w.instance);
        w.instance = reinterpret_cast<HINSTANCE>(value);
        return true;
    default:
        // Non-negative indices address the class's extra bytes and the whole LONG must fit, e.g.
        // with a 4-byte LONG and 8 extra bytes indices 0 to 4; memcpy allows unaligned offsets.
        if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG) <= w.extra.size()) {
            LONG v = 0, nv = static_cast<LONG>(value);
            memcpy(&v, &w.extra[index], sizeof v);
            memcpy(&w.extra[index], &nv, sizeof nv);
            *old = v;
            return true;
        }
        return false;
    }
}

bool GetLong(const Window& w, int index, LONG_PTR* value) {
    switch (index) {
    case GWL_STYLE:
        *value = static_cast<LONG>(w.style);
        return true;
    case GWL_EXSTYLE:
        *value = static_cast<LONG>(w.exStyle);
        return true;
    case GWL_WNDPROC:
        *value = reinterpret_cast<LONG_PTR>(w.proc);
        return true;
    case GWL_USERDATA:
        *value = w.userData;
        return true;
    case GWL_ID:
        *value = w.id;
        return true;
    case GWL_HINSTANCE:
        *value = reinterpret_cast<LONG_PTR>(w.instance);
        return true;
    default:
        // Same bounds rule as SetLong: the whole LONG must lie inside the extra bytes.
        if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG) <= w.extra.size()) {
            LONG v;
            memcpy(&v, &w.extra[index], sizeof v);
            *value = v;
            return true;
        }
        return false;
    }
}

} // namespace

ATOM RegisterClassA(const WNDCLASSA* wc) {
    // Rejects a missing procedure or name, integer-atom names and the empty string.
    if (!wc || !wc->lpfnWndProc || !wc->lpszClassName || IsIntName(wc->lpszClassName) ||
        !*wc->lpszClassName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Names are compared case-insensitively, so a name differing only in case counts as a
    // duplicate.
    if (FindClass(wc->lpszClassName)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    auto c = std::make_shared<WindowClass>();
    c->name = wc->lpszClassName;
    c->style = wc->style;
    c->proc = wc->lpfnWndProc;
    // Negative extra byte counts become 0.
    c->wndExtra = std::max(0, wc->cbWndExtra);
    c->instance = wc->hInstance;
    c->icon = wc->hIcon;
    c->cursor = wc->hCursor;
    c->background = wc->hbrBackground;
    Registry& r = Reg();
    std::lock_guard<std::mutex> lock(r.mutex);
    c->atom = r.nextAtom++;
    r.classes.push_back(c);
    return c->atom;
}

BOOL UnregisterClassA(LPCSTR name, HINSTANCE) {
    auto c = name ? FindClass(name) : nullptr;
    if (!c) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    Registry& r = Reg();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (auto& [h, w] : r.windows)
        if (w->cls == c) {
            SetLastError(ERROR_CLASS_ALREADY_EXISTS); // windows of the class still exist
            return FALSE;
        }
    // Removed by pointer identity; its atom is not reused because nextAtom only grows.
    r.classes.erase(std::remove(r.classes.begin(), r.classes.end(), c), r.classes.end());
    return TRUE;
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    auto cls = className ? FindClass(className) : nullptr;
    if (!cls) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    const bool child = (style & WS_CHILD) != 0;
    if (child && !Lookup(parent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    auto w = std::make_shared<Window>();
    w->cls = cls;
    w->proc = cls->proc;
    w->style = style & ~WS_VISIBLE; // shown at the end, as Windows does
    w->exStyle = exStyle;
    w->text = windowName ? windowName : "";
    w->instance = instance;
    w->extra.assign(cls->wndExtra, 0);
    if (child) {
        w->parent = parent;
        // For a child the menu argument carries its control id, which GetDlgItem matches.
        w->id = reinterpret_cast<LONG_PTR>(menu);
    } else {
        w->owner = (parent && Lookup(parent)) ? parent : nullptr;
        w->menu = menu;
    }

    RECT screen = ScreenRect();
    if (!child) {
        if (width == CW_USEDEFAULT) {
            // Default size is three quarters of the screen, e.g. 1920x1080 gives 1440x810; the
            // height argument is replaced only when the width is CW_USEDEFAULT.
            width = (screen.right - screen.left) * 3 / 4;
            height = (screen.bottom - screen.top) * 3 / 4;
        }
        if (x == CW_USEDEFAULT) {
            Registry& r = Reg();
            int step;
            {
                std::lock_guard<std::mutex> lock(r.mutex);
                // Eight-step cascade: step 2 places the window 78 pixels right and down from the
                // screen corner, and the ninth default window reuses the first offset.
                step = r.cascade++ % 8;
            }
            x = screen.left + 26 * (step + 1);
            y = screen.top + 26 * (step + 1);
        }
    } else {
        // A child defaults to position 0,0 and to zero size.
        if (x == CW_USEDEFAULT) x = y = 0;
        if (width == CW_USEDEFAULT) width = height = 0;
    }
    // Negative sizes clamp to 0.
    w->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
    w->normalRect = w->rect;

    // Only top-level windows get an SDL window, created hidden so that ShowWindow decides
    // visibility.
    if (!child && UseSdl()) {
        wsi::PrepareWindowAttributes();
        int cw, ch;
        ClientSize(*w, &cw, &ch);
        POINT o = ClientOriginOf(*w);
        Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
        if (style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
        if (!(style & (WS_CAPTION | WS_THICKFRAME))) flags |= SDL_WINDOW_BORDERLESS;
        // Sized to the client area and placed at the client origin; SDL cannot take a zero size.
        w->sdl = SDL_CreateWindow(w->text.c_str(), o.x, o.y, std::max(cw, 1), std::max(ch, 1), flags);
        if (!w->sdl) {
            fprintf(stderr, "CreateWindowExA: SDL window failed: %s\n", SDL_GetError());
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        // The class icon's RGBA pixels are wrapped without copying, set as the window icon and the
        // surface freed right after.
        if (const IconPixels* icon = IconPixelsOf(cls->icon)) {
            SDL_Surface* surface =
                SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(icon->rgba.data()), icon->width,
                                                   icon->height, 32, icon->width * 4, SDL_PIXELFORMAT_RGBA32);
            if (surface) {
                SDL_SetWindowIcon(w->sdl, surface);
                SDL_FreeSurface(surface);
            }
        }
    }

    HWND hwnd;
    {
        Registry& r = Reg();
        std::lock_guard<std::mutex> lock(r.mutex);
        // Registered before any message is sent, so the procedure can find the handle during
        // WM_GETMINMAXINFO and WM_NCCREATE.
        hwnd = reinterpret_cast<HWND>(r.nextHandle);
        r.nextHandle += 4;
        w->handle = hwnd;
        r.windows[reinterpret_cast<uintptr_t>(hwnd)] = w;
    }

    if (!child) {
        // The initial rect grows to the minimum tracking size, e.g. a 100x20 overlapped request
        // becomes 136x39 with the default metrics.
        POINT minTrack = QueryMinTrack(hwnd);
        if (auto cur = Lookup(hwnd)) {
            if (KeepsTrackSize(style)) {
                cur->rect.right = std::max(cur->rect.right, cur->rect.left + minTrack.x);
                cur->rect.bottom = std::max(cur->rect.bottom, cur->rect.top + minTrack.y);
                cur->normalRect = cur->rect;
            }
            PushToSdl(*cur);
        }
    }
    // CREATESTRUCTA carries the position and size after CW_USEDEFAULT substitution, but not the
    // minimum-track growth.
    CREATESTRUCTA cs{param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
                     windowName, className, exStyle};
    // WM_NCCREATE returning 0 or WM_CREATE returning -1 aborts creation and destroys the
    // half-built window.
    if (!Send(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
        Send(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyOne(hwnd);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!Lookup(hwnd)) return nullptr; // destroyed by its own WM_CREATE
    AnnounceGeometry(hwnd, true);
    // Children are shown without activation.
    if (style & WS_VISIBLE) ShowWindow(hwnd, child ? SW_SHOWNA : SW_SHOW);
    // The procedure may destroy the window while it is being shown.
    return Lookup(hwnd) ? hwnd : nullptr;
}

BOOL DestroyWindow(HWND hwnd) {
    auto w = Lookup(hwnd);
    // The desktop window cannot be destroyed.
    if (!w || hwnd == Reg().desktop) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Read before teardown, since after DestroyOne the handle no longer resolves.
    bool wasActive = GetActiveWindow() == hwnd;
    DestroyOne(hwnd);
    if (wasActive) SetActiveWindow(nullptr);
    return TRUE;
}

BOOL IsWindow(HWND hwnd) {
    return Lookup(hwnd) != nullptr;
}

BOOL IsWindowVisible(HWND hwnd) {
    // Visible only if the window and every ancestor reached through parent have WS_VISIBLE;
    // top-level windows stop at their null parent.
    for (auto w = Lookup(hwnd); w; w = Lookup(w->parent))
        if (!(w->style & WS_VISIBLE)) return FALSE;
    // Catches unknown handles, for which the loop never runs.
    return hwnd != nullptr && Lookup(hwnd) != nullptr;
}

BOOL IsIconic(HWND hwnd) {
    auto w = Lookup(hwnd);
    return w && (w->style & WS_MINIMIZE);
}

BOOL IsZoomed(HWND hwnd) {
    auto w = Lookup(hwnd);
    return w && (w->style & WS_MAXIMIZE);
}

// Returns the previous visibility. WM_SHOWWINDOW goes out only on a real visibility change and
// before any state changes, so the procedure still sees the old state.
BOOL ShowWindow(HWND hwnd, int cmd) {
    auto w = Lookup(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    const BOOL wasVisible = (w->style & WS_VISIBLE) != 0;
    bool show = cmd != SW_HIDE;
    bool activate = cmd == SW_SHOWNORMAL || cmd == SW_SHOW || cmd == SW_SHOWMAXIMIZED || cmd == SW_RESTORE ||
                    cmd == SW_SHOWDEFAULT;
    if (show != static_cast<bool>(wasVisible)) Send(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    w = Lookup(hwnd);
    // The procedure may have destroyed the window in WM_SHOWWINDOW.
    if (!w) return wasVisible;

    DWORD state = w->style & (WS_MINIMIZE | WS_MAXIMIZE);
    switch (cmd) {
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
        // normalRect is saved only from the restored state, so minimising a maximised window keeps
        // the pre-maximise rect.
        if (!(state & WS_MINIMIZE) && !(state & WS_MAXIMIZE)) w->normalRect = w->rect;
        w->style = (w->style & ~WS_MAXIMIZE) | WS_MINIMIZE;
        if (w->sdl) SDL_MinimizeWindow(w->sdl);
        activate = false;
        break;
    case SW_SHOWMAXIMIZED: {
        if (!state) w->normalRect = w->rect;
        w->style = (w->style & ~WS_MINIMIZE) | WS_MAXIMIZE;
        // A maximised window's frame lies outside the screen; the caption stays.
        RECT s = ScreenRect();
        RECT in = FrameInsets(w->style, w->exStyle, w->menu != nullptr);
        w->rect = RECT{s.left - in.left, s.top - in.left, s.right + in.right, s.bottom + in.bottom};
        if (w->sdl) SDL_MaximizeWindow(w->sdl);
        break;
    }
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWDEFAULT:
        // Restores only a minimised or maximised window; a normal one keeps its rect.
        if (state) {
            w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
            w->rect = w->normalRect;
            if (w->sdl) {
                SDL_RestoreWindow(w->sdl);
                PushToSdl(*w);
            }
        }
        break;
    default:
        break;
    }
    if (show) {
        w->style |= WS_VISIBLE;
        w->needsPaint = true;
        if (w->sdl) SDL_ShowWindow(w->sdl);
    } else {
        w->style &= ~WS_VISIBLE;
        if (w->sdl) {
            // A minimised window is hidden too (not left on the task bar, where
            // it could be restored while it is meant to be away).
            wsi::x11::WithdrawIconicWindow(w->sdl);
            SDL_HideWindow(w->sdl);
        }
    }
    AnnounceGeometry(hwnd);
    if (activate && !(w->style & WS_CHILD)) SetActiveWindow(hwnd);
    // Hiding the active window clears activation.
    if (!show && GetActiveWindow() == hwnd) SetActiveWindow(nullptr);
    return wasVisible;
}

BOOL UpdateWindow(HWND hwnd) {
    auto w = Lookup(hwnd);
    if (!w) return FALSE;
    // Paints synchronously, only when a paint is pending and the window is visible.
    if (w->needsPaint && (w->style & WS_VISIBLE)) Send(hwnd, WM_PAINT, 0, 0);
    return TRUE;
}

// The rectangle and erase flag are ignored and the whole window is marked; a null handle marks
// every registered window.
BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL) {
    if (!hwnd) {
        for (auto& w : AllWindows())
            w->needsPaint = true;
        return TRUE;
    }
    auto w = Lookup(hwnd);
    if (!w) return FALSE;
    w->needsPaint = true;
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT*) {
    auto w = Lookup(hwnd);
    if (!w) return FALSE;
    w->needsPaint = false;
    return TRUE;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    auto w = Lookup(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Only HWND_TOPMOST and HWND_NOTOPMOST have any effect; other insert-after handles are
    // ignored.
    if (!(flags & SWP_NOZORDER)) {
        if (insertAfter == HWND_TOPMOST)
            w->exStyle |= WS_EX_TOPMOST;
        else if (insertAfter == HWND_NOTOPMOST)
            w->exStyle &= ~WS_EX_TOPMOST;
        if (w->sdl && (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST))
            SDL_SetWindowAlwaysOnTop(w->sdl, insertAfter == HWND_TOPMOST ? SDL_TRUE : SDL_FALSE);
    }
    RECT r = w->rect;
    if (!(flags & SWP_NOMOVE)) {
        // Moving shifts right and bottom with left and top, keeping the size.
        r.right += x - r.left;
        r.bottom += y - r.top;
        r.left = x;
        r.top = y;
    }
    if (!(flags & SWP_NOSIZE)) {
        if (!(w->style & WS_CHILD) && KeepsTrackSize(w->style)) {
            POINT minTrack = QueryMinTrack(hwnd);
            // E.g. cx 50 on an overlapped window becomes 136 with the default minimum; the
            // procedure may destroy the window in WM_GETMINMAXINFO, hence the lookup.
            cx = std::max<int>(cx, minTrack.x);
            cy = std::max<int>(cy, minTrack.y);
            if (!(w = Lookup(hwnd))) return FALSE;
        }
        r.right = r.left + std::max(cx, 0);
        r.bottom = r.top + std::max(cy, 0);
    }
    w->rect = r;
    // The restore rect follows only while the window is neither minimised nor maximised.
    if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) w->normalRect = r;
    PushToSdl(*w);
    if (flags & SWP_SHOWWINDOW) {
        if (!(w->style & WS_VISIBLE)) {
            Send(hwnd, WM_SHOWWINDOW, TRUE, 0);
            if ((w = Lookup(hwnd))) {
                w->style |= WS_VISIBLE;
                w->needsPaint = true;
                if (w->sdl) SDL_ShowWindow(w->sdl);
            }
        }
    } else if (flags & SWP_HIDEWINDOW) {
        if (w->style & WS_VISIBLE) {
            Send(hwnd, WM_SHOWWINDOW, FALSE, 0);
            if ((w = Lookup(hwnd))) {
                w->style &= ~WS_VISIBLE;
                if (w->sdl) SDL_HideWindow(w->sdl);
            }
        }
    }
    // The window may have been destroyed by WM_SHOWWINDOW.
    if (!Lookup(hwnd)) return TRUE;
    AnnounceGeometry(hwnd);
    if ((flags & SWP_SHOWWINDOW) && !(flags & SWP_NOACTIVATE) && !(w->style & WS_CHILD))
        SetActiveWindow(hwnd);
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    // MoveWindow never changes z-order or activation.
    if (!SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE)) return FALSE;
    if (repaint) InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
    auto w = Lookup(hwnd);
    if (!w || !rect) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *rect = w->rect;
    // A child's stored rect is parent-client relative; the parent's client origin turns it into
    // screen coordinates.
    if (w->style & WS_CHILD) {
        if (auto parent = Lookup(w->parent)) {
            POINT o = ClientOriginOf(*parent);
            *rect = RECT{rect->left + o.x, rect->top + o.y, rect->right + o.x, rect->bottom + o.y};
        }
    }
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
    auto w = Lookup(hwnd);
    if (!w || !rect) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *rect = ClientRectOf(*w);
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT p) {
    auto w = Lookup(hwnd);
    if (!w || !p) return FALSE;
    POINT o = ClientOriginOf(*w);
    p->x += o.x;
    p->y += o.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT p) {
    auto w = Lookup(hwnd);
    if (!w || !p) return FALSE;
    POINT o = ClientOriginOf(*w);
    p->x -= o.x;
    p->y -= o.y;
    return TRUE;
}

// Grows a client rect by the same insets the window code uses, e.g. (0,0,640,480) with an
// overlapped style and no menu becomes (-8,-31,648,488).
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle) {
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    RECT in = FrameInsets(style, exStyle, menu != FALSE);
    rect->left -= in.left;
    rect->top -= in.top;
    rect->right += in.right;
    rect->bottom += in.bottom;
    return TRUE;
}

BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) {
    return AdjustWindowRectEx(rect, style, menu, 0);
}

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
    auto w = Lookup(hwnd);
    LONG_PTR value = 0;
    if (!w)
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    else if (!GetLong(*w, index, &value))
        SetLastError(ERROR_INVALID_PARAMETER);
    // Returns 0 both on failure and for a stored 0; only the last error tells them apart.
    return value;
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
    auto w = Lookup(hwnd);
    LONG_PTR old = 0;
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (index == GWL_STYLE || index == GWL_EXSTYLE) {
        // WM_STYLECHANGED carries the old and the new style, as on Windows.
        struct {
            DWORD oldStyle, newStyle;
        } ss{index == GWL_STYLE ? w->style : w->exStyle, static_cast<DWORD>(value)};
        if (!SetLong(*w, index, value, &old)) return 0;
        // Sent after the change is applied, with the GWL index in wParam.
        Send(hwnd, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
        return old;
    }
    if (!SetLong(*w, index, value, &old)) SetLastError(ERROR_INVALID_PARAMETER);
    return old;
}

LONG GetWindowLongA(HWND hwnd, int index) {
    return static_cast<LONG>(GetWindowLongPtrA(hwnd, index));
}

LONG SetWindowLongA(HWND hwnd, int index, LONG value) {
    // Styles are unsigned on the wire; keep their bits when widening.
    LONG_PTR wide = (index == GWL_STYLE || index == GWL_EXSTYLE)
                        ? static_cast<LONG_PTR>(static_cast<DWORD>(value))
                        : static_cast<LONG_PTR>(value);
    return static_cast<LONG>(SetWindowLongPtrA(hwnd, index, wide));
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
    auto w = Lookup(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    w->text = text ? text : "";
    if (w->sdl) SDL_SetWindowTitle(w->sdl, w->text.c_str());
    return TRUE;
}

int GetWindowTextA(HWND hwnd, LPSTR buffer, int max) {
    auto w = Lookup(hwnd);
    if (!w || !buffer || max <= 0) return 0;
    // Copies at most max-1 characters and always terminates, e.g. "Hello" with max 4 gives "Hel"
    // and returns 3.
    int n = std::min<int>(static_cast<int>(w->text.size()), max - 1);
    memcpy(buffer, w->text.data(), n);
    buffer[n] = '\0';
    return n;
}

HWND GetParent(HWND hwnd) {
    auto w = Lookup(hwnd);
    if (!w) return nullptr;
    // Children report their parent, top-level windows their owner.
    return (w->style & WS_CHILD) ? w->parent : w->owner;
}

HWND GetDlgItem(HWND dlg, int id) {
    // Only WS_CHILD windows with that parent and id match; the first in ascending handle order
    // wins.
    for (auto& w : AllWindows())
        if (w->parent == dlg && (w->style & WS_CHILD) && w->id == id) return w->handle;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    auto w = Lookup(hwnd);
    if (!w) return FALSE;
    BOOL wasDisabled = (w->style & WS_DISABLED) != 0;
    if (enable)
        w->style &= ~WS_DISABLED;
    else
        w->style |= WS_DISABLED;
    // Equal means the state flipped, since enabling a disabled window or disabling an enabled one
    // is a change; only then is WM_ENABLE sent.
    if (static_cast<bool>(wasDisabled) == static_cast<bool>(enable))
        Send(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    // Returns the previous disabled state.
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
    auto w = Lookup(hwnd);
    return w && !(w->style & WS_DISABLED);
}

HWND GetDesktopWindow() {
    Registry& r = Reg();
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        if (r.desktop) return r.desktop;
    }
    // Built outside the lock and published after a second check, so concurrent first calls agree
    // on one handle and a losing copy is dropped.
    auto w = std::make_shared<Window>();
    w->cls = std::make_shared<WindowClass>();
    w->cls->name = "#32769";
    w->proc = DefWindowProcA;
    w->style = WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    w->rect = ScreenRect();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (!r.desktop) {
        r.desktop = reinterpret_cast<HWND>(r.nextHandle);
        r.nextHandle += 4;
        w->handle = r.desktop;
        r.windows[reinterpret_cast<uintptr_t>(r.desktop)] = w;
    }
    return r.desktop;
}

int GetSystemMetrics(int index) {
    // Screen values come from ScreenRect and frame values from the constants used by FrameInsets;
    // unknown indices return 0.
    RECT s = ScreenRect();
    switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
    case SM_CXVIRTUALSCREEN:
        return s.right - s.left;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN:
        return s.bottom - s.top;
    case SM_CYFULLSCREEN:
        // Full-screen height leaves out one caption bar.
        return s.bottom - s.top - kCaption;
    case SM_XVIRTUALSCREEN:
        return s.left;
    case SM_YVIRTUALSCREEN:
        return s.top;
    case SM_CYCAPTION:
        return kCaption;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return kBorder;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return kFixedFrame;
    case SM_CXFRAME:
    case SM_CYFRAME:
        return kSizeFrame;
    case SM_CXPADDEDBORDER:
        return kPaddedBorder;
    case SM_CYMENU:
        return kMenuBar;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
        return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    case SM_CXMIN:
    case SM_CXMINTRACK:
        return 136;
    case SM_CYMIN:
    case SM_CYMINTRACK:
        return 39;
    case SM_CMONITORS:
        return UseSdl() ? std::max(1, SDL_GetNumVideoDisplays()) : 1;
    default:
        return 0;
    }
}

int GlimmerDisplayCheck(char* problem, DWORD size) {
    std::string why;
    const wsi::DisplayCheck check = wsi::CheckDisplay(&why);
    // The reason text is copied when a buffer is given, truncated to size.
    if (problem && size > 0) snprintf(problem, size, "%s", why.c_str());
    switch (check) {
    case wsi::DisplayCheck::UnreachableHeadless:
        return GLIMMER_DISPLAY_UNREACHABLE_HEADLESS;
    case wsi::DisplayCheck::UnreachableForced:
        return GLIMMER_DISPLAY_UNREACHABLE_FORCED;
    // Any other check result counts as usable.
    default:
        return GLIMMER_DISPLAY_USABLE;
    }
}
