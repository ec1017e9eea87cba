#pragma once
// Which build of the carried plug-in goes into a folder: an image editor
// loads only plug-ins built for its own machine type, so every folder is
// judged by the machine type of the editor that owns it (machine/) against
// the builds this installer carries (payload/). The window and the unattended
// run judge every folder the same way.
#include <windows.h>

#include "app/program_texts.h"
#include "discovery/folder_lists.h"
#include "machine/editor_machine.h"

// Reads once what every judgement needs: the running Windows, the builds the
// module carries, and whether this process may open editors' programs to
// read their headers (not with administrator rights: such a process opens no
// path that a standard user may have written).
void PrepareBuildChoice(HMODULE module);

// Judges the machine type of the editor owning `folder` (the folder as it is
// offered, the maker's sub-folder included). `entry` is the CandidateList
// entry the folder was found as, whose evidence counts; null for a folder
// that was browsed to or given.
void JudgeFolderMachine(const wchar_t* folder, const CandidateFolder* entry, EditorMachine* out);

// Whether an editor of `machine` loads what the installer carries: a build
// for it, or nothing built for any one machine.
bool CarriesBuildForMachine(WORD machine);

// The status line's text for a selected folder whose editor runs as
// `machine`: which build goes there ("64-bit editor: the 64-bit plug-in will
// be installed"), or that none does. Empty when the installer carries no
// build for any one machine.
void DescribeBuildForFolder(WORD machine, wchar_t* out, int size);

// One sentence for a folder whose editor loads none of the builds carried:
// the editor's machine type, what the installer carries, nothing written.
// `forLog`: the form of a log's failure line.
void DescribeNoBuild(const wchar_t* folder, WORD machine, bool forLog, wchar_t* out, int size);

// For the log: the machine type and the evidence it was judged by, e.g.
// "64-bit (x64), by its program C:\Editor\editor.exe".
void DescribeEditorMachine(const EditorMachine& judged, wchar_t* out, int size);

// "32-bit (x86)", "64-bit (x64)", "ARM64"; any other machine by its number.
// In the chosen language, or with LogText in the log's English.
const wchar_t* MachineText(WORD machine, const wchar_t* (*text)(UINT) = ProgramText);
