#pragma once
// Which machine type the image editor that owns a plug-in folder runs as: an
// editor loads only plug-ins built for its own machine type. Decided from the
// strongest evidence at hand, which is remembered so that logs and the
// folder-list tool can say why.
#include <windows.h>

#include <cstdint>

#include "machine/host_machine.h"

enum class MachineEvidence : uint8_t {
    // The header of the editor's program: the one known for the folder, or
    // one found in the folder's parent folders.
    Program = 1,
    // The registry view the folder was found in: HKEY_LOCAL_MACHINE's 64-bit
    // view is where 64-bit editors register, its 32-bit view on 64-bit
    // Windows where 32-bit ones do.
    RegistryView,
    // The folder lies under a program files folder: the 32-bit one of 64-bit
    // Windows, or the native one.
    FolderPlace,
    // Nothing else is known: the running Windows' own machine type.
    NativeMachine,
    // Named by the caller (/MACHINE= on the command line).
    Given,
};

struct EditorMachine {
    WORD machine; // IMAGE_FILE_MACHINE_*
    MachineEvidence evidence;
    REGSAM view; // RegistryView: KEY_WOW64_32KEY or KEY_WOW64_64KEY
    // Program: the program's path; FolderPlace: the program files folder;
    // empty otherwise.
    wchar_t detail[kMachinePathSize];
};

// How many parent folders up a folder's editor program is looked for: the
// maker's sub-folder, the plug-ins folder, the editor's own folder.
constexpr int kProgramSearchLevels = 3;

// Judges the machine type of the editor owning `folder` (a drive path
// "X:\...", with or without a trailing backslash; it need not exist yet):
//   1. the header of `program` (the editor program known for the folder, may
//      be null or empty), else of the largest program (*.exe) in the nearest
//      of the folder's parent folders, up to kProgramSearchLevels up, that
//      holds one; never in a drive's root or a program files folder itself.
//      On 32-bit Windows only a 32-bit program counts: no other runs there;
//   2. `view` (0, KEY_WOW64_32KEY or KEY_WOW64_64KEY): the registry view of
//      HKEY_LOCAL_MACHINE the folder was found in;
//   3. the folder's place under host.programFilesX86 or host.programFiles;
//   4. host.native.
// With `mayOpenPrograms` false no file or folder is opened, so step 1 is left
// out: a process with administrator rights opens no path that a standard
// user may have written.
void JudgeEditorMachine(const wchar_t* folder, const wchar_t* program, REGSAM view, const HostMachine& host,
                        bool mayOpenPrograms, EditorMachine* out);
