#pragma once
// The unattended run (/S): no window at all; everything the installer
// carries (files and presets) goes into one folder, and the exit code tells
// the deployment tool what happened.
#include <windows.h>

#include "app/build_choice.h"
#include "app/command_line.h"
#include "app/program_texts.h"
#include "app/unattended/install_log.h"
#include "payload/payload.h"

// The exit code of a finished install run: a newer version kept in the folder
// when that was the first file that was not written, else a file that could
// not be written, which wins over a preset that could not be stored.
int ExitCodeForOutcome(const InstallOutcome& outcome);

// Short meaning of an exit code, for the log's last line (text: LogText) and
// for messages (ProgramText).
const wchar_t* ExitCodeMeaning(int exitCode, const wchar_t* (*text)(UINT) = ProgramText);

// Writes into out (kFolderTextSize characters) the folder to install into,
// and into *editor the machine type of the editor that owns it: the /D=
// folder as given, with a backslash added when it has none; or, without one,
// the first folder the folder list would offer whose editor loads a build the
// installer carries, else the first one it would offer (discovery runs only
// then). A `givenMachine` (non-zero: /MACHINE=) is taken as every editor's
// machine type. PrepareBuildChoice must have been called. Returns false, with
// out empty, when there is none.
bool ChooseUnattendedFolder(const wchar_t* givenFolder, WORD givenMachine, wchar_t* out, EditorMachine* editor);

// One "Found:" line for each folder that the last discovery put on the list,
// in the list's order, with its editor's machine type and the evidence
// (`givenMachine` as in ChooseUnattendedFolder).
void LogFoundFolders(InstallLog* log, WORD givenMachine);

// True when `logFile` is one of the files an install of `module` into
// `folder` (ending with a backslash) writes: the same path, or the same file
// under another name. The log would empty an earlier plug-in.
bool LogIsAnInstalledFile(HMODULE module, const wchar_t* logFile, const wchar_t* folder);

// The whole run: chooses the folder, opens the log (a log that cannot be
// created is left out and the install goes on; a log that is one of the files
// to install is refused with the bad-command-line code), refuses a command
// line that was not understood and a second running copy, refuses the folder
// when its editor loads none of the builds carried (or the one /MACHINE=
// names), enters or creates it, installs the files for every machine and the
// build for that editor (a newer plug-in file in the folder is kept unless
// /FORCE was given), logs each item and records the install. With
// administrator rights the log is opened only as a plain file
// (InstallLog::OpenPlainFile). Returns the exit code (exit_codes.h).
int RunUnattendedInstall(HMODULE module, const CommandLine& commandLine, bool anotherInstallerRunning);
