// The launch dialog on a real display, driven with real input events (xdotool
// and a window-manager close request): the user's choices run the selection
// chain, Run writes the configuration, Esc and the close box exit without it,
// a missing archive shows its message and exits, Esc and Enter with a list open
// close only the list. One screenshot of the dialog is kept as a picture
// regression guard.
#include <gtest/gtest.h>

#include <commctrl.h>
#include <windows.h>

#include "launch_dialog.h"
#include "scripted_enumerator.h"
#include "temp_dir.h"
#include "x11_capture.h"
#include "xdotool.h"

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace {

const char kTitle[] = "Glimmerfen v2.1";

// Screen centre of a dialog control (the window layer's rectangles are the
// window system's, there being no window manager on the test display).
POINT CentreOf(HWND dlg, int id, int dy = 0) {
    RECT r{};
    GetWindowRect(GetDlgItem(dlg, id), &r);
    return POINT{(r.left + r.right) / 2, r.top + dy};
}

void Move(POINT p) {
    Xdotool({"mousemove", "--sync", std::to_string(p.x), std::to_string(p.y)});
}

void Click(POINT p) {
    Move(p);
    Xdotool({"click", "1"});
}

// What a window manager sends when the close box is pressed.
void RequestClose(const std::string& xid) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = static_cast<Window>(std::stoul(xid));
    e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, e.xclient.window, False, NoEventMask, &e);
    XFlush(display);
    XCloseDisplay(display);
}

void Pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

class LaunchDialogXvfb : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::copy_file(fs::path(GLIMMER_RUN_DIR) / "data.dat", dir.path() / "data.dat");
        settings.bWindowed = false;
        DeviceSettingsHalf& f = settings.Fullscreen;
        f.pAdapter = scripted.adapterA;
        f.pDeviceType = scripted.halA;
        f.pCombination = scripted.Combination(scripted.halA, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8);
        f.DisplayMode = D3DDISPLAYMODE{800, 600, 75, D3DFMT_X8R8G8B8};
        f.DepthStencilFormat = D3DFMT_D24X8;
        f.MultiSampleType = D3DMULTISAMPLE_2_SAMPLES;
        f.MultiSampleQuality = 1;
        f.VertexProcessing = HARDWARE_VP;
        f.PresentInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    }

    // Shows the dialog on this thread while `user` acts on it from another,
    // as a person at the display would. Returns Show's result.
    int ShowWith(const std::function<void(HWND dlg, const std::string& xid)>& user) {
        LaunchDialog dialog(&scripted.enumerator, settings);
        std::thread person([&] {
            std::string xid =
                Xdotool({"search", "--sync", "--onlyvisible", "--name", std::string("^") + kTitle + "$"});
            Xdotool({"windowfocus", "--sync", xid});
            Pause(300); // the first frames are drawn
            user(dialog.hDlg, xid);
        });
        int result = dialog.Show(nullptr, nullptr);
        person.join();
        shown = dialog.Settings;
        exited = dialog.bExit;
        return result;
    }

    ScopedTempDir dir;
    ScriptedEnumerator scripted;
    DeviceSettings settings;
    DeviceSettings shown;
    bool exited = false;
};

TEST_F(LaunchDialogXvfb, UserChoicesRunTheChainAndRunWritesTheConfiguration) {
    int result = ShowWith([](HWND dlg, const std::string&) {
        EXPECT_TRUE(fs::exists("tmp.dat"));
        // The mouse opens the adapter list and picks the second adapter: its
        // only device type and its modes fill the lists below.
        Click(CentreOf(dlg, IDC_ADAPTER_COMBO, 10));
        Pause(200);
        RECT r{};
        GetWindowRect(GetDlgItem(dlg, IDC_ADAPTER_COMBO), &r);
        Click(POINT{(r.left + r.right) / 2, r.top + 21 + 13 + 6}); // second entry of the open list
        Pause(300);
        // The keyboard: Alt+R is the accelerator of "&Resolution:"; Down picks the next size.
        Xdotool({"key", "alt+r"});
        Pause(100);
        Xdotool({"key", "Down"});
        Pause(300);
        Xdotool({"key", "Return"});
    });
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(exited);
    const DeviceSettingsHalf& f = shown.Fullscreen;
    EXPECT_EQ(f.pAdapter, scripted.adapterB);
    EXPECT_EQ(f.pDeviceType, scripted.halB);
    EXPECT_EQ(f.DisplayMode.Width, 1280u);
    EXPECT_EQ(f.DisplayMode.Height, 1024u);
    EXPECT_EQ(f.DisplayMode.RefreshRate, 60u);
    EXPECT_EQ(f.pCombination, scripted.Combination(scripted.halB, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8));
    EXPECT_EQ(GetPrivateProfileIntA("Glimmerfen", "ModShaders", -1, "config_DX.ini"), 0u);
    EXPECT_FALSE(fs::exists("tmp.dat"));
}

TEST_F(LaunchDialogXvfb, EscapeAndTheCloseBoxExitWithoutTheConfiguration) {
    for (bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "Esc");
        int result = ShowWith([&](HWND dlg, const std::string& xid) {
            // Over the info group the dialog shows the hand.
            Move(CentreOf(dlg, IDC_INFO_GROUP, 25));
            Pause(200);
            if (closeBox)
                RequestClose(xid);
            else
                Xdotool({"key", "Escape"});
        });
        EXPECT_EQ(result, 2);
        EXPECT_TRUE(exited);
        EXPECT_TRUE(g_bOverInfoLink);
        EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_HAND));
        EXPECT_FALSE(fs::exists("config_DX.ini"));
        EXPECT_FALSE(fs::exists("tmp.dat"));
    }
}

