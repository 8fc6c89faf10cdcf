// KeyboardInput: the system keyboard through DirectInput, as buffered key
// events turned into a down state and a one-shot press latch per key code.
#pragma once

#include <dinput.h>
#include <windows.h>

class KeyboardInput {
  public:
    KeyboardInput();
    ~KeyboardInput();
    KeyboardInput(const KeyboardInput&) = delete;
    KeyboardInput& operator=(const KeyboardInput&) = delete;

    // Creates DirectInput and the keyboard device for hWnd (exclusive,
    // foreground, no Windows key) with a buffer of 8 events, and acquires it.
    bool Init(HWND hWnd, HINSTANCE hInst);
    void Shutdown();
    // Acquires or releases the device; clears every key state either way.
    // False when acquisition reports a broken or uninitialised device.
    bool SetAcquire(bool acquire);
    // Reads the buffered events of this tick into the key states (nothing
    // when not enabled). False only when the device is unusable.
    bool Poll(bool enabled);
    // True once per press of the key (clears the latch).
    bool WasPressed(int scanCode);
    // True while the key is down.
    bool IsDown(int scanCode);
    IDirectInput8A* GetDirectInput();

    bool bReady;
    HINSTANCE hInst;
    IDirectInput8A* pDI;
    IDirectInputDevice8A* pDevice;
    HRESULT hrLast;
    BYTE abDown[256];
    BYTE abHeld[256];
    BYTE abPressed[256];
};
