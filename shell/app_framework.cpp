// AppFramework: creation, device lifecycle, frame loop, pause counting and
// error reports. Messages are in app_framework_messages.cpp, the settings
// choice in device_settings.cpp, the launch dialog call site in
// app_framework_dialog.cpp.
#include "app_framework.h"

#include "app_timer.h"
#include "debug_log.h"
#include "device_settings.h"
#include "exit_status.h"

#include <glimmer_files.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The one framework instance that the window procedure and the enumerator's acceptance callback
// route through; the constructor sets it and the destructor clears it only while it still points
// at that object.
AppFramework* g_pApp = nullptr;
// Texture memory the probe device (or, failing that, the real device) reported at creation;
// UpdateFrameStats subtracts the device's current available texture memory from it to show "vram
// used".
long g_nVideoMemoryAtStart = 0;
// Nesting count of pauses: each Pause(true) adds one, each Pause(false) removes one, and frames
// run only while it is 0.
int g_nPauseCount = 0;

// One-shot re-entry guards of Pause and ChangeDevice.
static bool s_bInPause = false;
// Set on entry to ChangeDevice so a nested call returns S_OK at once; only a successful
// Initialize3DEnvironment lowers it again.
static bool s_bInChangeDevice = false;

// Until g_pApp is set, and after it is cleared, messages get the default handling.
static LRESULT CALLBACK FrameworkWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (g_pApp) return g_pApp->HandleMessage(hWnd, uMsg, wParam, lParam);
    return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

// A pure hardware type adds D3DCREATE_PUREDEVICE to hardware processing; an unknown type gives 0,
// which BuildDeviceDescription shows with no vertex-processing suffix.
DWORD BehaviorFlagsOf(VertexProcessingType vpt) {
    switch (vpt) {
    case SOFTWARE_VP:
        return D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    case MIXED_VP:
        return D3DCREATE_MIXED_VERTEXPROCESSING;
    case HARDWARE_VP:
        return D3DCREATE_HARDWARE_VERTEXPROCESSING;
    case PURE_HARDWARE_VP:
        return D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE;
    default:
        return 0;
    }
}

// The enumerator's acceptance callback: the application's AcceptDevice with
// the behaviour flags of the vertex-processing type.
static bool AcceptDeviceThroughApp(const D3DCAPS9* pCaps, VertexProcessingType vpt, D3DFORMAT adapterFormat,
                                   D3DFORMAT backBufferFormat) {
    // With no application object, every combination the enumerator offers is rejected.
    if (!g_pApp) return false;
    return SUCCEEDED(g_pApp->AcceptDevice(pCaps, BehaviorFlagsOf(vpt), adapterFormat, backBufferFormat));
}

// The constructor resets the globals and statics a previous instance may have left, then pauses
// once, so the count is 1 until CreateApplication resumes.
AppFramework::AppFramework() {
    g_pApp = this;
    g_nPauseCount = 0;
    s_bInPause = false;
    s_bInChangeDevice = false;
    // With m_bStarted still false, Pause ignores any resume at count 1, so this pause holds until
    // CreateApplication sets m_bStarted.
    Pause(true);
    m_bFullscreenClipCursor = true;
}

// The class name was allocated with malloc in CreateApplication, so it is released with free.
AppFramework::~AppFramework() {
    free(m_strWindowClass);
    m_strWindowClass = nullptr;
    m_Enumerator.Clear();
    // Cleared only if it is still this object, so a newer instance stays hooked to the window
    // procedure.
    if (g_pApp == this) g_pApp = nullptr;
}

// ---- Default hooks ---------------------------------------------------------------

HRESULT AppFramework::AcceptDevice(const D3DCAPS9*, DWORD, D3DFORMAT, D3DFORMAT) {
    // Default hooks: each returns S_OK, so every device is accepted and every stage succeeds doing
    // nothing.
    return S_OK;
}
HRESULT AppFramework::InitOnce() {
    return S_OK;
}
HRESULT AppFramework::InitDeviceObjects() {
    return S_OK;
}
HRESULT AppFramework::UpdateFrame() {
    return S_OK;
}
HRESULT AppFramework::RenderFrame() {
    return S_OK;
}
HRESULT AppFramework::DeleteDeviceObjects() {
    return S_OK;
}
HRESULT AppFramework::FinalCleanup() {
    return S_OK;
}

