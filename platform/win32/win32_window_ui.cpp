// Activation and keyboard focus, menus, icons and cursors.
#include "win32_window_internal.h"

#include "gdi/gdi_internal.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace win32 {
namespace {

struct Activation {
    HWND active = nullptr;
    HWND focus = nullptr;
    bool appActive = false;
};

Activation& Act() {
    static Activation a;
    return a;
}

void SendAppActivation(bool active) {
    for (auto& w : AllWindows())
        if (!(w->style & WS_CHILD) && w->proc && w->cls && w->cls->name != "#32769")
            SendMessageA(w->handle, WM_ACTIVATEAPP, active ? TRUE : FALSE, 0);
}

// Moves the keyboard focus, sending WM_KILLFOCUS and WM_SETFOCUS.
HWND MoveFocus(HWND to) {
    Activation& a = Act();
    HWND from = a.focus;
    if (from == to) return from;
    a.focus = to;
    if (from && IsWindow(from)) SendMessageA(from, WM_KILLFOCUS, reinterpret_cast<WPARAM>(to), 0);
    if (to && IsWindow(to) && a.focus == to) SendMessageA(to, WM_SETFOCUS, reinterpret_cast<WPARAM>(from), 0);
    return from;
}

HWND TopLevelOf(HWND hwnd) {
    auto w = Lookup(hwnd);
    while (w && (w->style & WS_CHILD))
        w = Lookup(w->parent);
    return w ? w->handle : nullptr;
}

void (*g_deactivationObserver)(HWND) = nullptr;

void Deactivate(HWND next) {
    Activation& a = Act();
    HWND prev = a.active;
    if (!prev) return;
    a.active = nullptr;
    if (g_deactivationObserver) g_deactivationObserver(prev);
    if (IsWindow(prev)) {
        SendMessageA(prev, WM_NCACTIVATE, FALSE, 0);
        SendMessageA(prev, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(prev) ? 1 : 0),
                     reinterpret_cast<LPARAM>(next));
    }
}

// Makes hwnd the active window; the window system is asked to raise it when raise.
HWND Activate(HWND hwnd, bool raise) {
    Activation& a = Act();
    HWND prev = a.active;
    if (hwnd == prev) return prev;
    Deactivate(hwnd);
    if (!hwnd) {
        if (a.focus) MoveFocus(nullptr);
        return prev;
    }
    if (!a.appActive) {
        a.appActive = true;
        SendAppActivation(true);
    }
    a.active = hwnd;
    SendMessageA(hwnd, WM_NCACTIVATE, TRUE, 0);
    SendMessageA(hwnd, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, IsIconic(hwnd) ? 1 : 0),
                 reinterpret_cast<LPARAM>(prev));
    if (raise)
        if (SDL_Window* sdl = SdlWindowOf(hwnd)) SDL_RaiseWindow(sdl);
    return prev;
}

} // namespace

void SetDeactivationObserver(void (*observer)(HWND)) {
    g_deactivationObserver = observer;
}

void OnFocusGained(HWND hwnd) {
    // A window disabled for a modal dialog passes its activation on to the
    // dialog, which the window system is asked to raise above it.
    auto w = Lookup(hwnd);
    if (w && (w->style & WS_DISABLED))
        for (auto& other : AllWindows())
            if (other->owner == hwnd && !(other->style & WS_CHILD) && (other->style & WS_VISIBLE) &&
                !(other->style & WS_DISABLED)) {
                if (SDL_Window* sdl = SdlWindowOf(other->handle)) SDL_RaiseWindow(sdl);
                Activate(other->handle, false);
                return;
            }
    Activate(hwnd, false);
}

void OnFocusLost(HWND hwnd, bool toOwnWindow) {
    Activation& a = Act();
    // Focus moving between our own windows is no switch of application; nor is
    // the late report of a window that another of ours has replaced already.
    if (toOwnWindow || (a.active && a.active != hwnd)) return;
    // The order of a switch to another application: the window first, then the
    // application, then the keyboard focus.
    Deactivate(nullptr);
    if (a.appActive) {
        a.appActive = false;
        SendAppActivation(false);
    }
    MoveFocus(nullptr);
}

} // namespace win32

using namespace win32;

