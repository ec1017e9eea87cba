#pragma once
// Removes what the record of one product says its installs wrote (see
// install_record.h), and nothing else: a recorded file goes only while its
// bytes are still those it was installed with; a folder goes only when an
// install made it and it is empty then; the presets stored for the maker's
// sibling products stay, since they are the user's settings in those
// products; the record and the Apps entry go last, and only when nothing of
// the record is left. A record that cannot be read as written (a missing
// value, a value of the wrong type, a file name that would lead out of its
// folder) is left alone where it is damaged: nothing is done on its word.
#include <windows.h>

enum class RemovalNote {
    FileRemoved,    // item: the file
    FileMissing,    // item: the file, which was no longer there
    FileChanged,    // item: the file, kept: its bytes are not those installed
    FileInUse,      // item: the file, kept; detail: the programs that hold it, "" when the system names none
    FileNotRemoved, // item: the file (or folder), kept; code: the system's reason
    FolderRemoved,  // item: the folder, which an install had made
    FolderKept,     // item: the folder, which an install had made: it holds files of others; code: the reason
    FolderMissing,  // item: the folder, which was no longer there
    Damaged,        // item: the registry key, detail: the value or key; code: a RecordDamage
    PresetsStay,    // item: the registry key of presets of a sibling product
};

enum class RecordDamage : DWORD {
    NoRecord = 1,  // the Apps entry has no record
    Format,        // no format 1 record
    FolderValue,   // no full folder path ending with "\"
    CreatedValue,  // not a REG_DWORD
    FileName,      // not a plain file name inside the folder
    FileValue,     // not REG_BINARY of size and SHA-256
};

struct RemovalObserver {
    void (*note)(void* context, RemovalNote note, const wchar_t* item, const wchar_t* detail, DWORD code);
    void* context;
};

struct RemovalOutcome {
    bool found;       // the product has an Apps entry or a record here
    int kept;         // recorded files that stay (changed, in use, not removable)
    int damaged;      // damaged parts of the record, left alone
    bool removed;     // the record and the Apps entry are gone
    DWORD entryError; // why they could not go although nothing was left
};

// Removes the product's installs recorded under `root` (HKEY_CURRENT_USER or
// HKEY_LOCAL_MACHINE), telling `observer` about each item.
void RemoveRecordedInstall(HKEY root, const wchar_t* entryKey, const RemovalObserver& observer,
                           RemovalOutcome* outcome);

// Hands each folder of the record to `folder`, in the record's order, and
// returns their number; folders of damaged entries are left out.
int ListRecordedFolders(HKEY root, const wchar_t* entryKey, void (*folder)(void* context, const wchar_t* path),
                        void* context);

// Whether the record names presets stored by an install (which stay).
bool RecordHoldsPresets(HKEY root, const wchar_t* entryKey);

// The programs that hold `path` open, as Windows' Restart Manager names
// them, joined by ", " into out (size characters); empty when it names none.
void ProgramsHoldingFile(const wchar_t* path, wchar_t* out, int size);

// Whether a recorded name is a plain file name: one that, put after its
// folder, names a file in that very folder.
bool IsPlainFileName(const wchar_t* name);

// Whether a recorded folder is a full path (a drive or a network share)
// ending with "\", without "." or ".." levels.
bool IsRecordedFolder(const wchar_t* folder);
