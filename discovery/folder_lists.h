#pragma once
// The folders offered to the user (CandidateList) and the keys of the
// components the user left unticked (ExclusionList). Both are process-wide
// tables of 20 entries, filled from the front; the first entry with an empty
// text ends a table.
#include "discovery/path_text.h"

#include <cstdint>

struct CandidateFolder {
    wchar_t path[kFolderTextSize];
    // 1: offer the folder with the maker's sub-folder (MakerFolderName() and
    // a backslash) appended; 0: offer it as found.
    int32_t useMakerFolder;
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
// case) or the list is full.
void AddCandidate(wchar_t* folderText);

// Puts a component key into the first free ExclusionList entry; dropped when
// the table is full or the key does not fit an entry.
void AddExclusion(const wchar_t* key);

// Writes into `out` (kFolderTextSize characters) the text the folder list
// offers for `entry`. Returns false and leaves `out` empty when that text
// would be longer than 399 characters.
bool CandidateListText(const CandidateFolder& entry, wchar_t* out);
