// AppFramework: base of the application object. Owns the Direct3D object, the
// one device, the main window and the message loop; drives the device through
// enumeration, first settings, the launch dialog, creation with a video-memory
// probe, reset, release and close, and calls the application's hooks (the
// fifteen virtual operations below, in slot order) at fixed points.
#pragma once

#include <d3d9.h>
#include <windows.h>

#include "device_enumeration.h"
#include "device_settings.h"

// The framework's own error codes (ReportAppError shows their texts).
#define D3DAPPERR_NODIRECT3D ((HRESULT)0x82000001L)
#define D3DAPPERR_NOCOMPATIBLEDEVICES ((HRESULT)0x82000003L)
#define D3DAPPERR_NOWINDOWABLEDEVICES ((HRESULT)0x82000004L)
#define D3DAPPERR_NOHARDWAREDEVICE ((HRESULT)0x82000005L)
#define D3DAPPERR_HALNOTCOMPATIBLE ((HRESULT)0x82000006L)
#define D3DAPPERR_NOWINDOWEDHAL ((HRESULT)0x82000007L)
#define D3DAPPERR_NODESKTOPHAL ((HRESULT)0x82000008L)
#define D3DAPPERR_NOHALTHISMODE ((HRESULT)0x82000009L)
#define D3DAPPERR_NONZEROREFCOUNT ((HRESULT)0x8200000AL)
#define D3DAPPERR_MEDIANOTFOUND ((HRESULT)0x8200000BL)
#define D3DAPPERR_RESETFAILED ((HRESULT)0x8200000CL)
#define D3DAPPERR_NULLREFDEVICE ((HRESULT)0x8200000DL)

// Kinds of ReportAppError.
enum AppErrorKind {
    APPERR_WARNING = 0,
    APPERR_FATAL = 1,
    APPERR_WARNING_REF_FALLBACK = 2,
};

// Window commands.
#define IDM_CHANGEDEVICE 40002
#define IDM_EXIT 40006

// Resources of the program's own file used by the framework.
#define IDI_MAIN_ICON 177
#define IDB_SPLASH 197

class AppFramework {
  public:
    AppFramework();

    // ---- Virtual operations, slot order -------------------------------------
    // 0: fills m_PresentParams from the current half of m_Settings.
    virtual void BuildPresentParameters();
    // 1: windowed: saved style and menu back; fullscreen: popup style, menu held back.
    virtual void ApplyWindowStyle();
    // 2: frame rate and the two statistics texts; once per presented frame.
    virtual void UpdateFrameStats();
    // 3: asked about every vertex-processing type during enumeration.
    virtual HRESULT AcceptDevice(const D3DCAPS9* pCaps, DWORD dwBehavior, D3DFORMAT adapterFormat,
                                 D3DFORMAT backBufferFormat);
    // 4..9: application hooks.
    virtual HRESULT InitOnce();
    virtual HRESULT InitDeviceObjects();
    virtual HRESULT UpdateFrame();
    virtual HRESULT RenderFrame();
    virtual HRESULT DeleteDeviceObjects();
    virtual HRESULT FinalCleanup();
    // 10: Direct3D object, enumeration, window, first settings, InitOnce, device.
    virtual HRESULT CreateApplication(HINSTANCE hInstance);
    // 11: runs until WM_QUIT; returns its wParam.
    virtual int RunMessageLoop();
    // 12: every message of the main window arrives here.
    virtual LRESULT HandleMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    // 13: counted pause (true) / resume (false).
    virtual void Pause(bool bPause);
    // 14: releases the class name and the enumerator's lists.
    virtual ~AppFramework();

    AppFramework(const AppFramework&) = delete;
    AppFramework& operator=(const AppFramework&) = delete;

    // ---- Device lifecycle ----------------------------------------------------
    HRESULT ChangeDevice();
    HRESULT ToggleWindowedMode();
    HRESULT Initialize3DEnvironment();
    HRESULT Reset3DEnvironment();
    void Cleanup3DEnvironment();
    HRESULT Render3DFrame();
    HRESULT HandleSizeChange();
    HRESULT ReportAppError(HRESULT hr, int kind);
    void PaintSplash();
    // An unattended run ends without its results: one line on stderr and one in
    // debug.log say why, and the process ends with the "abandoned" status. Only
    // the first reason counts; nothing happens in an interactive start or once
    // the run has completed.
    void AbandonRun(const char* reason);

