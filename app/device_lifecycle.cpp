// The application's device-object lifetime: everything made for one device,
// released before that device is reset or released, and the final clean-up.
#include "benchmark_app.h"

#include "archive.h"
#include "archive_password.h"
#include "archive_problem.h"
#include "debug_log.h"
#include "exit_status.h"
#include "input_keyboard.h"
#include "input_mouse.h"
#include "profiles.h"
#include "rt_pool.h"
#include "scene_object.h"
#include "shaderbase.h"
#include "startup.h"
#include "state_manager.h"
#include "test_registry.h"

#include <cstdlib>
#include <string>

namespace {
// Nulling after delete makes later cleanup, such as the destructor, delete nothing twice.
template <class T> void DeleteAndClear(T*& p) {
    delete p;
    p = nullptr;
}

// What both registry phases work on: the device, the back buffer's size and
// the application's test members.
ShaderTestSlots SlotsOf(BenchmarkApp& app) {
    // The slots carry member addresses, so the registry writes tests and counts straight into the
    // application. The back buffer size is taken at the time of the call.
    ShaderTestSlots slots;
    slots.pDevice = app.m_pd3dDevice;
    slots.pStateManager = app.m_pStateManager;
    slots.uWidth = app.m_BackBufferDesc.Width;
    slots.uHeight = app.m_BackBufferDesc.Height;
    slots.pFeatures = app.m_pFeatures;
    slots.apTests = app.m_apTests;
    slots.pnTestCount = &app.m_nTestCount;
    slots.pnExtraStepTest = &app.m_nExtraStepTest;
    slots.ppSkyTest = &app.m_pSkyTest;
    slots.apHdrTests = app.m_apHdrTests;
    slots.ppNprTest = &app.m_pNprTest;
    slots.ppNprTest2 = &app.m_pNprTest2;
    slots.ppShadowTest = &app.m_pShadowTest;
    slots.ppShadowFcTest = &app.m_pShadowFcTest;
    return slots;
}
} // namespace

HRESULT BenchmarkApp::InitShaders_HighPriorityObjects() {
    return ::InitShaders_HighPriorityObjects(SlotsOf(*this));
}

HRESULT BenchmarkApp::InitShaders_LowPriorityObjects() {
    return ::InitShaders_LowPriorityObjects(SlotsOf(*this));
}

// Any earlier archive problem is cleared first, so a report names only this build's failure. On
// failure in unattended mode, the run is abandoned and the window closed; the result still goes to
// the framework.
HRESULT BenchmarkApp::InitDeviceObjects() {
    ClearArchiveEntryProblem();
    const HRESULT hr = BuildDeviceObjects();
    if (FAILED(hr)) {
        ReportArchiveProblem();
        if (m_bAutoRun) {
            // Without its device objects an unattended run cannot measure
            // anything: it ends here (the first reason given is the one shown).
            AbandonRun("the shader tests and their device objects could not be set up (see debug.log)");
            if (m_hMainWnd) PostMessageA(m_hMainWnd, WM_CLOSE, 0, 0);
        }
    }
    return hr;
}

// Reading sphere.x from the archive serves as a probe. If it reads and no entry problem was
// recorded, nothing is shown. If an entry failed, that entry is named. If the archive itself
// cannot be read, the user is told and the run is abandoned.
void BenchmarkApp::ReportArchiveProblem() {
    // The framework ends the program quietly after a failed initialisation; when
    // the reason is the data archive, the user is told, as the launch dialog does.
    ArchiveEntryProblem problem;
    const bool entryFailed = FirstArchiveEntryProblem(&problem);
    BYTE* data = nullptr;
    DWORD size = 0;
    if (LoadFromArchive(&data, &size, "sphere.x", "data.dat", ArchivePassword())) {
        // The buffer from LoadFromArchive is released with free.
        free(data);
        // The archive reads, but one of its entries could not be used.
        if (!entryFailed) return;
        const std::string text = "Entry <" + problem.entry + "> of <data.dat> is damaged or missing (" +
                                 problem.reason + "). Please reinstall Glimmerfen.";
        DebugLog("%s\n", text.c_str());
        MessageBoxA(nullptr, text.c_str(), "Glimmerfen", MB_ICONERROR);
        return;
    }
    MessageBoxA(nullptr, "File <data.dat> is corrupt or missing. Please reinstall Glimmerfen.", "Glimmerfen",
                MB_ICONERROR);
    AbandonRun("data.dat is corrupt or missing");
}

