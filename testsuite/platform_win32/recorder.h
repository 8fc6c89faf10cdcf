// A window class whose procedure records every message it gets, for the
// window and message-queue tests.
#pragma once

#include <windows.h>

#include <algorithm>
#include <vector>

struct Recorded {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

inline std::vector<Recorded>& Log() {
    static std::vector<Recorded> log;
    return log;
}

// Set by a test to answer a message itself instead of DefWindowProc.
inline LRESULT (*&Answer())(HWND, UINT, WPARAM, LPARAM, bool*) {
    static LRESULT (*answer)(HWND, UINT, WPARAM, LPARAM, bool*) = nullptr;
    return answer;
}

inline LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Log().push_back({hwnd, message, wParam, lParam});
    if (Answer()) {
        bool handled = false;
        LRESULT r = Answer()(hwnd, message, wParam, lParam, &handled);
        if (handled) return r;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

inline const char* RecordingClass() {
    static ATOM atom = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = RecordingProc;
        wc.lpszClassName = "GlimmerTestRecorder";
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        return RegisterClassA(&wc);
    }();
    (void)atom;
    return "GlimmerTestRecorder";
}

// Messages of one kind that hwnd received, in order.
inline std::vector<Recorded> Received(HWND hwnd, UINT message) {
    std::vector<Recorded> out;
    for (const Recorded& r : Log())
        if (r.hwnd == hwnd && r.message == message) out.push_back(r);
    return out;
}

// The order in which the given message kinds reached hwnd.
inline std::vector<UINT> Sequence(HWND hwnd, std::initializer_list<UINT> kinds) {
    std::vector<UINT> out;
    for (const Recorded& r : Log())
        if (r.hwnd == hwnd && std::find(kinds.begin(), kinds.end(), r.message) != kinds.end())
            out.push_back(r.message);
    return out;
}
