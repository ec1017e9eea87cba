#include "discovery/registry_search.h"

#include "discovery/folder_lists.h"
#include "discovery/path_text.h"
#include "discovery/reg_key.h"

#include <wchar.h>

DWORD valueEnumIndex = 0;

LONG EnumNextValue(HKEY root, const wchar_t* keyPath, wchar_t* name, wchar_t* data, REGSAM view, DWORD openOptions)
{
    RegKey key;
    LONG result = key.OpenForReading(root, keyPath, view, openOptions);
    if (result == ERROR_SUCCESS) {
        DWORD nameSize = kRegistryNameSize;
        DWORD dataSize = kRegistryDataSize * sizeof(wchar_t);
        DWORD type = REG_NONE;
        result = RegEnumValueW(key.get(), valueEnumIndex, name, &nameSize, nullptr, &type,
                               reinterpret_cast<BYTE*>(data), &dataSize);
        if (result == ERROR_SUCCESS) {
            if (type != REG_SZ)
                data[0] = L'\0';
            // A string that fills the whole buffer without its zero is read as
            // one that is too long, never past the buffer's end.
            else if (!TerminateStringData(data, dataSize, kRegistryDataSize))
                result = ERROR_MORE_DATA;
        }
    }
    if (result != ERROR_SUCCESS) {
        data[0] = L'\0';
        valueEnumIndex = 0;
        return result;
    }
    ++valueEnumIndex;
    return ERROR_SUCCESS;
}

LONG EnumSubKey(HKEY root, const wchar_t* keyPath, wchar_t* name, DWORD index, REGSAM view, DWORD openOptions)
{
    RegKey key;
    LONG result = key.OpenForReading(root, keyPath, view, openOptions);
    if (result != ERROR_SUCCESS)
        return result;
    DWORD nameSize = kRegistryNameSize;
    return RegEnumKeyExW(key.get(), index, name, &nameSize, nullptr, nullptr, nullptr, nullptr);
}

bool PushLevel(RegistryWalkStack& stack, wchar_t* keyPath, const wchar_t* subKeyName, int32_t& subKeyIndex)
{
    if (stack.top + 1 >= kMaxWalkLevels)
        return false;
    const int length = lstrlenW(keyPath);
    if (length + 1 + lstrlenW(subKeyName) > kFolderTextSize - 1)
        return false;
    ++stack.top;
    stack.subKeyIndex[stack.top] = subKeyIndex;
    stack.pathLength[stack.top] = length;
    keyPath[length] = L'\\';
    lstrcpyW(keyPath + length + 1, subKeyName);
    subKeyIndex = 0;
    return true;
}

int32_t PopLevel(RegistryWalkStack& stack, wchar_t* keyPath)
{
    if (stack.top < 0)
        return -1;
    keyPath[stack.pathLength[stack.top]] = L'\0';
    return stack.subKeyIndex[stack.top--];
}

bool IsPluginFolderValue(const wchar_t* keyPath, wchar_t* name, wchar_t* data, const wchar_t* keyPathPattern,
                         const wchar_t* valueNamePattern, const wchar_t* suffix)
{
    if (data[0] == L'\0')
        return false;
    StripLeadingNonLetters(data);
    if (data[0] == L'\0' || data[1] != L':')
        return false;

    wchar_t lowerPath[kFolderTextSize];
    LowerCaseCopy(keyPath, lowerPath, kFolderTextSize);
    if (!wcsstr(lowerPath, keyPathPattern))
        return false;

    LowerCaseCopy(name, name, kRegistryNameSize);
    if (wcsstr(lowerPath, L"plug") || wcsstr(name, L"plug") || wcsstr(name, L"directory1") ||
        wcsstr(name, L"directory2") || wcsstr(name, L"directory3"))
        return true;
    if (valueNamePattern && wcsstr(name, valueNamePattern)) {
        if (!suffix)
            return true;
        // A folder that cannot take the suffix whole is left out, not cut short.
        if (lstrlenW(data) + lstrlenW(suffix) > kFolderTextSize - 1)
            return false;
        lstrcatW(data, suffix);
        return true;
    }
    return false;
}

