#pragma once
// The uninstaller's last step: removing its own file and folder. A running
// program cannot delete its own file, so a copy of it in the temporary folder
// waits for it to end and deletes it; where that cannot be, the file and its
// folders are deleted at the next restart.
#include <windows.h>

// The argument that makes an uninstaller the copy that removes another: the
// value of an inherited handle of the uninstaller's process.
constexpr wchar_t kRemoveUninstallerSwitch[] = L"/REMOVE-UNINSTALLER=";

enum class SelfRemoval {
    ByCopy,    // the copy runs and deletes this uninstaller once it has ended
    AtRestart, // the file and its folders are deleted at the next restart
    Failed,    // neither could be arranged: the file stays
};

// Arranges the removal of this uninstaller (`module`, its own loaded image).
// With administrator rights no copy is made in the temporary folder, which
// the user's programs without those rights may write: the deletion is left
// to the next restart. *error receives the reason when the copy could not be
// started, or when nothing could be arranged.
SelfRemoval RemoveUninstaller(HMODULE module, bool elevated, DWORD* error);

// The copy's part: waits (at most a minute) for the uninstaller whose
// process `uninstaller` is to end, deletes its file when it is named
// uninstall.exe, then its folder and the maker's folder above when they are
// empty, and asks for its own deletion at the next restart.
void FinishUninstallerRemoval(HANDLE uninstaller);
