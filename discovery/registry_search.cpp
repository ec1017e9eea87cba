#include "discovery/registry_search.h"

#include "discovery/folder_lists.h"
#include "discovery/path_text.h"
#include "discovery/reg_key.h"

#include <wchar.h>

DWORD valueEnumIndex = 0;

LONG ReadValueAt(HKEY key, DWORD index, wchar_t* name, wchar_t* data)
{
    DWORD nameSize = kRegistryNameSize;
    DWORD dataSize = kRegistryDataSize * sizeof(wchar_t);
    DWORD type = REG_NONE;
    LONG result = RegEnumValueW(key, index, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataSize);
    if (result == ERROR_SUCCESS) {
        if (type != REG_SZ)
            data[0] = L'\0';
        // A string that fills the whole buffer without its zero is read as
        // one that is too long, never past the buffer's end.
        else if (!TerminateStringData(data, dataSize, kRegistryDataSize))
            result = ERROR_MORE_DATA;
    }
    if (result != ERROR_SUCCESS)
        data[0] = L'\0';
    return result;
}

LONG EnumNextValue(HKEY root, const wchar_t* keyPath, wchar_t* name, wchar_t* data, REGSAM view, DWORD openOptions)
{
    RegKey key;
    LONG result = key.OpenForReading(root, keyPath, view, openOptions);
    if (result == ERROR_SUCCESS)
        result = ReadValueAt(key.get(), valueEnumIndex, name, data);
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
        AppendText(data, suffix);
        return true;
    }
    return false;
}

namespace {

// One walk below one vendor key: the key being visited has an open handle on
// every level down from the vendor key, and each key is asked once for its
// counts, so no read fails at the end of an enumeration.
class VendorWalk {
public:
    VendorWalk(REGSAM view, const wchar_t* keyPathPattern, const wchar_t* valueNamePattern, const wchar_t* suffix,
               FoundFolder found, void* context)
        : view_(view), keyPathPattern_(keyPathPattern), valueNamePattern_(valueNamePattern), suffix_(suffix),
          found_(found), context_(context)
    {
    }
    VendorWalk(const VendorWalk&) = delete;
    VendorWalk& operator=(const VendorWalk&) = delete;

    // `keyPath` holds the vendor key's path and is the walk's path text.
    void Run(HKEY root, wchar_t* keyPath)
    {
        keyPath_ = keyPath;
        RegKey vendor;
        // The vendor key itself may be a link; followed once, it cannot loop.
        if (vendor.OpenForReading(root, keyPath, view_) != ERROR_SUCCESS)
            return;
        Visit(vendor.get());
    }

private:
    void Visit(HKEY key)
    {
        DWORD subKeyCount = 0;
        DWORD valueCount = 0;
        if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeyCount, nullptr, nullptr, &valueCount, nullptr,
                             nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            return;

        // No value of a key can name a folder when the key's path lacks the
        // vendor's pattern: such a key is only passed through.
        wchar_t lowerPath[kFolderTextSize];
        LowerCaseCopy(keyPath_, lowerPath, kFolderTextSize);
        if (wcsstr(lowerPath, keyPathPattern_)) {
            wchar_t name[kRegistryNameSize];
            wchar_t data[kFolderTextSize];
            // A value that cannot be read whole ends the reading of its key.
            for (DWORD index = 0; index < valueCount; ++index) {
                if (ReadValueAt(key, index, name, data) != ERROR_SUCCESS)
                    break;
                if (IsPluginFolderValue(keyPath_, name, data, keyPathPattern_, valueNamePattern_, suffix_))
                    found_(data, context_);
            }
        }

        wchar_t subKeyName[kRegistryNameSize];
        for (DWORD index = 0; index < subKeyCount; ++index) {
            DWORD nameSize = kRegistryNameSize;
            const LONG result = RegEnumKeyExW(key, index, subKeyName, &nameSize, nullptr, nullptr, nullptr, nullptr);
            // A sub-key whose name does not fit cannot be entered by name; its
            // siblings still can.
            if (result == ERROR_MORE_DATA)
                continue;
            if (result != ERROR_SUCCESS)
                return;
            int32_t unused = 0;
            // Too deep or too long a path: go on with the next sibling.
            if (!PushLevel(stack_, keyPath_, subKeyName, unused))
                continue;
            RegKey subKey;
            // A link below the vendor key is opened as itself, never followed,
            // so links that point back up cannot make the walk endless.
            if (subKey.OpenForReading(key, subKeyName, view_, REG_OPTION_OPEN_LINK) == ERROR_SUCCESS)
                Visit(subKey.get());
            PopLevel(stack_, keyPath_);
        }
    }