HWND SetActiveWindow(HWND hwnd) {
    if (hwnd && !IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return Activate(TopLevelOf(hwnd), true);
}

HWND GetActiveWindow() {
    HWND a = Act().active;
    return IsWindow(a) ? a : nullptr;
}

BOOL SetForegroundWindow(HWND hwnd) {
    if (!IsWindow(hwnd)) return FALSE;
    Activate(TopLevelOf(hwnd), true);
    return TRUE;
}

HWND GetForegroundWindow() {
    return Act().appActive ? GetActiveWindow() : nullptr;
}

HWND SetFocus(HWND hwnd) {
    if (hwnd && !IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (hwnd && TopLevelOf(hwnd) != Act().active) Activate(TopLevelOf(hwnd), true);
    return MoveFocus(hwnd);
}

HWND GetFocus() {
    HWND f = Act().focus;
    return IsWindow(f) ? f : nullptr;
}

// ---------------------------------------------------------------------------
// Menus

namespace {

struct MenuItem {
    UINT flags;
    UINT_PTR id;
    std::string text;
};

struct MenuTable {
    std::mutex mutex;
    std::map<uintptr_t, std::vector<MenuItem>> menus;
    uintptr_t next = 0x30010;
};

MenuTable& Menus() {
    static MenuTable t;
    return t;
}

HMENU NewMenu() {
    MenuTable& t = Menus();
    std::lock_guard<std::mutex> lock(t.mutex);
    HMENU h = reinterpret_cast<HMENU>(t.next);
    t.next += 4;
    t.menus[reinterpret_cast<uintptr_t>(h)];
    return h;
}

// Finds an item by position or (searching sub-menus) by command id; lock held.
MenuItem* FindItem(MenuTable& t, HMENU menu, UINT id, UINT flags, int depth = 0) {
    auto it = t.menus.find(reinterpret_cast<uintptr_t>(menu));
    if (it == t.menus.end() || depth > 16) return nullptr;
    auto& items = it->second;
    if (flags & MF_BYPOSITION) return id < items.size() ? &items[id] : nullptr;
    for (auto& item : items) {
        if (item.flags & MF_POPUP) {
            if (MenuItem* sub = FindItem(t, reinterpret_cast<HMENU>(item.id), id, flags, depth + 1))
                return sub;
        } else if (!(item.flags & MF_SEPARATOR) && item.id == id) {
            return &item;
        }
    }
    return nullptr;
}

} // namespace

HMENU CreateMenu() {
    return NewMenu();
}
HMENU CreatePopupMenu() {
    return NewMenu();
}

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text) {
    MenuTable& t = Menus();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.menus.find(reinterpret_cast<uintptr_t>(menu));
    if (it == t.menus.end()) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    it->second.push_back(MenuItem{static_cast<UINT>(flags & ~MF_BYPOSITION), id,
                                  (text && !(flags & MF_SEPARATOR)) ? text : ""});
    return TRUE;
}

BOOL DestroyMenu(HMENU menu) {
    std::vector<HMENU> popups;
    {
        MenuTable& t = Menus();
        std::lock_guard<std::mutex> lock(t.mutex);
        auto it = t.menus.find(reinterpret_cast<uintptr_t>(menu));
        if (it == t.menus.end()) {
            SetLastError(ERROR_INVALID_MENU_HANDLE);
            return FALSE;
        }
        for (auto& item : it->second)
            if (item.flags & MF_POPUP) popups.push_back(reinterpret_cast<HMENU>(item.id));
        t.menus.erase(it);
    }
    for (HMENU p : popups)
        DestroyMenu(p);
    // A window whose menu is destroyed has none any more.
    for (auto& w : AllWindows())
        if (w->menu == menu) w->menu = nullptr;
    return TRUE;
}

HMENU GetMenu(HWND hwnd) {
    auto w = Lookup(hwnd);
    if (!w || (w->style & WS_CHILD)) return nullptr;
    return w->menu;
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
    auto w = Lookup(hwnd);
    if (!w || (w->style & WS_CHILD)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (menu) {
        MenuTable& t = Menus();
        std::lock_guard<std::mutex> lock(t.mutex);
        if (!t.menus.count(reinterpret_cast<uintptr_t>(menu))) {
            SetLastError(ERROR_INVALID_MENU_HANDLE);
            return FALSE;
        }
    }
    // The window rectangle stays; the menu bar takes its height from the client area.
    w->menu = menu;
    PushToSdl(*w);
    AnnounceGeometry(hwnd);
    return TRUE;
}

DWORD CheckMenuItem(HMENU menu, UINT id, UINT check) {
    MenuTable& t = Menus();
    std::lock_guard<std::mutex> lock(t.mutex);
    MenuItem* item = FindItem(t, menu, id, check);
    if (!item) return static_cast<DWORD>(-1);
    DWORD previous = item->flags & MF_CHECKED;
    item->flags = (item->flags & ~MF_CHECKED) | (check & MF_CHECKED);
    return previous;
}

BOOL EnableMenuItem(HMENU menu, UINT id, UINT enable) {
    MenuTable& t = Menus();
    std::lock_guard<std::mutex> lock(t.mutex);
    MenuItem* item = FindItem(t, menu, id, enable);
    if (!item) return -1;
    BOOL previous = item->flags & (MF_GRAYED | MF_DISABLED);
    item->flags = (item->flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return previous;
}

UINT GetMenuState(HMENU menu, UINT id, UINT flags) {
    MenuTable& t = Menus();
    std::lock_guard<std::mutex> lock(t.mutex);
    MenuItem* item = FindItem(t, menu, id, flags);
    return item ? (item->flags & ~MF_POPUP) : static_cast<UINT>(-1);
}

// ---------------------------------------------------------------------------
// Icons and cursors

namespace {

enum class StockKind { Icon, Cursor };

struct Stock {
    StockKind kind = StockKind::Icon;
    WORD id = 0;                  // stock images; 0 for icons of the resources
    SDL_Cursor* cursor = nullptr; // created when first set
    IconPixels pixels;            // icons of the resources
};

struct CursorState {
    std::mutex mutex;
    std::map<uintptr_t, Stock> handles;
    uintptr_t next = 0x50010;
    HCURSOR current = nullptr;
    int showCount = 0;
    POINT headlessPos{0, 0};
    bool clipped = false;
    RECT clip{};
};

CursorState& Cur() {
    static CursorState c;
    return c;
}

bool IsIntName(LPCSTR name) {
    return (reinterpret_cast<uintptr_t>(name) >> 16) == 0;
}

bool KnownStock(StockKind kind, WORD id) {
    if (kind == StockKind::Icon) return id >= 32512 && id <= 32517;
    switch (id) {
    case 32512:
    case 32513:
    case 32514:
    case 32515:
    case 32646:
    case 32648:
    case 32649:
        return true;
    default:
        return false;
    }
}

// One handle per stock image, as LoadIcon/LoadCursor share them.
HANDLE StockHandle(StockKind kind, WORD id) {
    CursorState& c = Cur();
    std::lock_guard<std::mutex> lock(c.mutex);
    for (auto& [h, s] : c.handles)
        if (s.kind == kind && s.id == id) return reinterpret_cast<HANDLE>(h);
    uintptr_t h = c.next;
    c.next += 4;
    Stock stock;
    stock.kind = kind;
    stock.id = id;
    c.handles.emplace(h, std::move(stock));
    return reinterpret_cast<HANDLE>(h);
}

// An icon of the program's resources: a handle of its own for each load.
HANDLE ResourceIcon(LPCSTR name, int cx, int cy) {
    IconPixels pixels;
    if (!LoadIconPixels(name, cx, cy, &pixels)) return nullptr;
    CursorState& c = Cur();
    std::lock_guard<std::mutex> lock(c.mutex);
    uintptr_t h = c.next;
    c.next += 4;
    Stock icon;
    icon.kind = StockKind::Icon;
    icon.id = 0;
    icon.pixels = std::move(pixels);
    c.handles.emplace(h, std::move(icon));
    return reinterpret_cast<HANDLE>(h);
}

// A null module names the system's images, any other the program's resources.
HANDLE LoadImageOf(HINSTANCE inst, LPCSTR name, StockKind kind, int cx, int cy) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (inst) {
        if (kind == StockKind::Icon) return ResourceIcon(name, cx, cy);
        // The program has no cursor resources.
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    if (!IsIntName(name) || !KnownStock(kind, static_cast<WORD>(reinterpret_cast<uintptr_t>(name)))) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return StockHandle(kind, static_cast<WORD>(reinterpret_cast<uintptr_t>(name)));
}

SDL_SystemCursor SystemCursor(WORD id) {
    switch (id) {
    case 32513:
        return SDL_SYSTEM_CURSOR_IBEAM;
    case 32514:
        return SDL_SYSTEM_CURSOR_WAIT;
    case 32515:
        return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case 32646:
        return SDL_SYSTEM_CURSOR_SIZEALL;
    case 32648:
        return SDL_SYSTEM_CURSOR_NO;
    case 32649:
        return SDL_SYSTEM_CURSOR_HAND;
    default:
        return SDL_SYSTEM_CURSOR_ARROW;
    }
}

// Shows the current cursor image while the display count is not negative; lock held.
void ApplyCursor(CursorState& c) {
    if (!UseSdl()) return;
    bool visible = c.showCount >= 0 && c.current != nullptr;
    if (visible) {
        auto it = c.handles.find(reinterpret_cast<uintptr_t>(c.current));
        if (it != c.handles.end()) {
            if (!it->second.cursor) it->second.cursor = SDL_CreateSystemCursor(SystemCursor(it->second.id));
            if (it->second.cursor) SDL_SetCursor(it->second.cursor);
        }
    }
    SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void ApplyClip(CursorState& c) {
    if (!UseSdl()) return;
    for (auto& w : AllWindows()) {
        if (!w->sdl) continue;
        if (!c.clipped) {
            SDL_SetWindowMouseRect(w->sdl, nullptr);
            continue;
        }
        POINT o = ClientOriginOf(*w);
        RECT cr = ClientRectOf(*w);
        LONG l = std::max(c.clip.left, o.x), t = std::max(c.clip.top, o.y);
        LONG r = std::min(c.clip.right, o.x + cr.right), b = std::min(c.clip.bottom, o.y + cr.bottom);
        if (r > l && b > t) {
            SDL_Rect rect{l - o.x, t - o.y, r - l, b - t};
            SDL_SetWindowMouseRect(w->sdl, &rect);
        } else {
            SDL_SetWindowMouseRect(w->sdl, nullptr);
        }
    }
}

} // namespace

HICON LoadIconA(HINSTANCE inst, LPCSTR name) {
    return static_cast<HICON>(
        LoadImageOf(inst, name, StockKind::Icon, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)));
}

HCURSOR LoadCursorA(HINSTANCE inst, LPCSTR name) {
    return static_cast<HCURSOR>(LoadImageOf(inst, name, StockKind::Cursor, 0, 0));
}

HANDLE LoadImageA(HINSTANCE inst, LPCSTR name, UINT type, int cx, int cy, UINT flags) {
    if (type == IMAGE_BITMAP) {
        // A bitmap keeps its own size unless both sides are given.
        if (flags & LR_LOADFROMFILE) {
            SetLastError(ERROR_FILE_NOT_FOUND); // only the program's own resources are offered
            return nullptr;
        }
        return gdi::LoadBitmapResource(name, cx, cy);
    }
    if ((flags & LR_DEFAULTSIZE) && cx == 0)
        cx = GetSystemMetrics(type == IMAGE_CURSOR ? SM_CXCURSOR : SM_CXICON);
    if ((flags & LR_DEFAULTSIZE) && cy == 0)
        cy = GetSystemMetrics(type == IMAGE_CURSOR ? SM_CYCURSOR : SM_CYICON);
    if (type == IMAGE_ICON) return LoadImageOf(inst, name, StockKind::Icon, cx, cy);
    if (type == IMAGE_CURSOR) return LoadImageOf(inst, name, StockKind::Cursor, cx, cy);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

BOOL DestroyIcon(HICON icon) {
    CursorState& c = Cur();
    std::lock_guard<std::mutex> lock(c.mutex);
    auto it = c.handles.find(reinterpret_cast<uintptr_t>(icon));
    if (it == c.handles.end() || it->second.kind != StockKind::Icon) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Stock images are shared and stay; icons of the resources go.
    if (it->second.id == 0) c.handles.erase(it);
    return TRUE;
}

namespace win32 {
const IconPixels* IconPixelsOf(HICON icon) {
    CursorState& c = Cur();
    std::lock_guard<std::mutex> lock(c.mutex);
    auto it = c.handles.find(reinterpret_cast<uintptr_t>(icon));
    if (it == c.handles.end() || it->second.pixels.rgba.empty()) return nullptr;
    return &it->second.pixels; // map nodes stay put until the icon is destroyed
}
} // namespace win32

HCURSOR SetCursor(HCURSOR cursor) {
    CursorState& c = Cur();
    std::lock_guard<std::mutex> lock(c.mutex);
    HCURSOR previous = c.current;
    c.current = cursor;
    ApplyCursor(c);
    return previous;
}

HCURSOR GetCursor() {
    CursorState& c = Cur();
    std::lock_guard<std::mutex> lock(c.mutex);
    return c.current;
}

int ShowCursor(BOOL show) {
    CursorState& c = Cur();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.showCount += show ? 1 : -1;
    ApplyCursor(c);
    return c.showCount;
}

BOOL GetCursorPos(LPPOINT p) {
    if (!p) return FALSE;
    if (UseSdl()) {
        int x, y;
        SDL_GetGlobalMouseState(&x, &y);
        *p = POINT{x, y};
        return TRUE;
    }
    CursorState& c = Cur();
    std::lock_guard<std::mutex> lock(c.mutex);
    *p = c.headlessPos;
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    CursorState& c = Cur();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (c.clipped) {
        x = std::clamp<int>(x, c.clip.left, c.clip.right - 1);
        y = std::clamp<int>(y, c.clip.top, c.clip.bottom - 1);
    }
    if (UseSdl()) return SDL_WarpMouseGlobal(x, y) == 0;
    c.headlessPos = POINT{x, y};
    return TRUE;
}

BOOL ClipCursor(const RECT* rect) {
    CursorState& c = Cur();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.clipped = rect != nullptr;
    if (rect) c.clip = *rect;
    ApplyClip(c);
    return TRUE;
}

BOOL GetClipCursor(LPRECT rect) {
    if (!rect) return FALSE;
    CursorState& c = Cur();
    std::lock_guard<std::mutex> lock(c.mutex);
    *rect = c.clipped ? c.clip : ScreenRect();
    return TRUE;
}
