// The display path of the program on the Xvfb fixture's 1280 x 1024 screen,
// checked with what the X server shows: the launch dialog's choices reach a
// full-screen device that covers the screen (with a window manager, as on a
// desktop), a smaller full-screen size is scaled to the screen with black bars,
// and "DAC" gamma shows in a window while the front buffer and saved pictures
// stay as drawn. Screenshots are left in the build folder.
#include <gtest/gtest.h>

#include "benchmark_app.h"
#include "debug_log.h"
#include "launch_dialog.h"
#include "report.h"
#include "startup.h"

#include "temp_dir.h"
#include "xdotool.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <thread>
#include <unistd.h>

// Xlib last: its macros (None, Bool, Status) would break the headers above.
#include "window_manager.h"
#include "x11_capture.h"

namespace fs = std::filesystem;

namespace {

const char kMainTitle[] = "Glimmerfen v2.1 - DirectX 9.0 HLSL Pixel Shader Benchmark";

void CopyRunFiles(const fs::path& to) {
    for (const auto& entry : fs::directory_iterator(GLIMMER_RUN_DIR)) {
        const std::string name = entry.path().filename().string();
        if (name == "data.dat" || entry.path().extension() == ".fx" || entry.path().extension() == ".fxh")
            fs::copy_file(entry.path(), to / name);
    }
}

void Wait(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The program with the launch dialog kept to the start: once running, a
// deactivation (which asks for the dialog) resumes at once.
class DisplayApp : public BenchmarkApp {
  public:
    bool started = false;
    LRESULT HandleMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override {
        if (started && uMsg == WM_COMMAND && LOWORD(wParam) == IDM_CHANGEDEVICE) {
            Pause(false);
            return 0;
        }
        return BenchmarkApp::HandleMessage(hWnd, uMsg, wParam, lParam);
    }
};

// The program's loop body (messages, then one frame) until done() or the wait ends.
bool Drive(BenchmarkApp& app, const std::function<bool()>& done, int maxMs = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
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

// Opens a drop-down list with its label's Alt key and walks to the entry with
// this text, as a user at the keyboard does.
void Choose(HWND dlg, int id, const char* alt, const std::string& text) {
    HWND combo = GetDlgItem(dlg, id);
    const int count = static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0));
    int target = -1;
    std::string offered;
    for (int i = 0; i < count; ++i) {
        char entry[256] = {};
        SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(entry));
        offered += std::string(entry) + "; ";
        if (text == entry) target = i;
    }
    ASSERT_GE(target, 0) << text << " is not offered: " << offered;
    Xdotool({"key", alt});
    Wait(150);
    Xdotool({"key", "Home"});
    Wait(150);
    for (int i = 0; i < target; ++i) {
        Xdotool({"key", "Down"});
        Wait(60);
    }
    Wait(300); // the selection chain below runs
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), target) << text;
}

struct Stats {
    double mean = 0.0, deviation = 0.0;
};

Stats Brightness(const X11Picture& p, int x0, int y0, int x1, int y1) {
    double sum = 0.0, sumSq = 0.0;
    long n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            for (int c = 0; c < 3; ++c) {
                const double v = p.At(x, y)[c];
                sum += v;
                sumSq += v * v;
                ++n;
            }
    Stats s;
    if (n == 0) return s;
    s.mean = sum / n;
    s.deviation = std::sqrt(std::max(0.0, sumSq / n - s.mean * s.mean));
    return s;
}

std::string Artefact(const char* name) {
    return std::string(GLIMMER_BINARY_DIR) + "/" + name;
}

} // namespace

