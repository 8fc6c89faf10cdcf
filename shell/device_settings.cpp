// The framework's choice of first settings from the enumeration and the present
// parameters built from the current half of the settings.
#include "device_settings.h"

#include "app_framework.h"
#include "debug_log.h"

// Rejects a null type and a zero width or height; for example 2048 x 1024 fits a type whose caps
// report 4096 x 4096, but 8192 x 1024 does not.
bool FitsDevice(const DeviceTypeRecord* pDeviceType, UINT width, UINT height) {
    return pDeviceType && width > 0 && height > 0 && width <= pDeviceType->Caps.MaxTextureWidth &&
           height <= pDeviceType->Caps.MaxTextureHeight;
}

// True as soon as one adapter lists at least one device type; false for an enumeration with no
// adapters.
bool AnyDeviceFound(const DeviceEnumerator& enumerator) {
    for (int a = 0; a < enumerator.AdapterCount(); ++a)
        if (enumerator.Adapter(a)->pDeviceTypes->Count() > 0) return true;
    return false;
}

// Walks every device type of every adapter and stops at the first one FitsDevice accepts.
bool AnyDeviceFits(const DeviceEnumerator& enumerator, UINT width, UINT height) {
    for (int a = 0; a < enumerator.AdapterCount(); ++a) {
        const AdapterRecord* pAdapter = enumerator.Adapter(a);
        for (int d = 0; d < pAdapter->pDeviceTypes->Count(); ++d)
            if (FitsDevice(static_cast<const DeviceTypeRecord*>(pAdapter->pDeviceTypes->GetAt(d)), width,
                           height))
                return true;
    }
    return false;
}

// Both searches run even when the first succeeds, so each half of m_Settings is filled. Each
// search also sets bWindowed itself (full-screen to false, windowed to true), so running the
// windowed one last leaves windowed as the default. The lines after it switch to full-screen when
// that is preferred or when only full-screen was found.
HRESULT AppFramework::ChooseInitialSettings() {
    const bool foundFullscreen = FindBestFullscreenSettings(false, false);
    const bool foundWindowed = FindBestWindowedSettings(false, false);
    if (m_bPreferFullscreen && foundFullscreen) m_Settings.bWindowed = false;
    if (!foundWindowed && foundFullscreen) m_Settings.bWindowed = false;
    if (!foundFullscreen && !foundWindowed) return D3DAPPERR_NOCOMPATIBLEDEVICES;
    return S_OK;
}

bool AppFramework::FindBestWindowedSettings(bool bRequireHal, bool bRequireRef) {
    if (!m_pDirect3D) return false;
    D3DDISPLAYMODE primaryDesktop = {};
    // Windowed rendering keeps the current desktop mode, so every adapter's windowed combinations
    // are matched below against the desktop format of adapter ordinal 0.
    m_pDirect3D->GetAdapterDisplayMode(0, &primaryDesktop);

    AdapterRecord* pBestAdapter = nullptr;
    DeviceTypeRecord* pBestDeviceType = nullptr;
    DeviceCombination* pBest = nullptr;
    for (int a = 0; a < m_Enumerator.AdapterCount(); ++a) {
        AdapterRecord* pAdapter = m_Enumerator.Adapter(a);
        for (int d = 0; d < pAdapter->pDeviceTypes->Count(); ++d) {
            DeviceTypeRecord* pDeviceType = static_cast<DeviceTypeRecord*>(pAdapter->pDeviceTypes->GetAt(d));
            if (bRequireHal && pDeviceType->DevType != D3DDEVTYPE_HAL) continue;
            if (bRequireRef && pDeviceType->DevType != D3DDEVTYPE_REF) continue;
            for (int c = 0; c < pDeviceType->pCombinations->Count(); ++c) {
                DeviceCombination* pCombination =
                    static_cast<DeviceCombination*>(pDeviceType->pCombinations->GetAt(c));
                if (!pCombination->bWindowed) continue;
                if (pCombination->AdapterFormat != primaryDesktop.Format) continue;
                const bool isHal = pCombination->DevType == D3DDEVTYPE_HAL;
                const bool matchesBackBuffer = pCombination->BackBufferFormat == pCombination->AdapterFormat;
                // A combination replaces the best so far when there is none yet, when it is HAL
                // and the best is not, or when it is HAL with a back buffer in the adapter format,
                // which ends the search. Example: a REF combination is taken first, a later HAL
                // one with another back-buffer format replaces it, and a HAL one whose formats
                // match replaces that and stops.
                if (!pBest || (pBest->DevType != D3DDEVTYPE_HAL && isHal) || (isHal && matchesBackBuffer)) {
                    pBestAdapter = pAdapter;
                    pBestDeviceType = pDeviceType;
                    pBest = pCombination;
                    if (isHal && matchesBackBuffer) goto found;
                }
            }
        }
    }
found:
    if (!pBest) return false;

    DeviceSettingsHalf& half = m_Settings.Windowed;
    half.pAdapter = pBestAdapter;
    half.pDeviceType = pBestDeviceType;
    half.pCombination = pBest;
    m_Settings.bWindowed = true;
    half.DisplayMode = primaryDesktop;
    // The first entry of each of the combination's lists is taken, so those lists must not be
    // empty; the depth format is set only when the enumeration uses a depth buffer.
    if (m_Enumerator.bUsesDepthBuffer)
        half.DepthStencilFormat = *static_cast<D3DFORMAT*>(pBest->pDepthStencilFormats->GetAt(0));
    half.MultiSampleType = *static_cast<D3DMULTISAMPLE_TYPE*>(pBest->pMultiSampleTypes->GetAt(0));
    half.MultiSampleQuality = 0;
    half.VertexProcessing = *static_cast<VertexProcessingType*>(pBest->pVertexProcessingTypes->GetAt(0));
    half.PresentInterval = *static_cast<DWORD*>(pBest->pPresentIntervals->GetAt(0));
    return true;
}

