// The application's keys on a real window of the Xvfb fixture, pressed by another
// X client: test, mode, profile and precision switching, gamma held down, and
// camera motion from an arrow key.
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

    // Held keys repeat at the poll rate: gamma rises while "1" is down.
    const float gamma = app.m_fGamma;
    Xdotool({"keydown", "--window", xid, "1"});
    Drive(
        app, [] { return false; }, 500);
    Xdotool({"keyup", "--window", xid, "1"});
    Drive(
        app, [] { return false; }, 100);
    EXPECT_GT(app.m_fGamma, gamma + 0.5f);
    EXPECT_LT(app.m_fGamma, gamma + 2.5f);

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

    SendMessageA(app.m_hMainWnd, WM_CLOSE, 0, 0);
}
