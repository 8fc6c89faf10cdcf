#include "app_framework.h"

#include "debug_log.h"

#include <cstdio>

AppFramework::AppFramework() = default;
AppFramework::~AppFramework() = default;

// The window, device and message loop are not built yet: the create step
// reports that plainly and fails, so WinMain ends with exit code 0.
HRESULT AppFramework::CreateApplication(HINSTANCE hInstance) {
    m_hInstance = hInstance;
    DebugLog("AppFramework: window and device creation is not available in this build\n");
    fprintf(stderr, "Glimmerfen: start-up and command line done; the window and 3D device are not built yet, "
                    "so the program ends here (see debug.log).\n");
    return E_FAIL;
}

INT AppFramework::RunMessageLoop() {
    return 0;
}