bool AppFramework::FindBestFullscreenSettings(bool bRequireHal, bool bRequireRef) {
    if (!m_pDirect3D) return false;

    AdapterRecord* pBestAdapter = nullptr;
    DeviceTypeRecord* pBestDeviceType = nullptr;
    DeviceCombination* pBest = nullptr;
    D3DFORMAT bestDesktopFormat = D3DFMT_UNKNOWN;
    D3DDISPLAYMODE target = {};
    for (int a = 0; a < m_Enumerator.AdapterCount(); ++a) {
        AdapterRecord* pAdapter = m_Enumerator.Adapter(a);
        D3DDISPLAYMODE desktop = {};
        // Each adapter's own desktop mode is read, since a full-screen combination is preferred
        // when its adapter format matches the desktop of its own adapter.
        m_pDirect3D->GetAdapterDisplayMode(pAdapter->nAdapterOrdinal, &desktop);
        for (int d = 0; d < pAdapter->pDeviceTypes->Count(); ++d) {
            DeviceTypeRecord* pDeviceType = static_cast<DeviceTypeRecord*>(pAdapter->pDeviceTypes->GetAt(d));
            if (bRequireHal && pDeviceType->DevType != D3DDEVTYPE_HAL) continue;
            if (bRequireRef && pDeviceType->DevType != D3DDEVTYPE_REF) continue;
            for (int c = 0; c < pDeviceType->pCombinations->Count(); ++c) {
                DeviceCombination* pCombination =
                    static_cast<DeviceCombination*>(pDeviceType->pCombinations->GetAt(c));
                if (pCombination->bWindowed) continue;
                const bool isHal = pCombination->DevType == D3DDEVTYPE_HAL;
                const bool matchesBackBuffer = pCombination->BackBufferFormat == pCombination->AdapterFormat;
                const bool matchesDesktop = pCombination->AdapterFormat == desktop.Format;
                // Beyond the windowed rules, a HAL combination matching its desktop also displaces
                // a best whose adapter format did not match that best's desktop, and a HAL
                // combination matching both its back buffer and its desktop ends the search.
                if (!pBest || (pBest->DevType != D3DDEVTYPE_HAL && isHal) ||
                    (isHal && pBest->AdapterFormat != bestDesktopFormat && matchesDesktop) ||
                    (isHal && matchesBackBuffer && matchesDesktop)) {
                    pBestAdapter = pAdapter;
                    pBestDeviceType = pDeviceType;
                    pBest = pCombination;
                    bestDesktopFormat = desktop.Format;
                    // The target keeps the desktop's refresh rate and format but takes the
                    // application's start size.
                    target = desktop;
                    target.Width = m_dwStartWidth;
                    target.Height = m_dwStartHeight;
                    if (isHal && matchesBackBuffer && matchesDesktop) goto found;
                }
            }
        }
    }
found:
    if (!pBest) return false;

    // The mode: exact size and refresh rate first, then the exact size with the
    // highest refresh rate, then the right width, then the first mode at all.
    D3DDISPLAYMODE chosen = {};
    for (int m = 0; m < pBestAdapter->pDisplayModes->Count(); ++m) {
        const D3DDISPLAYMODE& mode = *static_cast<D3DDISPLAYMODE*>(pBestAdapter->pDisplayModes->GetAt(m));
        if (mode.Format != pBest->AdapterFormat) continue;
        if (mode.Width == target.Width && mode.Height == target.Height &&
            mode.RefreshRate == target.RefreshRate) {
            chosen = mode;
            break;
        }
        if (mode.Width == target.Width && mode.Height == target.Height &&
            mode.RefreshRate > chosen.RefreshRate)
            chosen = mode;
        else if (mode.Width == target.Width)
            chosen = mode;
        else if (chosen.Width == 0)
            chosen = mode;
    }
    // Full-screen covers the output with a window and the back buffer keeps the
    // mode's size (Present scales it), so the size asked for is used whenever
    // the device can render it: a listed mode of that size (the desktop's
    // refresh rate, else the highest), or else that size at the desktop's rate.
    if ((chosen.Width != target.Width || chosen.Height != target.Height) &&
        FitsDevice(pBestDeviceType, target.Width, target.Height)) {
        // Starts from an unlisted mode of the requested size at the desktop's refresh rate, which
        // is kept when no listed mode has that size. Example: a target of 1280 x 720 at 60 Hz with
        // listed 1280 x 720 modes at 75 and 85 Hz gives 85 Hz; a listed one at 60 Hz gives 60 Hz.
        chosen = D3DDISPLAYMODE{target.Width, target.Height, target.RefreshRate, pBest->AdapterFormat};
        bool listed = false;
        for (int m = 0; m < pBestAdapter->pDisplayModes->Count(); ++m) {
            const D3DDISPLAYMODE& mode = *static_cast<D3DDISPLAYMODE*>(pBestAdapter->pDisplayModes->GetAt(m));
            if (mode.Format != pBest->AdapterFormat || mode.Width != target.Width ||
                mode.Height != target.Height)
                continue;
            if (mode.RefreshRate == target.RefreshRate) {
                chosen = mode;
                break;
            }
            // The first listed mode of the size always replaces the unlisted start, even when its
            // rate is below the desktop's.
            if (!listed || mode.RefreshRate > chosen.RefreshRate) chosen = mode;
            listed = true;
        }
    }

    DeviceSettingsHalf& half = m_Settings.Fullscreen;
    half.pAdapter = pBestAdapter;
    half.pDeviceType = pBestDeviceType;
    half.pCombination = pBest;
    m_Settings.bWindowed = false;
    half.DisplayMode = chosen;
    if (m_Enumerator.bUsesDepthBuffer)
        half.DepthStencilFormat = *static_cast<D3DFORMAT*>(pBest->pDepthStencilFormats->GetAt(0));
    half.MultiSampleType = *static_cast<D3DMULTISAMPLE_TYPE*>(pBest->pMultiSampleTypes->GetAt(0));
    // m_nMultiSample asks for a sample count. A value of 0, or of 2 to 16, is cast straight to the
    // multisample type and used only if the combination lists it; any other value keeps the first
    // listed type.
    if (m_nMultiSample == 0 || (m_nMultiSample >= 2 && m_nMultiSample <= 16)) {
        const D3DMULTISAMPLE_TYPE wanted = static_cast<D3DMULTISAMPLE_TYPE>(m_nMultiSample);
        if (pBest->pMultiSampleTypes->Contains(&wanted)) half.MultiSampleType = wanted;
    }
    DebugLog("fsaa: %li\n", static_cast<long>(half.MultiSampleType));
    half.MultiSampleQuality = 0;
    half.VertexProcessing = *static_cast<VertexProcessingType*>(pBest->pVertexProcessingTypes->GetAt(0));
    // Full-screen presents without waiting for vertical sync, while the windowed half takes the
    // combination's first present interval.
    half.PresentInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return true;
}

