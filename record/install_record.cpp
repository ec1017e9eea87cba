/*
 * Keeps a product's entry in the Windows list of installed programs and the install record nested
 * under it. LoadProduct reads the name, publisher and version from the module's version resource
 * and derives the entry key and a folder name from them; EntryKeyPath and RecordKeyPath turn that
 * key into paths below the root that ScopeRoot picks. A RecordWriter opens the record lazily: the
 * record key on the first call that needs it, and the folder's numbered entry with its Files key
 * on the first file, keeping the first error it meets. WriteAppsEntry then totals the recorded
 * file sizes into the entry's display values, and RemoveAppsEntry deletes the entry along with
 * everything under it.
 */
#include "record/install_record.h"

#include "record/version_info.h"

namespace {

// Room for a key path below the root.
constexpr int kKeyPathSize = 400;

// lstrcpynW copies at most size - 1 characters and always ends out with a zero, so an over-long
// maker folder name is cut short rather than overrunning the field.
void CopyText(wchar_t* out, const wchar_t* text, int size) { lstrcpynW(out, text, size); }

LONG SetText(HKEY key, const wchar_t* name, const wchar_t* text)
{
    // The byte count includes the terminating zero: "abc" is stored as 4 wide characters, which is
    // 8 bytes.
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                          static_cast<DWORD>((lstrlenW(text) + 1) * sizeof(wchar_t)));
}

LONG SetNumber(HKEY key, const wchar_t* name, DWORD number)
{
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
}

// A REG_SZ value into out (size characters); false when it is missing, of
// another type or does not fit.
bool ReadText(HKEY key, const wchar_t* name, wchar_t* out, DWORD size)
{
    DWORD type = 0;
    // One character is held back so that the zero written below always fits, even when the stored
    // string has none of its own; a 400-character buffer accepts up to 798 bytes.
    DWORD bytes = (size - 1) * sizeof(wchar_t);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(out), &bytes) != ERROR_SUCCESS ||
        type != REG_SZ)
        return false;
    // Registry strings need not end with a zero, so one is placed after the bytes returned; data
    // stored as "ab" plus its zero (6 bytes) gets index 3 set, which is harmless.
    out[bytes / sizeof(wchar_t)] = L'\0';
    return true;
}

bool SameFolder(const wchar_t* a, const wchar_t* b)
{
    // An ordinal comparison that ignores case and uses no locale rules, so "C:\Tools\" and
    // "c:\TOOLS\" count as one folder.
    return CompareStringOrdinal(a, -1, b, -1, TRUE) == CSTR_EQUAL;
}

// The sum of the sizes in a folder entry's Files key.
ULONGLONG FolderSize(HKEY folder)
{
    HKEY files = nullptr;
    // A folder entry without a Files key adds nothing to the total.
    if (RegOpenKeyExW(folder, L"Files", 0, KEY_READ, &files) != ERROR_SUCCESS)
        return 0;
    ULONGLONG total = 0;
    for (DWORD i = 0;; ++i) {
        wchar_t name[260];
        DWORD nameSize = sizeof name / sizeof name[0];
        BYTE data[kFileValueSize];
        DWORD dataSize = sizeof data;
        DWORD type = 0;
        const LONG result = RegEnumValueW(files, i, name, &nameSize, nullptr, &type, data, &dataSize);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        // Values of another type or length, and names too long for the buffer, are skipped rather
        // than ending the loop; only the leading 8-byte size is used, not the digest.
        if (result == ERROR_SUCCESS && type == REG_BINARY && dataSize == kFileValueSize) {
            ULONGLONG size;
            CopyMemory(&size, data, sizeof size);
            total += size;
        }
    }
    RegCloseKey(files);
    return total;
}

} // namespace

