// Real SDL windows on the Xvfb display of the test fixture: events of another
// X client (xdotool) arrive as window messages, and the sdl back end draws
// into the window with a GL 4.5 core context.
#include "recorder.h"
#include "xdotool.h"

#include "win32/win32_window_internal.h"
#include "wsi/wsi_backends.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>

namespace {

class SdlWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* display = getenv("DISPLAY");
        ASSERT_TRUE(display && *display) << "needs the xvfb fixture's DISPLAY";
        const char* wsi = getenv("GLIMMER_WSI");
        ASSERT_FALSE(wsi && strcmp(wsi, "headless") == 0)
            << "needs GLIMMER_WSI=sdl (the xvfb fixture sets it)";
        Log().clear();
        Answer() = nullptr;
    }
    void TearDown() override {
        for (HWND h : made_)
            if (IsWindow(h)) DestroyWindow(h);
        Pump([] { return false; }, 100);
    }

    // A shown main window with the given client size; its X window id in *xid.
    HWND Make(const char* title, int cw, int ch, std::string* xid) {
        RECT r{0, 0, cw, ch};
        AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
        HWND h = CreateWindowExA(0, RecordingClass(), title, WS_OVERLAPPEDWINDOW, 40, 60, r.right - r.left,
                                 r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
        made_.push_back(h);
        ShowWindow(h, SW_SHOWNORMAL);
        UpdateWindow(h);
        if (xid) *xid = Xdotool({"search", "--sync", "--name", std::string("^") + title + "$"});
        return h;
    }

    // Reads and dispatches messages until done() holds or the wait ends.
    static bool Pump(const std::function<bool()>& done, int maxMs = 5000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
        while (std::chrono::steady_clock::now() < end) {
            MSG m;
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&m);
                DispatchMessageA(&m);
            }
            if (done()) return true;
            usleep(5000);
        }
        return done();
    }

    static bool Got(HWND h, UINT message, std::function<bool(const Recorded&)> match = nullptr) {
        for (const Recorded& r : Received(h, message))
            if (!match || match(r)) return true;
        return false;
    }

    std::vector<HWND> made_;
};

TEST_F(SdlWindow, ResizeByTheWindowSystemSendsSizeWithTheNewClientSize) {
    std::string xid;
    HWND h = Make("glimmer-resize", 320, 200, &xid);
    RECT c;
    GetClientRect(h, &c);
    EXPECT_EQ(c.right, 320);
    EXPECT_EQ(c.bottom, 200);
    Log().clear();

    Xdotool({"windowsize", xid, "400", "300"});
    ASSERT_TRUE(
        Pump([&] { return Got(h, WM_SIZE, [](auto& r) { return r.lParam == MAKELPARAM(400, 300); }); }));
    GetClientRect(h, &c);
    EXPECT_EQ(c.right, 400);
    EXPECT_EQ(c.bottom, 300);
    RECT w;
    GetWindowRect(h, &w);
    EXPECT_EQ(w.right - w.left, 416);
    // A resize by the user is framed like a drag on Windows, which is when the
    // program resets its device.
    EXPECT_EQ(Sequence(h, {WM_ENTERSIZEMOVE, WM_SIZE, WM_EXITSIZEMOVE}),
              (std::vector<UINT>{WM_ENTERSIZEMOVE, WM_SIZE, WM_EXITSIZEMOVE}));
}

