#pragma once
// What an install run adds to the product's install record, and the check
// that keeps a newer plug-in from being replaced by an older one without a
// word. Both the window run and the unattended run (the elevated copy too)
// install through it: every file the run writes is recorded with its size
// and SHA-256 as it is put in place, and once the run is over the
// uninstaller and the product's Apps entry are written.
//
// Where: a run with administrator rights records for the machine
// (HKEY_LOCAL_MACHINE, the uninstaller in the 32-bit program files folder,
// which only administrators may change); any other run for the user who
// runs it (HKEY_CURRENT_USER, %LOCALAPPDATA%\Programs).
#include <windows.h>

#include "payload/payload.h"
#include "record/install_record.h"

// The product this installer installs, from its version resource; set by the
// entry.
extern Product InstallerProduct;

// Asked when the folder holds a newer version of a plug-in file than the one
// the installer carries; true replaces it. `installed` and `carried` are the
// versions as "1.2.0.0".
using AskReplaceNewer = bool (*)(void* context, const wchar_t* file, const wchar_t* installed,
                                 const wchar_t* carried);

// Whether the file at `target` has a newer FileVersion than the finished file
// `carried` (read access); both versions into the texts (24 characters)
// when it has. A file without version information on either side is never
// newer: it is replaced as always.
bool InstalledFileIsNewer(const wchar_t* target, HANDLE carried, wchar_t* installedVersion,
                          wchar_t* carriedVersion);

class InstallRecording {
public:
    // `folder` as the run installs into it (ending with a backslash);
    // `inner` (may be null) is told about every item as before.
    InstallRecording(const wchar_t* folder, bool folderCreated, const InstallObserver* inner, AskReplaceNewer ask,
                     void* askContext);
    InstallRecording(const InstallRecording&) = delete;
    InstallRecording& operator=(const InstallRecording&) = delete;

    const InstallObserver* observer() const { return &observer_; }

    // Once the run is over: when it wrote a file, records the presets it
    // stored and writes the uninstaller (below the maker's folder) and the
    // Apps entry (naming the maker's help page). Returns ERROR_SUCCESS, or the
    // reason with what could not be written (a registry key or the
    // uninstaller's path) in `what` (size characters).
    DWORD Finish(HMODULE module, const wchar_t* makerFolder, const wchar_t* helpPage, wchar_t* what, int size);

    InstallScope scope() const { return scope_; }

private:
    static DWORD CheckFile(void* context, const wchar_t* item, HANDLE finished, const wchar_t* target,
                           const BYTE* sha256);
    static void ItemDone(void* context, const wchar_t* item, const wchar_t* where, unsigned long systemError,
                         int isPreset);

    InstallObserver observer_;
    const InstallObserver* inner_;
    AskReplaceNewer ask_;
    void* askContext_;
    const wchar_t* folder_;
    InstallScope scope_;
    RecordWriter writer_;
    // The last file checked: recorded once the run reports it written.
    wchar_t checkedName_[MAX_PATH];
    ULONGLONG checkedSize_;
    BYTE checkedDigest_[kSha256Size];
    // The registry keys of presets stored, recorded at the end.
    wchar_t presetKeys_[3][100];
    int presetCount_;
};