// Windowed restores the saved style and menu; full-screen switches to a popup style, takes the
// menu off and covers the adapter's current display mode.
void AppFramework::ApplyWindowStyle() {
    if (!m_hMainWnd) return;
    if (m_bWindowed) {
        SetWindowLongA(m_hMainWnd, GWL_STYLE, static_cast<LONG>(m_dwSavedStyle));
        if (m_hSavedMenu) {
            SetMenu(m_hMainWnd, m_hSavedMenu);
            m_hSavedMenu = nullptr;
        }
    } else {
        SetWindowLongA(m_hMainWnd, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_VISIBLE | WS_SYSMENU));
        // Only the first switch to full-screen saves the menu; a repeated call would otherwise
        // read the now-absent menu and lose the saved one.
        if (!m_hSavedMenu) {
            m_hSavedMenu = GetMenu(m_hMainWnd);
            if (m_hSavedMenu) SetMenu(m_hMainWnd, nullptr);
        }
        // Full-screen is a window over the whole output, whatever size the
        // device renders at (Present scales the frame to it).
        D3DDISPLAYMODE output = {};
        // If the mode query fails or reports a zero size, the window keeps its current size.
        if (m_pDirect3D &&
            SUCCEEDED(m_pDirect3D->GetAdapterDisplayMode(m_Settings.AdapterOrdinal(), &output)) &&
            output.Width > 0 && output.Height > 0)
            SetWindowPos(m_hMainWnd, nullptr, 0, 0, static_cast<int>(output.Width),
                         static_cast<int>(output.Height), SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// ---- Creation ----------------------------------------------------------------------

HRESULT AppFramework::CreateApplication(HINSTANCE hInstance) {
    // Steps run in a fixed order: Direct3D object, enumeration, size check, window, settings,
    // timer, InitOnce, then ChangeDevice; each failure after Direct3D creation releases it again.
    m_hInst = hInstance;
    // The name is made once per object, so a second call reuses it and registers the same class
    // name.
    if (!m_strWindowClass) {
        m_strWindowClass = static_cast<char*>(malloc(33));
        if (!m_strWindowClass) return E_OUTOFMEMORY;
        for (int i = 0; i < 32; ++i)
            m_strWindowClass[i] = "abcdefghijklmnopqrstuvwxyz"[(rand() / 3) % 26];
        m_strWindowClass[32] = '\0';
    }

    m_pDirect3D = Direct3DCreate9(0x80000020);
    if (!m_pDirect3D) return ReportAppError(D3DAPPERR_NODIRECT3D, APPERR_FATAL);

    // The enumerator needs the Direct3D object and the acceptance callback before Enumerate runs.
    m_Enumerator.pDirect3D = m_pDirect3D;
    m_Enumerator.pfnAcceptDevice = AcceptDeviceThroughApp;
    HRESULT hr = m_Enumerator.Enumerate();
    if (FAILED(hr)) {
        DebugLog("device enumeration failed\n");
        m_pDirect3D->Release();
        m_pDirect3D = nullptr;
        return ReportAppError(hr, APPERR_FATAL);
    }

    // The requested size is checked before anything of that size exists (the
    // window, the splash, the device): a size no device can render ends the start.
    if (AnyDeviceFound(m_Enumerator) && !AnyDeviceFits(m_Enumerator, m_dwStartWidth, m_dwStartHeight)) {
        DebugLog("requested size %lux%lu is beyond what the device can render\n",
                 static_cast<unsigned long>(m_dwStartWidth), static_cast<unsigned long>(m_dwStartHeight));
        m_pDirect3D->Release();
        m_pDirect3D = nullptr;
        SetExitStatus(kExitRefused);
        // Reported as a warning so a box is shown, then marked fatal by hand so later
        // ReportAppError calls return at once and Initialize3DEnvironment refuses to run.
        ReportAppError(D3DAPPERR_NOCOMPATIBLEDEVICES, APPERR_WARNING);
        m_bFatalError = true;
        return D3DAPPERR_NOCOMPATIBLEDEVICES;
    }

    // For a new window, AdjustWindowRect grows the requested client size to the outer size of the
    // overlapped style.
    if (!m_hMainWnd) {
        WNDCLASSA wc = {};
        wc.style = 0;
        wc.lpfnWndProc = FrameworkWndProc;
        wc.hInstance = hInstance;
        wc.hIcon =
            static_cast<HICON>(LoadImageA(hInstance, MAKEINTRESOURCE(IDI_MAIN_ICON), IMAGE_ICON, 96, 96, 0));
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.hbrBackground = FrameworkBackgroundBrush();
        wc.lpszMenuName = nullptr;
        wc.lpszClassName = m_strWindowClass;
        RegisterClassA(&wc);

        m_dwSavedStyle = WS_OVERLAPPEDWINDOW;
        RECT rc = {0, 0, static_cast<LONG>(m_dwStartWidth), static_cast<LONG>(m_dwStartHeight)};
        AdjustWindowRect(&rc, m_dwSavedStyle, FALSE);
        m_hMainWnd =
            CreateWindowA(m_strWindowClass, m_pszTitle, m_dwSavedStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                          rc.right - rc.left, rc.bottom - rc.top, nullptr, nullptr, hInstance, nullptr);
    }

    // Read back for a new or an existing window alike; m_rcWindow is the rectangle
    // RestoreWindowPosition returns to.
    m_dwSavedStyle = static_cast<DWORD>(GetWindowLongA(m_hMainWnd, GWL_STYLE));
    GetWindowRect(m_hMainWnd, &m_rcWindow);
    GetClientRect(m_hMainWnd, &m_rcClient);

    // Fills m_Settings, which every later step reads.
    hr = ChooseInitialSettings();
    if (FAILED(hr)) {
        DebugLog("choosing initial 3D settings failed\n");
        // No device at all (for one, no GL 4.5 context): this machine cannot run it.
        if (m_bAutoRun) SetExitStatus(kExitRefused);
        m_pDirect3D->Release();
        m_pDirect3D = nullptr;
        return ReportAppError(hr, APPERR_FATAL);
    }

    AppTimer(TIMER_START);

    hr = InitOnce();
    if (FAILED(hr)) {
        DebugLog("scene init failed\n");
        m_pDirect3D->Release();
        m_pDirect3D = nullptr;
        return ReportAppError(hr, APPERR_FATAL);
    }

    // The information box is shown only in interactive runs.
    if (!m_bAutoRun && m_bNoSuitableHal) ShowNoHalInfo();

    // ChangeDevice has already reported or closed the window on failure; only the Direct3D object
    // is left to release here.
    if (FAILED(ChangeDevice())) {
        if (m_pDirect3D) {
            m_pDirect3D->Release();
            m_pDirect3D = nullptr;
        }
        return E_FAIL;
    }

    // m_bStarted must be set first: Pause ignores a resume at count 1 before start, so otherwise
    // the framework would stay paused.
    m_bStarted = true;
    Pause(false);
    return S_OK;
}

// Reads error.log whole and shows it after the no-HAL notice; a missing or unreadable file gives
// an empty text.
void AppFramework::ShowNoHalInfo() {
    char* text = nullptr;
    char* fileText = nullptr;
    size_t size = 0;
    if (FILE* f = GlimmerFopenRead("error.log", "rb")) {
        if (fseek(f, 0, SEEK_END) == 0) {
            const long length = ftell(f);
            if (length >= 0 && fseek(f, 0, SEEK_SET) == 0) {
                size = static_cast<size_t>(length);
                // The 256 extra zeroed bytes leave the file text NUL-terminated.
                fileText = static_cast<char*>(calloc(size + 256, 1));
                // A short read empties the text rather than showing part of the file.
                if (fileText && fread(fileText, 1, size, f) != size) fileText[0] = '\0';
            }
        }
        fclose(f);
    }
    static const char kFormat[] = "No DirectX 9.0 HAL found. Glimmerfen will run with Microsoft's Reference "
                                  "Rasterizer, if enabled!\n%s\n";
    // Room for the format, the whole file text and a margin, so snprintf never cuts the file text
    // off.
    const size_t textSize = sizeof(kFormat) + size + 256;
    text = static_cast<char*>(malloc(textSize));
    if (text) {
        snprintf(text, textSize, kFormat, fileText ? fileText : "");
        MessageBoxA(GetDesktopWindow(), text, "Info", MB_ICONEXCLAMATION | MB_TASKMODAL);
    }
    free(text);
    free(fileText);
}

// ---- Device changes ----------------------------------------------------------------

HRESULT AppFramework::ChangeDevice() {
    // Re-entry returns success without doing anything.
    if (s_bInChangeDevice) return S_OK;
    s_bInChangeDevice = true;

    // ToggleWindowedMode flips m_bWindowed, so the dialog is handed the mode from before the flip.
    const bool bWasWindowed = m_bWindowed;
    // Any existing device is released before the window style changes.
    Cleanup3DEnvironment();
    ToggleWindowedMode();

    if (!m_bAutoRun) {
        DeviceSettings settings = m_Settings;
        settings.bWindowed = bWasWindowed;
        ShowWindow(m_hMainWnd, SW_HIDE);
        // ShowCursor moves a display counter, and the cursor shows only while it is at least 0, so
        // this loops until it is.
        while (ShowCursor(TRUE) < 0) {
        }
        OpenResultFiles();
        bool bExit = false;
        HRESULT hr = RunLaunchDialog(&settings, &bExit);
        // The pause added here is never undone: the window is closing.
        if (FAILED(hr) || bExit) {
            // Exit chosen (or no dialog could be shown): the program closes.
            Pause(true);
            SendMessageA(m_hMainWnd, WM_CLOSE, 0, 0);
            return E_FAIL;
        }
        // Hides the cursor again by driving the counter below 0.
        while (ShowCursor(FALSE) >= 0) {
        }
        // The dialog's choices replace the settings only when it ended with a choice; unattended
        // runs keep the settings they already hold.
        m_Settings = settings;
    }

    m_bWindowed = m_Settings.bWindowed;
    m_bRefDevice = m_Settings.DevType() == D3DDEVTYPE_REF;
    ShowWindow(m_hMainWnd, SW_SHOWNORMAL);
    SetActiveWindow(m_hMainWnd);

    HRESULT hr = Initialize3DEnvironment();
    if (SUCCEEDED(hr)) {
        s_bInChangeDevice = false;
        return S_OK;
    }

    DebugLog("3D environment init failed\n");
    // Every failure other than out-of-video-memory is reported with the reset-failure text.
    if (hr != D3DERR_OUTOFVIDEOMEMORY) hr = D3DAPPERR_RESETFAILED;
    // A failed full-screen start goes back to the windowed style and saved rectangle before the
    // fatal report, so the error is not left on a full-screen popup.
    if (!m_bWindowed) {
        m_bWindowed = true;
        m_Settings.bWindowed = true;
        ApplyWindowStyle();
        SetWindowPos(m_hMainWnd, HWND_NOTOPMOST, m_rcWindow.left, m_rcWindow.top,
                     m_rcWindow.right - m_rcWindow.left, m_rcWindow.bottom - m_rcWindow.top, SWP_SHOWWINDOW);
    }
    // The guard stays raised: a fatal report closes the program.
    return ReportAppError(hr, APPERR_FATAL);
}

void AppFramework::RestoreWindowPosition() {
    SetWindowPos(m_hMainWnd, HWND_NOTOPMOST, m_rcWindow.left, m_rcWindow.top,
                 m_rcWindow.right - m_rcWindow.left, m_rcWindow.bottom - m_rcWindow.top, SWP_SHOWWINDOW);
}

// Flips the windowed flag in both places under a pause; m_bSwitchingMode is raised for the
// duration of the switch.
HRESULT AppFramework::ToggleWindowedMode() {
    const UINT adapterBefore = m_Settings.AdapterOrdinal();
    const D3DDEVTYPE typeBefore = m_Settings.DevType();

    Pause(true);
    m_bSwitchingMode = true;
    m_bWindowed = !m_bWindowed;
    m_Settings.bWindowed = m_bWindowed;
    ApplyWindowStyle();
    if (m_bWindowed) RestoreWindowPosition();
    PaintSplash();

    // When the flip leaves adapter and device type unchanged, only the present parameters are
    // rebuilt; otherwise the device is released.
    if (m_Settings.AdapterOrdinal() == adapterBefore && m_Settings.DevType() == typeBefore)
        BuildPresentParameters();
    else
        Cleanup3DEnvironment();

    m_bSwitchingMode = false;
    if (m_bWindowed) RestoreWindowPosition();
    PaintSplash();
    Pause(false);
    return S_OK;
}

// ---- Device creation, reset, release -----------------------------------------------

HRESULT AppFramework::Initialize3DEnvironment() {
    DebugLog("Initialize3DEnvironment\n");
    // After a fatal error no new device is created.
    if (m_bFatalError) return E_FAIL;
    if (!m_pDirect3D) {
        DebugLog("no D3D device found!\n");
        return E_FAIL;
    }

    // Starts from no device, with the window style and present parameters taken from the current
    // settings.
    Cleanup3DEnvironment();
    AdapterRecord* pAdapter = m_Settings.Adapter();
    DeviceTypeRecord* pDeviceType = m_Settings.DeviceType();
    m_bWindowed = m_Settings.bWindowed;
    ApplyWindowStyle();
    BuildPresentParameters();

    // A device type reporting the null-reference cap only produces a warning; creation goes on.
    if (pDeviceType && (pDeviceType->Caps.PrimitiveMiscCaps & D3DPMISCCAPS_NULLREFERENCE))
        ReportAppError(D3DAPPERR_NULLREFDEVICE, APPERR_WARNING);

    const DWORD behavior = BehaviorFlagsOf(m_Settings.VertexProcessing());
    const UINT adapter = m_Settings.AdapterOrdinal();
    const D3DDEVTYPE devType = m_Settings.DevType();

    // Video-memory probe: a small device without depth buffer or multisampling.
    D3DPRESENT_PARAMETERS probe = m_PresentParams;
    probe.Flags &= ~static_cast<DWORD>(D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL);
    probe.BackBufferCount = 1;
    probe.BackBufferWidth = 320;
    probe.BackBufferHeight = 200;
    probe.EnableAutoDepthStencil = FALSE;
    probe.MultiSampleType = D3DMULTISAMPLE_NONE;
    probe.MultiSampleQuality = 0;
    // Cleared first so a failed probe leaves no value from an earlier attempt.
    g_nVideoMemoryAtStart = 0;
    IDirect3DDevice9* pProbe = nullptr;
    HRESULT hr = m_pDirect3D->CreateDevice(adapter, devType, m_hMainWnd, behavior | D3DCREATE_FPU_PRESERVE,
                                           &probe, &pProbe);
    DebugLog("createDevice %x\n", static_cast<unsigned>(hr));
    if (FAILED(hr)) {
        probe.BackBufferWidth = 640;
        probe.BackBufferHeight = 480;
        hr = m_pDirect3D->CreateDevice(adapter, devType, m_hMainWnd, behavior | D3DCREATE_FPU_PRESERVE,
                                       &probe, &pProbe);
        DebugLog("createDevice 2nd %x\n", static_cast<unsigned>(hr));
        // Only a full-screen D3DERR_NOTAVAILABLE with a windowed combination on offer retries; the
        // recursion ends because the second pass runs windowed.
        if (FAILED(hr) && hr == D3DERR_NOTAVAILABLE && !m_bWindowed && m_Settings.Windowed.pCombination) {
            // The window system cannot switch the display's mode (a virtual X
            // server, a compositor that refuses): run in a window instead of
            // stopping at an error box nobody may be there to answer.
            DebugLog("full-screen mode not available, windowed\n");
            m_Settings.bWindowed = true;
            return Initialize3DEnvironment();
        }
        if (FAILED(hr)) {
            ReportAppError(hr, APPERR_WARNING);
            return E_FAIL;
        }
    }
    if (pProbe) {
        g_nVideoMemoryAtStart = static_cast<long>(pProbe->GetAvailableTextureMem());
        pProbe->Release();
    }

    // The real device, created with the full present parameters.
    hr = m_pDirect3D->CreateDevice(adapter, devType, m_hMainWnd, behavior | D3DCREATE_FPU_PRESERVE,
                                   &m_PresentParams, &m_pd3dDevice);
    DebugLog("createDevice %x\n", static_cast<unsigned>(hr));
    LogDeviceSettings();
    // Falls back to the real device's figure when no probe value was recorded.
    if (g_nVideoMemoryAtStart == 0 && m_pd3dDevice)
        g_nVideoMemoryAtStart = static_cast<long>(m_pd3dDevice->GetAvailableTextureMem());

    // On success the order is: caps, behaviour, description, back-buffer size, cursor, then
    // InitDeviceObjects; a failed InitDeviceObjects is undone with DeleteDeviceObjects, but the
    // device itself is kept.
    if (SUCCEEDED(hr)) {
        if (m_bWindowed) RestoreWindowPosition();
        PaintSplash();
        m_pd3dDevice->GetDeviceCaps(&m_DeviceCaps);
        m_dwBehaviorFlags = behavior;
        BuildDeviceDescription(pAdapter, devType, behavior);
        RefreshBackBufferDesc();
        SetDeviceCursorAndClip();
        PaintSplash();
        hr = InitDeviceObjects();
        DebugLog("device objects init %x\n", static_cast<unsigned>(hr));
        if (FAILED(hr)) DeleteDeviceObjects();
        return hr;
    }

    Cleanup3DEnvironment();
    // No device for these settings (a size beyond the texture memory, say): an
    // unattended run cannot start.
    if (m_bAutoRun) SetExitStatus(kExitRefused);
    // A HAL failure other than the missing-media codes (0x80070002 is what AppErrorText calls
    // media that could not be loaded) tries windowed settings before giving up.
    if (hr != D3DAPPERR_MEDIANOTFOUND && hr != static_cast<HRESULT>(0x80070002) &&
        devType == D3DDEVTYPE_HAL) {
        // Windowed settings found: the window is switched, the reference fallback warning is
        // shown, and the program closes.
        if (FindBestWindowedSettings(false, true)) {
            m_bWindowed = true;
            ApplyWindowStyle();
            RestoreWindowPosition();
            ReportAppError(hr, APPERR_WARNING_REF_FALLBACK);
            Pause(true);
            SendMessageA(m_hMainWnd, WM_CLOSE, 0, 0);
            return E_FAIL;
        }
        ReportAppError(hr, APPERR_WARNING);
        return E_FAIL;
    }
    // Non-HAL failures and missing media return hr unreported; ChangeDevice reports it as fatal.
    return hr;
}

// Every choice the device is created with, as the launch dialog or the command
// line left it, in one debug.log line.
void AppFramework::LogDeviceSettings() {
    // The refresh rate is printed as 0 when windowed.
    const D3DPRESENT_PARAMETERS& p = m_PresentParams;
    DebugLog("device settings: adapter %u %s, %s, adapter format %s, %ux%u at %u Hz, back buffer %s, "
             "depth/stencil %s, %s quality %lu, %s, %s\n",
             m_Settings.AdapterOrdinal(), D3DDevTypeToString(m_Settings.DevType()),
             m_bWindowed ? "windowed" : "full-screen",
             D3DFormatToString(m_Settings.DisplayMode().Format, false), p.BackBufferWidth, p.BackBufferHeight,
             m_bWindowed ? 0u : p.FullScreen_RefreshRateInHz, D3DFormatToString(p.BackBufferFormat, false),
             p.EnableAutoDepthStencil ? D3DFormatToString(p.AutoDepthStencilFormat, false) : "none",
             MultisampleTypeToString(p.MultiSampleType), static_cast<unsigned long>(p.MultiSampleQuality),
             VertexProcessingTypeToString(m_Settings.VertexProcessing()),
             PresentIntervalToString(p.PresentationInterval));
}

// For example, HAL with hardware plus pure flags gives "HAL (pure hw vp): " followed by the
// adapter description; REF with hardware flags gives "REF (simulated hw vp)".
void AppFramework::BuildDeviceDescription(const AdapterRecord* pAdapter, D3DDEVTYPE devType, DWORD behavior) {
    const bool isHal = devType == D3DDEVTYPE_HAL;
    const char* typeName = devType == D3DDEVTYPE_REF ? "REF" : isHal ? "HAL" : "SW";
    const char* vp = "";
    // Pure is tested first because a pure device also carries the hardware flag.
    if ((behavior & D3DCREATE_HARDWARE_VERTEXPROCESSING) && (behavior & D3DCREATE_PUREDEVICE))
        vp = isHal ? " (pure hw vp)" : " (simulated pure hw vp)";
    else if (behavior & D3DCREATE_HARDWARE_VERTEXPROCESSING)
        vp = isHal ? " (hw vp)" : " (simulated hw vp)";
    else if (behavior & D3DCREATE_MIXED_VERTEXPROCESSING)
        vp = isHal ? " (mixed vp)" : " (simulated mixed vp)";
    else if (behavior & D3DCREATE_SOFTWARE_VERTEXPROCESSING)
        vp = " (sw vp)";
    if (isHal && pAdapter) {
        char description[512];
        // The adapter description is copied into a bounded local before it is formatted.
        CopyStringBounded(description, pAdapter->Identifier.Description, sizeof(description));
        snprintf(m_szDeviceDesc, sizeof(m_szDeviceDesc), "%s%s: %s", typeName, vp, description);
    } else {
        snprintf(m_szDeviceDesc, sizeof(m_szDeviceDesc), "%s%s", typeName, vp);
    }
}

// m_BackBufferDesc supplies the size shown in the frame statistics; it is left unchanged if the
// back buffer cannot be fetched.
void AppFramework::RefreshBackBufferDesc() {
    IDirect3DSurface9* pBackBuffer = nullptr;
    if (SUCCEEDED(m_pd3dDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pBackBuffer)) && pBackBuffer) {
        pBackBuffer->GetDesc(&m_BackBufferDesc);
        pBackBuffer->Release();
    }
}

void AppFramework::SetDeviceCursorAndClip() {
    m_pd3dDevice->ShowCursor(FALSE);
    // With clipping enabled, full-screen confines the cursor to the window rectangle and windowed
    // releases it.
    if (m_bFullscreenClipCursor) {
        if (!m_bWindowed) {
            RECT rc;
            GetWindowRect(m_hMainWnd, &rc);
            ClipCursor(&rc);
        } else {
            ClipCursor(nullptr);
        }
    }
}

// Device objects are deleted before Reset, as Direct3D 9 requires for default-pool resources; a
// failed Reset returns without recreating them, and InitDeviceObjects' result is not checked.
HRESULT AppFramework::Reset3DEnvironment() {
    DebugLog("Reset3DEnvironment\n");
    DeleteDeviceObjects();
    HRESULT hr = m_pd3dDevice->Reset(&m_PresentParams);
    if (FAILED(hr)) return hr;
    RefreshBackBufferDesc();
    SetDeviceCursorAndClip();
    if (m_bWindowed) RestoreWindowPosition();
    PaintSplash();
    InitDeviceObjects();
    if (m_bWindowed) RestoreWindowPosition();
    PaintSplash();
    return S_OK;
}

void AppFramework::Cleanup3DEnvironment() {
    DebugLog("Cleanup3DEnvironment\n");
    if (m_pd3dDevice) {
        DeleteDeviceObjects();
        // The count Release returns tells whether anything else still holds the device.
        const ULONG remaining = m_pd3dDevice->Release();
        // The pointer is dropped whatever the count: never released twice.
        m_pd3dDevice = nullptr;
        // References left after the framework's release are a fatal error.
        if (remaining > 0) {
            DebugLog("D3D memory leak!!!\n");
            ReportAppError(D3DAPPERR_NONZEROREFCOUNT, APPERR_FATAL);
            return;
        }
    }
    // Also logged when there was no device to release.
    DebugLog("m_pd3dDevice == NULL\n");
}

// ---- Frames ------------------------------------------------------------------------

HRESULT AppFramework::Render3DFrame() {
    // With no device there is nothing to draw, and the loop goes on.
    if (!m_pd3dDevice) return S_OK;

    // Lost device: keep waiting while still lost; when it can be reset, reset and skip this frame;
    // any other failure abandons the run; success clears the flag and draws.
    if (m_bLost) {
        HRESULT hr = m_pd3dDevice->TestCooperativeLevel();
        if (hr == D3DERR_DEVICELOST) return S_OK;
        if (hr == D3DERR_DEVICENOTRESET) {
            // Windowed back buffers follow the desktop, so the desktop's current mode and format
            // are taken before resetting.
            if (m_bWindowed) {
                D3DDISPLAYMODE desktop = {};
                m_pDirect3D->GetAdapterDisplayMode(m_Settings.AdapterOrdinal(), &desktop);
                m_Settings.Windowed.DisplayMode = desktop;
                m_PresentParams.BackBufferFormat = desktop.Format;
            }
            hr = Reset3DEnvironment();
            if (FAILED(hr)) {
                AbandonRun("the Direct3D device was lost and could not be reset");
                ReportAppError(D3DAPPERR_RESETFAILED, APPERR_FATAL);
                return hr;
            }
            return S_OK;
        }
        if (FAILED(hr)) {
            AbandonRun("the Direct3D device was lost");
            return hr;
        }
        m_bLost = false;
    }

    const float appTime = AppTimer(TIMER_GETAPPTIME);
    const float elapsed = AppTimer(TIMER_GETELAPSEDTIME);
    // A zero elapsed time, as with a stopped timer, skips the frame so the hooks never see a zero
    // frame time.
    if (elapsed == 0.0f) return S_OK;
    m_fAppTime = appTime;
    m_fFrameTime = elapsed;

    HRESULT hr = UpdateFrame();
    if (FAILED(hr)) return hr;
    hr = RenderFrame();
    if (FAILED(hr)) return hr;
    UpdateFrameStats();
    // A lost Present only raises the flag; the next call tests the cooperative level.
    if (m_pd3dDevice->Present(nullptr, nullptr, nullptr, nullptr) == D3DERR_DEVICELOST) m_bLost = true;
    return S_OK;
}

// While running, PeekMessage keeps frames going when the queue is empty; while paused, GetMessage
// blocks until a message arrives.
int AppFramework::RunMessageLoop() {
    MSG msg = {};
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    while (msg.message != WM_QUIT) {
        // GetMessage returns 0 for WM_QUIT, so the extra test counts it as received and the loop
        // breaks.
        const bool gotMessage = m_bRunning ? PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) != 0
                                           : GetMessageA(&msg, nullptr, 0, 0) != 0 || msg.message == WM_QUIT;
        if (gotMessage) {
            if (msg.message == WM_QUIT) break;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
            continue;
        }
        // While the device is lost, each pass sleeps 100 ms before testing the cooperative level
        // again.
        if (m_bLost) Sleep(100);
        if (m_bRunning) {
            HRESULT hr = Render3DFrame();
            if (FAILED(hr)) ReportAppError(hr, APPERR_FATAL);
        }
    }
    return static_cast<int>(msg.wParam);
}

