// The framework's pause count and its message handler without a device:
// activation, size and menu messages, the change-device command in an
// unattended run, and the re-entry and start-up guards of Pause.
#include <gtest/gtest.h>

#include <windows.h>

#include "app_framework.h"
#include "app_timer.h"
#include "temp_dir.h"

#include <cstdlib>

namespace {

// The framework's own forwarding, for the window under test.
LRESULT CALLBACK ForwardingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (g_pApp && g_pApp->m_hMainWnd == h) return g_pApp->HandleMessage(h, m, w, l);
    return DefWindowProcA(h, m, w, l);
}

class FrameworkMessages : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("GLIMMER_WSI", "headless", 1);
        WNDCLASSA wc = {};
        wc.lpfnWndProc = ForwardingProc;
        wc.lpszClassName = "framework-messages";
        RegisterClassA(&wc);
        hwnd = CreateWindowA("framework-messages", "", WS_OVERLAPPEDWINDOW, 0, 0, 200, 150, nullptr, nullptr,
                             nullptr, nullptr);
        ASSERT_NE(hwnd, nullptr);
        app.m_hMainWnd = hwnd;
    }
    void TearDown() override {
        app.m_hMainWnd = nullptr;
        if (hwnd) DestroyWindow(hwnd);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    LRESULT Send(UINT msg, WPARAM w = 0, LPARAM l = 0) { return app.HandleMessage(hwnd, msg, w, l); }
    // Messages the handler posted, in order.
    std::vector<std::pair<UINT, WPARAM>> Posted() {
        std::vector<std::pair<UINT, WPARAM>> out;
        MSG msg;
        while (PeekMessageA(&msg, hwnd, 0, 0, PM_REMOVE))
            if (msg.message == WM_COMMAND || msg.message == WM_CLOSE)
                out.emplace_back(msg.message, msg.wParam);
        return out;
    }
    void Start() {
        app.m_bStarted = true;
        app.Pause(false);
        ASSERT_EQ(g_nPauseCount, 0);
    }

    ScopedTempDir dir;
    AppFramework app;
    HWND hwnd = nullptr;
};

TEST_F(FrameworkMessages, ConstructionPausesAndTheFirstResumeWaitsForTheStart) {
    EXPECT_EQ(g_pApp, &app);
    EXPECT_EQ(g_nPauseCount, 1);
    EXPECT_FALSE(app.m_bRunning);
    app.Pause(false); // not started yet: ignored
    EXPECT_EQ(g_nPauseCount, 1);
    EXPECT_FALSE(app.m_bRunning);
    Start();
    EXPECT_TRUE(app.m_bRunning);
    app.Pause(false); // never below zero
    EXPECT_EQ(g_nPauseCount, 0);
    EXPECT_TRUE(app.m_bRunning);
}

TEST_F(FrameworkMessages, PausesCountAndStopTheClock) {
    Start();
    app.Pause(true);
    app.Pause(true);
    EXPECT_EQ(g_nPauseCount, 2);
    const float stopped = AppTimer(TIMER_GETAPPTIME);
    Sleep(30);
    EXPECT_EQ(AppTimer(TIMER_GETAPPTIME), stopped) << "the application clock stands while paused";
    app.Pause(false);
    EXPECT_FALSE(app.m_bRunning);
    app.Pause(false);
    EXPECT_TRUE(app.m_bRunning);
    Sleep(30);
    EXPECT_GT(AppTimer(TIMER_GETAPPTIME), stopped);
}

// Each message with the pause count and flags it leaves behind.
TEST_F(FrameworkMessages, ActivationSizeAndMenuMessagesPauseInPairs) {
    Start();
    struct Step {
        const char* name;
        UINT msg;
        WPARAM w;
        int count;
        bool iconic, zoomed;
    };
    const Step steps[] = {
        {"deactivate window", WM_ACTIVATE, WA_INACTIVE, 1, false, false},
        {"activate window", WM_ACTIVATE, WA_ACTIVE, 0, false, false},
        {"enter size-move", WM_ENTERSIZEMOVE, 0, 1, false, false},
        {"exit size-move", WM_EXITSIZEMOVE, 0, 0, false, false},
        {"enter menu", WM_ENTERMENULOOP, 0, 1, false, false},
        {"exit menu", WM_EXITMENULOOP, 0, 0, false, false},
        {"minimise", WM_SIZE, SIZE_MINIMIZED, 1, true, false},
        {"maximise from minimised", WM_SIZE, SIZE_MAXIMIZED, 0, false, true},
        {"restore from maximised", WM_SIZE, SIZE_RESTORED, 0, false, false},
        {"minimise again", WM_SIZE, SIZE_MINIMIZED, 1, true, false},
        {"restore from minimised", WM_SIZE, SIZE_RESTORED, 0, false, false},
        {"restore when neither", WM_SIZE, SIZE_RESTORED, 0, false, false},
        {"application activated", WM_ACTIVATEAPP, 1, 0, false, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        Send(s.msg, s.w);
        EXPECT_EQ(g_nPauseCount, s.count);
        EXPECT_EQ(app.m_bRunning, s.count == 0);
        EXPECT_EQ(app.m_bIconic, s.iconic);
        EXPECT_EQ(app.m_bZoomed, s.zoomed);
    }
    EXPECT_TRUE(Posted().empty());
}

TEST_F(FrameworkMessages, DeactivatingAnUnattendedRunClosesIt) {
    app.m_bAutoRun = true;
    // Before the start the change-device command does nothing.
    EXPECT_EQ(Send(WM_COMMAND, IDM_CHANGEDEVICE), 0);
    EXPECT_TRUE(Posted().empty());
    Start();
    Send(WM_ACTIVATEAPP, 0);
    EXPECT_EQ(g_nPauseCount, 1);
    auto posted = Posted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0],
              std::make_pair(static_cast<UINT>(WM_COMMAND), static_cast<WPARAM>(IDM_CHANGEDEVICE)));
    // The command (as the message loop dispatches it) pauses once more and closes.
    EXPECT_EQ(Send(WM_COMMAND, IDM_CHANGEDEVICE), 0);
    EXPECT_EQ(g_nPauseCount, 2);
    posted = Posted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].first, static_cast<UINT>(WM_CLOSE));
}

