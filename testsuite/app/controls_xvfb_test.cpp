// The application's keys on a real window of the Xvfb fixture, pressed by another
// X client: test switching (keypad and main row), mode, profile and precision
// switching, gamma held down, camera motion from an arrow key, and the notice
// Print Screen shows.
#include "benchmark_app.h"
#include "scene_object.h"
#include "startup.h"

#include "temp_dir.h"
#include "xdotool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <unistd.h>

// Xlib's macros after every other header.
#include "x11_capture.h"

namespace fs = std::filesystem;

namespace {
void LinkRunFiles(const fs::path& to) {
    for (const auto& entry : fs::directory_iterator(GLIMMER_RUN_DIR)) {
        const std::string name = entry.path().filename().string();
        if (name == "data.dat" || entry.path().extension() == ".fx" || entry.path().extension() == ".fxh")
            fs::copy_file(entry.path(), to / name);
    }
}

// The program with the launch dialog left out: a deactivation asks the framework
// for the dialog (device change), which this test answers by resuming at once.
class InteractiveApp : public BenchmarkApp {
  public:
    LRESULT HandleMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override {
        if (uMsg == WM_COMMAND && LOWORD(wParam) == IDM_CHANGEDEVICE) {
            Pause(false);
            return 0;
        }
        return BenchmarkApp::HandleMessage(hWnd, uMsg, wParam, lParam);
    }
};

// Runs the program's loop body (messages, then one frame) until done() or the wait ends.
bool Drive(BenchmarkApp& app, const std::function<bool()>& done, int maxMs = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
    for (;;) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        app.Render3DFrame();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        usleep(2000);
    }
}
} // namespace