    const REGSAM view_;
    const wchar_t* const keyPathPattern_;
    const wchar_t* const valueNamePattern_;
    const wchar_t* const suffix_;
    const FoundFolder found_;
    void* const context_;
    wchar_t* keyPath_ = nullptr;
    RegistryWalkStack stack_;
};

void AddFound(wchar_t* folderText, void* evidence)
{
    AddCandidate(folderText, static_cast<const FolderEvidence*>(evidence));
}

// `foundInView` is the evidence that goes with every folder of this root: the
// view of HKEY_LOCAL_MACHINE it lies in on 64-bit Windows, or 0.
void SearchOneRoot(HKEY root, REGSAM view, REGSAM foundInView, const wchar_t* prefix, const wchar_t* software,
                   const wchar_t* vendor, const wchar_t* keyPathPattern, const wchar_t* valueNamePattern,
                   const wchar_t* suffix)
{
    FolderEvidence evidence = {nullptr, foundInView};
    WalkVendorTree(root, view, prefix, software, vendor, keyPathPattern, valueNamePattern, suffix, AddFound,
                   &evidence);
}

} // namespace

void WalkVendorTree(HKEY root, REGSAM view, const wchar_t* prefix, const wchar_t* software, const wchar_t* vendor,
                    const wchar_t* keyPathPattern, const wchar_t* valueNamePattern, const wchar_t* suffix,
                    FoundFolder found, void* context)
{
    wchar_t keyPath[kFolderTextSize];
    if (lstrlenW(prefix) + lstrlenW(software) + 1 + lstrlenW(vendor) > kFolderTextSize - 1)
        return;
    lstrcpyW(keyPath, prefix);
    AppendText(keyPath, software);
    AppendText(keyPath, L"\\");
    AppendText(keyPath, vendor);
    VendorWalk(view, keyPathPattern, valueNamePattern, suffix, found, context).Run(root, keyPath);
}

void SearchRegistryTree(const wchar_t* software, const wchar_t* vendor, const wchar_t* keyPathPattern,
                        const wchar_t* valueNamePattern, const wchar_t* suffix)
{
    const bool twoViews = HasSixtyFourBitRegistryView();
    SearchOneRoot(HKEY_CURRENT_USER, 0, 0, L"", software, vendor, keyPathPattern, valueNamePattern, suffix);
    // This 32-bit program sees the machine's 32-bit view, where 32-bit
    // editors register.
    SearchOneRoot(HKEY_LOCAL_MACHINE, 0, twoViews ? KEY_WOW64_32KEY : 0, L"", software, vendor, keyPathPattern,
                  valueNamePattern, suffix);
    // On 64-bit Windows the machine's keys have a second view, where 64-bit
    // editors register; the user's keys are one and the same in both views.
    if (twoViews)
        SearchOneRoot(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, KEY_WOW64_64KEY, L"", software, vendor, keyPathPattern,
                      valueNamePattern, suffix);
    // The default user's hive.
    SearchOneRoot(HKEY_USERS, 0, 0, L".default\\", software, vendor, keyPathPattern, valueNamePattern, suffix);
}
