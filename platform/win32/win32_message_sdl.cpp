// SDL events into window messages. Activation, size and close arrive as sent
// messages (the window procedure runs inside PeekMessageA/GetMessageA, as with
// Windows' sent messages); keys, mouse moves, buttons and the wheel are queued.
#include "win32_window_internal.h"

#include <mutex>

namespace win32 {
namespace {

struct Observers {
    std::mutex mutex;
    std::vector<std::pair<int, std::function<void(const SDL_Event&)>>> list;
    int next = 1;
};

Observers& Obs() {
    static Observers o;
    return o;
}

void Notify(const SDL_Event& e) {
    std::vector<std::function<void(const SDL_Event&)>> copy;
    {
        Observers& o = Obs();
        std::lock_guard<std::mutex> lock(o.mutex);
        for (auto& [id, fn] : o.list)
            copy.push_back(fn);
    }
    for (auto& fn : copy)
        fn(e);
}

// The deepest visible, enabled child under a client point of the top-level
// window; windows answering HTTRANSPARENT let the mouse through to their parent.
HWND TargetAt(HWND top, POINT* client) {
    HWND target = top;
    for (int depth = 0; depth < 32; ++depth) {
        HWND next = nullptr;
        for (auto& w : AllWindows()) {
            if (w->parent != target || !(w->style & WS_CHILD) || !(w->style & WS_VISIBLE) ||
                (w->style & WS_DISABLED))
                continue;
            if (client->x < w->rect.left || client->x >= w->rect.right || client->y < w->rect.top ||
                client->y >= w->rect.bottom)
                continue;
            POINT screen = *client;
            ClientToScreen(target, &screen);
            if (SendMessageA(w->handle, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)) == HTTRANSPARENT)
                continue;
            next = w->handle;
            break;
        }
        if (!next) break;
        POINT screen = *client;
        ClientToScreen(target, &screen);
        ScreenToClient(next, &screen);
        *client = screen;
        target = next;
    }
    return target;
}

// The window that gets key messages: the focus window when it lies in this
// top-level window, else the top-level window.
HWND KeyTarget(HWND top) {
    HWND f = GetFocus();
    for (auto w = Lookup(f); w; w = Lookup(w->parent)) {
        if (w->handle == top) return f;
        if (!(w->style & WS_CHILD)) break;
    }
    return top;
}

WPARAM MouseKeys(Uint32 buttons) {
    WPARAM mk = 0;
    if (buttons & SDL_BUTTON_LMASK) mk |= MK_LBUTTON;
    if (buttons & SDL_BUTTON_RMASK) mk |= MK_RBUTTON;
    if (buttons & SDL_BUTTON_MMASK) mk |= MK_MBUTTON;
    SDL_Keymod mod = SDL_GetModState();
    if (mod & KMOD_SHIFT) mk |= MK_SHIFT;
    if (mod & KMOD_CTRL) mk |= MK_CONTROL;
    return mk;
}

POINT ScreenPointOf(HWND top, int x, int y) {
    POINT p{x, y};
    ClientToScreen(top, &p);
    return p;
}

// Whether the window system has already queued focus for one of our windows:
// another one, or the same one again (a window that is unmapped and mapped
// again, as X does when its frame style changes, loses and regains focus at
// once; that is no switch of application).
bool FocusMovesToOwnWindow() {
    SDL_PumpEvents();
    SDL_Event pending[64];
    int n = SDL_PeepEvents(pending, 64, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
    for (int i = 0; i < n; ++i)
        if (pending[i].window.event == SDL_WINDOWEVENT_FOCUS_GAINED && LookupSdl(pending[i].window.windowID))
            return true;
    return false;
}

void OnWindowEvent(const SDL_WindowEvent& e) {
    auto w = LookupSdl(e.windowID);
    if (!w) return;
    HWND hwnd = w->handle;
    switch (e.event) {
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
        w->needsPaint = true;
        break;
    case SDL_WINDOWEVENT_MOVED:
        SyncFromSdl(hwnd, SyncKind::Move, e.data1, e.data2);
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED:
        SyncFromSdl(hwnd, SyncKind::State);
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        SyncFromSdl(hwnd, SyncKind::UserSize, e.data1, e.data2);
        if (auto cur = Lookup(hwnd)) cur->needsPaint = true;
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        OnFocusGained(hwnd);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        OnFocusLost(hwnd, FocusMovesToOwnWindow());
        break;
    case SDL_WINDOWEVENT_CLOSE:
        // The close box: WM_SYSCOMMAND SC_CLOSE, which DefWindowProc turns into WM_CLOSE.
        SendMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    default:
        break;
    }
}

void OnKey(const SDL_KeyboardEvent& e) {
    auto w = LookupSdl(e.windowID);
    if (!w) return;
    KeyCode k = KeyFromScancode(e.keysym.scancode);
    if (!k.vk) return;
    bool down = e.type == SDL_KEYDOWN;
    bool alt = (e.keysym.mod & KMOD_ALT) || k.vk == VK_MENU;
    bool ctrl = (e.keysym.mod & KMOD_CTRL) != 0;
    // Alt combinations and F10 are system keys, unless Ctrl is held as well.
    bool sys = (alt && !ctrl) || k.vk == VK_F1 + 9;
    UINT message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    DWORD lp = 1u | (static_cast<DWORD>(k.scan) << 16);
    if (k.extended) lp |= 1u << 24;
    if (alt && !ctrl) lp |= 1u << 29;
    if (!down || e.repeat) lp |= 1u << 30;
    if (!down) lp |= 1u << 31;
    int mx = 0, my = 0;
    SDL_GetGlobalMouseState(&mx, &my);
    PostInput(MSG{KeyTarget(w->handle), message, k.vk, static_cast<LPARAM>(static_cast<LONG>(lp)),
                  MessageClock(), POINT{mx, my}});
}

void OnMouseMotion(const SDL_MouseMotionEvent& e) {
    auto w = LookupSdl(e.windowID);
    if (!w) return;
    POINT client{e.x, e.y};
    HWND target = TargetAt(w->handle, &client);
    SendMessageA(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    PostInput(MSG{target, WM_MOUSEMOVE, MouseKeys(e.state), MAKELPARAM(client.x, client.y), MessageClock(),
                  ScreenPointOf(w->handle, e.x, e.y)});
}

void OnMouseButton(const SDL_MouseButtonEvent& e) {
    auto w = LookupSdl(e.windowID);
    if (!w) return;
    bool down = e.type == SDL_MOUSEBUTTONDOWN;
    UINT base;
    switch (e.button) {
    case SDL_BUTTON_LEFT:
        base = WM_LBUTTONDOWN;
        break;
    case SDL_BUTTON_RIGHT:
        base = WM_RBUTTONDOWN;
        break;
    case SDL_BUTTON_MIDDLE:
        base = WM_MBUTTONDOWN;
        break;
    default:
        return;
    }
    POINT client{e.x, e.y};
    HWND target = TargetAt(w->handle, &client);
    auto tw = Lookup(target);
    UINT message = base + (down ? 0 : 1);
    if (down && e.clicks == 2 && tw && tw->cls && (tw->cls->style & CS_DBLCLKS)) message = base + 2;
    PostInput(MSG{target, message, MouseKeys(SDL_GetMouseState(nullptr, nullptr)),
                  MAKELPARAM(client.x, client.y), MessageClock(), ScreenPointOf(w->handle, e.x, e.y)});
}

void OnWheel(const SDL_MouseWheelEvent& e) {
    auto w = LookupSdl(e.windowID);
    if (!w || e.y == 0) return;
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    int delta = e.y * WHEEL_DELTA * (e.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1);
    WPARAM wp = MAKEWPARAM(MouseKeys(SDL_GetMouseState(nullptr, nullptr)), static_cast<WORD>(delta));
    PostInput(MSG{KeyTarget(w->handle), WM_MOUSEWHEEL, wp, MAKELPARAM(x, y), MessageClock(), POINT{x, y}});
}

void Translate(const SDL_Event& e) {
    switch (e.type) {
    case SDL_WINDOWEVENT:
        OnWindowEvent(e.window);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        OnKey(e.key);
        break;
    case SDL_MOUSEMOTION:
        OnMouseMotion(e.motion);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        OnMouseButton(e.button);
        break;
    case SDL_MOUSEWHEEL:
        OnWheel(e.wheel);
        break;
    case SDL_QUIT:
        // The session asks the program to end: every top-level window is closed.
        for (auto& w : AllWindows())
            if (w->sdl) PostMessageA(w->handle, WM_CLOSE, 0, 0);
        break;
    default:
        break;
    }
}

} // namespace

void PumpSdlEvents(bool wait, int timeoutMs) {
    if (!UseSdl()) return;
    SDL_Event e;
    if (wait && SDL_WaitEventTimeout(&e, timeoutMs)) {
        Notify(e);
        Translate(e);
    }
    while (SDL_PollEvent(&e)) {
        Notify(e);
        Translate(e);
    }
}

int AddSdlEventObserver(std::function<void(const SDL_Event&)> observer) {
    Observers& o = Obs();
    std::lock_guard<std::mutex> lock(o.mutex);
    int id = o.next++;
    o.list.emplace_back(id, std::move(observer));
    return id;
}

void RemoveSdlEventObserver(int id) {
    Observers& o = Obs();
    std::lock_guard<std::mutex> lock(o.mutex);
    std::erase_if(o.list, [id](const auto& entry) { return entry.first == id; });
}

} // namespace win32
