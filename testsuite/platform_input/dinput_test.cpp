// The DirectInput devices fed with window-system events (the feed's entry
// points, no display): buffering and overflow, acquisition and its loss with
// the window's activation, mouse state, and the argument checks.
#include "dinput/dinput_internal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// The test class's window procedure, handing every message to DefWindowProcA.
LRESULT CALLBACK PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    return DefWindowProcA(h, m, w, l);
}

class DirectInputTest : public ::testing::Test {
  protected:
    // Headless is set once, before any window of the suite is created.
    static void SetUpTestSuite() { setenv("GLIMMER_WSI", "headless", 1); }
    void SetUp() override {
        // The class is registered once per process; later tests reuse the same atom.
        static ATOM atom = [] {
            WNDCLASSA wc{};
            wc.lpfnWndProc = PlainProc;
            wc.lpszClassName = "dinput-test";
            return RegisterClassA(&wc);
        }();
        ASSERT_NE(atom, 0);
        // main_ is created and made active before tests create devices bound to it.
        main_ = Make("main");
        // 0x0800 is the accepted version; CreationChecksVersionInterfaceAndDevice shows older and
        // newer ones refused.
        ASSERT_EQ(DirectInput8Create(GetModuleHandleA(nullptr), 0x0800, IID_IDirectInput8A,
                                     reinterpret_cast<void**>(&di_), nullptr),
                  DI_OK);
    }
    void TearDown() override {
        // Devices are released before the DirectInput object that made them, and windows are
        // destroyed last.
        for (auto* d : devices_)
            d->Release();
        if (di_) di_->Release();
        for (HWND h : windows_)
            DestroyWindow(h);
    }

    // Each new window is shown and made active, so making a second window takes activation from
    // main_; windows_ lets TearDown destroy them all.
    HWND Make(const char* title) {
        HWND h = CreateWindowExA(0, "dinput-test", title, WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                                 nullptr, nullptr, nullptr);
        ShowWindow(h, SW_SHOW);
        SetActiveWindow(h);
        windows_.push_back(h);
        return h;
    }

    // A device set up the way the program sets it up.
    IDirectInputDevice8A* Keyboard(DWORD bufferSize = 8, DWORD coop = DISCL_EXCLUSIVE | DISCL_FOREGROUND) {
        IDirectInputDevice8A* d = nullptr;
        EXPECT_EQ(di_->CreateDevice(GUID_SysKeyboard, &d, nullptr), DI_OK);
        // Recorded right after creation so TearDown releases the device even if a later setting
        // fails.
        devices_.push_back(d);
        EXPECT_EQ(d->SetDataFormat(&c_dfDIKeyboard), DI_OK);
        EXPECT_EQ(d->SetCooperativeLevel(main_, coop | DISCL_NOWINKEY), DI_OK);
        // The header sizes with object 0 and DIPH_DEVICE address the whole device; a bufferSize of
        // 0 leaves reads unbuffered (see SettingsAreCheckedAndFixedWhileAcquired).
        DIPROPDWORD p{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, bufferSize};
        EXPECT_EQ(d->SetProperty(DIPROP_BUFFERSIZE, &p.diph), DI_OK);
        return d;
    }
    IDirectInputDevice8A* Mouse() {
        // The mouse gets no buffer size, so tests read it only through GetDeviceState.
        IDirectInputDevice8A* d = nullptr;
        EXPECT_EQ(di_->CreateDevice(GUID_SysMouse, &d, nullptr), DI_OK);
        devices_.push_back(d);
        EXPECT_EQ(d->SetDataFormat(&c_dfDIMouse2), DI_OK);
        EXPECT_EQ(d->SetCooperativeLevel(main_, DISCL_EXCLUSIVE | DISCL_FOREGROUND), DI_OK);
        return d;
    }

    static std::vector<DIDEVICEOBJECTDATA> Read(IDirectInputDevice8A* d, DWORD max, HRESULT* hr) {
        std::vector<DIDEVICEOBJECTDATA> out(max);
        // n goes in as the capacity and comes back as the count read; on failure the vector is
        // emptied so callers only check hr.
        DWORD n = max;
        *hr = d->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), out.data(), &n, 0);
        out.resize(SUCCEEDED(*hr) ? n : 0);
        return out;
    }

    IDirectInput8A* di_ = nullptr;
    HWND main_ = nullptr;
    std::vector<HWND> windows_;
    std::vector<IDirectInputDevice8A*> devices_;
};

