// Process entry: write-access probe, single instance, fresh debug log, command
// line, old results, then the framework's create and run steps.
#include <windows.h>

#include "benchmark_app.h"
#include "exit_status.h"
#include "startup.h"

#include <cstdio>

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int) {
    FILE* probe = fopen("WriteAccessAllowed.txt", "wt");
    if (!probe) {
        MessageBoxA(nullptr, "Glimmerfen v2.1 requires write access to the Glimmerfen v2.1 directory!",
                    "Error", MB_ICONERROR);
        return 0;
    }
    fclose(probe);

    static BenchmarkApp s_app;

    g_hSingleInstanceMutex = CreateMutexA(nullptr, TRUE, "Glimmerfen v2.1");
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        MessageBoxA(nullptr, "Only one instance of Glimmerfen v2.1 can be executed at the same time!",
                    "Error", MB_OK);
        ReleaseMutex(g_hSingleInstanceMutex);
        return 0;
    }

    DeleteFileA("debug.log");
    ReadCommandLine(s_app);
    ValidateArguments(s_app);
    if (!s_app.m_bAutoRun) OfferToDeleteOldResults();
    if (!s_app.m_bAutoRun && !LaunchDialogAvailable()) {
        // An interactive start needs the launch dialog; say which letters start
        // an unattended run instead.
        ReportNoLaunchDialog();
        ReleaseMutex(g_hSingleInstanceMutex);
        return 0;
    }

    // A start that fails says why it did where it failed; the exit status is
    // the one recorded there (0 when none was).
    if (FAILED(s_app.CreateApplication(hInstance))) return GetExitStatus();
    return s_app.RunMessageLoop();
}
