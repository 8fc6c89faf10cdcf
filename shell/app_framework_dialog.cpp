// The launch dialog's call site. An interactive start shows the dialog here;
// without it (no display, or no dialog in this build) the program says so,
// names the command-line letters of an unattended run, and ends.
#include "app_framework.h"

#include "debug_log.h"
#include "launch_dialog.h"

#include <cstdio>

static const char kNoDialogText[] =
    "Glimmerfen: an interactive start needs the launch dialog, which cannot be shown here "
    "(no display).\n"
    "Start an unattended run with a complete command line instead: s<profile 0-3> p<precision 0-2> "
    "x<width> y<height>, optionally f<multisample 0-16> r<run: 0 benchmark, 1 picture quality> "
    "g<gamma 0-2> l<step list>.\n"
    "Example: glimmerfen s0 p0 x1024 y768\n";

bool LaunchDialogAvailable() {
    return GlimmerDialogsVisible() != FALSE;
}

void ReportNoLaunchDialog() {
    fputs(kNoDialogText, stderr);
    DebugLog("%s", kNoDialogText);
}

HRESULT AppFramework::RunLaunchDialog(DeviceSettings* pSettings, bool* pbExit) {
    *pbExit = false;
    if (!LaunchDialogAvailable()) {
        ReportNoLaunchDialog();
        return E_FAIL;
    }
    LaunchDialog dialog(&m_Enumerator, *pSettings);
    if (dialog.Show(m_hInst, m_hMainWnd) < 0) return E_FAIL;
    *pbExit = dialog.bExit;
    if (!dialog.bExit) *pSettings = dialog.Settings;
    return S_OK;
}
