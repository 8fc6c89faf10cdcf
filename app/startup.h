// Start-up: command-line reading and validation, and the single-instance mutex.
#pragma once

#include <windows.h>

class BenchmarkApp;

extern HANDLE g_hSingleInstanceMutex;

// Digits of the token (at most 15, from the first digit on) as an integer; 0 when
// the token has no digit.
LONG ParseArgNumber(const char* token);
// Comma-separated step numbers 1..26 of the token set entries 0..25 of flags.
void ParseArgList(const char* token, BYTE* flags);
// True when one of the parameters of the command line (the text after the
// program path) is exactly "--help", "-h" or "-?".
bool IsHelpRequest(const char* commandLine);
// The command-line letters, as printed for a help request.
extern const char kCommandLineHelp[];
// Reads GetCommandLineA() into the application's command-line fields, logging each.
void ReadCommandLine(BenchmarkApp& app);
// Decides m_bAutoRun from the fields and prepares the step flags and start size.
void ValidateArguments(BenchmarkApp& app);
// Asks whether to delete the results of an earlier run and deletes them on Yes.
void OfferToDeleteOldResults();