TEST_F(DirectInputTest, CreationChecksVersionInterfaceAndDevice) {
    void* out = nullptr;
    HINSTANCE exe = GetModuleHandleA(nullptr);
    struct Case {
        HINSTANCE inst;
        DWORD version;
        const IID* iid;
        HRESULT expected;
    } cases[] = {
        {exe, 0x0700, &IID_IDirectInput8A, DIERR_OLDDIRECTINPUTVERSION},
        {exe, 0x0900, &IID_IDirectInput8A, DIERR_BETADIRECTINPUTVERSION},
        {exe, 0x0800, &IID_IDirectInputDevice8A, DIERR_NOINTERFACE},
        {nullptr, 0x0800, &IID_IDirectInput8A, DIERR_INVALIDPARAM},
    };
    // Each refused call must leave out null.
    for (const Case& c : cases) {
        EXPECT_EQ(DirectInput8Create(c.inst, c.version, *c.iid, &out, nullptr), c.expected) << c.version;
        EXPECT_EQ(out, nullptr);
    }
    IDirectInputDevice8A* d = nullptr;
    // IID_IUnknown names no device, so CreateDevice reports it unregistered and leaves d null.
    EXPECT_EQ(di_->CreateDevice(IID_IUnknown, &d, nullptr), DIERR_DEVICENOTREG);
    EXPECT_EQ(d, nullptr);
}

TEST_F(DirectInputTest, KeyboardBuffersStateChangesAndReportsOverflow) {
    IDirectInputDevice8A* kb = Keyboard(8);
    HRESULT hr;
    // Before Acquire reading fails; a second Acquire then succeeds with DI_NOEFFECT.
    Read(kb, 8, &hr);
    EXPECT_EQ(hr, DIERR_NOTACQUIRED);
    ASSERT_EQ(kb->Acquire(), DI_OK);
    EXPECT_EQ(kb->Acquire(), DI_NOEFFECT);

    // Five keys pressed and released: ten events for a buffer of eight. A
    // second press of a held key is no change and is not reported.
    const BYTE keys[] = {DIK_A, DIK_ESCAPE, DIK_UP, DIK_F5, DIK_SPACE};
    for (BYTE k : keys) {
        // Each key gives a press at 100, a repeated press at 101 that is dropped, and a release at
        // 102: 10 events, of which the buffer of 8 keeps the first four keys.
        dinput::DeliverKey(main_, k, true, 100);
        dinput::DeliverKey(main_, k, true, 101);
        dinput::DeliverKey(main_, k, false, 102);
    }
    BYTE state[256];
    ASSERT_EQ(kb->GetDeviceState(sizeof state, state), DI_OK);
    // A was released, so its state byte is 0 even though its events are still buffered.
    EXPECT_EQ(state[DIK_A], 0);

    auto events = Read(kb, 8, &hr);
    EXPECT_EQ(hr, DI_BUFFEROVERFLOW);
    ASSERT_EQ(events.size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        // Even entries are presses (0x80), odd ones releases (0): entry 5 is the release of
        // keys[2], DIK_UP.
        EXPECT_EQ(events[i].dwOfs, keys[i / 2]) << i;
        EXPECT_EQ(events[i].dwData, i % 2 ? 0u : 0x80u) << i;
        if (i) {
            EXPECT_GT(events[i].dwSequence, events[i - 1].dwSequence);
        }
    }
    events = Read(kb, 8, &hr);
    EXPECT_EQ(hr, DI_OK); // the overflow is reported once; the newest events were dropped
    EXPECT_TRUE(events.empty());

    // Another window's keys do not reach this device.
    HWND other = Make("other");
    // Make activated other, so main_ is made active again before keys are delivered.
    SetActiveWindow(main_);
    dinput::DeliverKey(other, DIK_B, true, 200);
    dinput::DeliverKey(main_, DIK_C, true, 201);
    ASSERT_EQ(kb->GetDeviceState(sizeof state, state), DI_OK);
    EXPECT_EQ(state[DIK_C], 0x80);
    EXPECT_EQ(state[DIK_B], 0);
}

TEST_F(DirectInputTest, DeactivationLosesTheDeviceUntilItIsAcquiredAgain) {
    IDirectInputDevice8A* kb = Keyboard(8);
    ASSERT_EQ(kb->Acquire(), DI_OK);
    dinput::DeliverKey(main_, DIK_A, true, 1);

    HWND other = Make("other"); // activates another window
    HRESULT hr;
    // The first read after deactivation reports the loss once; the device is then unacquired and
    // later reads say so.
    Read(kb, 8, &hr);
    EXPECT_EQ(hr, DIERR_INPUTLOST);
    Read(kb, 8, &hr);
    EXPECT_EQ(hr, DIERR_NOTACQUIRED);
    EXPECT_EQ(kb->Acquire(), DIERR_OTHERAPPHASPRIO); // not the foreground window
    // Delivered while lost; it must not show up after reacquiring.
    dinput::DeliverKey(main_, DIK_B, true, 2);

    SetActiveWindow(main_);
    ASSERT_EQ(kb->Acquire(), DI_OK);
    auto events = Read(kb, 8, &hr);
    EXPECT_EQ(hr, DI_OK);
    EXPECT_TRUE(events.empty()) << "events from before the loss or while lost must be gone";

    // The window system's focus loss counts as well, before any activation change.
    dinput::DeliverFocusLost(main_);
    Read(kb, 8, &hr);
    EXPECT_EQ(hr, DIERR_INPUTLOST);
    (void)other;
}

