// Keyboard and mouse acquisition following the main window's activation.
#include "input_activation.h"

#include "debug_log.h"
#include "input_keyboard.h"
#include "input_mouse.h"

void ReacquireInput(KeyboardInput* pKeyboard, MouseInput* pMouse, HWND hWnd, HINSTANCE hInst) {
    // Both devices are tried before the result is checked, so a failing mouse does not leave the
    // keyboard unacquired.
    bool mouseOk = pMouse->SetAcquire(true);
    bool keyboardOk = pKeyboard->SetAcquire(true);
    if (mouseOk && keyboardOk) return;
    DebugLog("acquire status wrong!\n");
    // Both devices are shut down and rebuilt. The keyboard is initialised first because the mouse
    // is initialised from the DirectInput object the keyboard creates.
    pMouse->Shutdown();
    pKeyboard->Shutdown();
    pKeyboard->Init(hWnd, hInst);
    pMouse->Init(pKeyboard->GetDirectInput(), hWnd);
    pMouse->SetAcquire(true);
    pKeyboard->SetAcquire(true);
}

void HandleInputActivation(KeyboardInput* pKeyboard, MouseInput* pMouse, HWND hWnd, HINSTANCE hInst,
                           UINT uMsg, WPARAM wParam, bool bRunning) {
    if (pMouse && pKeyboard) {
        switch (uMsg) {
        case WM_ACTIVATEAPP:
            // wParam is 1 when a window of this application is being activated and 0 when it is
            // being deactivated.
            if (wParam == 1) {
                DebugLog("WM_ACTIVATEAPP: activate\n");
                ReacquireInput(pKeyboard, pMouse, hWnd, hInst);
            } else if (wParam == 0) {
                DebugLog("WM_ACTIVATEAPP: deactivate\n");
                pMouse->SetAcquire(false);
                pKeyboard->SetAcquire(false);
            }
            break;
        case WM_ACTIVATE:
            if (LOWORD(wParam) == WA_ACTIVE || LOWORD(wParam) == WA_CLICKACTIVE) {
                DebugLog("WM_ACTIVATE: activate\n");
                ReacquireInput(pKeyboard, pMouse, hWnd, hInst);
            } else if (LOWORD(wParam) == WA_INACTIVE) {
                DebugLog("WM_ACTIVATE: deactivate\n");
                pMouse->SetAcquire(false);
                pKeyboard->SetAcquire(false);
            }
            break;
        case WM_EXITMENULOOP:
        case WM_EXITSIZEMOVE:
            ReacquireInput(pKeyboard, pMouse, hWnd, hInst);
            break;
        default:
            break;
        }
    }
    // Entering a menu or a move/size loop acquires each existing device while running and releases
    // it otherwise; leaving the loop re-acquires through the switch above, but only when both
    // devices exist.
    if (uMsg == WM_ENTERMENULOOP || uMsg == WM_ENTERSIZEMOVE) {
        if (pMouse) pMouse->SetAcquire(bRunning);
        if (pKeyboard) pKeyboard->SetAcquire(bRunning);
    }
}
