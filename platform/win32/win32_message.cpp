// The message queue: posting, sending, peeking and waiting, dispatching,
// keyboard translation and the default window procedure.
//
// Retrieval order follows Windows: posted and input messages first (in the
// order they arrived), then WM_QUIT once nothing else is posted, then WM_PAINT
// for a window with an invalid area. Window-system events are turned into
// messages while the queue is read; those Windows sends (activation, size,
// close) reach the window procedure right there, input is queued.
#include "win32_window_internal.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace win32 {
namespace {

// One queue serves the whole process; its mutex guards every field, and changed is signalled
// whenever a message is posted or quit is requested.
struct Queue {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<MSG> posted;
    // The quit request is kept apart from posted so that WM_QUIT comes out only after posted
    // messages that match the filter.
    bool quit = false;
    int quitCode = 0;
    DWORD lastTime = 0;
    // One byte per virtual key: 0x80 while down, bit 0 toggled on each press.
    BYTE keys[256] = {};
    // The first thread to read the queue; WakeQueue compares the caller with it to decide whether
    // an SDL event is needed to wake the loop.
    std::thread::id loopThread;
    // SDL user event type used to wake the loop: 0 until registered, (Uint32)-1 if registration
    // failed.
    Uint32 wakeEvent = 0;
};

Queue& Q() {
    // A function-local static is built on first use, and its initialisation is thread-safe, so
    // posting from another thread before the loop runs still finds the queue.
    static Queue q;
    return q;
}

bool IsDescendant(HWND child, HWND ancestor) {
    // The walk climbs only while the window is a WS_CHILD, so a top-level window never counts as a
    // descendant of its owner; the starting window is not compared with the ancestor itself.
    for (auto w = Lookup(child); w && (w->style & WS_CHILD); w = Lookup(w->parent))
        if (w->parent == ancestor) return true;
    return false;
}

bool InRange(UINT message, UINT min, UINT max) {
    // Both limits zero means no filter; otherwise the range is inclusive, and min above max
    // matches nothing.
    if (min == 0 && max == 0) return true;
    return message >= min && message <= max;
}

bool MatchesWindow(HWND msgWnd, HWND filter) {
    // A filter of -1 takes only thread messages (NULL hwnd), NULL takes everything, and a window
    // takes its own messages and those of its child windows.
    if (filter == reinterpret_cast<HWND>(-1)) return msgWnd == nullptr;
    if (!filter) return true;
    return msgWnd == filter || IsDescendant(msgWnd, filter);
}

bool IsKeyMessage(UINT m) {
    return m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP;
}

// Takes the first message that passes the filters; the queue lock is held.
bool TakePosted(Queue& q, LPMSG out, HWND hwnd, UINT min, UINT max, bool remove) {
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
        if (!InRange(it->message, min, max) || !MatchesWindow(it->hwnd, hwnd)) continue;
        *out = *it;
        // The iterator is invalid after erase, which is why the function returns at once.
        if (remove) q.posted.erase(it);
        return true;
    }
    return false;
}

// WM_PAINT is built here rather than stored: the first window, in AllWindows order, that needs
// painting, has a procedure, is visible and passes the filter; the thread-message filter -1 never
// receives one.
bool FindPaint(LPMSG out, HWND hwnd, UINT min, UINT max) {
    if (!InRange(WM_PAINT, min, max) || hwnd == reinterpret_cast<HWND>(-1)) return false;
    for (auto& w : AllWindows()) {
        if (!w->needsPaint || !w->proc || !IsWindowVisible(w->handle) || !MatchesWindow(w->handle, hwnd))
            continue;
        *out = MSG{w->handle, WM_PAINT, 0, 0, MessageClock(), {0, 0}};
        return true;
    }
    return false;
}

void NoteLoopThread() {
    Queue& q = Q();
    std::lock_guard<std::mutex> lock(q.mutex);
    // The first caller becomes the loop thread and stays so; later callers on other threads do not
    // replace it.
    if (q.loopThread == std::thread::id()) q.loopThread = std::this_thread::get_id();
}