// Example of the counting: the constructor brings it to 1, ToggleWindowedMode takes it to 2 and
// back to 1, and the resume after m_bStarted brings it to 0, which starts the timer and sets
// m_bRunning.
void AppFramework::Pause(bool bPause) {
    // s_bInPause ignores any call made while another is still running.
    if (s_bInPause) return;
    s_bInPause = true;
    if (!m_bStarted && !bPause && g_nPauseCount == 1) {
        // The first resume waits for CreateApplication.
        s_bInPause = false;
        return;
    }
    if (bPause) {
        ++g_nPauseCount;
        // Only the first pause stops the timer; deeper pauses just count.
        if (g_nPauseCount == 1) AppTimer(TIMER_STOP);
    } else if (g_nPauseCount > 0) {
        --g_nPauseCount;
    }
    m_bRunning = g_nPauseCount == 0;
    // The timer is started on every call that leaves the count at 0, including a resume that was
    // already at 0.
    if (g_nPauseCount == 0) AppTimer(TIMER_START);
    s_bInPause = false;
}

// ---- Statistics ----------------------------------------------------------------------

void AppFramework::UpdateFrameStats() {
    // Frame rate is averaged over windows longer than one second: 90 frames in 1.5 s gives 60 fps,
    // and until a window closes the previous rate is kept.
    static DWORD s_dwFrames = 0;
    static float s_fLastTime = 0.0f;
    const float now = AppTimer(TIMER_GETABSOLUTETIME);
    ++s_dwFrames;
    if (now - s_fLastTime > 1.0f) {
        m_fFrameRate = static_cast<float>(s_dwFrames) / (now - s_fLastTime);
        s_fLastTime = now;
        s_dwFrames = 0;
    }

    char format[100];
    const D3DFORMAT backBufferFormat = m_Settings.BackBufferFormat();
    const D3DFORMAT displayFormat = m_Settings.DisplayMode().Format;
    // Equal formats are shown once; otherwise back buffer and adapter are named separately.
    if (displayFormat == backBufferFormat)
        CopyStringBounded(format, D3DFormatToString(displayFormat, false), sizeof(format));
    else
        snprintf(format, sizeof(format), "backbuf %s, adapter %s", D3DFormatToString(backBufferFormat, false),
                 D3DFormatToString(displayFormat, false));

    char depth[100] = "";
    if (m_Enumerator.bUsesDepthBuffer)
        snprintf(depth, sizeof(depth), " (%s)", D3DFormatToString(m_Settings.DepthStencilFormat(), false));

    char multisample[32] = "";
    const int msType = static_cast<int>(m_Settings.MultiSampleType());
    // Type 1 is shown as nonmaskable, 2 to 16 as "Nx", anything else with no suffix.
    if (msType == 1)
        CopyStringBounded(multisample, " (Nonmaskable Multisample)", sizeof(multisample));
    else if (msType >= 2 && msType <= 16)
        snprintf(multisample, sizeof(multisample), " (%dx Multisample)", msType);

    const long vramUsed =
        m_pd3dDevice ? g_nVideoMemoryAtStart - static_cast<long>(m_pd3dDevice->GetAvailableTextureMem()) : 0;
    const int width = static_cast<int>(m_BackBufferDesc.Width);
    const int height = static_cast<int>(m_BackBufferDesc.Height);
    // mspf is 1000 divided by the frame rate: 60 fps gives about 16.67.
    snprintf(m_szFrameStats, sizeof(m_szFrameStats), "%.02f fps %f mspf (%dx%d) %s%s%s vram used %li",
             static_cast<double>(m_fFrameRate), 1000.0 / static_cast<double>(m_fFrameRate), width, height,
             format, depth, multisample, vramUsed);
    snprintf(m_szModeStats, sizeof(m_szModeStats), "(%dx%d) %s%s%s vram used %li", width, height, format,
             depth, multisample, vramUsed);
}