// Under a window manager the dialog is driven to 1280 x 1024 full-screen with
// 4x multisampling and software vertex processing; after Run the device has
// exactly those settings, its window covers the screen, debug.log and the
// results header say so, and nobody hears of a display mode switch.
TEST(FullScreenOnXvfb, LaunchDialogChoicesReachTheFullScreenDevice) {
    ASSERT_TRUE(getenv("DISPLAY")) << "needs the xvfb fixture's DISPLAY";
    ScopedWindowManager wm;
    ASSERT_TRUE(wm.ready()) << "openbox did not start (package openbox)";
    ScopedTempDir dir;
    CopyRunFiles(dir.path());
    setenv("GLIMMER_MSGBOX_ANSWER", "1", 1);

    static DisplayApp app;
    ValidateArguments(app); // no letters: an interactive start with the dialog
    ASSERT_FALSE(app.m_bAutoRun);

    std::thread person([] {
        const std::string xid =
            Xdotool({"search", "--sync", "--onlyvisible", "--name", "^Glimmerfen v2\\.1$"});
        Xdotool({"windowactivate", "--sync", xid});
        Wait(500);
        ASSERT_NE(g_pLaunchDialog, nullptr);
        HWND dlg = g_pLaunchDialog->hDlg;
        Choose(dlg, IDC_RESOLUTION_COMBO, "alt+r", "1280 by 1024");
        Choose(dlg, IDC_MULTISAMPLE_TYPE_COMBO, "alt+m", "D3DMULTISAMPLE_4_SAMPLES");
        Choose(dlg, IDC_VERTEXPROCESSING_COMBO, "alt+v", "SOFTWARE_VP");
        Xdotool({"key", "Return"});
    });
    testing::internal::CaptureStderr();
    const HRESULT hr = app.CreateApplication(GetModuleHandleA(nullptr));
    person.join();
    app.started = true;
    app.m_nArgRunMode = 2; // no run starts by itself

    // The window covers the screen: full-screen without a mode switch.
    int x = -1, y = -1, w = 0, h = 0;
    const bool covers = Drive(app, [&] {
        return FindWindowRect(kMainTitle, &x, &y, &w, &h) && x == 0 && y == 0 && w == 1280 && h == 1024;
    });
    Drive(
        app, [] { return false; }, 1500);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(hr, S_OK) << said;
    EXPECT_TRUE(covers) << "window at " << x << "," << y << " " << w << "x" << h;
    EXPECT_EQ(said.find("cannot switch"), std::string::npos) << said;
    EXPECT_FALSE(app.m_bWindowed);

    EXPECT_EQ(app.m_BackBufferDesc.Width, 1280u);
    EXPECT_EQ(app.m_BackBufferDesc.Height, 1024u);
    EXPECT_EQ(app.m_BackBufferDesc.MultiSampleType, D3DMULTISAMPLE_4_SAMPLES);
    EXPECT_EQ(app.m_dwBehaviorFlags & D3DCREATE_SOFTWARE_VERTEXPROCESSING,
              static_cast<DWORD>(D3DCREATE_SOFTWARE_VERTEXPROCESSING));

    ReportInput in;
    in.modeStats = app.m_szModeStats;
    in.deviceDesc = app.m_szDeviceDesc;
    const std::string head = FormatReportHead(in);
    EXPECT_NE(head.find("(1280x1024)"), std::string::npos) << head;
    EXPECT_NE(head.find("(4x Multisample)"), std::string::npos) << head;
    EXPECT_NE(head.find("(sw vp)"), std::string::npos) << head;

    const std::string log = ReadFileText("debug.log");
    const size_t line = log.rfind("device settings:");
    ASSERT_NE(line, std::string::npos) << log;
    const std::string settings = log.substr(line, log.find('\n', line) - line);
    EXPECT_NE(settings.find("full-screen"), std::string::npos) << settings;
    EXPECT_NE(settings.find("1280x1024"), std::string::npos) << settings;
    EXPECT_NE(settings.find("D3DMULTISAMPLE_4_SAMPLES"), std::string::npos) << settings;
    EXPECT_NE(settings.find("SOFTWARE_VP"), std::string::npos) << settings;

    const X11Picture shot = CaptureScreen(0, 0, 1280, 1024);
    ASSERT_TRUE(SavePng(shot, Artefact("display_fullscreen_1280x1024.png")));
    EXPECT_GT(Brightness(shot, 0, 0, 1280, 1024).deviation, 20.0) << "a flat screen";

    SendMessageA(app.m_hMainWnd, WM_CLOSE, 0, 0);
    unsetenv("GLIMMER_MSGBOX_ANSWER");
}

