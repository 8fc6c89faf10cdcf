// KeyboardInput and MouseInput on DirectInput devices fed with key and motion
// events (no display): press latch, held state, the 8-event buffer, and the
// acquisition work done when the main window's activation changes.
#include "input_activation.h"
#include "input_keyboard.h"
#include "input_mouse.h"

#include "dinput/dinput_internal.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

LRESULT CALLBACK PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    return DefWindowProcA(h, m, w, l);
}

HINSTANCE Exe() {
    return GetModuleHandleA(nullptr);
}

class InputTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { setenv("GLIMMER_WSI", "headless", 1); }
    void SetUp() override {
        static ATOM atom = [] {
            WNDCLASSA wc{};
            wc.lpfnWndProc = PlainProc;
            wc.lpszClassName = "input-test";
            return RegisterClassA(&wc);
        }();
        ASSERT_NE(atom, 0);
        main_ = Make();
        ASSERT_TRUE(keyboard_.Init(main_, Exe()));
        ASSERT_TRUE(mouse_.Init(keyboard_.GetDirectInput(), main_));
    }
    void TearDown() override {
        mouse_.Shutdown();
        keyboard_.Shutdown();
        for (HWND h : windows_)
            DestroyWindow(h);
    }
    HWND Make() {
        HWND h = CreateWindowExA(0, "input-test", "input", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                                 nullptr, nullptr, nullptr);
        ShowWindow(h, SW_SHOW);
        SetActiveWindow(h);
        windows_.push_back(h);
        return h;
    }
    void Key(BYTE dik, bool down) { dinput::DeliverKey(main_, dik, down, 0); }

    ScopedTempDir dir_; // debug.log goes here
    HWND main_ = nullptr;
    std::vector<HWND> windows_;
    KeyboardInput keyboard_;
    MouseInput mouse_;
};

TEST_F(InputTest, KeyPressLatchesOnceAndHeldStateFollowsTheKey) {
    // Per poll: the events delivered before it, then what the queries answer.
    struct Step {
        std::vector<std::pair<BYTE, bool>> events;
        bool pressed, pressedAgain, down;
    };
    const Step steps[] = {
        {{{DIK_A, true}}, true, false, true},                  // press
        {{}, false, false, true},                              // held: no second press
        {{{DIK_A, false}}, false, false, false},               // release
        {{{DIK_A, true}, {DIK_A, false}}, true, false, false}, // press and release within one tick
        {{{DIK_A, true}}, true, false, true},
    };
    int i = 0;
    for (const Step& s : steps) {
        for (auto [k, down] : s.events)
            Key(k, down);
        ASSERT_TRUE(keyboard_.Poll(true));
        EXPECT_EQ(keyboard_.IsDown(DIK_A), s.down) << "step " << i;
        EXPECT_EQ(keyboard_.WasPressed(DIK_A), s.pressed) << "step " << i;
        EXPECT_EQ(keyboard_.WasPressed(DIK_A), s.pressedAgain) << "step " << i;
        ++i;
    }
    EXPECT_FALSE(keyboard_.IsDown(256));
    EXPECT_FALSE(keyboard_.WasPressed(256));
    EXPECT_FALSE(keyboard_.IsDown(-1));
}

TEST_F(InputTest, OnlyTheFirstEightEventsOfATickAreSeen) {
    const BYTE keys[] = {DIK_1, DIK_2, DIK_3, DIK_4, DIK_5, DIK_6, DIK_7, DIK_8, DIK_9, DIK_0};
    for (BYTE k : keys)
        Key(k, true);
    ASSERT_TRUE(keyboard_.Poll(true));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(keyboard_.WasPressed(keys[i]), i < 8) << i;
    // A disabled poll reads nothing: the events stay for later.
    Key(DIK_Q, true);
    ASSERT_TRUE(keyboard_.Poll(false));
    EXPECT_FALSE(keyboard_.WasPressed(DIK_Q));
    ASSERT_TRUE(keyboard_.Poll(true));
    EXPECT_TRUE(keyboard_.WasPressed(DIK_Q));
}

