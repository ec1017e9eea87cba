#pragma once
// The rules of the installer's drop-down folder list: which texts go in, where
// a browsed folder goes, and how the chosen text comes out. Every folder text
// fits a buffer of FolderTextSize characters; a text that would not fit is
// refused, never cut short, so that a cut text cannot name another folder.
#include <windows.h>

#include "discovery/folder_lists.h"
#include "discovery/path_text.h"

// The same limit as every folder text of discovery.
constexpr int FolderTextSize = kFolderTextSize;

// Adds the CandidateList's folders in table order (up to the first free entry,
// at most 20), each with the maker's folder appended where its entry asks for
// it and built in pathBuffer (FolderTextSize characters), then the browse
// entry, the list's last, whose selection opens the folder browser. A folder
// whose text would not fit is left out. Each folder's entry keeps the index of
// its CandidateList entry as item data. Returns the number of folders added.
int FillFolderList(HWND list, wchar_t* pathBuffer, const wchar_t* browseEntry);

// The CandidateList entry of the selected folder, whose evidence of its
// editor's machine type counts; null for a browsed folder, the browse entry
// or no selection.
const CandidateFolder* SelectedCandidate(HWND list);

// Lists a folder chosen in the browser at index candidateCount, directly above
// the browse entry, replacing the one browsed before (when *browsedEntryPresent
// is 1), and selects it. Returns false, and changes nothing, when the list
// refuses the text.
bool PlaceBrowsedFolder(HWND list, int candidateCount, int* browsedEntryPresent, const wchar_t* folder);

// Copies the selected entry's text into out (FolderTextSize characters).
// Returns false, leaving out untouched, when nothing is selected or the text
// is longer than FolderTextSize - 1 characters.
bool ReadSelectedFolder(HWND list, wchar_t* out);