HKEY ScopeRoot(InstallScope scope) { return scope == InstallScope::Machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

// Each copy stops at kEntryKeySize - 1 characters, so an over-long key is cut at the product's
// end. Maker folder "Maker" and product "Synth\Pro" give "Maker:Synth-Pro".
void EntryKeyName(const wchar_t* makerFolder, const wchar_t* product, wchar_t out[kEntryKeySize])
{
    int n = 0;
    for (const wchar_t* p = makerFolder; *p && n < kEntryKeySize - 1; ++p)
        out[n++] = *p;
    // The colon is added only while room remains; a maker folder that already fills 255 characters
    // leaves no room for either the colon or the product.
    if (n < kEntryKeySize - 1)
        out[n++] = L':';
    for (const wchar_t* p = product; *p && n < kEntryKeySize - 1; ++p)
        out[n++] = *p == L'\\' ? L'-' : *p;
    out[n] = L'\0';
}

void ProductFolderName(const wchar_t* product, wchar_t* out, int size)
{
    int n = 0;
    for (const wchar_t* p = product; *p && n < size - 1; ++p) {
        const wchar_t c = *p;
        // Control characters and the characters forbidden in Windows file names all become "_", so
        // "A/B" turns into "A_B".
        const bool refused = c < L' ' || c == L'\\' || c == L'/' || c == L':' || c == L'*' || c == L'?' ||
                             c == L'"' || c == L'<' || c == L'>' || c == L'|';
        out[n++] = refused ? L'_' : c;
    }
    // Trailing dots and spaces are trimmed after the cut, so "Synth 2.. " becomes "Synth 2"; a
    // name of only dots ends up empty and is handled below.
    while (n > 0 && (out[n - 1] == L'.' || out[n - 1] == L' '))
        --n;
    if (n == 0 && size > 1)
        out[n++] = L'_';
    out[n] = L'\0';
}

void LoadProduct(HMODULE module, const wchar_t* makerFolder, Product* out)
{
    // Starting empty means a missing resource, or a missing string inside it, leaves the field
    // empty for the fallbacks below.
    out->name[0] = out->publisher[0] = out->version[0] = L'\0';
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16));
    // Each step depends on the one before; any failure leaves block null, and then only the
    // fallbacks apply.
    const DWORD size = resource ? SizeofResource(module, resource) : 0;
    HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
    const BYTE* block = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
    if (block) {
        VersionText(block, size, L"ProductName", out->name, sizeof out->name / sizeof out->name[0]);
        VersionText(block, size, L"CompanyName", out->publisher, sizeof out->publisher / sizeof out->publisher[0]);
        VersionText(block, size, L"ProductVersion", out->version, sizeof out->version / sizeof out->version[0]);
    }
    // The version has no fallback, so it stays empty when the resource does not give a
    // ProductVersion.
    if (!out->name[0])
        CopyText(out->name, makerFolder, sizeof out->name / sizeof out->name[0]);
    if (!out->publisher[0])
        CopyText(out->publisher, makerFolder, sizeof out->publisher / sizeof out->publisher[0]);
    // Both derived names come from the final name, so a fallback name feeds them too.
    EntryKeyName(makerFolder, out->name, out->entryKey);
    ProductFolderName(out->name, out->folderName, sizeof out->folderName / sizeof out->folderName[0]);
}

bool EntryKeyPath(const wchar_t* entryKey, wchar_t* out, int size)
{
    // Room is needed for the separator and the terminator. With the 51-character kUninstallKey and
    // a size of 400, entry keys of up to 347 characters fit, so any key that EntryKeyName produces
    // fits.
    if (lstrlenW(kUninstallKey) + 1 + lstrlenW(entryKey) >= size)
        return false;
    wsprintfW(out, L"%ls\\%ls", kUninstallKey, entryKey);
    return true;
}

bool RecordKeyPath(const wchar_t* entryKey, wchar_t* out, int size)
{
    // The record path adds a backslash and kRecordKeyName to the entry path, and it fails as a
    // whole when either part does not fit.
    if (!EntryKeyPath(entryKey, out, size) || lstrlenW(out) + 1 + lstrlenW(kRecordKeyName) >= size)
        return false;
    lstrcatW(out, L"\\");
    lstrcatW(out, kRecordKeyName);
    return true;
}

