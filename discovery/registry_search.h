#pragma once
// Depth-first search of the registry tree below one vendor key for string
// values that name an editor's plug-in folder.
#include <windows.h>

#include <cstdint>

// Deepest level entered below the vendor key.
constexpr int kMaxWalkLevels = 19;
// Sizes handed to the platform for a value name, value data and a sub-key
// name; every buffer passed in must hold at least this many characters.
constexpr DWORD kRegistryNameSize = 256;
constexpr DWORD kRegistryDataSize = 256;

// The path from the vendor key down to the key being visited.
struct RegistryWalkStack {
    int32_t top = -1; // innermost level, -1 when empty
    // Per level: the index, among its parent's sub-keys, of the sub-key entered.
    int32_t subKeyIndex[20] = {};
    // Per level: the key path's length before the sub-key's name was appended.
    int32_t pathLength[20] = {};
};

// Reads the value at `index` of an open key: its name into `name`
// (kRegistryNameSize characters) and, for a REG_SZ, its text into `data`
// (kRegistryDataSize characters are offered; empty for any other type).
// Returns 0, or the platform's error; a string that fills the whole buffer
// without its zero gives ERROR_MORE_DATA. `data` is empty after any error.
LONG ReadValueAt(HKEY key, DWORD index, wchar_t* name, wchar_t* data);

// Index of the next value EnumNextValue reads; back at 0 whenever an
// enumeration ends, so every key is read from its first value.
extern DWORD valueEnumIndex;

// The by-path reads: each call opens the key by its full path and closes it.
// Reads the value at valueEnumIndex of the key `keyPath` below `root` and
// advances the index. `data` holds a REG_SZ value's text, or is empty for any
// other type. Returns 0, or the platform's error (no more values, no such
// key, a name or data that does not fit) after setting valueEnumIndex to 0.
// `view` (0 or KEY_WOW64_64KEY) and `openOptions` (0 or REG_OPTION_OPEN_LINK)
// go to the open of the key.
LONG EnumNextValue(HKEY root, const wchar_t* keyPath, wchar_t* name, wchar_t* data, REGSAM view = 0,
                   DWORD openOptions = 0);

// Reads the name of the sub-key at `index` of `keyPath`. Returns the
// platform's result (0 on success).
LONG EnumSubKey(HKEY root, const wchar_t* keyPath, wchar_t* name, DWORD index, REGSAM view = 0,
                DWORD openOptions = 0);

// Enters `subKeyName`: records the caller's index and the path's length,
// appends "\" and the name to `keyPath` and sets the index to 0. Returns false
// and changes nothing when 19 levels are already entered or the path would
// grow beyond 399 characters.
bool PushLevel(RegistryWalkStack& stack, wchar_t* keyPath, const wchar_t* subKeyName, int32_t& subKeyIndex);

// Leaves the innermost level: gives `keyPath` back its parent's path and
// returns the index of the sub-key that was left, or -1 when the stack is empty.
int32_t PopLevel(RegistryWalkStack& stack, wchar_t* keyPath);

// Whether a value read during the walk of the key `keyPath` names a plug-in
// folder. Strips `data` in place (and may append the suffix); lower-cases
// `name`. The rules of SearchRegistryTree below.
bool IsPluginFolderValue(const wchar_t* keyPath, wchar_t* name, wchar_t* data, const wchar_t* keyPathPattern,
                         const wchar_t* valueNamePattern, const wchar_t* suffix);

// Receives each value that names a plug-in folder, in the walk's order.
using FoundFolder = void (*)(wchar_t* folderText, void* context);

// Walks <prefix><software>\<vendor> below `root` in `view` (0 or
// KEY_WOW64_64KEY), depth first, a key's values before its sub-keys, and hands
// every value that names a plug-in folder to `found`. At most 19 levels below
// the vendor key and key paths of at most 399 characters are entered; a value
// that cannot be read whole ends the reading of its key's values; a sub-key
// whose name does not fit 255 characters is skipped. Registry links below the
// vendor key are not followed.
void WalkVendorTree(HKEY root, REGSAM view, const wchar_t* prefix, const wchar_t* software, const wchar_t* vendor,
                    const wchar_t* keyPathPattern, const wchar_t* valueNamePattern, const wchar_t* suffix,
                    FoundFolder found, void* context);

// Walks <software>\<vendor> under HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE (on
// 64-bit Windows its 32-bit view, then its 64-bit view) and
// HKEY_USERS\.default and hands every value that holds a drive path and is
// marked as a plug-in folder to AddCandidate. `keyPathPattern` is lower-case;
// the empty text matches every key. With `valueNamePattern`, values whose name
// contains it count too, with `suffix` appended to their data.
// Registry links below the vendor key are never followed. Sizes count UTF-16 units.
void SearchRegistryTree(const wchar_t* software, const wchar_t* vendor, const wchar_t* keyPathPattern,
                        const wchar_t* valueNamePattern = nullptr, const wchar_t* suffix = nullptr);