TEST(ControlsOnXvfb, KeysSwitchTestsModesProfilesAndMoveTheCamera) {
    const char* display = getenv("DISPLAY");
    ASSERT_TRUE(display && *display) << "needs the xvfb fixture's DISPLAY";
    ScopedTempDir dir;
    LinkRunFiles(dir.path());

    static InteractiveApp app;
    app.m_nArgShader = 0;
    app.m_nArgWidth = 640;
    app.m_nArgHeight = 480;
    app.m_nArgGamma = 2;
    ValidateArguments(app);
    app.m_bPreferFullscreen = false;
    // An unattended start skips the dialog and the device change toggles the
    // mode: starting from "fullscreen" gives a window, which the X server can show.
    app.m_bWindowed = false;
    setenv("GLIMMER_MSGBOX_ANSWER", "1", 1);
    ASSERT_EQ(app.CreateApplication(GetModuleHandleA(nullptr)), S_OK);
    // Interactive from here on: no run starts by itself (run mode 2 is neither a
    // benchmark nor a picture-quality run).
    app.m_nArgRunMode = 2;

    const std::string xid = Xdotool({"search", "--sync", "--name", "^Glimmerfen v2\\.1"});
    Xdotool({"windowfocus", "--sync", xid});
    ASSERT_TRUE(Drive(app, [&] { return GetForegroundWindow() == app.m_hMainWnd; }));
    Drive(
        app, [] { return false; }, 300);
    ASSERT_EQ(app.m_nCurrentTest, 1);

    auto key = [&](const char* name) { Xdotool({"key", "--window", xid, name}); };

    key("KP_Add");
    EXPECT_TRUE(Drive(app, [&] { return app.m_nCurrentTest == 2; }));
    // The main row's "=", "+" (Shift and "=") and "-" change the test too.
    key("equal");
    EXPECT_TRUE(Drive(app, [&] { return app.m_nCurrentTest == 3; }));
    key("plus");
    EXPECT_TRUE(Drive(app, [&] { return app.m_nCurrentTest == 4; }));
    key("minus");
    EXPECT_TRUE(Drive(app, [&] { return app.m_nCurrentTest == 3; }));
    key("KP_Subtract");
    EXPECT_TRUE(Drive(app, [&] { return app.m_nCurrentTest == 2; }));
    key("h");
    EXPECT_TRUE(Drive(app, [&] { return g_nHdrMode == 1; }));
    key("s");
    EXPECT_TRUE(Drive(app, [&] { return g_nShadowMode == 1 && g_nHdrMode == 0; }));
    key("s");
    EXPECT_TRUE(Drive(app, [&] { return g_nShadowMode == 2; }));
    key("s");
    EXPECT_TRUE(Drive(app, [&] { return g_nShadowMode == 0; }));
    key("F6");
    EXPECT_TRUE(Drive(app, [&] { return app.m_nShaderProfile == 127; }));
    key("F10");
    EXPECT_TRUE(Drive(app, [&] { return app.m_nShaderProfile == 255; }));
    key("F9");
    EXPECT_TRUE(Drive(app, [&] { return app.m_nShaderProfile == 127; }));
    key("l");
    EXPECT_TRUE(Drive(app, [&] { return !app.m_bAnimateLight; }));

    // Held keys repeat at the poll rate: gamma rises step by step while "1" is
    // down (however slowly frames come on a loaded machine), and stops with it.
    const float gamma = app.m_fGamma;
    Xdotool({"keydown", "--window", xid, "1"});
    EXPECT_TRUE(Drive(
        app, [&] { return app.m_fGamma > gamma + 0.45f; }, 8000));
    Xdotool({"keyup", "--window", xid, "1"});
    Drive(
        app, [] { return false; }, 300);
    const float released = app.m_fGamma;
    EXPECT_LT(released, gamma + 2.5f);
    Drive(
        app, [] { return false; }, 300);
    EXPECT_FLOAT_EQ(app.m_fGamma, released) << "gamma still rises after the key was released";

    // The Up arrow moves the camera forward.
    const D3DXVECTOR3 before = *app.m_pCamera->GetPosition();
    Xdotool({"keydown", "--window", xid, "Up"});
    Drive(
        app, [] { return false; }, 400);
    Xdotool({"keyup", "--window", xid, "Up"});
    Drive(
        app, [] { return false; }, 100);
    const D3DXVECTOR3 after = *app.m_pCamera->GetPosition();
    const D3DXVECTOR3 moved = after - before;
    EXPECT_GT(D3DXVec3Length(&moved), 0.01f);

    // Print Screen saves a picture and says so on screen, with the file's name.
    Xdotool({"key", "--window", xid, "Print"});
    ASSERT_TRUE(Drive(app, [&] { return app.m_szNotice[0] != '\0'; }));
    const std::string notice = app.m_szNotice;
    ASSERT_EQ(notice.rfind("saved pic_", 0), 0u) << notice;
    EXPECT_TRUE(fs::exists(dir.path() / notice.substr(6))) << notice;
    Drive(
        app, [] { return false; }, 300);
    RECT client{};
    GetClientRect(app.m_hMainWnd, &client);
    POINT origin{0, 0};
    ClientToScreen(app.m_hMainWnd, &origin);
    X11Picture shot = CaptureScreen(origin.x, origin.y, client.right, client.bottom);
    ASSERT_GT(shot.width, 0);
    const std::string out = std::string(GLIMMER_BINARY_DIR) + "/controls_print_screen_notice.png";
    EXPECT_TRUE(SavePng(shot, out)) << out;
    RecordProperty("screenshot", out);
    // The notice sits on a dark band in the lower half, in yellow: count its pixels
    // there. The window shows the display ramp ("DAC" gamma), which lifts the
    // blue of the yellow too: yellow is red and green high, blue well below them.
    int yellow = 0;
    for (int y = shot.height / 2; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const uint8_t* p = shot.At(x, y);
            yellow += p[0] > 200 && p[1] > 200 && p[2] + 60 < p[0];
        }
    EXPECT_GT(yellow, 200) << "no notice on screen, see " << out;
    // It goes after a few seconds.
    EXPECT_TRUE(Drive(
        app, [&] { return app.m_szNotice[0] == '\0'; }, 6000));

    SendMessageA(app.m_hMainWnd, WM_CLOSE, 0, 0);
}
