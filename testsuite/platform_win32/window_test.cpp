// Windows without a display: frames and rectangles, creation messages, style
// switches between windowed and full-screen, show states, menus, activation,
// child windows, classes and the cursor counter.
#include "recorder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Shared fixture for the headless window tests. It picks the headless window-system layer once for
// the whole suite, empties the recorder's state before each test, and destroys the test's windows
// afterwards.
class Windows : public ::testing::Test {
  protected:
    // Passing 1 to setenv overwrites any GLIMMER_WSI already set, so these tests run headless even
    // where the xvfb fixture has set sdl.
    static void SetUpTestSuite() { setenv("GLIMMER_WSI", "headless", 1); }
    void SetUp() override {
        // Log and Answer are process-wide statics in recorder.h. Without this reset, an earlier
        // test's messages would match Received and Sequence, and its answer function would keep
        // handling messages.
        Log().clear();
        Answer() = nullptr;
    }
    void TearDown() override {
        // A test may already have destroyed its own window, or stored a null handle from a refused
        // creation; IsWindow skips both.
        for (HWND h : made_)
            if (IsWindow(h)) DestroyWindow(h);
        // Drains what the destruction left queued so it cannot reach the next test's log. WM_QUIT
        // is taken off the queue but not dispatched.
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            if (m.message != WM_QUIT) DispatchMessageA(&m);
    }

    // A window made the way the program makes its main window: client size
    // grown by AdjustWindowRect for the style, default position, not shown.
    HWND MakeMain(int clientW, int clientH, DWORD style = WS_OVERLAPPEDWINDOW) {
        // Worked example: a 320 x 200 client with WS_OVERLAPPEDWINDOW grows to (-8, -31, 328,
        // 208), a window of 336 x 239.
        RECT r{0, 0, clientW, clientH};
        AdjustWindowRect(&r, style, FALSE);
        HWND h = CreateWindowExA(0, RecordingClass(), "main", style, CW_USEDEFAULT, CW_USEDEFAULT,
                                 r.right - r.left, r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
        // Pushed even when null; TearDown's IsWindow check skips it.
        made_.push_back(h);
        return h;
    }

    static SIZE Client(HWND h) {
        RECT c{};
        GetClientRect(h, &c);
        // Subtracting left and top keeps the size right even though a client rectangle starts at
        // (0, 0).
        return SIZE{c.right - c.left, c.bottom - c.top};
    }

    std::vector<HWND> made_;
};

TEST(AdjustWindowRect, FramesFollowTheStyle) {
    struct Case {
        DWORD style, exStyle;
        BOOL menu;
        // Each expected rectangle gives the frame on every side. For example, the overlapped
        // window adds 8 at the left, right and bottom and 31 at the top, and a menu adds 20 more
        // at the top.
        RECT expected; // grown from (0, 0, 100, 100)
    };
    const Case cases[] = {
        {WS_OVERLAPPEDWINDOW, 0, FALSE, {-8, -31, 108, 108}},
        {WS_OVERLAPPEDWINDOW, 0, TRUE, {-8, -51, 108, 108}},
        {WS_CAPTION | WS_SYSMENU, 0, FALSE, {-3, -26, 103, 103}},
        {WS_POPUP | WS_VISIBLE | WS_SYSMENU, 0, FALSE, {0, 0, 100, 100}},
        {WS_POPUP | WS_BORDER, 0, FALSE, {-1, -1, 101, 101}},
        {WS_POPUP, WS_EX_CLIENTEDGE, FALSE, {-2, -2, 102, 102}},
    };
    for (const Case& c : cases) {
        RECT r{0, 0, 100, 100};
        // The Ex form is needed because the last case sets an extended style, which
        // AdjustWindowRect cannot take.
        ASSERT_TRUE(AdjustWindowRectEx(&r, c.style, c.menu, c.exStyle));
        // std::hex shows which case failed by its style value.
        EXPECT_EQ(r.left, c.expected.left) << std::hex << c.style;
        EXPECT_EQ(r.top, c.expected.top) << std::hex << c.style;
        EXPECT_EQ(r.right, c.expected.right) << std::hex << c.style;
        EXPECT_EQ(r.bottom, c.expected.bottom) << std::hex << c.style;
    }
    // A null rectangle makes the call fail instead of being written through.
    EXPECT_FALSE(AdjustWindowRect(nullptr, WS_OVERLAPPEDWINDOW, FALSE));
}

TEST_F(Windows, CreationGivesTheRequestedClientSizeAndTheUsualMessages) {
    HWND h = MakeMain(320, 200);
    ASSERT_TRUE(h);
    EXPECT_EQ(Client(h).cx, 320);
    EXPECT_EQ(Client(h).cy, 200);
    RECT w;
    ASSERT_TRUE(GetWindowRect(h, &w));
    EXPECT_EQ(w.right - w.left, 336);
    EXPECT_EQ(w.bottom - w.top, 239);
    POINT origin{0, 0};
    ClientToScreen(h, &origin);
    // The client origin sits inside the frame by the left and top widths from the table above: 8
    // and 31.
    EXPECT_EQ(origin.x, w.left + 8);
    EXPECT_EQ(origin.y, w.top + 31);

    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE)), static_cast<DWORD>(WS_OVERLAPPEDWINDOW));
    EXPECT_FALSE(IsWindowVisible(h));
    // WM_SHOWWINDOW is in the filter but not expected, because the window is created without being
    // shown. WM_GETMINMAXINFO comes before WM_NCCREATE.
    EXPECT_EQ(Sequence(h, {WM_GETMINMAXINFO, WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW}),
              (std::vector<UINT>{WM_GETMINMAXINFO, WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE}));
    auto size = Received(h, WM_SIZE);
    // This is the WM_SIZE sent during creation. Its lParam packs the client width in the low word
    // and the height in the high word.
    EXPECT_EQ(size[0].wParam, static_cast<WPARAM>(SIZE_RESTORED));
    EXPECT_EQ(LOWORD(size[0].lParam), 320);
    EXPECT_EQ(HIWORD(size[0].lParam), 200);
    char title[16];
    // The count returned leaves out the terminating null: 4 for "main".
    EXPECT_EQ(GetWindowTextA(h, title, sizeof title), 4);
    EXPECT_STREQ(title, "main");
}