// ---- Errors ----------------------------------------------------------------------------

const char* AppErrorText(HRESULT hr) {
    // Each known code has its own dialog text; every other code gets the generic text.
    switch (static_cast<DWORD>(hr)) {
    case 0x82000001:
        return "Could not initialize Direct3D. You may\nwant to check that the latest version of\nDirectX is "
               "correctly installed on your\nsystem.";
    case 0x82000003:
        return "Could not find any compatible Direct3D\ndevices.";
    case 0x82000004:
        return "Glimmerfen cannot run in a desktop\nwindow with the current display settings.\nPlease change "
               "your "
               "desktop settings to a\n16- or 32-bit display mode and re-run Glimmerfen.\n";
    case 0x82000005:
        return "No hardware-accelerated Direct3D devices\nwere found.";
    case 0x82000006:
        return "Glimmerfen requires functionality that is\nnot available on your Direct3D "
               "hardware\naccelerator. See "
               "error.log for details.";
    case 0x82000007:
        return "Your Direct3D hardware accelerator cannot\nrender into a window. Please run in Glimmerfen in "
               "fullscreen\nmode.\n";
    case 0x82000008:
        return "Your Direct3D hardware accelerator cannot\nrender into a window with the current\ndesktop "
               "display "
               "settings.\nPlease run in Glimmerfen in fullscreen\nmode.\n";
    case 0x82000009:
        return "Glimmerfen requires functionality that is\nnot available on your Direct3D "
               "hardware\naccelerator with "
               "the current desktop display\nsettings.\nPlease run in Glimmerfen in fullscreen\nmode.\n";
    case 0x8200000A:
        return "A D3D object has a non-zero reference\ncount.\n";
    case 0x8200000B:
        return "Could not load required media.";
    case 0x8200000C:
        return "Could not reset the Direct3D device.";
    case 0x8200000D:
        return "Warning: Nothing will be rendered.\nThe reference rendering device was selected, but "
               "your\ncomputer "
               "only has a reduced-functionality reference device\ninstalled.  Install the DirectX SDK to "
               "get the "
               "full\nreference device.\n";
    case 0x80070002:
        return "Could not load required media.";
    case 0x8007000E:
        return "Not enough memory.";
    case 0x8876017C:
        return "Not enough video memory.";
    case 0x88760827:
        return "A serious problem occured inside the display driver.";
    default:
        return "Generic application error.";
    }
}