bool PeekOnce(LPMSG msg, HWND hwnd, UINT min, UINT max, UINT flags) {
    // Window-system events are turned into messages first, so input that arrived since the last
    // read is in posted before the scan.
    PumpSdlEvents(false, 0);
    Queue& q = Q();
    MSG m{};
    bool remove = (flags & PM_REMOVE) != 0;
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        if (TakePosted(q, &m, hwnd, min, max, remove)) {
            q.lastTime = m.time;
            found = true;
        } else if (q.quit && InRange(WM_QUIT, min, max) && (!hwnd || hwnd == reinterpret_cast<HWND>(-1))) {
            m = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, MessageClock(), {0, 0}};
            // Removing it clears the flag, so each PostQuitMessage yields one WM_QUIT; a peek
            // without PM_REMOVE sees it again next time.
            if (remove) q.quit = false;
            found = true;
        }
    }
    // WM_PAINT stays until the window is validated, whatever the flags say.
    if (!found && !FindPaint(&m, hwnd, min, max)) return false;
    // Key state changes only when a message is removed, so peeking ahead does not press or release
    // keys; WM_PAINT and WM_QUIT fall through MarkKeyState unchanged.
    if (remove) MarkKeyState(m.message, m.wParam);
    *msg = m;
    return true;
}

// Blocks until something may have arrived (posted from another thread, an SDL
// event, or the quit flag).
void WaitForInput() {
    if (UseSdl()) {
        // With SDL the wait happens inside SDL for up to 100 ms; posts from other threads break it
        // through the wake event WakeQueue pushes.
        PumpSdlEvents(true, 100);
        return;
    }
    Queue& q = Q();
    std::unique_lock<std::mutex> lock(q.mutex);
    // The 100 ms limit makes callers re-check the queue at least that often, for instance for
    // windows that became invalid without anything being posted.
    q.changed.wait_for(lock, std::chrono::milliseconds(100), [&] { return !q.posted.empty() || q.quit; });
}

// Ctrl with a letter gives its control code (Ctrl+C gives 3) and with any other key no character;
// Shift and Caps Lock cancel out for letters, so both together give lower case; 0 means the key
// has no character and TranslateMessage posts nothing.
char CharOf(WPARAM vk, bool shift, bool caps, bool ctrl) {
    if (vk >= 'A' && vk <= 'Z') {
        if (ctrl) return static_cast<char>(vk - 'A' + 1);
        return static_cast<char>((shift != caps) ? vk : vk - 'A' + 'a');
    }
    if (ctrl) return 0;
    // Shift picks from the symbol row by digit: Shift with '2' gives index 2, '@'.
    if (vk >= '0' && vk <= '9') return shift ? ")!@#$%^&*("[vk - '0'] : static_cast<char>(vk);
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return static_cast<char>('0' + (vk - VK_NUMPAD0));
    struct Oem {
        WPARAM vk;
        char plain, shifted;
    };
    static const Oem oem[] = {{VK_SPACE, ' ', ' '},     {VK_RETURN, '\r', '\r'},  {VK_BACK, '\b', '\b'},
                              {VK_TAB, '\t', '\t'},     {VK_ESCAPE, 27, 27},      {VK_MULTIPLY, '*', '*'},
                              {VK_ADD, '+', '+'},       {VK_SUBTRACT, '-', '-'},  {VK_DECIMAL, '.', '.'},
                              {VK_DIVIDE, '/', '/'},    {VK_OEM_1, ';', ':'},     {VK_OEM_PLUS, '=', '+'},
                              {VK_OEM_COMMA, ',', '<'}, {VK_OEM_MINUS, '-', '_'}, {VK_OEM_PERIOD, '.', '>'},
                              {VK_OEM_2, '/', '?'},     {VK_OEM_3, '`', '~'},     {VK_OEM_4, '[', '{'},
                              {VK_OEM_5, '\\', '|'},    {VK_OEM_6, ']', '}'},     {VK_OEM_7, '\'', '"'}};
    for (const Oem& o : oem)
        if (o.vk == vk) return shift ? o.shifted : o.plain;
    return 0;
}

} // namespace

DWORD MessageClock() {
    // Milliseconds from GetTickCount; the 32-bit value wraps, so compare times by difference, not
    // by order.
    return GetTickCount();
}

void WakeQueue() {
    Queue& q = Q();
    bool otherThread;
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        // A wake-up from the loop thread itself, or before any thread has read the queue, needs
        // only the condition variable; the SDL event type is registered once, lazily, under the
        // lock.
        otherThread = q.loopThread != std::thread::id() && q.loopThread != std::this_thread::get_id();
        if (otherThread && UseSdl() && q.wakeEvent == 0) q.wakeEvent = SDL_RegisterEvents(1);
    }
    q.changed.notify_all();
    // The event is pushed only when registration succeeded, so an SDL wait on the loop thread
    // returns at once instead of after its timeout.
    if (otherThread && UseSdl() && q.wakeEvent != static_cast<Uint32>(-1)) {
        SDL_Event e{};
        e.type = q.wakeEvent;
        SDL_PushEvent(&e);
    }
}