// A full-screen size smaller than the screen and of another aspect: the back
// buffer keeps 1024 x 768 and the screen shows it scaled by 1.25 to
// 1280 x 960, with black bars of 32 rows above and below.
TEST(FullScreenOnXvfb, FullScreenOfAnotherSizeIsScaledWithBlackBars) {
    ASSERT_TRUE(getenv("DISPLAY")) << "needs the xvfb fixture's DISPLAY";
    ScopedWindowManager wm;
    ASSERT_TRUE(wm.ready()) << "openbox did not start (package openbox)";
    ScopedTempDir dir;
    CopyRunFiles(dir.path());

    static DisplayApp app;
    app.m_nArgShader = 0;
    app.m_nArgWidth = 1024;
    app.m_nArgHeight = 768;
    app.m_nArgGamma = 2;
    ValidateArguments(app);
    app.m_bPreferFullscreen = true;
    app.m_bWindowed = true; // the unattended start's device change makes this full-screen
    testing::internal::CaptureStderr();
    const HRESULT hr = app.CreateApplication(GetModuleHandleA(nullptr));
    app.started = true;
    app.m_nArgRunMode = 2;
    int x = -1, y = -1, w = 0, h = 0;
    const bool covers = Drive(app, [&] {
        return FindWindowRect(kMainTitle, &x, &y, &w, &h) && x == 0 && y == 0 && w == 1280 && h == 1024;
    });
    Drive(
        app, [] { return false; }, 1500);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(hr, S_OK) << said;
    EXPECT_TRUE(covers) << "window at " << x << "," << y << " " << w << "x" << h;
    EXPECT_EQ(said.find("cannot switch"), std::string::npos) << said;
    EXPECT_EQ(said.find("window system"), std::string::npos) << said;
    EXPECT_FALSE(app.m_bWindowed);
    EXPECT_EQ(app.m_BackBufferDesc.Width, 1024u);
    EXPECT_EQ(app.m_BackBufferDesc.Height, 768u);
    EXPECT_EQ(std::string(app.m_szModeStats).rfind("(1024x768)", 0), 0u) << app.m_szModeStats;

    const X11Picture shot = CaptureScreen(0, 0, 1280, 1024);
    ASSERT_TRUE(SavePng(shot, Artefact("display_fullscreen_bars.png")));
    EXPECT_LT(Brightness(shot, 0, 0, 1280, 32).mean, 0.5) << "top bar";
    EXPECT_LT(Brightness(shot, 0, 992, 1280, 1024).mean, 0.5) << "bottom bar";
    const Stats picture = Brightness(shot, 0, 32, 1280, 992);
    EXPECT_GT(picture.mean, 20.0);
    EXPECT_GT(picture.deviation, 20.0);
    // The picture reaches the screen's left and right edges and the bars' edges.
    EXPECT_GT(Brightness(shot, 0, 32, 1280, 40).mean, 5.0);
    EXPECT_GT(Brightness(shot, 0, 984, 1280, 992).mean, 5.0);

    SendMessageA(app.m_hMainWnd, WM_CLOSE, 0, 0);
}