TEST_F(FrameworkMessages, FullScreenAnswersWithoutTheDefaultHandling) {
    Start();
    app.m_bWindowed = false;
    EXPECT_EQ(Send(WM_NCHITTEST), HTCLIENT);
    EXPECT_EQ(Send(WM_SYSKEYDOWN, VK_MENU), 1);
    EXPECT_EQ(Send(WM_SYSCOMMAND, SC_KEYMENU), 1);
    EXPECT_EQ(Send(WM_SYSCOMMAND, SC_MONITORPOWER | 2), 1);
    EXPECT_EQ(Send(WM_POWERBROADCAST, PBT_APMQUERYSUSPEND), TRUE);
    MINMAXINFO info = {};
    Send(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 100);
    EXPECT_EQ(info.ptMinTrackSize.y, 100);
    EXPECT_EQ(Send(WM_COMMAND, IDM_EXIT), 0); // sends WM_CLOSE: the window is gone
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(app.m_hMainWnd, nullptr);
    hwnd = nullptr;
}

// A minimised window comes back while the device is full-screen (the dialog
// chose full-screen; the window has the popup style, so its client area is its
// whole frame): the windowed rectangles and the back-buffer size stay as they
// were, so a later windowed device gets the windowed client size, not the frame.
TEST_F(FrameworkMessages, RestoringAFullScreenWindowKeepsTheWindowedSizes) {
    Start();
    app.m_bWindowed = true;
    GetWindowRect(hwnd, &app.m_rcWindow);
    GetClientRect(hwnd, &app.m_rcClient);
    const RECT client = app.m_rcClient, window = app.m_rcWindow;
    ASSERT_LT(client.right, window.right - window.left);
    app.m_PresentParams.BackBufferWidth = 640;
    app.m_PresentParams.BackBufferHeight = 480;
    Send(WM_SIZE, SIZE_MINIMIZED);
    app.m_bWindowed = false;
    SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_VISIBLE | WS_SYSMENU));
    Send(WM_SIZE, SIZE_RESTORED);
    EXPECT_FALSE(app.m_bIconic);
    EXPECT_EQ(g_nPauseCount, 0);
    EXPECT_EQ(app.m_rcClient.right, client.right);
    EXPECT_EQ(app.m_rcClient.bottom, client.bottom);
    EXPECT_EQ(app.m_PresentParams.BackBufferWidth, 640u);
    EXPECT_EQ(app.m_PresentParams.BackBufferHeight, 480u);
}

// A warning report pauses and shows a box (answered on stderr here); a fatal
// one shows nothing, ends the start and closes; later reports are ignored.
TEST_F(FrameworkMessages, ErrorReportsPauseWarnAndCloseOnce) {
    Start();
    EXPECT_EQ(app.ReportAppError(D3DAPPERR_MEDIANOTFOUND, APPERR_WARNING), D3DAPPERR_MEDIANOTFOUND);
    EXPECT_EQ(g_nPauseCount, 1);
    EXPECT_FALSE(app.m_bFatalError);
    EXPECT_EQ(app.ReportAppError(D3DERR_DRIVERINTERNALERROR, APPERR_WARNING), D3DERR_DRIVERINTERNALERROR);
    EXPECT_TRUE(app.m_bFatalError) << "a driver-internal error is always fatal";
    EXPECT_FALSE(app.m_bStarted);
    EXPECT_EQ(app.m_hMainWnd, nullptr) << "closed";
    hwnd = nullptr;
    const int count = g_nPauseCount;
    EXPECT_EQ(app.ReportAppError(E_FAIL, APPERR_WARNING), E_FAIL);
    EXPECT_EQ(g_nPauseCount, count) << "ignored after a fatal report";
    EXPECT_EQ(app.Initialize3DEnvironment(), E_FAIL);
}

} // namespace
