// Input devices and window activation: what the application's message handler
// does with the keyboard and the mouse when the main window is activated,
// deactivated, or enters and leaves a menu or a move/size loop.
#pragma once

#include <windows.h>

class KeyboardInput;
class MouseInput;

// Acquires mouse and keyboard again. When either refuses (broken device),
// logs "acquire status wrong!", re-creates both from scratch on hWnd/hInst
// and acquires them once more.
void ReacquireInput(KeyboardInput* pKeyboard, MouseInput* pMouse, HWND hWnd, HINSTANCE hInst);

// The input part of the application's message handler, called after the
// framework's handler with the same message. Handles WM_ACTIVATEAPP,
// WM_ACTIVATE, WM_EXITMENULOOP, WM_EXITSIZEMOVE (re-acquire, or release on
// deactivation, both only when both devices exist) and WM_ENTERMENULOOP,
// WM_ENTERSIZEMOVE (each existing device acquired as bRunning says). Other
// messages are ignored. Either pointer may be null.
void HandleInputActivation(KeyboardInput* pKeyboard, MouseInput* pMouse, HWND hWnd, HINSTANCE hInst,
                           UINT uMsg, WPARAM wParam, bool bRunning);
