#pragma once
// The uninstaller: a copy of the installer's own program without the plug-in
// files it carries, marked as the uninstaller of one scope. It is made from
// the program as it lies in memory, never from its file: a process with
// administrator rights must not read a program file that a standard user may
// have replaced since it started (the Downloads folder), and what lies in
// memory is exactly what runs.
#include <windows.h>

#include "record/install_record.h"

// The resource that marks the uninstaller: one DWORD, the InstallScope.
constexpr WORD kUninstallerResourceType = 3100;
constexpr WORD kUninstallerResourceId = 1;
constexpr wchar_t kUninstallerFileName[] = L"uninstall.exe";

// Writes the loaded program `module` as a program file into `file` (opened
// for writing, empty): its headers and sections as loaded, the image base
// the one it was loaded at (its relocations stay valid for it), and without
// a signature, which would no longer match. The import address tables keep
// the addresses the loader gave this process; every loader fills them anew
// from the names. Refuses (ERROR_NOT_SUPPORTED) a program with writable data
// that the program itself may have changed since it started, and one whose
// imports are bound or have no table of names. Without withResources the
// resource section is left as zeros, for a caller that writes every resource
// afresh: the image's resources, carried files included, are then not read.
DWORD WriteModuleImage(HMODULE module, HANDLE file, bool withResources = true);

// The folder the uninstaller lives in: "<programs>\<maker folder>\<product>\"
// with <programs> the user's own program folder (%LOCALAPPDATA%\Programs)
// or the machine's 32-bit program files folder. False when it cannot be
// named within size characters.
bool UninstallerFolder(InstallScope scope, const wchar_t* makerFolder, const wchar_t* productFolder, wchar_t* out,
                       int size);

// Makes the uninstaller of `module` as `folder` + "uninstall.exe", creating
// the folder's missing levels and replacing an earlier uninstaller: every
// resource of the module but the carried files, and the mark. The
// machine's uninstaller asks Windows for administrator rights in its
// manifest. Returns ERROR_SUCCESS or the reason; an earlier uninstaller stays
// when it fails.
DWORD MakeUninstaller(HMODULE module, InstallScope scope, const wchar_t* folder);

// Whether `module` is an uninstaller, and of which scope.
bool IsUninstaller(HMODULE module, InstallScope* scope);