TEST_F(DirectInputTest, MouseReportsMotionSinceTheLastRead) {
    IDirectInputDevice8A* mouse = Mouse();
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    // Motion adds up between reads: 5 + 2 = 7 across and -3 + 1 = -2 down; the wheel gives -120
    // and button 1 is pressed.
    dinput::DeliverMotion(main_, 5, -3, 1);
    dinput::DeliverMotion(main_, 2, 1, 2);
    dinput::DeliverWheel(main_, -120, 3);
    dinput::DeliverButton(main_, 1, true, 4);
    DIMOUSESTATE2 s{};
    ASSERT_EQ(mouse->GetDeviceState(sizeof s, &s), DI_OK);
    EXPECT_EQ(s.lX, 7);
    EXPECT_EQ(s.lY, -2);
    EXPECT_EQ(s.lZ, -120);
    EXPECT_EQ(s.rgbButtons[0], 0);
    EXPECT_EQ(s.rgbButtons[1], 0x80);
    // The second read starts again from zero motion but keeps the held button.
    ASSERT_EQ(mouse->GetDeviceState(sizeof s, &s), DI_OK);
    EXPECT_EQ(s.lX, 0);
    EXPECT_EQ(s.lZ, 0);
    EXPECT_EQ(s.rgbButtons[1], 0x80) << "buttons are states, not motion";
    DIMOUSESTATE small{};
    // DIMOUSESTATE is smaller than the DIMOUSESTATE2 that the format set, so the size is refused.
    EXPECT_EQ(mouse->GetDeviceState(sizeof small, &small), DIERR_INVALIDPARAM)
        << "not the format that was set";
}

TEST_F(DirectInputTest, SettingsAreCheckedAndFixedWhileAcquired) {
    // Buffer size 0: acquiring works, but buffered reads report DIERR_NOTBUFFERED.
    IDirectInputDevice8A* kb = Keyboard(0);
    HRESULT hr;
    ASSERT_EQ(kb->Acquire(), DI_OK);
    Read(kb, 8, &hr);
    EXPECT_EQ(hr, DIERR_NOTBUFFERED);
    // Neither the format nor the buffer size may change while acquired.
    EXPECT_EQ(kb->SetDataFormat(&c_dfDIKeyboard), DIERR_ACQUIRED);
    DIPROPDWORD p{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, 8};
    EXPECT_EQ(kb->SetProperty(DIPROP_BUFFERSIZE, &p.diph), DIERR_ACQUIRED);
    EXPECT_EQ(kb->Unacquire(), DI_OK);
    EXPECT_EQ(kb->Unacquire(), DI_NOEFFECT);

    // Once unacquired the arguments themselves are checked: a mouse format on a keyboard,
    // exclusive together with non-exclusive, no window, exclusive background access, and a buffer
    // size aimed at one object instead of the device.
    EXPECT_EQ(kb->SetDataFormat(&c_dfDIMouse2), DIERR_INVALIDPARAM);
    EXPECT_EQ(kb->SetCooperativeLevel(main_, DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE | DISCL_FOREGROUND),
              DIERR_INVALIDPARAM);
    EXPECT_EQ(kb->SetCooperativeLevel(nullptr, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), E_HANDLE);
    EXPECT_EQ(kb->SetCooperativeLevel(main_, DISCL_EXCLUSIVE | DISCL_BACKGROUND), DIERR_UNSUPPORTED);
    p.diph.dwHow = DIPH_BYOFFSET;
    EXPECT_EQ(kb->SetProperty(DIPROP_BUFFERSIZE, &p.diph), DIERR_INVALIDPARAM);

    // Exclusive access is exclusive within the process too.
    IDirectInputDevice8A* first = Keyboard(8);
    IDirectInputDevice8A* second = Keyboard(8);
    ASSERT_EQ(first->Acquire(), DI_OK);
    EXPECT_EQ(second->Acquire(), DIERR_OTHERAPPHASPRIO);
}

} // namespace
