#pragma once
// The unattended run (/S): no window at all; everything the installer
// carries (files and presets) goes into one folder, and the exit code tells
// the deployment tool what happened.
#include <windows.h>

#include "app/build_choice.h"
#include "app/command_line.h"
#include "app/unattended/install_log.h"
#include "payload/payload.h"

// The exit code of a finished install run: a file that could not be written
// wins over a preset that could not be stored.
int ExitCodeForOutcome(const InstallOutcome& outcome);

// Short meaning of an exit code, for the log's last line.
const wchar_t* ExitCodeMeaning(int exitCode);

// Writes into out (kFolderTextSize characters) the folder to install into,
// and into *editor the machine type of the editor that owns it: the /D=
// folder as given, with a backslash added when it has none; or, without one,
// the first folder the folder list would offer whose editor loads a build the
// installer carries, else the first one it would offer (discovery runs only
// then, and each folder it finds is logged with its editor's machine type).
// A `givenMachine` (non-zero: /MACHINE=) is taken as every editor's machine
// type. Returns false, with out empty, when there is none.
bool ChooseUnattendedFolder(const wchar_t* givenFolder, WORD givenMachine, InstallLog* log, wchar_t* out,
                            EditorMachine* editor);

// The whole run: opens the log (a log that cannot be created is left out;
// the install goes on), refuses a command line that was not understood and a
// second running copy, chooses the folder, refuses it when its editor loads
// none of the builds carried (or the one /MACHINE= names), enters or creates
// it, installs the files for every machine and the build for that editor,
// and logs each item. Returns the exit code (exit_codes.h).
int RunUnattendedInstall(HMODULE module, const CommandLine& commandLine, bool anotherInstallerRunning);