namespace {

// Every key below the vendor key is opened as itself: a registry link there is
// never followed, so links that point back up cannot make the walk endless.
// The vendor key itself may be a link; followed once, it cannot loop.
DWORD OpenOptionsAt(const RegistryWalkStack& stack)
{
    return stack.top >= 0 ? REG_OPTION_OPEN_LINK : 0;
}

bool KeyOpens(HKEY root, const wchar_t* keyPath, REGSAM view, DWORD openOptions)
{
    RegKey key;
    return key.OpenForReading(root, keyPath, view, openOptions) == ERROR_SUCCESS;
}

void SearchOneRoot(HKEY root, REGSAM view, const wchar_t* prefix, const wchar_t* software, const wchar_t* vendor,
                   const wchar_t* keyPathPattern, const wchar_t* valueNamePattern, const wchar_t* suffix)
{
    wchar_t keyPath[kFolderTextSize];
    if (lstrlenW(prefix) + lstrlenW(software) + 1 + lstrlenW(vendor) > kFolderTextSize - 1)
        return;
    lstrcpyW(keyPath, prefix);
    lstrcatW(keyPath, software);
    lstrcatW(keyPath, L"\\");
    lstrcatW(keyPath, vendor);

    RegistryWalkStack stack;
    int32_t subKeyIndex = 0;
    wchar_t name[kRegistryNameSize];
    wchar_t data[kFolderTextSize];
    wchar_t subKeyName[kRegistryNameSize];

    for (;;) {
        const DWORD options = OpenOptionsAt(stack);
        // A key's values come before its sub-keys.
        while (EnumNextValue(root, keyPath, name, data, view, options) == ERROR_SUCCESS) {
            if (IsPluginFolderValue(keyPath, name, data, keyPathPattern, valueNamePattern, suffix))
                AddCandidate(data);
        }

        for (;;) {
            const DWORD levelOptions = OpenOptionsAt(stack);
            const LONG result =
                EnumSubKey(root, keyPath, subKeyName, static_cast<DWORD>(subKeyIndex), view, levelOptions);
            if (result == ERROR_SUCCESS) {
                if (PushLevel(stack, keyPath, subKeyName, subKeyIndex))
                    break;
                // Too deep or too long a path: go on with the next sibling.
                ++subKeyIndex;
                continue;
            }
            if (result == ERROR_MORE_DATA && KeyOpens(root, keyPath, view, levelOptions)) {
                // A sub-key whose name does not fit the buffer cannot be
                // entered by name; its siblings still can. (The same error from
                // an open that failed means the key itself is out of reach.)
                ++subKeyIndex;
                continue;
            }
            const int32_t left = PopLevel(stack, keyPath);
            if (left < 0)
                return;
            subKeyIndex = left + 1;
        }
    }
}

} // namespace

void SearchRegistryTree(const wchar_t* software, const wchar_t* vendor, const wchar_t* keyPathPattern,
                        const wchar_t* valueNamePattern, const wchar_t* suffix)
{
    SearchOneRoot(HKEY_CURRENT_USER, 0, L"", software, vendor, keyPathPattern, valueNamePattern, suffix);
    SearchOneRoot(HKEY_LOCAL_MACHINE, 0, L"", software, vendor, keyPathPattern, valueNamePattern, suffix);
    // On 64-bit Windows the machine's keys have a second view, where 64-bit
    // editors register; the user's keys are one and the same in both views.
    if (HasSixtyFourBitRegistryView())
        SearchOneRoot(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, L"", software, vendor, keyPathPattern, valueNamePattern,
                      suffix);
    // The default user's hive.
    SearchOneRoot(HKEY_USERS, 0, L".default\\", software, vendor, keyPathPattern, valueNamePattern, suffix);
}
