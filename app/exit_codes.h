#pragma once
// The installer's exit codes. Deployment tools (Intune, Configuration
// Manager, scripts) read only this number, so each outcome has its own, and
// each is a Windows system error code whose standard text ("net helpmsg
// <code>", the tools' own error lookup) describes the case. 1618 is the code
// these tools already retry on by default when another install is running.
// The README and the /? text list the same values.

namespace exit_codes {

// Everything carried was installed (also: the window run, whatever the user did).
constexpr int Installed = 0;
// ERROR_PATH_NOT_FOUND: no folder was found to install into, or the folder
// given with /D= can be neither entered nor created.
constexpr int NoTargetFolder = 3;
// ERROR_CANTWRITE ("The configuration registry key could not be written"):
// the files were installed, but a preset could not be stored in the registry.
constexpr int PresetNotStored = 1013;
// ERROR_INSTALL_FAILURE: a file could not be written into the folder; an
// earlier file of that name is left as it was. Wins over PresetNotStored.
// Also a damaged installer: a carried file or the texts do not unpack.
constexpr int FileNotWritten = 1603;
// ERROR_INSTALL_ALREADY_RUNNING: another copy of the installer (or of the
// uninstaller) is running.
constexpr int AlreadyRunning = 1618;
// ERROR_INSTALL_PLATFORM_UNSUPPORTED ("This installation package is not
// supported by this processor type"): the image editor that owns the folder
// runs as a machine type (x86, x64, ARM64) that the installer carries no
// build for; nothing was installed.
constexpr int NoBuildForMachine = 1633;
// ERROR_PRODUCT_VERSION: the folder holds a newer version of a plug-in file
// than the installer carries; it is kept, and nothing after it is installed.
// /FORCE replaces it all the same.
constexpr int NewerVersionInstalled = 1638;
// ERROR_INVALID_COMMAND_LINE: an argument was not understood or is refused
// (a /D= folder in the \\?\ or \\.\ form or naming a device), or the /LOG=
// file is one of the files the run would install.
constexpr int BadCommandLine = 1639;

// The uninstaller's (uninstall.exe) own outcomes; 1618 and 1639 as above.
// Everything recorded was removed, and the Apps entry with it.
constexpr int Removed = 0;
// ERROR_INSTALL_USEREXIT: the user closed the uninstaller's window without
// removing anything.
constexpr int RemovalCancelled = 1602;
// ERROR_INSTALL_FAILURE: a recorded file stays (changed since the install,
// held open by a program, or refused by the system), or the uninstaller's
// texts are damaged and it removed nothing; the Apps entry stays, so that
// the removal can be run again.
constexpr int NotAllRemoved = 1603;
// ERROR_UNKNOWN_PRODUCT: nothing of the product is recorded for this
// uninstaller (it was removed already).
constexpr int NotInstalled = 1605;
// ERROR_BAD_CONFIGURATION: the install record is damaged; what it names where
// it is damaged was left alone.
constexpr int DamagedRecord = 1610;

} // namespace exit_codes
