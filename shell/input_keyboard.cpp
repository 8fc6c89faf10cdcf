// KeyboardInput: buffered DirectInput key events into key states.
#include "input_keyboard.h"

#include "debug_log.h"

#include <cstring>
#include <exception>

namespace {
// Events the device buffers between two polls.
constexpr DWORD kBufferedEvents = 8;
} // namespace

KeyboardInput::KeyboardInput()
    : bReady(false), hInst(nullptr), pDI(nullptr), pDevice(nullptr),
      hrLast(S_OK), abDown{}, abHeld{}, abPressed{} {}

KeyboardInput::~KeyboardInput() {
    Shutdown();
}

// Shutdown runs first, so calling Init again, as ReacquireInput does, releases the earlier
// DirectInput object and device before new ones are created. Each failing step returns false and
// leaves its result in hrLast.
bool KeyboardInput::Init(HWND hWnd, HINSTANCE hInstance) {
    hInst = hInstance;
    Shutdown();
    try {
        // 0x0800 requests the DirectInput 8 interface version.
        hrLast = DirectInput8Create(GetModuleHandleA(nullptr), 0x0800, IID_IDirectInput8A,
                                    reinterpret_cast<void**>(&pDI), nullptr);
        if (FAILED(hrLast)) return false;
        hrLast = pDI->CreateDevice(GUID_SysKeyboard, &pDevice, nullptr);
        if (FAILED(hrLast)) return false;
        hrLast = pDevice->SetDataFormat(&c_dfDIKeyboard);
        if (FAILED(hrLast)) return false;
        hrLast = pDevice->SetCooperativeLevel(hWnd, DISCL_EXCLUSIVE | DISCL_FOREGROUND | DISCL_NOWINKEY);
        if (FAILED(hrLast)) return false;
        DIPROPDWORD prop{};
        prop.diph.dwSize = sizeof(DIPROPDWORD);
        prop.diph.dwHeaderSize = sizeof(DIPROPHEADER);
        prop.diph.dwObj = 0;
        prop.diph.dwHow = DIPH_DEVICE;
        prop.dwData = kBufferedEvents;
        // A nonzero buffer size is what lets Poll read events through GetDeviceData.
        hrLast = pDevice->SetProperty(DIPROP_BUFFERSIZE, &prop.diph);
        if (FAILED(hrLast)) return false;
        // The window may not be in the foreground yet; its activation acquires again.
        pDevice->Acquire();
        bReady = true;
        return true;
    } catch (const std::exception&) {
        return true;
    }
}

void KeyboardInput::Shutdown() {
    bReady = false;
    try {
        if (pDevice) {
            // The pointers are nulled, so later Shutdown calls, including the destructor's, do
            // nothing.
            pDevice->Unacquire();
            pDevice->Release();
            pDevice = nullptr;
        }
        if (pDI) {
            pDI->Release();
            pDI = nullptr;
        }
        pDevice = nullptr;
    } catch (const std::exception&) {
    }
}

bool KeyboardInput::SetAcquire(bool acquire) {
    // An uninitialised keyboard reports success, so callers do not try to rebuild it.
    if (!bReady || !pDevice) return true;
    hrLast = acquire ? pDevice->Acquire() : pDevice->Unacquire();
    // Clearing the states keeps a key held across deactivation from staying down or firing a press
    // later.
    std::memset(abDown, 0, sizeof abDown);
    std::memset(abHeld, 0, sizeof abHeld);
    std::memset(abPressed, 0, sizeof abPressed);
    DebugLog("keyboard->acquire(%x):%x\n", acquire ? 1u : 0u, static_cast<unsigned>(hrLast));
    return hrLast != E_ACCESSDENIED && hrLast != E_INVALIDARG && hrLast != DIERR_NOTINITIALIZED;
}

bool KeyboardInput::Poll(bool enabled) {
    if (!enabled || !bReady || !pDevice) return true;
    DIDEVICEOBJECTDATA events[kBufferedEvents];
    DWORD count = kBufferedEvents;
    // count goes in as the buffer capacity and comes back as the number of events read.
    // DI_BUFFEROVERFLOW is a success code, so events are still processed after an overflow.
    HRESULT hr = pDevice->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), events, &count, 0);
    // Lost input is acquired again, which also clears every key state, and this tick's events are
    // dropped.
    if (hr == DIERR_INPUTLOST) SetAcquire(enabled);
    if (FAILED(hr)) return true;
    for (DWORD i = 0; i < count; ++i) {
        DWORD k = events[i].dwOfs;
        DWORD d = events[i].dwData;
        if (k >= 256) continue;
        // The high bit of dwData marks a press. Example: pressing key 0x1E sets abHeld to 1 and
        // abPressed and abDown to 0x80, and repeats are skipped while it is held. A release value
        // of 0 then clears abHeld and abDown but leaves abPressed set until WasPressed reads it.
        if (d & 0x80) {
            if (abHeld[k]) continue; // auto-repeat of a held key
            abHeld[k] = 1;
            abPressed[k] = static_cast<BYTE>(d & 0xFF);
            abDown[k] = abPressed[k];
        } else if (d == 0 && abHeld[k]) {
            abHeld[k] = 0;
            abDown[k] = 0;
        }
    }
    return true;
}

bool KeyboardInput::WasPressed(int scanCode) {
    if (scanCode < 0 || scanCode >= 256 || !(abPressed[scanCode] & 0x80)) return false;
    abPressed[scanCode] = 0;
    return true;
}

bool KeyboardInput::IsDown(int scanCode) {
    return scanCode >= 0 && scanCode < 256 && (abDown[scanCode] & 0x80);
}

IDirectInput8A* KeyboardInput::GetDirectInput() {
    return pDI;
}