TEST_F(InputTest, MouseDeltasAndButtonsOfTheLastPoll) {
    dinput::DeliverMotion(main_, 9, -4, 0);
    dinput::DeliverWheel(main_, 240, 0);
    dinput::DeliverButton(main_, 1, true, 0);
    ASSERT_TRUE(mouse_.Poll(true));
    EXPECT_EQ(mouse_.GetDeltaX(), 9);
    EXPECT_EQ(mouse_.GetDeltaY(), -4);
    EXPECT_EQ(mouse_.GetDeltaWheel(), 240);
    EXPECT_TRUE(mouse_.IsButton1Down());
    EXPECT_FALSE(mouse_.IsButton2Down());
    ASSERT_TRUE(mouse_.Poll(true));
    EXPECT_EQ(mouse_.GetDeltaX(), 0);
    EXPECT_TRUE(mouse_.IsButton1Down());
}

TEST_F(InputTest, DeactivationReleasesBothDevicesAndClearsKeys) {
    Key(DIK_LEFT, true);
    ASSERT_TRUE(keyboard_.Poll(true));
    ASSERT_TRUE(keyboard_.IsDown(DIK_LEFT));
    std::filesystem::remove("debug.log");

    HandleInputActivation(&keyboard_, &mouse_, main_, Exe(), WM_ACTIVATE, WA_INACTIVE, true);
    EXPECT_FALSE(keyboard_.IsDown(DIK_LEFT));
    EXPECT_FALSE(keyboard_.WasPressed(DIK_LEFT));
    EXPECT_EQ(ReadFileText("debug.log"),
              "WM_ACTIVATE: deactivate\nmouse->acquire(0):0\nkeyboard->acquire(0):0\n");

    // Key events while released are dropped.
    Key(DIK_RIGHT, true);
    std::filesystem::remove("debug.log");
    HandleInputActivation(&keyboard_, &mouse_, main_, Exe(), WM_ACTIVATEAPP, 1, true);
    EXPECT_EQ(ReadFileText("debug.log"),
              "WM_ACTIVATEAPP: activate\nmouse->acquire(1):0\nkeyboard->acquire(1):0\n");
    ASSERT_TRUE(keyboard_.Poll(true));
    EXPECT_FALSE(keyboard_.WasPressed(DIK_RIGHT));

    // Entering a menu or a move loop while paused releases the devices without a line of its own.
    std::filesystem::remove("debug.log");
    HandleInputActivation(&keyboard_, &mouse_, main_, Exe(), WM_ENTERSIZEMOVE, 0, false);
    EXPECT_EQ(ReadFileText("debug.log"), "mouse->acquire(0):0\nkeyboard->acquire(0):0\n");
}

TEST_F(InputTest, RefusedAcquisitionRebuildsTheDevices) {
    Make(); // another window is in the foreground: acquisition is refused
    std::filesystem::remove("debug.log");
    HandleInputActivation(&keyboard_, &mouse_, main_, Exe(), WM_EXITSIZEMOVE, 0, true);
    std::string log = ReadFileText("debug.log");
    EXPECT_EQ(
        log.find("mouse->acquire(1):80070005\nkeyboard->acquire(1):80070005\nacquire status wrong!\n", 0), 0u)
        << log;
    EXPECT_TRUE(keyboard_.bReady);
    EXPECT_TRUE(mouse_.bReady);
    EXPECT_NE(keyboard_.GetDirectInput(), nullptr);

    // Once the window is in front again the rebuilt devices work.
    SetActiveWindow(main_);
    ReacquireInput(&keyboard_, &mouse_, main_, Exe());
    Key(DIK_P, true);
    ASSERT_TRUE(keyboard_.Poll(true));
    EXPECT_TRUE(keyboard_.WasPressed(DIK_P));
}

TEST_F(InputTest, LostDeviceIsAcquiredAgainAndTheTickReadsNothing) {
    Make();
    SetActiveWindow(main_);
    // The window went to the back and came forward without the handler running.
    Key(DIK_W, true);
    ASSERT_TRUE(keyboard_.Poll(true));
    EXPECT_FALSE(keyboard_.WasPressed(DIK_W)) << "the device was lost: no events this tick";
    Key(DIK_E, true);
    ASSERT_TRUE(keyboard_.Poll(true));
    EXPECT_TRUE(keyboard_.WasPressed(DIK_E));
}

} // namespace
