#pragma once
// The folders offered to the user (CandidateList) and the keys of the
// components the user left unticked (ExclusionList). Both are process-wide
// tables of 20 entries, filled from the front; the first entry with an empty
// text ends a table.
#include "discovery/path_text.h"

#include <windows.h>

#include <cstdint>

struct CandidateFolder {
    wchar_t path[kFolderTextSize];
    // 1: offer the folder with the maker's sub-folder (MakerFolderName() and
    // a backslash) appended; 0: offer it as found.
    int32_t useMakerFolder;
    // What discovery learnt about the editor that owns the folder, so that
    // the installer can tell which machine type that editor runs as (and so
    // which build of the plug-in it loads).
    // The editor's program, when the folder came from the command that starts
    // it; empty otherwise.
    wchar_t program[kFolderTextSize];
    // The view of HKEY_LOCAL_MACHINE on 64-bit Windows the folder was found
    // in: KEY_WOW64_32KEY or KEY_WOW64_64KEY; both when it was found in
    // both; 0 when it came from elsewhere.
    REGSAM registryView;
};

// What a search knows about the editor whose folder it hands on.
struct FolderEvidence {
    const wchar_t* program; // the editor's program, or null
    REGSAM registryView;    // as CandidateFolder::registryView
};

constexpr int kFolderTableSize = 20;

extern CandidateFolder CandidateList[kFolderTableSize];
// Only the text of an entry is used: a component key.
extern CandidateFolder ExclusionList[kFolderTableSize];

// Empties both tables (every text empty, every flag 1). Runs by itself before
// WinMain; tests call it again to start afresh.
void InitFolderTables();

// The name of the maker's own sub-folder, without a backslash: appended to
// each offered folder and cut off folders found in the registry. L"Tarnwick"
// until set. A name that is empty, holds a backslash or does not fit 64
// characters is refused and the name stays as it was.
void SetMakerFolderName(const wchar_t* name);
const wchar_t* MakerFolderName();

// Brings the folder text into one form in the caller's buffer (existing
// folder, maker's sub-folder cut off, trailing backslash, title case) and
// appends it to the CandidateList, unless it does not start with a drive
// letter, a colon and a backslash, does not exist, is already listed (in any
// case) or the list is full. `evidence` (may be null) is kept with the entry;
// a folder found again adds the program when its entry has none, and its
// registry view to the entry's.
void AddCandidate(wchar_t* folderText, const FolderEvidence* evidence = nullptr);

// Puts a component key into the first free ExclusionList entry; dropped when
// the table is full or the key does not fit an entry.
void AddExclusion(const wchar_t* key);

// Writes into `out` (kFolderTextSize characters) the text the folder list
// offers for `entry`. Returns false and leaves `out` empty when that text
// would be longer than 399 characters.
bool CandidateListText(const CandidateFolder& entry, wchar_t* out);
