#include "discovery/registry_search.h"

#include "discovery/folder_lists.h"
#include "discovery/path_text.h"
#include "discovery/reg_key.h"

#include <string.h>

DWORD valueEnumIndex = 0;

LONG EnumNextValue(HKEY root, const char* keyPath, char* name, char* data)
{
    RegKey key;
    LONG result = key.OpenForReading(root, keyPath);
    if (result == ERROR_SUCCESS) {
        DWORD nameSize = kRegistryNameSize;
        DWORD dataSize = kRegistryDataSize;
        DWORD type = REG_NONE;
        result = RegEnumValueA(key.get(), valueEnumIndex, name, &nameSize, nullptr, &type,
                               reinterpret_cast<BYTE*>(data), &dataSize);
        if (result == ERROR_SUCCESS) {
            if (type != REG_SZ)
                data[0] = '\0';
            // A string that fills the whole buffer without its zero is read as
            // one that is too long, never past the buffer's end.
            else if (!TerminateStringData(data, dataSize, kRegistryDataSize))
                result = ERROR_MORE_DATA;
        }
    }
    if (result != ERROR_SUCCESS) {
        data[0] = '\0';
        valueEnumIndex = 0;
        return result;
    }
    ++valueEnumIndex;
    return ERROR_SUCCESS;
}

LONG EnumSubKey(HKEY root, const char* keyPath, char* name, DWORD index)
{
    RegKey key;
    LONG result = key.OpenForReading(root, keyPath);
    if (result != ERROR_SUCCESS)
        return result;
    DWORD nameSize = kRegistryNameSize;
    return RegEnumKeyExA(key.get(), index, name, &nameSize, nullptr, nullptr, nullptr, nullptr);
}

bool PushLevel(RegistryWalkStack& stack, char* keyPath, const char* subKeyName, int32_t& subKeyIndex)
{
    if (stack.top + 1 >= kMaxWalkLevels)
        return false;
    const int length = lstrlenA(keyPath);
    if (length + 1 + lstrlenA(subKeyName) > kFolderTextSize - 1)
        return false;
    ++stack.top;
    stack.subKeyIndex[stack.top] = subKeyIndex;
    stack.pathLength[stack.top] = length;
    keyPath[length] = '\\';
    lstrcpyA(keyPath + length + 1, subKeyName);
    subKeyIndex = 0;
    return true;
}

int32_t PopLevel(RegistryWalkStack& stack, char* keyPath)
{
    if (stack.top < 0)
        return -1;
    keyPath[stack.pathLength[stack.top]] = '\0';
    return stack.subKeyIndex[stack.top--];
}

namespace {

bool KeyOpens(HKEY root, const char* keyPath)
{
    RegKey key;
    return key.OpenForReading(root, keyPath) == ERROR_SUCCESS;
}

// Whether a value read during the walk names a plug-in folder. Strips the
// data in place (and may append the suffix); lower-cases `name`.
bool IsPluginFolderValue(const char* keyPath, char* name, char* data, const char* keyPathPattern,
                         const char* valueNamePattern, const char* suffix)
{
    if (data[0] == '\0')
        return false;
    StripLeadingNonLetters(data);
    if (data[0] == '\0' || data[1] != ':')
        return false;

    char lowerPath[kFolderTextSize];
    lstrcpyA(lowerPath, keyPath);
    _strlwr(lowerPath);
    if (!strstr(lowerPath, keyPathPattern))
        return false;

    _strlwr(name);
    if (strstr(lowerPath, "plug") || strstr(name, "plug") || strstr(name, "directory1") ||
        strstr(name, "directory2") || strstr(name, "directory3"))
        return true;
    if (valueNamePattern && strstr(name, valueNamePattern)) {
        if (!suffix)
            return true;
        // A folder that cannot take the suffix whole is left out, not cut short.
        if (lstrlenA(data) + lstrlenA(suffix) > kFolderTextSize - 1)
            return false;
        lstrcatA(data, suffix);
        return true;
    }
    return false;
}

void SearchOneRoot(HKEY root, const char* prefix, const char* software, const char* vendor,
                   const char* keyPathPattern, const char* valueNamePattern, const char* suffix)
{
    char keyPath[kFolderTextSize];
    if (lstrlenA(prefix) + lstrlenA(software) + 1 + lstrlenA(vendor) > kFolderTextSize - 1)
        return;
    lstrcpyA(keyPath, prefix);
    lstrcatA(keyPath, software);
    lstrcatA(keyPath, "\\");
    lstrcatA(keyPath, vendor);

    RegistryWalkStack stack;
    int32_t subKeyIndex = 0;
    char name[kRegistryNameSize];
    char data[kFolderTextSize];
    char subKeyName[kRegistryNameSize];

    for (;;) {
        // A key's values come before its sub-keys.
        while (EnumNextValue(root, keyPath, name, data) == ERROR_SUCCESS) {
            if (IsPluginFolderValue(keyPath, name, data, keyPathPattern, valueNamePattern, suffix))
                AddCandidate(data);
        }

        for (;;) {
            const LONG result = EnumSubKey(root, keyPath, subKeyName, static_cast<DWORD>(subKeyIndex));
            if (result == ERROR_SUCCESS) {
                if (PushLevel(stack, keyPath, subKeyName, subKeyIndex))
                    break;
                // Too deep or too long a path: go on with the next sibling.
                ++subKeyIndex;
                continue;
            }
            if (result == ERROR_MORE_DATA && KeyOpens(root, keyPath)) {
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

void SearchRegistryTree(const char* software, const char* vendor, const char* keyPathPattern,
                        const char* valueNamePattern, const char* suffix)
{
    SearchOneRoot(HKEY_CURRENT_USER, "", software, vendor, keyPathPattern, valueNamePattern, suffix);
    SearchOneRoot(HKEY_LOCAL_MACHINE, "", software, vendor, keyPathPattern, valueNamePattern, suffix);
    // The default user's hive.
    SearchOneRoot(HKEY_USERS, ".default\\", software, vendor, keyPathPattern, valueNamePattern, suffix);
}
