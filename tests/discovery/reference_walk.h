#pragma once
// The registry walk as it was before it kept its handles open: every step
// opens the key by its full path and closes it again, and each enumeration
// ends with a read that fails. Kept only here, as the reference that the
// walk in discovery/ must match value for value.
#include "discovery/path_text.h"
#include "discovery/reg_key.h"
#include "discovery/registry_search.h"

#include <windows.h>

#include <string>
#include <vector>

namespace discovery_test {

inline void ReferenceWalk(HKEY root, REGSAM view, const wchar_t* prefix, const wchar_t* software,
                          const wchar_t* vendor, const wchar_t* keyPathPattern, const wchar_t* valueNamePattern,
                          const wchar_t* suffix, FoundFolder found, void* context)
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
    auto options = [&stack]() -> DWORD { return stack.top >= 0 ? REG_OPTION_OPEN_LINK : 0; };

    for (;;) {
        while (EnumNextValue(root, keyPath, name, data, view, options()) == ERROR_SUCCESS) {
            if (IsPluginFolderValue(keyPath, name, data, keyPathPattern, valueNamePattern, suffix))
                found(data, context);
        }
        for (;;) {
            const LONG result =
                EnumSubKey(root, keyPath, subKeyName, static_cast<DWORD>(subKeyIndex), view, options());
            if (result == ERROR_SUCCESS) {
                if (PushLevel(stack, keyPath, subKeyName, subKeyIndex))
                    break;
                ++subKeyIndex;
                continue;
            }
            if (result == ERROR_MORE_DATA) {
                RegKey key;
                if (key.OpenForReading(root, keyPath, view, options()) == ERROR_SUCCESS) {
                    ++subKeyIndex;
                    continue;
                }
            }
            const int32_t left = PopLevel(stack, keyPath);
            if (left < 0)
                return;
            subKeyIndex = left + 1;
        }
    }
}

// The folder texts a walk hands on, in order.
inline void CollectFound(wchar_t* folderText, void* context)
{
    static_cast<std::vector<std::wstring>*>(context)->push_back(folderText);
}

// Both walks over one vendor tree in every root and view that the search
// reads; returns what each found.
struct WalkResults {
    std::vector<std::wstring> reference;
    std::vector<std::wstring> current;
};

inline WalkResults WalkBoth(const wchar_t* software, const wchar_t* vendor, const wchar_t* keyPathPattern,
                            const wchar_t* valueNamePattern = nullptr, const wchar_t* suffix = nullptr)
{
    struct Root {
        HKEY key;
        REGSAM view;
        const wchar_t* prefix;
    };
    std::vector<Root> roots = {{HKEY_CURRENT_USER, 0, L""}, {HKEY_LOCAL_MACHINE, 0, L""}};
    if (HasSixtyFourBitRegistryView())
        roots.push_back({HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, L""});
    roots.push_back({HKEY_USERS, 0, L".default\\"});
    WalkResults results;
    for (const Root& root : roots) {
        ReferenceWalk(root.key, root.view, root.prefix, software, vendor, keyPathPattern, valueNamePattern, suffix,
                      CollectFound, &results.reference);
        WalkVendorTree(root.key, root.view, root.prefix, software, vendor, keyPathPattern, valueNamePattern, suffix,
                       CollectFound, &results.current);
    }
    return results;
}

} // namespace discovery_test
