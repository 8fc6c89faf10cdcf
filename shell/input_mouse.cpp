// MouseInput: DirectInput mouse motion, wheel and buttons per poll.
#include "input_mouse.h"

#include "debug_log.h"

#include <cstring>

namespace {
// The one buffer every mouse reads its state into.
DIMOUSESTATE2 g_MouseState;
} // namespace

MouseInput::MouseInput()
    : anButtons{}, nDeltaX(0), nDeltaY(0), nDeltaWheel(0), bReady(false), pDevice(nullptr), hrLast(S_OK) {}

MouseInput::~MouseInput() {
    Shutdown();
}

bool MouseInput::Init(IDirectInput8A* pDI, HWND hWnd) {
    Shutdown();
    if (!pDI) return true;
    std::memset(anButtons, 0, sizeof anButtons);
    nDeltaX = nDeltaY = nDeltaWheel = 0;
    hrLast = pDI->CreateDevice(GUID_SysMouse, &pDevice, nullptr);
    if (FAILED(hrLast)) return false;
    hrLast = pDevice->SetDataFormat(&c_dfDIMouse2);
    if (FAILED(hrLast)) return false;
    hrLast = pDevice->SetCooperativeLevel(hWnd, DISCL_EXCLUSIVE | DISCL_FOREGROUND);
    if (FAILED(hrLast)) return false;
    // A window that is not in the foreground yet refuses acquisition; that is
    // no setup failure (its activation acquires again), so the result of the
    // set-up calls decides.
    pDevice->Acquire();
    bReady = true;
    return SUCCEEDED(hrLast);
}

void MouseInput::Shutdown() {
    bReady = false;
    if (pDevice) {
        pDevice->Unacquire();
        pDevice->Release();
        pDevice = nullptr;
    }
}

bool MouseInput::SetAcquire(bool acquire) {
    if (!bReady || !pDevice) return true;
    hrLast = acquire ? pDevice->Acquire() : pDevice->Unacquire();
    DebugLog("mouse->acquire(%x):%x\n", acquire ? 1u : 0u, static_cast<unsigned>(hrLast));
    return hrLast != E_ACCESSDENIED && hrLast != E_INVALIDARG && hrLast != DIERR_NOTINITIALIZED;
}

bool MouseInput::Poll(bool enabled) {
    if (!enabled || !bReady || !pDevice) return true;
    HRESULT hr = pDevice->GetDeviceState(sizeof(DIMOUSESTATE2), &g_MouseState);
    if (hr == DIERR_INPUTLOST) SetAcquire(enabled);
    if (FAILED(hr)) return true;
    nDeltaX = g_MouseState.lX;
    nDeltaY = g_MouseState.lY;
    nDeltaWheel = g_MouseState.lZ;
    for (int i = 0; i < 8; ++i)
        anButtons[i] = (g_MouseState.rgbButtons[i] & 0x80) ? 1 : 0;
    return true;
}

bool MouseInput::IsButton1Down() {
    return anButtons[1] == 1;
}

bool MouseInput::IsButton2Down() {
    return anButtons[2] == 1;
}

int MouseInput::GetDeltaX() {
    return nDeltaX;
}

int MouseInput::GetDeltaY() {
    return nDeltaY;
}

int MouseInput::GetDeltaWheel() {
    return nDeltaWheel;
}