    // ---- Settings choice -----------------------------------------------------
    HRESULT ChooseInitialSettings();
    bool FindBestWindowedSettings(bool bRequireHal, bool bRequireRef);
    bool FindBestFullscreenSettings(bool bRequireHal, bool bRequireRef);

    // ---- Launch dialog call site (app_framework_dialog.cpp) -----------------
    // Shows the launch dialog modally with a copy of the settings. S_OK with
    // *pbExit false: the copy holds the user's choice; S_OK with *pbExit true:
    // the user chose Exit; a failure: no dialog could be shown.
    HRESULT RunLaunchDialog(DeviceSettings* pSettings, bool* pbExit);

    // ---- Helpers of the steps above -----------------------------------------
    void ShowNoHalInfo();
    void OpenResultFiles();
    void RestoreWindowPosition();
    void BuildDeviceDescription(const AdapterRecord* pAdapter, D3DDEVTYPE devType, DWORD behavior);
    void LogDeviceSettings();
    void RefreshBackBufferDesc();
    void SetDeviceCursorAndClip();

    // ---- Members -------------------------------------------------------------
    DeviceEnumerator m_Enumerator;
    DeviceSettings m_Settings;
    char* m_strWindowClass = nullptr;
    HRESULT m_hr = S_OK;
    HINSTANCE m_hInst = nullptr;
    bool m_bFatalError = false;
    bool m_bNoSuitableHal = true;
    bool m_bWindowed = true;
    bool m_bRefDevice = false;
    bool m_bStarted = false;
    bool m_bRunning = false;
    bool m_bLost = false;
    bool m_bIconic = false;
    bool m_bZoomed = false;
    bool m_bSwitchingMode = false;
    D3DPRESENT_PARAMETERS m_PresentParams = {};
    HWND m_hMainWnd = nullptr;
    HMENU m_hSavedMenu = nullptr;
    IDirect3D9* m_pDirect3D = nullptr;
    IDirect3DDevice9* m_pd3dDevice = nullptr;
    D3DCAPS9 m_DeviceCaps = {};
    D3DSURFACE_DESC m_BackBufferDesc = {};
    DWORD m_dwBehaviorFlags = 0;
    DWORD m_dwSavedStyle = 0;
    RECT m_rcWindow = {};
    RECT m_rcClient = {};
    float m_fAppTime = 0.0f;
    float m_fFrameTime = 0.0f;
    float m_fFrameRate = 0.0f;
    char m_szDeviceDesc[4096] = {};
    char m_szFrameStats[4096] = {};
    char m_szModeStats[4096] = {};
    const char* m_pszTitle = "Glimmerfen";
    DWORD m_dwStartWidth = 320;
    DWORD m_dwStartHeight = 200;
    int m_nMultiSample = 0;
    bool m_bAutoRun = false;
    bool m_bFullscreenClipCursor = true;
    bool m_bPreferFullscreen = false;
    // WM_CLOSE is being handled: a second one (sent by a fatal report made
    // during the close) is ignored, so FinalCleanup runs once.
    bool m_bClosing = false;
    // The unattended run reached its end (set by the application); later ends
    // of the program are no abandonment.
    bool m_bRunCompleted = false;
    bool m_bRunAbandoned = false;
};

// The application object (set by the constructor).
extern AppFramework* g_pApp;
// Available texture memory in bytes when the device was made (probe device).
extern long g_nVideoMemoryAtStart;
// Pause count (the framework renders while it is 0).
extern int g_nPauseCount;

// Text ReportAppError shows for a code.
const char* AppErrorText(HRESULT hr);
// Background brush of the main window's class.
HBRUSH FrameworkBackgroundBrush();

// Behaviour flags of a vertex-processing type (0 for an unknown one).
DWORD BehaviorFlagsOf(VertexProcessingType vpt);

// Launch dialog availability (app_framework_dialog.cpp). An interactive start
// needs the dialog; without it the program says so and which command-line
// letters start an unattended run instead.
bool LaunchDialogAvailable();
void ReportNoLaunchDialog();
// An unattended run and the display the environment names: when that display
// cannot be reached the run goes on headless and says so in one line (true), or,
// when GLIMMER_WSI=sdl insists on windows, says why it cannot start (false).
bool UnattendedDisplayUsable();
