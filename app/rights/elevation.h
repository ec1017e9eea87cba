#pragma once
// Administrator rights only where a folder needs them. The installer runs
// with the rights of the user who starts it; when the chosen folder cannot be
// written for lack of rights, the window run asks the user and starts a copy
// of itself with the shell's "runas" as an unattended run for exactly that
// folder, waits for it and reads its exit code and log.
#include <windows.h>

// How long the window run waits for the elevated copy once it has started.
constexpr DWORD ElevatedRunTimeoutMs = 5 * 60 * 1000;

// Whether a failed write is one that administrator rights could mend: only
// missing rights, and only while this process runs without them (with them,
// a second copy would fail the same way).
bool ShouldOfferElevation(unsigned long systemError, bool processElevated);

// True when this process has administrator rights in full (an elevated token,
// or no split token at all as for the built-in administrator).
bool ProcessIsElevated();

// Whether the folder's permissions refuse this process the creation of a
// file in it. Only then can administrator rights help with a write that was
// refused: a read-only earlier file, or a folder standing in a file's place,
// is refused to an administrator too. A folder whose permissions cannot be
// read counts as refusing.
bool FolderRefusesUser(const wchar_t* folder);

// The folder as an elevated copy can reach it, into out (size characters):
// on a drive letter that this user mapped to a network share, which an
// elevated token does not see, its network path "\\server\share\..."; any
// other folder as it is. Returns false when the folder is on a mapped drive
// whose network path cannot be had.
bool FolderForElevatedCopy(const wchar_t* folder, wchar_t* out, int size);

// The elevated copy's parameters: /S /LOGHANDLE=<processId>:<logHandle>
// /MACHINE=<machine> /D=<folder>, the folder exactly as given and last. The
// copy writes its log through that handle of this process, duplicated, and
// never opens a path that the user's process chose. It installs the build
// for the machine type the window run judged the folder's editor to be (with
// administrator rights it would not open the editor's program to judge it);
// /MACHINE= is left out for a machine it has no name for. Returns false (out
// empty) when they do not fit out (size characters).
bool ElevatedParameters(const wchar_t* folder, unsigned long processId, HANDLE logHandle, WORD machine, wchar_t* out,
                        int size);

// Starts a program with administrator rights and returns its process handle,
// or null with the system's reason in *error (ERROR_CANCELLED when the user
// refused the rights). Replaceable in tests.
using ElevatedLauncher = HANDLE (*)(HWND owner, const wchar_t* program, const wchar_t* parameters, DWORD* error);

// The launcher of the installer: ShellExecuteExW with the verb "runas".
HANDLE LaunchWithShellRunas(HWND owner, const wchar_t* program, const wchar_t* parameters, DWORD* error);

struct ElevatedRun {
    DWORD launchError;  // ERROR_SUCCESS when the copy ran to its end; else why not (ERROR_TIMEOUT: still running)
    DWORD exitCode;     // the copy's exit code when it ran to its end
    wchar_t logFile[MAX_PATH]; // the copy's log, in the user's temporary folder
};

// Starts this program through `launcher` for `folder`, whose editor runs as
// `machine`, and waits at most timeoutMs for it, with `owner` disabled and
// its messages still handled so that the window keeps painting; mouse and
// keyboard input to `owner` and its child windows is dropped meanwhile, so
// that no click starts a second install. The log is a new file in the user's
// temporary folder, created and opened by this process. The single-instance
// lock is let go while the copy runs and taken back afterwards.
void RunElevatedInstall(HWND owner, const wchar_t* folder, WORD machine, ElevatedLauncher launcher, DWORD timeoutMs,
                        ElevatedRun* run);

// True when the elevated copy installed the files (exit code 0, or 1013
// where only a preset failed): the window run then shows its completion
// screen.
bool ElevatedRunInstalledFiles(const ElevatedRun& run);

// The text the window run shows after the elevated copy, into out (size
// characters): the folder, the copy's result and the failure line of its log.
// Returns false (out empty) when there is nothing to say: everything was
// installed, or the user refused the rights.
bool DescribeElevatedRun(const ElevatedRun& run, const wchar_t* folder, wchar_t* out, int size);

// The question asked before the elevated run, into out (size characters).
void DescribeRightsNeeded(const wchar_t* folder, wchar_t* out, int size);
