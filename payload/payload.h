#pragma once
// Installs the files and preset collections that travel inside a module as
// resources of type 3000. Such a PayloadResource is named by text: the file
// name in upper case with "__" where a new word begins; its data is the
// file's complete content. Names are turned back into readable
// file names by PayloadFileName.
#include <windows.h>

#include "payload/settings_record.h"

// The private resource type of every payload resource.
constexpr WORD kPayloadResourceType = 3000;
// Size of the buffer in which the target path (folder text + file name) is
// built. A path that does not fit is a failure, never a shortened path.
constexpr int kTargetPathSize = 540;

// One item that could not be installed: item empty and systemError 0 when
// there was none.
struct ItemFailure {
    wchar_t item[260];         // file name (converted) or resource name
    wchar_t target[540];       // full file path, or the registry key of a preset; empty when there was none
    unsigned long systemError; // the system error code (GetLastError-style)
};

// What an install run reports back.
struct InstallOutcome {
    // The first file or resource that could not be written; target is the
    // full file path (empty when the item never got one).
    ItemFailure file;
    // The first preset that could not be stored; target is the registry key,
    // e.g. L"HKEY_CURRENT_USER\\Software\\Tarnwick\\Scrivane". A preset is a
    // packaging matter: no other folder would help with it.
    ItemFailure preset;
};

// Told about every item written, stored, or that failed (excluded items are
// not items of the run): `where` is the file path or the registry key
// (empty when the item never got one), systemError 0 on success.
struct InstallObserver {
    void (*itemDone)(void* context, const wchar_t* item, const wchar_t* where, unsigned long systemError,
                     int isPreset);
    void* context;
    // Shown each carried file whole in its temporary file (`finished`, open
    // for reading), before it takes the place of `target`: ERROR_SUCCESS lets
    // it, any other code keeps the earlier file and is the item's failure.
    // `sha256` is the SHA-256 of the file's bytes when the installer carries
    // it (packed files, whose bytes were checked against their CRC-32 on the
    // way), else null. May be null.
    DWORD (*checkFile)(void* context, const wchar_t* item, HANDLE finished, const wchar_t* target,
                       const BYTE* sha256);
};

// The failure of a file whose check kept a newer version installed. It ends
// the run there, as a damaged installer does: nothing after it is installed.
constexpr DWORD kNewerVersionKept = ERROR_PRODUCT_VERSION;

// Installs every payload resource of `module` into `folder` (a text that
// already ends with a backslash), the uncompressed type-3000 resources and
// then the packed files (packed_payload.h), skipping those whose file name contains a
// key of the ExclusionList. Of the builds for one machine type each, only
// those for `machine` (IMAGE_FILE_MACHINE_*, the machine type of the editor
// that owns the folder) are installed: a packed file is carried for one
// machine or for every one, and an uncompressed program file (a PE image) is
// for the machine its header names. Preset resources go to the registry.
// Returns true when nothing failed. Files are replaced whole or not at all: a
// file that cannot be written completely leaves any earlier file of that name
// as it was. A resource that cannot be found, is empty or cannot be loaded
// ends the run (the resources after it are not installed), as does a file
// that the observer's check refuses with kNewerVersionKept; any other failure
// is recorded and the run goes on with the next resource. Resources with a
// numeric identifier carry no file name and are passed over.
bool InstallPayloads(HMODULE module, const wchar_t* folder, WORD machine, InstallOutcome* outcome,
                     const InstallObserver* observer = nullptr);

// The machine types that `module` carries builds for, each once, in the
// order first met. Files for every machine are not counted.
constexpr int kMostCarriedMachines = 8;
struct CarriedMachines {
    WORD machine[kMostCarriedMachines];
    int count;
};
void ListCarriedMachines(HMODULE module, CarriedMachines* out);

// Whether an editor of `machine` can load what the module carries: it
// carries a build for that machine, or no build for any one machine (only
// files for every machine).
bool CarriesBuildFor(const CarriedMachines& carried, WORD machine);

// The state of one install run, handed to InstallPayload by the enumeration.
struct PayloadRun {
    const wchar_t* folder;
    InstallOutcome* outcome;
    const InstallObserver* observer; // may be null
    WORD machine;                    // the builds installed
    bool ended;                      // an item's failure ended the run
};

// The enumeration callback of InstallPayloads for one resource; `run` points
// to a PayloadRun. Returns TRUE to go on with the next resource, FALSE to end
// the enumeration.
BOOL CALLBACK InstallPayload(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR run);

// Tells the run's outcome and observer about one item (see InstallObserver):
// the first failure of each kind is kept in the outcome.
void ReportItem(PayloadRun* run, bool preset, const wchar_t* item, const wchar_t* target, DWORD error);

// Whether a file of this name belongs to a component the user left unticked
// (its name contains a key of the ExclusionList).
bool IsExcludedFile(const wchar_t* fileName);

// Turns a resource name into the file name, in place (the result is never
// longer), and returns it: "SWIRLEN__GLIMORA__DEMO.8BF" -> "SwirlenGlimoraDemo.8bf",
// "MY_FILTER.8BF" -> "My Filter.8bf", "NOTES:TXT" -> "Notestxt".
wchar_t* PayloadFileName(wchar_t* name);

// Finds the preset marker in a converted name, testing Sketches, Bouquets and
// Patterns in this order. Returns false for an ordinary file.
bool FindPresetKind(const wchar_t* fileName, PresetKind* kind);