void PostInput(const MSG& msg) {
    Queue& q = Q();
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        // Windows keeps only the latest of consecutive mouse moves.
        if (msg.message == WM_MOUSEMOVE && !q.posted.empty() && q.posted.back().message == WM_MOUSEMOVE &&
            q.posted.back().hwnd == msg.hwnd)
            q.posted.back() = msg;
        else
            q.posted.push_back(msg);
    }
    // Only the condition variable is signalled here, with no SDL wake event.
    q.changed.notify_all();
}

void PurgeMessages(HWND hwnd) {
    Queue& q = Q();
    std::lock_guard<std::mutex> lock(q.mutex);
    // Every posted message for the window goes, characters and timers included; a NULL hwnd would
    // drop all thread messages.
    q.posted.erase(
        std::remove_if(q.posted.begin(), q.posted.end(), [&](const MSG& m) { return m.hwnd == hwnd; }),
        q.posted.end());
}

void MarkKeyState(UINT message, WPARAM wParam) {
    Queue& q = Q();
    std::lock_guard<std::mutex> lock(q.mutex);
    auto press = [&](int vk, bool down) {
        // The toggle bit flips only when a key goes from up to down, so auto-repeat key-downs do
        // not flip it: Caps Lock pressed goes 0x00 to 0x81, released to 0x01, pressed again to
        // 0x80.
        if (down && !(q.keys[vk] & 0x80)) q.keys[vk] ^= 1; // toggle state, as for Caps Lock
        q.keys[vk] = down ? (q.keys[vk] | 0x80) : (q.keys[vk] & ~0x80);
    };
    switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        press(wParam & 0xFF, true);
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        press(wParam & 0xFF, false);
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MOUSEMOVE:
        // Every mouse message carries the full button state in wParam, so a release reaches the
        // key table even when it arrives as a move.
        press(VK_LBUTTON, wParam & MK_LBUTTON);
        press(VK_RBUTTON, wParam & MK_RBUTTON);
        press(VK_MBUTTON, wParam & MK_MBUTTON);
        break;
    default:
        break;
    }
}

} // namespace win32

using namespace win32;

SHORT GetKeyState(int vk) {
    Queue& q = Q();
    std::lock_guard<std::mutex> lock(q.mutex);
    BYTE k = q.keys[vk & 0xFF];
    // Down sets the high bits, making the SHORT negative, and the low bit is the toggle: a byte of
    // 0x81 gives 0xFF81, -127; masking vk with 0xFF keeps the index inside the table.
    return static_cast<SHORT>(((k & 0x80) ? 0xFF80 : 0) | (k & 1));
}

DWORD GetMessageTime() {
    Queue& q = Q();
    std::lock_guard<std::mutex> lock(q.mutex);
    return q.lastTime;
}

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (hwnd && !IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    Queue& q = Q();
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        // Posts are not merged, unlike the mouse moves of PostInput, and the lock is released
        // before WakeQueue takes it again.
        q.posted.push_back(MSG{hwnd, message, wParam, lParam, MessageClock(), {0, 0}});
    }
    WakeQueue();
    return TRUE;
}

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto w = Lookup(hwnd);
    // Returns 0 both for an unknown window and for a procedure that answered 0; only GetLastError
    // tells them apart.
    if (!w || !w->proc) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    WNDPROC proc = w->proc;
    w.reset(); // the procedure may destroy the window
    return proc(hwnd, message, wParam, lParam);
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT min, UINT max, UINT flags) {
    if (!msg) return FALSE;
    NoteLoopThread();
    return PeekOnce(msg, hwnd, min, max, flags) ? TRUE : FALSE;
}

BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT min, UINT max) {
    // A filter of -1 is not checked against IsWindow, since it names no window.
    if (!msg || (hwnd && hwnd != reinterpret_cast<HWND>(-1) && !IsWindow(hwnd))) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    NoteLoopThread();
    // Blocks in WaitForInput between attempts; WM_QUIT is still copied into msg before FALSE is
    // returned.
    while (!PeekOnce(msg, hwnd, min, max, PM_REMOVE))
        WaitForInput();
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL WaitMessage() {
    NoteLoopThread();
    MSG m;
    // PM_NOREMOVE leaves the message for the next read and leaves the key state unchanged.
    while (!PeekOnce(&m, nullptr, 0, 0, PM_NOREMOVE))
        WaitForInput();
    return TRUE;
}

void PostQuitMessage(int code) {
    Queue& q = Q();
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        q.quit = true;
        q.quitCode = code;
    }
    WakeQueue();
}

