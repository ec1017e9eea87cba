#pragma once
// Builds of a plug-in for several machine types in one maker folder. An image
// editor loads only plug-ins of its own machine type, so the installer
// carries a build per machine type and installs the one the folder's editor
// loads:
//
//   files/          files for every machine (readme, presets), and program
//                   files (PE images), each carried for the machine type its
//                   header names
//   files/x86/      32-bit builds
//   files/x64/      64-bit builds
//   files/arm64/    ARM64 builds
//
// A file in a machine's folder is carried for that machine only; a program
// file there must be built for it. No name may be carried twice for one
// machine (a file for every machine counts for each).
#include <windows.h>

#include <string>
#include <vector>

#include "tools/packer/pack_failure.h"

// One file of the maker's files/ folder or of its machine folders.
struct CarriedSource {
    std::wstring path;     // full path
    std::wstring name;     // the file's name: the name it is installed under
    std::wstring shownAs;  // for messages: "x64\Name.8bf", or "Name.8bf" in files/ itself
    WORD folderMachine;    // the machine of its folder; 0 in files/ itself
    unsigned long long size;
};

// The files of `folder` (files/), then those of its machine folders in the
// order x86, x64, arm64, each in name order. Adds a problem for a folder of
// another name and for a folder inside a machine's folder.
std::vector<CarriedSource> ListCarriedSources(const std::wstring& folder, Problems* problems);

// The machine `source` is carried for (0: every machine), from its folder and
// `built`, the machine its PE header names (0: no program file). Adds a
// problem, naming the file and both machine types, for a program file whose
// header names another machine than its folder.
WORD CarriedMachine(const CarriedSource& source, WORD built, Problems* problems);

// Whether files carried for these machines (0: every machine) can land in
// one folder together.
bool InstalledTogether(WORD a, WORD b);

// Adds a problem for every file whose name another file already carries for
// one of the same machines: the same name, or one that differs only in case
// (which Windows does not tell apart). The result marks those files.
std::vector<bool> CheckOneBuildPerMachine(const std::vector<CarriedSource>& sources, const std::vector<WORD>& machines,
                                          Problems* problems);

// The packer's closing lines about builds: which files it carries for which
// machine, for every machine, and which machine types' editors get no build
// (their folders are refused).
std::vector<std::wstring> BuildSummary(const std::vector<CarriedSource>& sources, const std::vector<WORD>& machines);

// "Name.8bf" for a file for every machine, else "Name.8bf (x64)".
std::wstring BuildName(const std::wstring& name, WORD machine);