// Fills m_PresentParams from whichever half bWindowed selects; in windowed mode the back-buffer
// size comes from m_rcClient.
void AppFramework::BuildPresentParameters() {
    const DeviceSettingsHalf& half = m_Settings.Current();
    // Resets every field first, so any member not set below stays zero.
    m_PresentParams = {};
    m_PresentParams.Windowed = m_Settings.bWindowed;
    m_PresentParams.BackBufferCount = 1;
    m_PresentParams.MultiSampleType = half.MultiSampleType;
    m_PresentParams.MultiSampleQuality = half.MultiSampleQuality;
    // Discard is the swap effect Direct3D 9 requires whenever a multisample type other than none
    // is used.
    m_PresentParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
    m_PresentParams.EnableAutoDepthStencil = m_Enumerator.bUsesDepthBuffer;
    m_PresentParams.hDeviceWindow = m_hMainWnd;
    m_PresentParams.Flags = 0;
    if (m_Enumerator.bUsesDepthBuffer) m_PresentParams.AutoDepthStencilFormat = half.DepthStencilFormat;
    m_PresentParams.BackBufferFormat =
        half.pCombination ? half.pCombination->BackBufferFormat : D3DFMT_UNKNOWN;
    if (m_Settings.bWindowed) {
        // The windowed back buffer takes the client area's size, so a client rect from (0,0) to
        // (800,600) gives 800 x 600. Direct3D 9 requires a refresh rate of 0 in windowed mode.
        m_PresentParams.BackBufferWidth = static_cast<UINT>(m_rcClient.right - m_rcClient.left);
        m_PresentParams.BackBufferHeight = static_cast<UINT>(m_rcClient.bottom - m_rcClient.top);
        m_PresentParams.FullScreen_RefreshRateInHz = 0;
    } else {
        m_PresentParams.BackBufferWidth = half.DisplayMode.Width;
        m_PresentParams.BackBufferHeight = half.DisplayMode.Height;
        m_PresentParams.FullScreen_RefreshRateInHz = half.DisplayMode.RefreshRate;
    }
    m_PresentParams.PresentationInterval = half.PresentInterval;
}