TEST_F(SdlWindow, OwnResizesAreNotTakenForTheUsers) {
    // A style switch and a move right after it, as when the program goes back
    // to windowed mode: the configure events of both come back later.
    HWND h = Make("glimmer-own-resize", 320, 200, nullptr);
    RECT windowed;
    GetWindowRect(h, &windowed);
    Pump([] { return false; }, 200);
    Log().clear();
    SetWindowLongA(h, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_VISIBLE | WS_SYSMENU));
    SetWindowPos(h, nullptr, 0, 0, 500, 400, SWP_NOZORDER);
    SetWindowLongA(h, GWL_STYLE, static_cast<LONG>(WS_OVERLAPPEDWINDOW | WS_VISIBLE));
    SetWindowPos(h, HWND_NOTOPMOST, windowed.left, windowed.top, windowed.right - windowed.left,
                 windowed.bottom - windowed.top, SWP_SHOWWINDOW);
    Pump([] { return false; }, 500);
    EXPECT_TRUE(Received(h, WM_ENTERSIZEMOVE).empty());
    RECT c;
    GetClientRect(h, &c);
    EXPECT_EQ(c.right, 320);
    EXPECT_EQ(c.bottom, 200);
    ASSERT_FALSE(Received(h, WM_SIZE).empty());
    EXPECT_EQ(Received(h, WM_SIZE).back().lParam, MAKELPARAM(320, 200));
}

TEST_F(SdlWindow, FocusLossDeactivatesTheApplication) {
    std::string xid;
    HWND h = Make("glimmer-focus", 200, 150, &xid);
    Xdotool({"windowfocus", "--sync", xid});
    ASSERT_TRUE(Pump([&] { return GetActiveWindow() == h; }));
    Log().clear();

    std::string root = Xdotool({"search", "--maxdepth", "0", "--name", ""});
    Xdotool({"windowfocus", root});
    ASSERT_TRUE(Pump([&] { return Got(h, WM_ACTIVATEAPP); }));
    auto app = Received(h, WM_ACTIVATEAPP);
    EXPECT_EQ(app.back().wParam, static_cast<WPARAM>(FALSE));
    EXPECT_EQ(Sequence(h, {WM_ACTIVATE, WM_ACTIVATEAPP, WM_KILLFOCUS}),
              (std::vector<UINT>{WM_ACTIVATE, WM_ACTIVATEAPP, WM_KILLFOCUS}));
    EXPECT_EQ(LOWORD(Received(h, WM_ACTIVATE).back().wParam), WA_INACTIVE);
    EXPECT_EQ(GetActiveWindow(), nullptr);

    Log().clear();
    Xdotool({"windowfocus", "--sync", xid});
    ASSERT_TRUE(Pump([&] { return Got(h, WM_ACTIVATEAPP); }));
    EXPECT_EQ(Received(h, WM_ACTIVATEAPP).back().wParam, static_cast<WPARAM>(TRUE));
    EXPECT_EQ(GetActiveWindow(), h);
}

TEST_F(SdlWindow, KeysAndMouseMovesArriveAsQueuedMessages) {
    std::string xid;
    HWND h = Make("glimmer-input", 200, 150, &xid);
    Xdotool({"windowfocus", "--sync", xid});
    ASSERT_TRUE(Pump([&] { return GetActiveWindow() == h; }));
    Log().clear();

    Xdotool({"key", "Escape", "a"});
    ASSERT_TRUE(Pump([&] { return Got(h, WM_CHAR); }));
    auto downs = Received(h, WM_KEYDOWN);
    ASSERT_GE(downs.size(), 2u);
    EXPECT_EQ(downs[0].wParam, static_cast<WPARAM>(VK_ESCAPE));
    EXPECT_EQ((downs[0].lParam >> 16) & 0xFF, 0x01); // scan code
    EXPECT_EQ(downs[1].wParam, static_cast<WPARAM>('A'));
    EXPECT_EQ((downs[1].lParam >> 16) & 0xFF, 0x1E);
    auto ups = Received(h, WM_KEYUP);
    ASSERT_FALSE(ups.empty());
    EXPECT_NE(static_cast<DWORD>(ups[0].lParam) & 0xC0000000u, 0u); // previous state and transition bits
    EXPECT_EQ(Received(h, WM_CHAR).back().wParam, static_cast<WPARAM>('a'));

    Xdotool({"mousemove", "--window", xid, "10", "20"});
    ASSERT_TRUE(
        Pump([&] { return Got(h, WM_MOUSEMOVE, [](auto& r) { return r.lParam == MAKELPARAM(10, 20); }); }));
    EXPECT_TRUE(Got(h, WM_SETCURSOR));
}

