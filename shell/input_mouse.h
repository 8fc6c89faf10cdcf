// MouseInput: the system mouse through DirectInput, read as relative motion,
// wheel and buttons once per tick.
#pragma once

#include <dinput.h>
#include <windows.h>

class MouseInput {
  public:
    MouseInput();
    ~MouseInput();
    MouseInput(const MouseInput&) = delete;
    MouseInput& operator=(const MouseInput&) = delete;

    // Creates the mouse device on the given DirectInput object for hWnd
    // (exclusive, foreground) and acquires it. No DirectInput object: true,
    // and the mouse stays unused.
    bool Init(IDirectInput8A* pDI, HWND hWnd);
    void Shutdown();
    // Acquires or releases the device. False when acquisition reports a
    // broken or uninitialised device.
    bool SetAcquire(bool acquire);
    // Reads motion, wheel and buttons since the last poll (nothing when not
    // enabled; the previous values stay when the read fails).
    bool Poll(bool enabled);
    // DirectInput buttons 1 and 2 (rgbButtons[1], rgbButtons[2]).
    bool IsButton1Down();
    bool IsButton2Down();
    int GetDeltaX();
    int GetDeltaY();
    int GetDeltaWheel();

    int anButtons[8];
    int nDeltaX, nDeltaY, nDeltaWheel;
    bool bReady;
    IDirectInputDevice8A* pDevice;
    HRESULT hrLast;
};