// "DAC" gamma in a window: what the X server shows is the front buffer through
// the ramp (gamma 2.0: the square root), the same frame with gamma 1.0 is shown
// as drawn, and the front buffer and the saved picture never carry the ramp.
TEST(FullScreenOnXvfb, DacGammaShowsInTheWindowAndStaysOutOfPictures) {
    ASSERT_TRUE(getenv("DISPLAY")) << "needs the xvfb fixture's DISPLAY";
    ScopedTempDir dir;
    CopyRunFiles(dir.path());

    static DisplayApp app;
    app.m_nArgShader = 0;
    app.m_nArgWidth = 640;
    app.m_nArgHeight = 480;
    app.m_nArgGamma = 2;
    ValidateArguments(app);
    app.m_bPreferFullscreen = false;
    app.m_bWindowed = false; // the unattended start's device change makes this windowed
    ASSERT_EQ(app.CreateApplication(GetModuleHandleA(nullptr)), S_OK);
    app.started = true;
    app.m_nArgRunMode = 2;
    app.m_bAnimateLight = false;
    ASSERT_TRUE(app.m_bWindowed);

    IDirect3DSurface9* front = nullptr;
    ASSERT_EQ(app.m_pd3dDevice->CreateOffscreenPlainSurface(640, 480, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                            &front, nullptr),
              D3D_OK);
    struct Shown {
        X11Picture screen;
        std::vector<uint8_t> front; // B, G, R, A
    };
    // Renders with the gamma given, then reads the screen and the front buffer of the same frame.
    auto show = [&](float gamma) {
        g_bGammaDac = 1;
        g_bGammaFbw = 0;
        app.m_fGamma = gamma;
        app.BuildGammaRamps();
        app.ApplyGammaRamp();
        Drive(
            app, [] { return false; }, 800);
        Wait(300);
        Shown s;
        int x = 0, y = 0, w = 0, h = 0;
        EXPECT_TRUE(FindWindowRect(kMainTitle, &x, &y, &w, &h));
        EXPECT_EQ(w, 640);
        EXPECT_EQ(h, 480);
        s.screen = CaptureScreen(x, y, 640, 480);
        EXPECT_EQ(app.m_pd3dDevice->GetFrontBufferData(0, front), D3D_OK);
        D3DLOCKED_RECT lr{};
        front->LockRect(&lr, nullptr, D3DLOCK_READONLY);
        const uint8_t* bits = static_cast<const uint8_t*>(lr.pBits);
        for (int row = 0; row < 480; ++row)
            s.front.insert(s.front.end(), bits + row * lr.Pitch, bits + row * lr.Pitch + 640 * 4);
        front->UnlockRect();
        return s;
    };
    // Mean difference between the screen and the front buffer through x^(1/gamma).
    auto screenVsRamp = [](const Shown& s, double gamma) {
        double sum = 0.0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                for (int c = 0; c < 3; ++c) {
                    const double drawn = s.front[(y * 640 + x) * 4 + 2 - c] / 255.0;
                    sum += std::abs(s.screen.At(x, y)[c] - 255.0 * std::pow(drawn, 1.0 / gamma));
                }
        return sum / (640.0 * 480 * 3);
    };
    auto frontMean = [](const Shown& s) {
        double sum = 0.0;
        for (size_t i = 0; i < s.front.size(); i += 4)
            sum += s.front[i] + s.front[i + 1] + s.front[i + 2];
        return sum / (s.front.size() / 4 * 3);
    };

    const Shown dac = show(2.0f);
    ASSERT_TRUE(SavePng(dac.screen, Artefact("display_window_gamma2.png")));
    app.SavePicture(2);
    const std::string saved = ReadFileText("pic_2.bmp");
    const Shown plain = show(1.0f);
    ASSERT_TRUE(SavePng(plain.screen, Artefact("display_window_gamma1.png")));

    // The screen is the ramp applied to the frame; the frame itself is not.
    EXPECT_LT(screenVsRamp(dac, 2.0), 1.0);
    EXPECT_LT(screenVsRamp(plain, 1.0), 0.5);
    const double dacMean = Brightness(dac.screen, 0, 0, 640, 480).mean;
    const double plainMean = Brightness(plain.screen, 0, 0, 640, 480).mean;
    EXPECT_GT(dacMean, plainMean + 20.0) << "the square-root ramp brightens";
    EXPECT_NEAR(plainMean, frontMean(plain), 0.5);
    EXPECT_NEAR(frontMean(dac), frontMean(plain), 3.0) << "the front buffer does not change with the ramp";

    // The picture saved under gamma 2.0 holds the front buffer as drawn.
    ASSERT_GT(saved.size(), 54u);
    const uint8_t* file = reinterpret_cast<const uint8_t*>(saved.data());
    const size_t offset = file[10] | file[11] << 8 | file[12] << 16 | static_cast<size_t>(file[13]) << 24;
    ASSERT_EQ(file[28], 32) << "a 32-bit picture";
    ASSERT_GE(saved.size(), offset + 640u * 480u * 4u);
    const uint8_t* bmp = file + offset;
    double pictureDiff = 0.0;
    for (int y = 0; y < 480; ++y) // bottom-up rows
        for (int x = 0; x < 640 * 4; x += 4)
            for (int c = 0; c < 3; ++c)
                pictureDiff += std::abs(bmp[(479 - y) * 640 * 4 + x + c] - dac.front[y * 640 * 4 + x + c]);
    EXPECT_LT(pictureDiff / (640.0 * 480 * 3), 0.01);

    front->Release();
    SendMessageA(app.m_hMainWnd, WM_CLOSE, 0, 0);
}
