// The launch dialog's call site. An interactive start shows the dialog here;
// without it (no display, an unreachable one, or no dialog in this build) the
// program says so, names the command-line letters of an unattended run, and
// ends. An unattended run only says when the named display cannot be used.
#include "app_framework.h"

#include "debug_log.h"
#include "launch_dialog.h"

#include <win32/win32_display.h>

#include <cstdio>
#include <string>

static const char kNoDialogStart[] = "Glimmerfen: an interactive start needs the launch dialog, which cannot "
                                     "be shown here";
static const char kNoDialogLetters[] =
    "Start an unattended run with a complete command line instead: s<profile 0-3> p<precision 0-2> "
    "x<width> y<height>, optionally f<multisample 0-16> r<run: 0 benchmark, 1 picture quality> "
    "g<gamma 0-2> l<step list>.\n"
    "Example: glimmerfen s0 p0 x1024 y768\n";

bool LaunchDialogAvailable() {
    return GlimmerDialogsVisible() != FALSE;
}

void ReportNoLaunchDialog() {
    char problem[512] = "";
    const int check = GlimmerDisplayCheck(problem, sizeof problem);
    std::string text = kNoDialogStart;
    text += check == GLIMMER_DISPLAY_USABLE ? std::string(" (no display).\n")
                                            : ": " + std::string(problem) + ".\n";
    text += kNoDialogLetters;
    fputs(text.c_str(), stderr);
    DebugLog("%s", text.c_str());
}

bool UnattendedDisplayUsable() {
    char problem[512] = "";
    switch (GlimmerDisplayCheck(problem, sizeof problem)) {
    case GLIMMER_DISPLAY_UNREACHABLE_HEADLESS:
        fprintf(stderr, "glimmerfen: %s; the run goes on headless (no window)\n", problem);
        DebugLog("display unreachable, headless: %s\n", problem);
        return true;
    case GLIMMER_DISPLAY_UNREACHABLE_FORCED:
        fprintf(stderr, "glimmerfen: %s, and GLIMMER_WSI=sdl asks for a window: the run cannot start\n",
                problem);
        DebugLog("display unreachable, GLIMMER_WSI=sdl: %s\n", problem);
        return false;
    default:
        return true;
    }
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