// Marks an unattended run abandoned at most once, and only while the run is neither completed nor
// already given another exit status.
void AppFramework::AbandonRun(const char* reason) {
    // A start already refused (or otherwise ended with a status) is not also
    // reported as an abandoned run.
    if (!m_bAutoRun || m_bRunCompleted || m_bRunAbandoned || GetExitStatus() != kExitCompleted) return;
    m_bRunAbandoned = true;
    // One line: the error texts are written for boxes, with line breaks.
    char line[512];
    size_t n = 0;
    // Turns each newline into a space, dropping it at the start or after a space, and stops at 511
    // characters: "reset\nfailed" becomes "reset failed".
    for (const char* c = reason ? reason : ""; *c && n + 1 < sizeof line; ++c)
        if (*c != '\n' || (n > 0 && line[n - 1] != ' ')) line[n++] = *c == '\n' ? ' ' : *c;
    // Trailing spaces left by a final newline are trimmed.
    while (n > 0 && line[n - 1] == ' ')
        --n;
    line[n] = '\0';
    fprintf(stderr, "glimmerfen: run abandoned, its results were not written: %s\n", line);
    fflush(stderr);
    DebugLog("run abandoned: %s\n", line);
    SetExitStatus(kExitAbandoned);
}

// Once a fatal error has been recorded, every later report only returns hr.
HRESULT AppFramework::ReportAppError(HRESULT hr, int kind) {
    if (m_bFatalError) return hr;
    // The pause taken here is not undone within this method, for warnings as well as fatal errors.
    Pause(true);
    while (ShowCursor(TRUE) < 0) {
    }
    const char* text = AppErrorText(hr);
    // A driver-internal error is always fatal, whatever kind the caller asked for.
    if (hr == D3DERR_DRIVERINTERNALERROR) kind = APPERR_FATAL;
    // Fatal: the run is abandoned with the error text, the device is released and the window
    // closed; otherwise a warning box is shown.
    if (kind == APPERR_FATAL) {
        AbandonRun(text);
        m_bFatalError = true;
        m_bStarted = false;
        if (m_hMainWnd) {
            Cleanup3DEnvironment();
            SendMessageA(m_hMainWnd, WM_CLOSE, 0, 0);
        }
    } else {
        MessageBoxA(nullptr, text, m_pszTitle, MB_ICONWARNING);
    }
    return hr;
}