TEST_F(SdlWindow, BackEndDrawsIntoTheWindowWithGl45Core) {
    HWND h = Make("glimmer-gl", 160, 120, nullptr);
    std::string error;
    auto context = wsi::sdl::CreateContext(win32::SdlWindowOf(h), &error);
    ASSERT_TRUE(context) << error;
    ASSERT_TRUE(context->MakeCurrent());
    GLint major = 0, minor = 0, profile = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    EXPECT_GE(major * 10 + minor, 45);
    EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT);

    int w = 0, hgt = 0;
    context->DrawableSize(&w, &hgt);
    EXPECT_EQ(w, 160);
    EXPECT_EQ(hgt, 120);
    context->SetSwapInterval(0);
    for (int frame = 0; frame < 2; ++frame) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        unsigned char px[4] = {};
        glReadBuffer(GL_BACK);
        glReadPixels(80, 60, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        EXPECT_NEAR(px[0], 64, 1);
        EXPECT_NEAR(px[1], 128, 1);
        EXPECT_NEAR(px[2], 191, 1);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        context->SwapBuffers();
    }

    // The drawable follows the client area.
    RECT r;
    GetWindowRect(h, &r);
    SetWindowPos(h, nullptr, 0, 0, (r.right - r.left) + 36, (r.bottom - r.top) + 32,
                 SWP_NOMOVE | SWP_NOZORDER);
    ASSERT_TRUE(Pump([&] {
        context->DrawableSize(&w, &hgt);
        return w == 196 && hgt == 152;
    }));
    context.reset();

    HWND child =
        CreateWindowExA(0, RecordingClass(), "", WS_CHILD, 0, 0, 10, 10, h, nullptr, nullptr, nullptr);
    // Child windows have no window-system window of their own.
    EXPECT_EQ(win32::SdlWindowOf(child), nullptr);

    // Without a window (the driver probe before any window exists) the context
    // draws into a hidden window of its own.
    auto probe = wsi::sdl::CreateContext(nullptr, &error);
    ASSERT_TRUE(probe) << error;
    ASSERT_TRUE(probe->MakeCurrent());
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char px[4] = {};
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_EQ(px[0], 255);
    // Its hidden window shows nothing, so full-screen of any size is granted.
    wsi::DisplayMode actual;
    EXPECT_TRUE(probe->SetFullscreen(true, wsi::DisplayMode{320, 200, 0}, &actual));
    EXPECT_EQ(SDL_GetWindowFlags(SDL_GL_GetCurrentWindow()) & SDL_WINDOW_FULLSCREEN, 0u);
}