HRESULT BenchmarkApp::BuildDeviceObjects() {
    DebugLog("system: %s\n", m_szDeviceDesc);
    DebugLog("InitDeviceObjects\n");
    IDirect3DDevice9* device = m_pd3dDevice;
    if (!device) return E_FAIL;

    // Only interactive starts pick the profile from the device's best pixel shader profile and its
    // instruction slots, starting from the argument; unattended runs keep the command-line code.
    if (!m_bAutoRun) {
        D3DCAPS9 caps = {};
        device->GetDeviceCaps(&caps);
        m_nArgShader = FirstProfileCode(D3DXGetPixelShaderProfile(device), caps.PS20Caps.NumInstructionSlots,
                                        m_nArgShader);
    }
    // The shared targets and the registry phases read the features through this pointer.
    m_pFeatures = m_bRefDevice ? &m_RefFeatures : &m_HalFeatures;

    m_pStateManager = CreateStateManager(device);
    // Each failure below stores its result in m_hr and returns it.
    if (!m_pStateManager) return m_hr = E_FAIL;
    ApplyDefaultDeviceState(m_pStateManager);

    // The shared targets and high-priority tests are set up between StartRT_DSList and
    // EndRT_DSList. Low-priority tests follow only after EndRT_DSList and
    // AcquireSharedTargetSurface succeed.
    StartRT_DSList();
    const UINT width = m_BackBufferDesc.Width, height = m_BackBufferDesc.Height;
    SetProjectionMatrices(width, height);
    if (FAILED(m_hr = QueueSharedTargets(width, height, *m_pFeatures))) return m_hr;
    if (FAILED(m_hr = InitShaders_HighPriorityObjects())) return m_hr;
    if (FAILED(m_hr = EndRT_DSList(device))) return m_hr;
    if (FAILED(m_hr = AcquireSharedTargetSurface())) return m_hr;
    if (FAILED(m_hr = InitShaders_LowPriorityObjects())) return m_hr;

    // Any mesh that cannot be loaded fails the whole build with E_FAIL.
    if (!m_pObject || !m_pObject->Load(device, true, 0.0f)) return m_hr = E_FAIL;
    if (!m_pSkyBox || !m_pSkyBox->Load(device, false, 250.0f)) return m_hr = E_FAIL;
    if (!m_pLightSphere || !m_pLightSphere->Load(device, false, 0.125f)) return m_hr = E_FAIL;

    if (FAILED(m_hr = InitSharedObjects(device, *m_pFeatures))) return m_hr;

    if (m_bAutoRun) {
        // In unattended mode, gamma argument 0 selects the DAC ramp and 1 the FBW ramp. Other
        // values leave the selection unchanged and apply no ramp, while interactive starts always
        // apply the current one.
        if (m_nArgGamma == 0) {
            g_bGammaDac = 1;
            g_bGammaFbw = 0;
            ApplyGammaRamp();
        } else if (m_nArgGamma == 1) {
            g_bGammaDac = 0;
            g_bGammaFbw = 1;
            ApplyGammaRamp();
        }
    } else {
        ApplyGammaRamp();
    }

    DebugLog("Shader Version: %li\n", long(m_nArgShader));
    // With warn false, refused profiles are not reverted; every test is switched to the code.
    SetShaderProfile(m_nArgShader, false);
    m_HalFeatures.WriteFeatureReport();
    return m_hr = S_OK;
}

// Frees each object's device resources but keeps the objects for the next InitDeviceObjects.
// Release failures are only logged, and the result is always S_OK.
HRESULT BenchmarkApp::DeleteDeviceObjects() {
    DebugLog("DeleteDeviceObjects\n");
    if (m_pd3dDevice) m_pd3dDevice->EvictManagedResources();
    ReleaseSharedObjects();

    auto release = [&](shaderbase* t) {
        if (t && !t->Release(m_pd3dDevice)) DebugLog("Error freeing object!\n");
    };
    release(m_pShadowTest);
    release(m_pShadowFcTest);
    for (int m = 1; m <= 3; ++m)
        release(m_apHdrTests[m]);
    release(m_pNprTest);
    for (MeshObject* mesh : {m_pObject, m_pLightSphere, m_pSkyBox})
        if (mesh && !mesh->Release()) DebugLog("Error freeing object!\n");
    release(m_pSkyTest);
    for (LONG i = 0; i < m_nTestCount; ++i)
        release(m_apTests[i]);

    ReleaseSharedTargets();
    return S_OK;
}

HRESULT BenchmarkApp::FinalCleanup() {
    DebugLog("FinalCleanup\n");
    for (LONG i = 0; i < m_nTestCount; ++i)
        DeleteAndClear(m_apTests[i]);
    DeleteAndClear(m_pShadowTest);
    DeleteAndClear(m_pShadowFcTest);
    for (int m = 1; m <= 3; ++m)
        DeleteAndClear(m_apHdrTests[m]);
    DeleteAndClear(m_pNprTest);
    // m_pNprTest2 is only cleared here, not deleted.
    m_pNprTest2 = nullptr;
    DeleteAndClear(m_pSkyTest);

    // Each input device is shut down before its object is deleted.
    if (m_pMouse) m_pMouse->Shutdown();
    DeleteAndClear(m_pMouse);
    if (m_pKeyboard) m_pKeyboard->Shutdown();
    DeleteAndClear(m_pKeyboard);

    DeleteAndClear(m_pCamera);
    DeleteAndClear(m_pObject);
    DeleteAndClear(m_pLightSphere);
    DeleteAndClear(m_pSkyBox);

    // The single-instance mutex is released and closed once, then nulled so a repeated call skips
    // it.
    if (g_hSingleInstanceMutex) {
        ReleaseMutex(g_hSingleInstanceMutex);
        CloseHandle(g_hSingleInstanceMutex);
        g_hSingleInstanceMutex = nullptr;
    }
    return S_OK;
}