BOOL TranslateMessage(const MSG* msg) {
    // Every key message returns TRUE, whether or not it produced a character; other messages
    // return FALSE.
    if (!msg || !IsKeyMessage(msg->message)) return FALSE;
    if (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) {
        bool shift = GetKeyState(VK_SHIFT) < 0;
        // The key state was updated when this message was taken from the queue, so Shift and Caps
        // Lock are read as they stood at that message.
        bool caps = GetKeyState(VK_CAPITAL) & 1;
        // Ctrl counts only for WM_KEYDOWN, so a system key-down with Ctrl still produces a plain
        // character.
        bool ctrl = GetKeyState(VK_CONTROL) < 0 && msg->message == WM_KEYDOWN;
        if (char c = CharOf(msg->wParam, shift, caps, ctrl)) {
            Queue& q = Q();
            std::lock_guard<std::mutex> lock(q.mutex);
            // The character is the next message read, ahead of later input.
            UINT charMsg = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
            q.posted.push_front(MSG{msg->hwnd, charMsg, static_cast<WPARAM>(static_cast<unsigned char>(c)),
                                    msg->lParam, msg->time, msg->pt});
        }
    }
    return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg) {
    // Thread messages (NULL hwnd) have no procedure to go to, so they return 0 without an error.
    if (!msg || !msg->hwnd) return 0;
    auto w = Lookup(msg->hwnd);
    if (!w || !w->proc) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    WNDPROC proc = w->proc;
    // The window reference is dropped before the call, as in SendMessageA, because the procedure
    // may destroy the window.
    w.reset();
    return proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NCCREATE:
        return TRUE;
    case WM_CLOSE:
        // Destroying on WM_CLOSE means a window procedure that passes WM_CLOSE here loses its
        // window; handle WM_CLOSE to keep it open.
        DestroyWindow(hwnd);
        return 0;
    case WM_PAINT:
        ValidateRect(hwnd, nullptr);
        return 0;
    case WM_ERASEBKGND:
        // Returning 1 reports the background as erased, so nothing else is drawn for it.
        return 1;
    case WM_NCACTIVATE:
        return TRUE;
    case WM_ACTIVATE:
        // An activated window takes the keyboard focus unless it is minimised.
        if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam)) SetFocus(hwnd);
        return 0;
    case WM_NCHITTEST: {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        RECT r;
        if (!GetWindowRect(hwnd, &r) || p.x < r.left || p.x >= r.right || p.y < r.top || p.y >= r.bottom)
            return HTNOWHERE;
        ScreenToClient(hwnd, &p);
        RECT c;
        GetClientRect(hwnd, &c);
        if (p.x >= 0 && p.y >= 0 && p.x < c.right && p.y < c.bottom) return HTCLIENT;
        // Inside the window but outside the client area: above the client area, with the window
        // top 100 and the client area starting at screen y 130, y 110 gives client y -20 and
        // HTCAPTION; the side and bottom frames give HTNOWHERE.
        return p.y < 0 ? HTCAPTION : HTNOWHERE;
    }
    case WM_SETCURSOR:
        // The class cursor is set only for the client area; elsewhere FALSE lets the caller
        // choose.
        if (LOWORD(lParam) == HTCLIENT) {
            auto w = Lookup(hwnd);
            if (w && w->cls && w->cls->cursor) {
                SetCursor(w->cls->cursor);
                return TRUE;
            }
        }
        return FALSE;
    case WM_SYSCOMMAND:
        // The low four bits of the command are masked off before the match, so SC_CLOSE | 3 still
        // closes.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE:
            SendMessageA(hwnd, WM_CLOSE, 0, 0);
            return 0;
        case SC_MINIMIZE:
            ShowWindow(hwnd, SW_MINIMIZE);
            return 0;
        case SC_MAXIMIZE:
            ShowWindow(hwnd, SW_MAXIMIZE);
            return 0;
        case SC_RESTORE:
            ShowWindow(hwnd, SW_RESTORE);
            return 0;
        default:
            return 0;
        }
    case WM_GETTEXTLENGTH: {
        auto w = Lookup(hwnd);
        // The length excludes the terminator; an unknown window gives 0.
        return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case WM_GETTEXT:
        // wParam is the buffer size and lParam the buffer, as with WM_GETTEXT on Windows.
        return GetWindowTextA(hwnd, reinterpret_cast<LPSTR>(lParam), static_cast<int>(wParam));
    case WM_SETTEXT:
        return SetWindowTextA(hwnd, reinterpret_cast<LPCSTR>(lParam));
    default:
        return 0;
    }
}
