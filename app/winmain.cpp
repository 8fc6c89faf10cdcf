// Process entry: help request, write-access probe, single instance, fresh debug
// log, command line, old results, the display of an unattended run, then the
// framework's create and run steps.
#include <windows.h>

#include "benchmark_app.h"
#include "exit_status.h"
#include "fatal_error.h"
#include "report.h"
#include "startup.h"

#include <cstdio>

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int) {
    InstallFatalErrorHandler();
    // A request for help touches no file and shows no dialog.
    if (IsHelpRequest(GetCommandLineA())) {
        fputs(kCommandLineHelp, stdout);
        fflush(stdout);
        return 0;
    }
    // A refused start ends with kExitRefused when the command line asked for an
    // unattended run, and with 0 for an interactive start.
    const int refused = CommandLineStartsUnattendedRun() ? kExitRefused : kExitCompleted;
    if (!WorkingDirectoryWritable()) {
        MessageBoxA(nullptr, "Glimmerfen v2.1 requires write access to the Glimmerfen v2.1 directory!",
                    "Error", MB_ICONERROR);
        return refused;
    }

    static BenchmarkApp s_app;

    g_hSingleInstanceMutex = CreateMutexA(nullptr, TRUE, "Glimmerfen v2.1");
    if (!g_hSingleInstanceMutex) {
        // Without the lock nothing keeps a second instance from writing the
        // same files at the same time: no lock, no run.
        MessageBoxA(nullptr,
                    "Glimmerfen v2.1 cannot make sure that only one instance runs: its lock could not be "
                    "taken (the lock directory is missing, not private to this user, or not writable).",
                    "Error", MB_ICONERROR);
        return refused;
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        MessageBoxA(nullptr, "Only one instance of Glimmerfen v2.1 can be executed at the same time!",
                    "Error", MB_OK);
        ReleaseMutex(g_hSingleInstanceMutex);
        return refused;
    }

    // A results block an earlier process was killed while appending is
    // completed or taken back before anything looks at the files.
    RecoverInterruptedResults();
    DeleteFileA("debug.log");
    ReadCommandLine(s_app);
    ValidateArguments(s_app);
    if (s_app.m_bAutoRun && !UnattendedDisplayUsable()) {
        SetExitStatus(kExitRefused);
        ReleaseMutex(g_hSingleInstanceMutex);
        return GetExitStatus();
    }
    if (!s_app.m_bAutoRun) {
        if (!LaunchDialogAvailable()) {
            // An interactive start needs the launch dialog; say which letters
            // start an unattended run instead. Nothing was asked or deleted.
            ReportNoLaunchDialog();
            ReleaseMutex(g_hSingleInstanceMutex);
            return 0;
        }
        OfferToDeleteOldResults();
    }

    // The framework said why it could not start; an unattended run's status says it too.
    if (FAILED(s_app.CreateApplication(hInstance))) {
        s_app.AbandonRun("the program could not start its device");
        return s_app.m_bAutoRun ? GetExitStatus() : 0;
    }
    const int result = s_app.RunMessageLoop();
    // An unattended run says how it ended; an interactive one keeps the loop's value.
    return s_app.m_bAutoRun ? GetExitStatus() : result;
}
