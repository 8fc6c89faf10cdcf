// AppFramework::HandleMessage and the size-change reset.
#include "app_framework.h"

#include "debug_log.h"

// Handled cases either return their own result or break to DefWindowProcA at the end; each
// Pause(true) here is meant to be matched by a Pause(false) in a later message.
LRESULT AppFramework::HandleMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
    case WM_PAINT:
        // Until the device runs, the splash bitmap stands in for rendering.
        if (!m_bRunning) PaintSplash();
        break;

    case WM_GETMINMAXINFO: {
        MINMAXINFO* pInfo = reinterpret_cast<MINMAXINFO*>(lParam);
        if (pInfo) {
            pInfo->ptMinTrackSize.x = 100;
            pInfo->ptMinTrackSize.y = 100;
        }
        // Returns 0 without DefWindowProcA so its defaults do not overwrite the 100 by 100
        // minimum.
        return 0;
    }

    case WM_ENTERSIZEMOVE:
        Pause(true);
        break;

    case WM_EXITSIZEMOVE:
        Pause(false);
        // Dragging pauses, and the back buffer is resized once when the drag ends rather than for
        // every intermediate size.
        HandleSizeChange();
        break;

    case WM_SIZE:
        // Kept current on every windowed resize so that returning from fullscreen restores the
        // latest style.
        if (m_bWindowed && m_hMainWnd) m_dwSavedStyle = static_cast<DWORD>(GetWindowLongA(hWnd, GWL_STYLE));
        // Only minimizing pauses here; the matching resume comes from maximize or restore and only
        // when m_bIconic is set, so the count stays balanced.
        if (wParam == SIZE_MINIMIZED) {
            if (!m_bWindowed && m_bFullscreenClipCursor) ClipCursor(nullptr);
            Pause(true);
            m_bIconic = true;
            m_bZoomed = false;
        } else if (wParam == SIZE_MAXIMIZED) {
            if (m_bIconic) Pause(false);
            m_bIconic = false;
            m_bZoomed = true;
            HandleSizeChange();
        } else if (wParam == SIZE_RESTORED) {
            // Leaving maximized never paused, so only the size is rechecked.
            if (m_bZoomed) {
                m_bZoomed = false;
                HandleSizeChange();
            } else if (m_bIconic) {
                Pause(false);
                m_bIconic = false;
                HandleSizeChange();
            }
        }
        break;

    case WM_SETCURSOR:
        if (m_bRunning && !m_bWindowed && m_pd3dDevice) {
            // Fullscreen hides the system cursor; the device cursor follows WM_MOUSEMOVE instead.
            SetCursor(nullptr);
            return TRUE;
        }
        break;

    case WM_MOUSEMOVE:
        if (m_bRunning && m_pd3dDevice) {
            POINT pt = {};
            GetCursorPos(&pt);
            // GetCursorPos gives screen coordinates; only fullscreen converts them to client
            // coordinates before handing them to the device.
            if (!m_bWindowed) ScreenToClient(hWnd, &pt);
            m_pd3dDevice->SetCursorPosition(pt.x, pt.y, 0);
        }
        break;

    case WM_ENTERMENULOOP:
        Pause(true);
        break;

    case WM_EXITMENULOOP:
        Pause(false);
        break;

    case WM_NCHITTEST:
        // Fullscreen, the whole window counts as client area, so no border or caption can be
        // grabbed.
        if (!m_bWindowed) return HTCLIENT;
        break;

    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        // Fullscreen swallows Alt and F10 so the system menu cannot open over the output.
        if (!m_bWindowed) return 1;
        break;

    case WM_POWERBROADCAST:
        if (wParam == PBT_APMQUERYSUSPEND || wParam == PBT_APMRESUMESUSPEND) return TRUE;
        break;

    case WM_SYSCOMMAND:
        if (!m_bWindowed) {
            // The low four bits of wParam are used by the system, so they are masked before
            // comparing.
            switch (wParam & 0xFFF0) {
            case SC_SIZE:
            case SC_MOVE:
            case SC_MAXIMIZE:
            case SC_NEXTWINDOW:
            case SC_PREVWINDOW:
            case SC_KEYMENU:
            case SC_TASKLIST:
            case SC_SCREENSAVE:
            case SC_MONITORPOWER:
                return 1;
            default:
                break;
            }
        }
        break;

    case WM_ACTIVATE:
        Pause(LOWORD(wParam) == WA_INACTIVE);
        break;

    case WM_ACTIVATEAPP:
        if (wParam == 1) {
            Pause(false);
        } else {
            Pause(true);
            // Losing activation pauses and then posts a device change, handled below.
            PostMessageA(hWnd, WM_COMMAND, IDM_CHANGEDEVICE, 0);
        }
        break;

    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDM_CHANGEDEVICE:
            if (!m_bStarted) return 0;
            if (m_bAutoRun) {
                // Only the loss of the focus sends this during an unattended
                // run: the measurement would no longer be the program's alone.
                AbandonRun("the window lost the focus");
                Pause(true);
                PostMessageA(hWnd, WM_CLOSE, 0, 0);
                return 0;
            }
            Pause(true);
            if (SUCCEEDED(ChangeDevice())) {
                // Calls Pause(false) until m_bRunning is true or a call leaves g_nPauseCount
                // unchanged, so leftover pauses are drained without looping forever.
                while (!m_bRunning) {
                    const int before = g_nPauseCount;
                    Pause(false);
                    if (g_nPauseCount == before) break;
                }
            }
            return 0;
        case IDM_EXIT:
            // Exit goes through WM_CLOSE so both paths share one shutdown sequence.
            SendMessageA(hWnd, WM_CLOSE, 0, 0);
            return 0;
        default:
            break;
        }
        break;

    case WM_CLOSE: {
        if (m_bClosing) return 0;
        m_bClosing = true;
        AbandonRun("the window was closed");
        DebugLog("WM_CLOSE received.\n");
        // The device is cleaned up before the Direct3D object that created it is released.
        Cleanup3DEnvironment();
        DebugLog("Cleanup3DEnvironment done.\n");
        if (m_pDirect3D) {
            m_pDirect3D->Release();
            m_pDirect3D = nullptr;
        }
        DebugLog("D3D released.\n");
        FinalCleanup();
        DebugLog("FinalCleanup done.\n");
        if (HMENU hMenu = GetMenu(hWnd)) DestroyMenu(hMenu);
        DestroyWindow(hWnd);
        DebugLog("DestroyWindow done.\n");
        PostQuitMessage(0);
        DebugLog("PostQuitMessage done.\n");
        m_hMainWnd = nullptr;
        return 0;
    }

    default:
        break;
    }
    return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