// A drop-down list is open: Esc and Enter close the list only (the dialog stays
// and keeps its choice); with the list closed, Esc is Exit again. The open list
// is kept as a screenshot.
TEST_F(LaunchDialogXvfb, EscapeAndEnterWithAListOpenCloseOnlyTheList) {
    bool openedByClick = false, closedByEsc = false, openedAgain = false, closedByEnter = false;
    bool stillShown = false;
    X11Picture shot;
    int result = ShowWith([&](HWND dlg, const std::string&) {
        HWND combo = GetDlgItem(dlg, IDC_ADAPTER_COMBO);
        Click(CentreOf(dlg, IDC_ADAPTER_COMBO, 10));
        Pause(400);
        openedByClick = SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0) != 0;
        int x, y, w, h;
        if (FindWindowRect(kTitle, &x, &y, &w, &h)) shot = CaptureScreen(x, y, w, h);
        Xdotool({"key", "Escape"});
        Pause(400);
        closedByEsc = SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0) == 0;
        Click(CentreOf(dlg, IDC_ADAPTER_COMBO, 10));
        Pause(400);
        openedAgain = SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0) != 0;
        Xdotool({"key", "Return"});
        Pause(400);
        closedByEnter = SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0) == 0;
        stillShown = IsWindowVisible(dlg) != FALSE;
        Xdotool({"key", "Escape"});
    });
    EXPECT_TRUE(openedByClick);
    EXPECT_TRUE(closedByEsc);
    EXPECT_TRUE(openedAgain);
    EXPECT_TRUE(closedByEnter);
    EXPECT_TRUE(stillShown);
    // Only the last Esc, with every list closed, left the dialog.
    EXPECT_EQ(result, 2);
    EXPECT_TRUE(exited);
    EXPECT_EQ(shown.Fullscreen.pAdapter, scripted.adapterA);
    ASSERT_GT(shot.width, 0);
    const std::string out = std::string(GLIMMER_BINARY_DIR) + "/launch_dialog_list_open.png";
    EXPECT_TRUE(SavePng(shot, out)) << out;
    RecordProperty("screenshot", out);
}

TEST_F(LaunchDialogXvfb, MissingArchiveShowsItsMessageAndExits) {
    fs::remove("data.dat");
    // The message box answers at once and says its text on stderr: the window
    // system's own message box does not come up on a bare X server from a
    // process with several threads.
    setenv("GLIMMER_MSGBOX_ANSWER", "1", 1);
    testing::internal::CaptureStderr();
    LaunchDialog dialog(&scripted.enumerator, settings);
    int result = dialog.Show(nullptr, nullptr);
    std::string said = testing::internal::GetCapturedStderr();
    unsetenv("GLIMMER_MSGBOX_ANSWER");
    EXPECT_NE(said.find("[Glimmerfen] File <data.dat> is corrupt or missing. Please reinstall Glimmerfen."),
              std::string::npos)
        << said;
    EXPECT_EQ(result, 2);
    EXPECT_TRUE(dialog.bExit);
    EXPECT_FALSE(fs::exists("config_DX.ini"));
    EXPECT_FALSE(fs::exists("tmp.dat"));
}

// The dialog as drawn: banner, filled lists, a frame of the clip. Compared with
// the reference picture outside the clip, which moves; the clip must show a
// picture, not a flat area.
TEST_F(LaunchDialogXvfb, ScreenshotMatchesTheReference) {
    X11Picture shot;
    RECT clip{};
    POINT origin{};
    ShowWith([&](HWND dlg, const std::string&) {
        Move(POINT{0, 0}); // no hover highlight in the picture
        Pause(700);
        int x, y, w, h;
        ASSERT_TRUE(FindWindowRect(kTitle, &x, &y, &w, &h));
        origin = POINT{x, y};
        shot = CaptureScreen(x, y, w, h);
        GetWindowRect(GetDlgItem(dlg, IDC_ANIMATION), &clip);
        Xdotool({"key", "Escape"});
    });
    ASSERT_GT(shot.width, 0);
    const std::string out = std::string(GLIMMER_BINARY_DIR) + "/launch_dialog.png";
    ASSERT_TRUE(SavePng(shot, out)) << out;
    RecordProperty("screenshot", out);

    X11Picture ref =
        LoadPng(std::string(GLIMMER_SOURCE_DIR) + "/testsuite/shell/launch_dialog_reference.png");
    ASSERT_EQ(ref.width, shot.width);
    ASSERT_EQ(ref.height, shot.height);
    clip = RECT{clip.left - origin.x, clip.top - origin.y, clip.right - origin.x, clip.bottom - origin.y};
    long long sum = 0, count = 0, far = 0;
    std::set<uint32_t> clipColours;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const uint8_t* a = shot.At(x, y);
            bool inClip = x > clip.left && x < clip.right - 1 && y > clip.top && y < clip.bottom - 1;
            if (inClip) {
                clipColours.insert((a[0] << 16) | (a[1] << 8) | a[2]);
                continue;
            }
            const uint8_t* b = ref.At(x, y);
            int d = std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
            sum += d;
            far += d > 96;
            ++count;
        }
    EXPECT_LT(static_cast<double>(sum) / count, 2.0) << "mean difference per pixel, see " << out;
    EXPECT_LT(static_cast<double>(far) / count, 0.01) << "share of clearly different pixels, see " << out;
    EXPECT_GT(clipColours.size(), 100u) << "the clip area shows no picture";
}

} // namespace