// Full-screen is a borderless window over the whole output for any size the
// device renders at, one the display lists or not; no display mode changes.
TEST_F(SdlWindow, FullScreenCoversTheOutputWithoutAModeSwitchAndComesBack) {
    HWND h = Make("glimmer-fullscreen", 320, 200, nullptr);
    RECT windowed;
    GetWindowRect(h, &windowed);
    DWORD saved = static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE));
    std::string error;
    auto context = wsi::sdl::CreateContext(win32::SdlWindowOf(h), &error);
    ASSERT_TRUE(context) << error;
    const wsi::DisplayMode output = wsi::sdl::CurrentMode(0);

    // What the program and the device do: popup style, then full-screen at a
    // size the display does not have.
    SetWindowLongA(h, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_VISIBLE | WS_SYSMENU));
    wsi::DisplayMode actual;
    ASSERT_TRUE(context->SetFullscreen(true, wsi::DisplayMode{1000, 700, 0}, &actual));
    EXPECT_EQ(actual.width, output.width);
    EXPECT_EQ(actual.height, output.height);
    const Uint32 flags = SDL_GetWindowFlags(win32::SdlWindowOf(h));
    EXPECT_EQ(flags & SDL_WINDOW_FULLSCREEN_DESKTOP, static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP));
    const wsi::DisplayMode now = wsi::sdl::CurrentMode(0);
    EXPECT_EQ(now.width, output.width) << "the display mode changed";
    EXPECT_EQ(now.height, output.height) << "the display mode changed";
    // The window takes the output's size at once and keeps it while earlier
    // configure events come in.
    Pump([] { return false; }, 300);
    RECT c;
    GetClientRect(h, &c);
    EXPECT_EQ(c.right, static_cast<LONG>(output.width));
    EXPECT_EQ(c.bottom, static_cast<LONG>(output.height));
    EXPECT_TRUE(
        Got(h, WM_SIZE, [&](auto& r) { return r.lParam == MAKELPARAM(output.width, output.height); }));

    ASSERT_TRUE(context->SetFullscreen(false, output, &actual));
    int w = 0, hgt = 0;
    SetWindowLongA(h, GWL_STYLE, static_cast<LONG>(saved));
    SetWindowPos(h, HWND_NOTOPMOST, windowed.left, windowed.top, windowed.right - windowed.left,
                 windowed.bottom - windowed.top, SWP_SHOWWINDOW);
    ASSERT_TRUE(Pump([&] {
        context->DrawableSize(&w, &hgt);
        GetClientRect(h, &c);
        return w == 320 && hgt == 200 && c.right == 320 && c.bottom == 200;
    })) << w
        << "x" << hgt << ", client " << c.right << "x" << c.bottom;
}

// Where asked for, a size the display offers switches the display's mode
// (here the one mode Xvfb has); a size it does not offer still gets the
// borderless window, without a word on stderr.
TEST_F(SdlWindow, ModeSwitchOnlyWhenAskedAndOffered) {
    setenv("GLIMMER_MODE_SWITCH", "1", 1);
    ASSERT_TRUE(wsi::ModeSwitchRequested());
    HWND h = Make("glimmer-modeswitch", 320, 200, nullptr);
    std::string error;
    auto context = wsi::sdl::CreateContext(win32::SdlWindowOf(h), &error);
    ASSERT_TRUE(context) << error;
    SetWindowLongA(h, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_VISIBLE | WS_SYSMENU));
    SDL_Window* sdl = win32::SdlWindowOf(h);
    const wsi::DisplayMode output = wsi::sdl::CurrentMode(0);

    testing::internal::CaptureStderr();
    wsi::DisplayMode actual;
    ASSERT_TRUE(context->SetFullscreen(true, output, &actual));
    EXPECT_EQ(SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN_DESKTOP,
              static_cast<Uint32>(SDL_WINDOW_FULLSCREEN))
        << "a real switch to the offered mode";
    EXPECT_EQ(actual.width, output.width);
    ASSERT_TRUE(context->SetFullscreen(true, wsi::DisplayMode{320, 200, 0}, &actual));
    EXPECT_EQ(SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN_DESKTOP,
              static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP))
        << "the borderless window for a size not offered";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(context->SetFullscreen(false, output, &actual));
    EXPECT_EQ(SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN, 0u);
    unsetenv("GLIMMER_MODE_SWITCH");
}

TEST_F(SdlWindow, DisplaysAndModesComeFromTheServer) {
    ASSERT_GE(wsi::sdl::AdapterCount(), 1u);
    wsi::DisplayMode current = wsi::sdl::CurrentMode(0);
    EXPECT_EQ(current.width, 1280u);
    EXPECT_EQ(current.height, 1024u);
    auto modes = wsi::sdl::AdapterModes(0);
    bool listed = false;
    for (auto& m : modes)
        listed |= m.width == current.width && m.height == current.height;
    EXPECT_TRUE(listed);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
    EXPECT_EQ(wsi::sdl::AdapterModes(99).size(), 0u);
}

} // namespace