HRESULT AppFramework::HandleSizeChange() {
    // Full-screen, the window covers the output and the back buffer keeps the
    // chosen mode's size (Present scales it); m_rcWindow keeps the windowed
    // rectangle to return to.
    if (m_bSwitchingMode || !m_bWindowed) return S_OK;
    // A move that keeps the client size returns before any reset: for example, 800x600 before and
    // after.
    const RECT oldClient = m_rcClient;
    GetWindowRect(m_hMainWnd, &m_rcWindow);
    GetClientRect(m_hMainWnd, &m_rcClient);
    if (oldClient.right - oldClient.left == m_rcClient.right - m_rcClient.left &&
        oldClient.bottom - oldClient.top == m_rcClient.bottom - m_rcClient.top)
        return S_OK;

    Pause(true);
    // Windowed, the back buffer follows the client area, for example 1024x768 after a drag.
    m_PresentParams.BackBufferWidth = static_cast<UINT>(m_rcClient.right - m_rcClient.left);
    m_PresentParams.BackBufferHeight = static_cast<UINT>(m_rcClient.bottom - m_rcClient.top);
    HRESULT hr = S_OK;
    if (m_pd3dDevice) {
        hr = Reset3DEnvironment();
        if (FAILED(hr))
            ReportAppError(hr == D3DERR_OUTOFVIDEOMEMORY ? hr : D3DAPPERR_RESETFAILED, APPERR_FATAL);
    }
    Pause(false);
    return hr;
}
