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

// What an install run reports back. On failure, names the first item that
// could not be installed, where it was to go, and the system's reason.
struct InstallOutcome {
    int ok;                 // 1 when every carried item was installed
    char item[260];         // file name (converted) or resource name of the first failure
    char target[540];       // full target path of that failure, or empty when it was not a file
    unsigned long systemError; // the system error code (GetLastError-style) of that failure
};

// Installs every payload resource of `module` into `folder` (a text that
// already ends with a backslash), skipping those whose file name contains a
// key of the ExclusionList. Preset resources go to the registry. Returns
// outcome->ok. Files are replaced whole or not at all: a file that cannot be
// written completely leaves any earlier file of that name as it was.
// A resource that cannot be found, is empty or cannot be loaded ends the run
// (the resources after it are not installed); any other failure is recorded
// and the run goes on with the next resource. Resources with a numeric
// identifier carry no file name and are passed over.
bool InstallPayloads(HMODULE module, const char* folder, InstallOutcome* outcome);

// The state of one install run, handed to InstallPayload by the enumeration.
struct PayloadRun {
    const char* folder;
    InstallOutcome* outcome;
};

// The enumeration callback of InstallPayloads for one resource; `run` points
// to a PayloadRun. Returns TRUE to go on with the next resource, FALSE to end
// the enumeration.
BOOL CALLBACK InstallPayload(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR run);

// Turns a resource name into the file name, in place (the result is never
// longer), and returns it: "SWIRLEN__GLIMORA__DEMO.8BF" -> "SwirlenGlimoraDemo.8bf",
// "MY_FILTER.8BF" -> "My Filter.8bf", "NOTES:TXT" -> "Notestxt".
char* PayloadFileName(char* name);

// Finds the preset marker in a converted name, testing Sketches, Bouquets and
// Patterns in this order. Returns false for an ordinary file.
bool FindPresetKind(const char* fileName, PresetKind* kind);
