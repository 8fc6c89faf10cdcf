// AppFramework: base of the application object. Owns the window, the Direct3D
// device and the message loop, and calls the application's hooks in slot order.
#pragma once

#include <windows.h>

class AppFramework {
  public:
    AppFramework();
    virtual ~AppFramework();

    // Slot order of the framework's virtual operations.
    virtual HRESULT BuildPresentParameters() { return S_OK; }
    virtual HRESULT ApplyWindowStyle() { return S_OK; }
    virtual HRESULT UpdateFrameStats() { return S_OK; }
    virtual HRESULT AcceptDevice() { return S_OK; }
    virtual HRESULT InitOnce() { return S_OK; }
    virtual HRESULT InitDeviceObjects() { return S_OK; }
    virtual HRESULT UpdateFrame() { return S_OK; }
    virtual HRESULT RenderFrame() { return S_OK; }
    virtual HRESULT DeleteDeviceObjects() { return S_OK; }
    virtual HRESULT FinalCleanup() { return S_OK; }
    // Creates the Direct3D object, the window and the device. Negative on failure.
    virtual HRESULT CreateApplication(HINSTANCE hInstance);
    // Runs the message loop until the program ends; returns the exit code.
    virtual INT RunMessageLoop();

    HINSTANCE m_hInstance = nullptr;
    bool m_bAutoRun = false;
    DWORD m_dwStartWidth = 0;
    DWORD m_dwStartHeight = 0;
    INT m_nMultiSample = 0;
};
