// KeyboardInput and MouseInput on a real SDL window of the Xvfb fixture, with
// keys and motion injected by another X client (xdotool), as a user makes them.
#include "input_keyboard.h"
#include "input_mouse.h"

#include "temp_dir.h"
#include "xdotool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <unistd.h>

namespace {

LRESULT CALLBACK PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    return DefWindowProcA(h, m, w, l);
}

// Dispatches messages (which feeds the devices) until done() holds or the wait ends.
bool Pump(const std::function<bool()>& done, int maxMs = 3000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
    for (;;) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        usleep(5000);
    }
}

TEST(InputOnXvfb, InjectedKeysLatchOncePerPressAndMotionArrives) {
    const char* display = getenv("DISPLAY");
    ASSERT_TRUE(display && *display) << "needs the xvfb fixture's DISPLAY";
    ScopedTempDir dir;
    WNDCLASSA wc{};
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = "input-xvfb";
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND h = CreateWindowExA(0, "input-xvfb", "glimmer-input-xvfb", WS_OVERLAPPEDWINDOW, 30, 30, 320, 240,
                             nullptr, nullptr, nullptr, nullptr);
    ShowWindow(h, SW_SHOWNORMAL);
    std::string xid = Xdotool({"search", "--sync", "--name", "^glimmer-input-xvfb$"});
    Xdotool({"windowfocus", "--sync", xid});
    ASSERT_TRUE(Pump([&] { return GetForegroundWindow() == h; }));

    KeyboardInput keyboard;
    MouseInput mouse;
    ASSERT_TRUE(keyboard.Init(h, GetModuleHandleA(nullptr)));
    ASSERT_TRUE(mouse.Init(keyboard.GetDirectInput(), h));
    ASSERT_TRUE(keyboard.SetAcquire(true));
    ASSERT_TRUE(mouse.SetAcquire(true));

    // Polls until the key's held state is `down` (events need a moment to arrive).
    auto pollUntil = [&](int key, bool down) {
        return Pump([&] {
            keyboard.Poll(true);
            return keyboard.IsDown(key) == down;
        });
    };

    Xdotool({"keydown", "--window", xid, "a"});
    ASSERT_TRUE(pollUntil(DIK_A, true));
    EXPECT_TRUE(keyboard.WasPressed(DIK_A));
    // The key is pressed again while held (what auto-repeat sends): no second press.
    Xdotool({"keydown", "--window", xid, "a"});
    Pump([] { return false; }, 200);
    keyboard.Poll(true);
    EXPECT_FALSE(keyboard.WasPressed(DIK_A));
    EXPECT_TRUE(keyboard.IsDown(DIK_A));
    Xdotool({"keyup", "--window", xid, "a"});
    ASSERT_TRUE(pollUntil(DIK_A, false));
    EXPECT_FALSE(keyboard.WasPressed(DIK_A));

    // A whole key stroke between two polls: one press, not down.
    Xdotool({"key", "--window", xid, "Escape"});
    Pump([] { return false; }, 200);
    keyboard.Poll(true);
    EXPECT_TRUE(keyboard.WasPressed(DIK_ESCAPE));
    EXPECT_FALSE(keyboard.IsDown(DIK_ESCAPE));
    Xdotool({"key", "--window", xid, "Up"});
    ASSERT_TRUE(Pump([&] {
        keyboard.Poll(true);
        return keyboard.WasPressed(DIK_UP);
    }));

    Xdotool({"mousemove", "--window", xid, "100", "100"});
    Pump([&] { return false; }, 100);
    mouse.Poll(true);
    Xdotool({"mousemove", "--window", xid, "130", "90"});
    int dx = 0, dy = 0;
    ASSERT_TRUE(Pump([&] {
        mouse.Poll(true);
        dx += mouse.GetDeltaX();
        dy += mouse.GetDeltaY();
        return dx == 30 && dy == -10;
    })) << dx
        << "," << dy;

    // Focus to another X window: the devices stop receiving until acquired again.
    std::string root = Xdotool({"search", "--maxdepth", "0", "--name", ""});
    Xdotool({"windowfocus", root});
    ASSERT_TRUE(Pump([&] { return GetForegroundWindow() == nullptr; }));
    EXPECT_FALSE(keyboard.SetAcquire(true)) << "a window in the background cannot acquire";

    mouse.Shutdown();
    keyboard.Shutdown();
    DestroyWindow(h);
}

} // namespace