TEST_F(Windows, CreateFailsWhenTheProcedureRefusesIt) {
    // Only WM_CREATE is claimed as handled, so its -1 refuses the creation; every other message
    // still goes to DefWindowProcA.
    Answer() = [](HWND, UINT msg, WPARAM, LPARAM, bool* handled) -> LRESULT {
        *handled = msg == WM_CREATE;
        return -1;
    };
    HWND h = MakeMain(100, 100);
    EXPECT_EQ(h, nullptr);
    // With h null, the refused window's handle is known only from the log, whose first entry
    // belongs to it.
    ASSERT_FALSE(Log().empty());
    EXPECT_FALSE(IsWindow(Log()[0].hwnd));
    // After the refused WM_CREATE, the window is torn down through WM_DESTROY and WM_NCDESTROY.
    EXPECT_EQ(Sequence(Log()[0].hwnd, {WM_CREATE, WM_DESTROY, WM_NCDESTROY}),
              (std::vector<UINT>{WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
}

TEST_F(Windows, StyleSwitchToFullScreenAndBack) {
    HWND h = MakeMain(320, 200);
    RECT windowed;
    GetWindowRect(h, &windowed);
    DWORD saved = static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE));

    // Full-screen: popup style, the window covering the mode.
    SetWindowLongA(h, GWL_STYLE, static_cast<LONG>(0x90080000u));
    // The style is read back bit for bit as it was set.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE)), 0x90080000u);
    EXPECT_TRUE(IsWindowVisible(h));
    // HWND_TOPMOST is what sets WS_EX_TOPMOST below. With this style, the 640 x 480 window
    // rectangle is also the client size.
    ASSERT_TRUE(SetWindowPos(h, HWND_TOPMOST, 0, 0, 640, 480, SWP_SHOWWINDOW));
    EXPECT_EQ(Client(h).cx, 640);
    EXPECT_EQ(Client(h).cy, 480);
    EXPECT_EQ(LOWORD(Received(h, WM_SIZE).back().lParam), 640);
    EXPECT_EQ(GetWindowLongA(h, GWL_EXSTYLE) & WS_EX_TOPMOST, WS_EX_TOPMOST);

    // Back to windowed: saved style, saved rectangle.
    SetWindowLongA(h, GWL_STYLE, static_cast<LONG>(saved));
    // HWND_NOTOPMOST is needed to clear WS_EX_TOPMOST. The saved rectangle, together with the
    // saved style, gives back the 320 x 200 client.
    ASSERT_TRUE(SetWindowPos(h, HWND_NOTOPMOST, windowed.left, windowed.top, windowed.right - windowed.left,
                             windowed.bottom - windowed.top, SWP_SHOWWINDOW));
    EXPECT_EQ(Client(h).cx, 320);
    EXPECT_EQ(Client(h).cy, 200);
    EXPECT_EQ(GetWindowLongA(h, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    auto last = Received(h, WM_SIZE).back();
    EXPECT_EQ(LOWORD(last.lParam), 320);
    EXPECT_EQ(HIWORD(last.lParam), 200);
    // Changing GWL_STYLE through SetWindowLongA is announced to the procedure with
    // WM_STYLECHANGED.
    EXPECT_FALSE(Received(h, WM_STYLECHANGED).empty());
}

TEST_F(Windows, OverlappedWindowsKeepTheMinimumTrackingSize) {
    // The program asks for 100 x 100 at least; popups are not held to it.
    Answer() = [](HWND, UINT msg, WPARAM, LPARAM lp, bool* handled) -> LRESULT {
        // Returning with handled left false lets DefWindowProcA answer every message except
        // WM_GETMINMAXINFO.
        if (msg != WM_GETMINMAXINFO) return 0;
        reinterpret_cast<MINMAXINFO*>(lp)->ptMinTrackSize = POINT{100, 100};
        *handled = true;
        return 0;
    };
    // A 20 x 10 client needs a 36 x 49 window, which is below the 100 x 100 minimum, so creation
    // clamps both sides to 100.
    HWND h = MakeMain(20, 10);
    RECT r;
    GetWindowRect(h, &r);
    EXPECT_EQ(r.right - r.left, 100);
    EXPECT_EQ(r.bottom - r.top, 100);
    // The width of 50 is raised to the minimum, while the height of 300, already above it, is
    // kept.
    SetWindowPos(h, nullptr, 0, 0, 50, 300, SWP_NOMOVE | SWP_NOZORDER);
    GetWindowRect(h, &r);
    EXPECT_EQ(r.right - r.left, 100);
    EXPECT_EQ(r.bottom - r.top, 300);
    SetWindowLongA(h, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_VISIBLE));
    // Once the popup style is set, no frame and no minimum apply, so the 50 x 40 window is also
    // the client size.
    SetWindowPos(h, nullptr, 0, 0, 50, 40, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(Client(h).cx, 50);
    EXPECT_EQ(Client(h).cy, 40);
}

TEST_F(Windows, RepositioningWithoutAChangeSendsNoSize) {
    HWND h = MakeMain(320, 200);
    RECT r;
    GetWindowRect(h, &r);
    size_t before = Received(h, WM_SIZE).size();
    // The first call repeats the current rectangle. The second moves the window 10 to the right
    // with SWP_NOSIZE. Neither call changes the size, so no WM_SIZE is added, but the move still
    // sends WM_MOVE.
    SetWindowPos(h, HWND_NOTOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_SHOWWINDOW);
    SetWindowPos(h, nullptr, r.left + 10, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_EQ(Received(h, WM_SIZE).size(), before);
    EXPECT_FALSE(Received(h, WM_MOVE).empty());
}

TEST_F(Windows, MinimiseMaximiseRestore) {
    HWND h = MakeMain(320, 200);
    ShowWindow(h, SW_SHOWNORMAL);
    // Each step holds a show command, the expected minimised and maximised states, and the WM_SIZE
    // type it should produce.
    struct Step {
        int cmd;
        BOOL iconic, zoomed;
        WPARAM sizeType;
    };
    const Step steps[] = {
        {SW_MINIMIZE, TRUE, FALSE, SIZE_MINIMIZED},
        {SW_RESTORE, FALSE, FALSE, SIZE_RESTORED},
        {SW_MAXIMIZE, FALSE, TRUE, SIZE_MAXIMIZED},
        {SW_RESTORE, FALSE, FALSE, SIZE_RESTORED},
    };
    for (const Step& s : steps) {
        ShowWindow(h, s.cmd);
        EXPECT_EQ(IsIconic(h), s.iconic) << s.cmd;
        EXPECT_EQ(IsZoomed(h), s.zoomed) << s.cmd;
        auto last = Received(h, WM_SIZE).back();
        EXPECT_EQ(last.wParam, s.sizeType) << s.cmd;
        // Minimised gives lParam 0, and restored gives the created client size back. Maximised
        // gives the screen width and the screen height less one caption height.
        LPARAM expected = s.sizeType == SIZE_MINIMIZED ? 0
                          : s.sizeType == SIZE_RESTORED
                              ? MAKELPARAM(320, 200)
                              : MAKELPARAM(GetSystemMetrics(SM_CXSCREEN),
                                           GetSystemMetrics(SM_CYSCREEN) - GetSystemMetrics(SM_CYCAPTION));
        EXPECT_EQ(last.lParam, expected) << s.cmd;
    }
    // After the last restore, neither the minimise nor the maximise style bit is left set.
    EXPECT_EQ(GetWindowLongA(h, GWL_STYLE) & (WS_MINIMIZE | WS_MAXIMIZE), 0);
}

TEST_F(Windows, MenuBarTakesClientSpaceAndGoesWithTheWindow) {
    HWND h = MakeMain(320, 200);
    HMENU menu = CreateMenu();
    ASSERT_TRUE(AppendMenuA(menu, MF_STRING, 40002, "&Change device"));
    ASSERT_TRUE(AppendMenuA(menu, MF_STRING, 40006, "E&xit"));
    ASSERT_TRUE(SetMenu(h, menu));
    EXPECT_EQ(GetMenu(h), menu);
    // Setting the menu keeps the window rectangle, so the menu bar's height comes out of the
    // client area.
    EXPECT_EQ(Client(h).cy, 200 - GetSystemMetrics(SM_CYMENU));

    // CheckMenuItem returns the previous state. Item 40006 goes from unchecked to checked and
    // back. Position 1 is that same second item, which is unchecked again at that point.
    EXPECT_EQ(CheckMenuItem(menu, 40006, MF_BYCOMMAND | MF_CHECKED), static_cast<DWORD>(MF_UNCHECKED));
    EXPECT_EQ(CheckMenuItem(menu, 40006, MF_BYCOMMAND | MF_UNCHECKED), static_cast<DWORD>(MF_CHECKED));
    EXPECT_EQ(CheckMenuItem(menu, 1, MF_BYPOSITION | MF_CHECKED), static_cast<DWORD>(MF_UNCHECKED));
    EXPECT_EQ(GetMenuState(menu, 40006, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
    // An unknown command id returns -1.
    EXPECT_EQ(CheckMenuItem(menu, 12345, MF_BYCOMMAND), static_cast<DWORD>(-1));

    // Taken off for full-screen, put back for windowed.
    ASSERT_TRUE(SetMenu(h, nullptr));
    EXPECT_EQ(Client(h).cy, 200);
    ASSERT_TRUE(SetMenu(h, menu));
    DestroyWindow(h);
    // The menu was attached when the window was destroyed, so it went with the window, and this
    // call fails with an invalid handle.
    EXPECT_FALSE(DestroyMenu(menu)); // destroyed with its window
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));
}

TEST_F(Windows, ShowingActivatesAndHidingDeactivates) {
    HWND h = MakeMain(320, 200);
    ShowWindow(h, SW_SHOWNORMAL);
    EXPECT_EQ(GetActiveWindow(), h);
    EXPECT_EQ(GetFocus(), h);
    auto app = Received(h, WM_ACTIVATEAPP);
    ASSERT_FALSE(app.empty());
    EXPECT_EQ(app.back().wParam, static_cast<WPARAM>(TRUE));
    // Activation of the application comes first, then activation of the window, then the keyboard
    // focus.
    EXPECT_EQ(Sequence(h, {WM_ACTIVATEAPP, WM_ACTIVATE, WM_SETFOCUS}),
              (std::vector<UINT>{WM_ACTIVATEAPP, WM_ACTIVATE, WM_SETFOCUS}));
    EXPECT_EQ(LOWORD(Received(h, WM_ACTIVATE).back().wParam), WA_ACTIVE);

    ShowWindow(h, SW_HIDE);
    EXPECT_EQ(LOWORD(Received(h, WM_ACTIVATE).back().wParam), WA_INACTIVE);
    EXPECT_EQ(GetActiveWindow(), nullptr);
    EXPECT_FALSE(IsWindowVisible(h));
}

TEST_F(Windows, ChildRectanglesAreRelativeToTheParentClientArea) {
    HWND parent = MakeMain(400, 300);
    // A child's menu argument is its control id, which GetDlgItem finds.
    HWND child = CreateWindowExA(0, RecordingClass(), "", WS_CHILD | WS_VISIBLE, 10, 20, 50, 40, parent,
                                 reinterpret_cast<HMENU>(1035), nullptr, nullptr);
    ASSERT_TRUE(child);
    EXPECT_EQ(GetDlgItem(parent, 1035), child);
    EXPECT_EQ(GetParent(child), parent);
    POINT origin{0, 0};
    ClientToScreen(parent, &origin);
    RECT r;
    GetWindowRect(child, &r);
    // The child is placed relative to the parent's client origin, not to the parent's outer
    // corner.
    EXPECT_EQ(r.left, origin.x + 10);
    EXPECT_EQ(r.top, origin.y + 20);
    EXPECT_EQ(r.right - r.left, 50);
    POINT p{r.left, r.top};
    // With no frame on the child, its window corner is also its client origin.
    ScreenToClient(child, &p);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    // WS_VISIBLE on the child is not enough, because IsWindowVisible also needs every ancestor to
    // be shown.
    EXPECT_FALSE(IsWindowVisible(child)); // its parent is hidden
    DestroyWindow(parent);
    // Destroying the parent also destroys its children.
    EXPECT_FALSE(IsWindow(child));
}

TEST_F(Windows, ClassesAreUniqueAndCaseInsensitive) {
    // RecordingClass registers the class only once, through its static, so calling it here makes
    // sure the class exists whatever order the tests run in.
    RecordingClass();
    WNDCLASSA wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = "glimmertestrecorder";
    // The lowercase name collides with the registered one, because class names compare without
    // regard to case.
    EXPECT_EQ(RegisterClassA(&wc), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
    // The uppercase spelling finds the same class.
    HWND h = CreateWindowExA(0, "GLIMMERTESTRECORDER", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                             nullptr);
    made_.push_back(h);
    EXPECT_TRUE(IsWindow(h));
}

TEST_F(Windows, CursorDisplayCountAndStockCursors) {
    // The program counts down until the cursor hides and up until it shows.
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_EQ(ShowCursor(FALSE), -2);
    EXPECT_EQ(ShowCursor(TRUE), -1);
    EXPECT_EQ(ShowCursor(TRUE), 0);
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    EXPECT_NE(arrow, nullptr);
    // Stock cursors are shared: loading the arrow twice gives one handle, while the hand is a
    // different one.
    EXPECT_EQ(LoadCursorA(nullptr, IDC_ARROW), arrow);
    EXPECT_NE(LoadCursorA(nullptr, IDC_HAND), arrow);
    SetCursor(arrow);
    // SetCursor returns the cursor that was set before.
    EXPECT_EQ(SetCursor(nullptr), arrow);
}

} // namespace
