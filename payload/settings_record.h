#pragma once
// Preset collections of the maker's sibling products, stored as numbered
// binary values under their registry keys for the current user and for the
// whole machine alike.
#include <windows.h>

// Which sibling product a preset resource belongs to; also the order in which
// the markers of the resource names are tested.
enum class PresetKind { Sketches, Bouquets, Patterns };

// How one kind's resource data is cut into blocks and where they are stored.
struct PresetLayout {
    const wchar_t* marker;      // case-sensitive part of the converted resource name
    const wchar_t* keyPath;     // under HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE
    const wchar_t* valuePrefix; // the value name is the prefix and the block number
    int blockCount;
    unsigned long blockSize;
};

const PresetLayout& PresetLayoutOf(PresetKind kind);

// Whether `size` bytes of preset data are a whole number of the kind's blocks
// and hold every block of its layout. Data that is not is a packaging mistake
// that the tools which pack presets refuse. An install run stores whatever
// whole blocks there are and reports data with fewer blocks than the layout
// as a preset failure; bytes after the layout's last block are not stored.
bool IsWholePresetData(PresetKind kind, unsigned long size);

// Stores block k of `bytes` (k = 1 ... blockCount) as the REG_BINARY value
// prefix + "%0.2i" under both roots. A resource shorter than its layout is
// never read past its end: only its whole blocks are written.
// Returns ERROR_SUCCESS when every block of the layout went into
// HKEY_CURRENT_USER, ERROR_INVALID_DATA when the data held fewer blocks
// (its whole blocks are still stored), or
// the first registry error under HKEY_CURRENT_USER. Failures under
// HKEY_LOCAL_MACHINE are passed over: a user without rights there still gets
// the presets.
unsigned long WritePresetBlocks(PresetKind kind, const void* bytes, unsigned long size);

// Writes one value under HKEY_CURRENT_USER, then under HKEY_LOCAL_MACHINE,
// creating the key path as needed and replacing a value of the same name.
// With `text` nonzero the value is a REG_SZ holding the bytes exactly as
// passed, else a REG_BINARY. Returns the result for HKEY_CURRENT_USER;
// a failure under HKEY_LOCAL_MACHINE is passed over.
long WriteSettingsRecord(const wchar_t* valueName, const wchar_t* keyPath, const void* bytes, unsigned long count,
                         int text);
