#pragma once
// The uninstaller (uninstall.exe): the installer's own program, made without
// the carried files and marked with its scope (record/uninstaller_file.h).
// It removes what the product's install record holds for that scope, with
// its window or unattended (/S), and finally removes itself.
#include <windows.h>

#include "app/command_line.h"
#include "app/unattended/install_log.h"
#include "record/install_record.h"
#include "record/removal.h"

// The uninstaller's whole run, from the entry. Returns the exit code
// (exit_codes.h): the removal's, or 1618/1639.
int RunUninstaller(HINSTANCE instance, InstallScope scope, const CommandLine& commandLine);

// The exit code of a removal: a damaged record wins over files that stay.
int ExitCodeForRemoval(const RemovalOutcome& outcome);

// Short meaning of one of the uninstaller's exit codes.
const wchar_t* RemovalExitMeaning(int exitCode);

// One note of the removal as the line that the log and the window's message
// show, into out (size characters).
void DescribeRemovalNote(RemovalNote note, const wchar_t* item, const wchar_t* detail, DWORD code, wchar_t* out,
                         int size);

// "HKEY_LOCAL_MACHINE\Software\...\Uninstall\<entry key>", for what is said.
void EntryKeyText(InstallScope scope, wchar_t* out, int size);

// After everything was removed: arranges the uninstaller's own removal and
// logs how (log may be null).
void RemoveThisUninstaller(HINSTANCE instance, InstallLog* log);