// Stores the entryKey pointer rather than a copy, so that string must stay valid for the writer's
// lifetime. Only kFolderSize - 1 characters are offered to GetFullPathNameW so that the trailing
// backslash still fits: ".\x" run in "C:\Plugins" becomes "C:\Plugins\x\".
RecordWriter::RecordWriter(HKEY root, const wchar_t* entryKey, const wchar_t* folder, bool folderCreated)
    : root_(root), entryKey_(entryKey), folderCreated_(folderCreated)
{
    // The folder as the system resolves it ("." and ".." levels gone), which
    // is the form the removal accepts; as given where that fails or does not fit.
    const DWORD length = GetFullPathNameW(folder, kFolderSize - 1, folder_, nullptr);
    // When the buffer is too small, GetFullPathNameW returns the size it needs, so any length of
    // kFolderSize - 1 or more means the resolved path was not written.
    if (length == 0 || length >= kFolderSize - 1)
        lstrcpynW(folder_, folder, kFolderSize);
    else if (folder_[length - 1] != L'\\')
        lstrcpyW(folder_ + length, L"\\");
}

RecordWriter::~RecordWriter()
{
    if (files_)
        RegCloseKey(files_);
    if (record_)
        RegCloseKey(record_);
}

// Only the first failure is kept, so error() reports the earliest problem even when later calls
// succeed.
void RecordWriter::Note(DWORD error)
{
    if (error_ == ERROR_SUCCESS)
        error_ = error;
}

// The record key is created or opened once and then reused by every later call; Format is written
// each time a writer first opens it.
DWORD RecordWriter::OpenRecord()
{
    if (record_)
        return ERROR_SUCCESS;
    wchar_t path[kKeyPathSize];
    if (!RecordKeyPath(entryKey_, path, kKeyPathSize))
        return ERROR_FILENAME_EXCED_RANGE;
    LONG result = RegCreateKeyExW(root_, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &record_, nullptr);
    if (result == ERROR_SUCCESS)
        result = SetNumber(record_, L"Format", kRecordFormat);
    return static_cast<DWORD>(result);
}

DWORD RecordWriter::OpenFolderEntry()
{
    DWORD error = OpenRecord();
    if (error != ERROR_SUCCESS)
        return error;
    // The folder's entry, or a number after every one in use. Removals leave
    // gaps, so every entry is looked at.
    wchar_t name[16];
    DWORD highest = 0;
    bool found = false;
    // The scan stops at the first entry whose Folder matches. highest is used only when no entry
    // matched, and in that case every entry has been seen.
    for (DWORD i = 0; !found; ++i) {
        DWORD nameSize = sizeof name / sizeof name[0];
        const LONG result = RegEnumKeyExW(record_, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        if (result != ERROR_SUCCESS)
            continue;
        DWORD number = 0;
        // Reads the leading digits and stops once the number reaches 100000, so a long run of
        // digits cannot overflow; a name without digits counts as 0.
        for (const wchar_t* c = name; *c >= L'0' && *c <= L'9' && number < 100000; ++c)
            number = number * 10 + (*c - L'0');
        if (number > highest)
            highest = number;
        HKEY entry = nullptr;
        if (RegOpenKeyExW(record_, name, 0, KEY_READ, &entry) != ERROR_SUCCESS)
            continue;
        wchar_t folder[400];
        // A Folder value that does not fit, or that is missing or of another type, counts as no
        // match.
        found = ReadText(entry, L"Folder", folder, sizeof folder / sizeof folder[0]) && SameFolder(folder, folder_);
        RegCloseKey(entry);
    }
    if (!found)
        wsprintfW(name, L"%lu", highest + 1);
    HKEY entry = nullptr;
    // For a matched folder this opens the existing entry, so its Files values from earlier runs
    // stay.
    LONG result = RegCreateKeyExW(record_, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &entry, nullptr);
    if (result != ERROR_SUCCESS)
        return static_cast<DWORD>(result);
    // Folder is rewritten in this run's resolved form.
    result = SetText(entry, L"Folder", folder_);
    // An earlier install's mark that it made the folder stays.
    if (result == ERROR_SUCCESS && (!found || folderCreated_))
        result = SetNumber(entry, L"Created", folderCreated_ ? 1 : 0);
    if (result == ERROR_SUCCESS)
        result = RegCreateKeyExW(entry, L"Files", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &files_, nullptr);
    RegCloseKey(entry);
    return static_cast<DWORD>(result);
}

DWORD RecordWriter::AddFile(const wchar_t* name, ULONGLONG size, const BYTE digest[kSha256Size])
{
    // The folder entry is opened on the first file. If that fails, files_ stays null, so every
    // later call tries again and reports its own error.
    DWORD error = files_ ? ERROR_SUCCESS : OpenFolderEntry();
    if (error == ERROR_SUCCESS) {
        BYTE value[kFileValueSize];
        // The size is copied in memory order (little-endian on Windows) and the digest follows it.
        // Writing a name that already exists replaces that file's earlier value.
        CopyMemory(value, &size, sizeof size);
        CopyMemory(value + sizeof size, digest, kSha256Size);
        error = static_cast<DWORD>(RegSetValueExW(files_, name, 0, REG_BINARY, value, sizeof value));
    }
    if (error == ERROR_SUCCESS)
        ++filesRecorded_;
    Note(error);
    return error;
}

DWORD RecordWriter::AddPresetKey(const wchar_t* key)
{
    DWORD error = OpenRecord();
    // The keys as one REG_MULTI_SZ, each once.
    wchar_t keys[2048];
    DWORD type = 0;
    // Two characters are held back for the pair of zeros placed after whatever is read.
    DWORD bytes = sizeof keys - 2 * sizeof(wchar_t);
    int length = 0;
    if (error == ERROR_SUCCESS &&
        RegQueryValueExW(record_, L"Presets", nullptr, &type, reinterpret_cast<BYTE*>(keys), &bytes) ==
            ERROR_SUCCESS &&
        type == REG_MULTI_SZ) {
        length = static_cast<int>(bytes / sizeof(wchar_t));
        // The added zeros make sure the list ends. Trimming then leaves length just past the last
        // key's text, and the ++ below steps over its zero: "A\0B\0\0" trims to 3 and becomes 4,
        // which is where the new key is written.
        keys[length] = keys[length + 1] = L'\0';
        while (length > 0 && keys[length - 1] == L'\0')
            --length;
        // A key already listed, in any case, returns success without rewriting the value.
        for (const wchar_t* k = keys; *k; k += lstrlenW(k) + 1)
            if (lstrcmpiW(k, key) == 0)
                return ERROR_SUCCESS;
        if (length > 0)
            ++length; // past the last key's zero
    }
    // The 2 covers the new key's zero and the list's closing zero.
    if (error == ERROR_SUCCESS && length + lstrlenW(key) + 2 > static_cast<int>(sizeof keys / sizeof keys[0]))
        error = ERROR_FILENAME_EXCED_RANGE;
    if (error == ERROR_SUCCESS) {
        lstrcpyW(keys + length, key);
        length += lstrlenW(key) + 1;
        keys[length++] = L'\0';
        error = static_cast<DWORD>(RegSetValueExW(record_, L"Presets", 0, REG_MULTI_SZ,
                                                  reinterpret_cast<const BYTE*>(keys), length * sizeof(wchar_t)));
    }
    Note(error);
    return error;
}

DWORD WriteAppsEntry(HKEY root, const Product& product, const wchar_t* uninstaller, const wchar_t* installLocation,
                     const wchar_t* helpPage)
{
    wchar_t path[kKeyPathSize];
    if (!EntryKeyPath(product.entryKey, path, kKeyPathSize))
        return ERROR_FILENAME_EXCED_RANGE;
    HKEY entry = nullptr;
    LONG result = RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &entry, nullptr);
    if (result != ERROR_SUCCESS)
        return static_cast<DWORD>(result);

    // The files of every folder the record holds, and the uninstaller.
    ULONGLONG bytes = 0;
    HKEY record = nullptr;
    // The record is opened below the entry key just created, so a relative name is enough here.
    if (RegOpenKeyExW(entry, kRecordKeyName, 0, KEY_READ, &record) == ERROR_SUCCESS) {
        wchar_t name[16];
        for (DWORD i = 0;; ++i) {
            DWORD nameSize = sizeof name / sizeof name[0];
            const LONG found = RegEnumKeyExW(record, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr);
            if (found == ERROR_NO_MORE_ITEMS)
                break;
            HKEY folder = nullptr;
            if (found == ERROR_SUCCESS && RegOpenKeyExW(record, name, 0, KEY_READ, &folder) == ERROR_SUCCESS) {
                bytes += FolderSize(folder);
                RegCloseKey(folder);
            }
        }
        RegCloseKey(record);
    }
    WIN32_FILE_ATTRIBUTE_DATA data;
    // The uninstaller's size is added only when it can be read; otherwise it is left out.
    if (GetFileAttributesExW(uninstaller, GetFileExInfoStandard, &data))
        bytes += static_cast<ULONGLONG>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
    // Rounds up to whole kilobytes: 1 byte gives 1, 1024 gives 1, and 1025 gives 2.
    const ULONGLONG kilobytes = (bytes + 1023) / 1024;

    // Keeping the uninstaller path to MAX_PATH characters makes the quoted form with " /S" fit in
    // text.
    if (lstrlenW(uninstaller) > MAX_PATH)
        return ERROR_FILENAME_EXCED_RANGE;
    wchar_t text[MAX_PATH + 16];
    SYSTEMTIME today;
    GetLocalTime(&today);
    wchar_t date[16];
    // InstallDate is the local date as YYYYMMDD.
    wsprintfW(date, L"%04u%02u%02u", today.wYear, today.wMonth, today.wDay);
    // The braced initializer runs left to right, and each comma expression formats text just
    // before its SetText reads it, so the one buffer is reused. Every value is attempted even
    // after a failure, and the first failure found is returned.
    const LONG results[] = {
        SetText(entry, L"DisplayName", product.name),
        SetText(entry, L"DisplayVersion", product.version),
        SetText(entry, L"Publisher", product.publisher),
        (wsprintfW(text, L"%ls,0", uninstaller), SetText(entry, L"DisplayIcon", text)),
        SetText(entry, L"InstallLocation", installLocation),
        SetNumber(entry, L"EstimatedSize", kilobytes > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<DWORD>(kilobytes)),
        SetText(entry, L"InstallDate", date),
        SetText(entry, L"URLInfoAbout", helpPage),
        (wsprintfW(text, L"\"%ls\"", uninstaller), SetText(entry, L"UninstallString", text)),
        (wsprintfW(text, L"\"%ls\" /S", uninstaller), SetText(entry, L"QuietUninstallString", text)),
        SetNumber(entry, L"NoModify", 1),
        SetNumber(entry, L"NoRepair", 1),
    };
    RegCloseKey(entry);
    for (LONG r : results)
        if (r != ERROR_SUCCESS)
            return static_cast<DWORD>(r);
    return ERROR_SUCCESS;
}

DWORD RemoveAppsEntry(HKEY root, const wchar_t* entryKey)
{
    wchar_t path[kKeyPathSize];
    if (!EntryKeyPath(entryKey, path, kKeyPathSize))
        return ERROR_FILENAME_EXCED_RANGE;
    // Whatever RegDeleteTreeW leaves of the key is removed by RegDeleteKeyW. A key that is not
    // found at either step counts as success, so removing an entry twice succeeds.
    LONG result = RegDeleteTreeW(root, path);
    if (result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND) {
        result = RegDeleteKeyW(root, path);
        if (result == ERROR_FILE_NOT_FOUND)
            result = ERROR_SUCCESS;
    }
    return static_cast<DWORD>(result);
}
