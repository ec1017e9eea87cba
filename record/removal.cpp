/*
 * Undoes a recorded install. RemoveRecordedInstall opens the product's record, checks its format,
 * and names the preset keys that stay. It then hands each numbered folder entry to
 * Removal::RemoveFolder, which deletes a recorded file only while its size and SHA-256 still match
 * and drops the values of files that are gone. Every event reaches the observer as a note, and the
 * kept and damaged counts in the outcome decide whether the record and the Apps entry go too.
 * IsPlainFileName and IsRecordedFolder reject record contents that could lead outside a folder;
 * ListRecordedFolders and RecordHoldsPresets only read the record.
 */
#include "record/removal.h"

#include <restartmanager.h>

#include "discovery/reg_key.h"
#include "record/install_record.h"
#include "record/sha256.h"
#include "system_dlls/system_library.h"

namespace {

constexpr int kKeyPathSize = 400;
// A recorded folder, a file name and the "\\?\UNC\" in front.
constexpr int kFilePathSize = kKeyPathSize + 256 + 8;
// The most folders one record is read with; installs add one per folder.
constexpr int kMostFolders = 64;
constexpr int kHoldersSize = 512;

// Changed covers both a content mismatch and a folder or link standing in the file's place.
enum class FileFate { Removed, Missing, Changed, InUse, Failed };

bool SameBytes(const BYTE* a, const BYTE* b, int size)
{
    for (int i = 0; i < size; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

bool IsMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

bool ReadText(HKEY key, const wchar_t* name, wchar_t* out, DWORD size)
{
    DWORD type = 0;
    DWORD bytes = (size - 1) * sizeof(wchar_t);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(out), &bytes) != ERROR_SUCCESS ||
        type != REG_SZ)
        return false;
    out[bytes / sizeof(wchar_t)] = L'\0';
    return true;
}

// A REG_DWORD value: 1 read, 0 missing, -1 of another type or size.
int ReadNumber(HKEY key, const wchar_t* name, DWORD* out)
{
    DWORD type = 0;
    DWORD bytes = sizeof *out;
    const LONG result = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(out), &bytes);
    if (result == ERROR_FILE_NOT_FOUND)
        return 0;
    return result == ERROR_SUCCESS && type == REG_DWORD && bytes == sizeof *out ? 1 : -1;
}

DWORD ValueCount(HKEY key)
{
    DWORD values = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS)
        return 1;
    return values;
}

DWORD SubKeyCount(HKEY key)
{
    DWORD keys = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &keys, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS)
        return 1;
    return keys;
}

void DeleteKey(HKEY parent, const wchar_t* name)
{
    // Both results are ignored; the entry simply stays when deletion fails.
    RegDeleteTreeW(parent, name);
    RegDeleteKeyW(parent, name);
}

// The path in the "\\?\" form, which the file calls take at any length: the
// installer writes into folders of up to 399 characters.
void SystemPath(const wchar_t* path, wchar_t* out)
{
    // A share path "\\server\share\x\" loses its two leading backslashes and becomes
    // "\\?\UNC\server\share\x\".
    if (path[0] == L'\\')
        wsprintfW(out, L"\\\\?\\UNC\\%ls", path + 2);
    else
        wsprintfW(out, L"\\\\?\\%ls", path);
}

// "HKEY_LOCAL_MACHINE\<path>", for what the notes name.
void KeyName(HKEY root, const wchar_t* path, wchar_t* out, int size)
{
    // Any root other than HKEY_LOCAL_MACHINE is named HKEY_CURRENT_USER; a path that does not fit
    // leaves only the root's name.
    const wchar_t* rootName = root == HKEY_LOCAL_MACHINE ? L"HKEY_LOCAL_MACHINE" : L"HKEY_CURRENT_USER";
    if (lstrlenW(rootName) + 1 + lstrlenW(path) < size)
        wsprintfW(out, L"%ls\\%ls", rootName, path);
    else
        lstrcpynW(out, rootName, size);
}

// Removes one recorded file while it still has the bytes it was installed
// with. The bytes are checked and the file deleted through one handle that
// nobody else may write through meanwhile, so the file that is checked is
// the one that goes.
FileFate RemoveFile(const wchar_t* path, const BYTE* recorded, wchar_t* holders, DWORD* error)
{
    holders[0] = L'\0';
    wchar_t system[kFilePathSize + 8];
    SystemPath(path, system);
    // FILE_SHARE_READ alone shuts out other writers and deleters while the handle is open, and
    // DELETE access lets this same handle mark the file for deletion. FILE_FLAG_OPEN_REPARSE_POINT
    // opens a link itself rather than its target.
    HANDLE file = CreateFileW(system, GENERIC_READ | DELETE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = GetLastError();
        if (IsMissing(*error))
            return FileFate::Missing;
        // Another process holds the file in a way this share mode excludes, so the Restart Manager
        // is asked which programs those are.
        if (*error == ERROR_SHARING_VIOLATION || *error == ERROR_LOCK_VIOLATION) {
            ProgramsHoldingFile(path, holders, kHoldersSize);
            return FileFate::InUse;
        }
        return FileFate::Failed;
    }
    // Changed is the default, so a folder, a link, or a size or digest mismatch all leave the file
    // in place.
    FileFate fate = FileFate::Changed;
    BY_HANDLE_FILE_INFORMATION information;
    ULONGLONG size = 0;
    BYTE digest[kSha256Size];
    *error = ERROR_SUCCESS;
    // A folder or a link standing where the file was is not the file.
    if (!GetFileInformationByHandle(file, &information)) {
        *error = GetLastError();
        fate = FileFate::Failed;
    } else if (!(information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
        *error = HashFile(file, &size, digest);
        ULONGLONG recordedSize;
        CopyMemory(&recordedSize, recorded, sizeof recordedSize);
        if (*error != ERROR_SUCCESS) {
            fate = FileFate::Failed;
        } else if (size == recordedSize && SameBytes(digest, recorded + sizeof recordedSize, kSha256Size)) {
            // Marks the file for deletion, which takes effect when the handle is closed below.
            FILE_DISPOSITION_INFO dispose = {TRUE};
            if (SetFileInformationByHandle(file, FileDispositionInfo, &dispose, sizeof dispose)) {
                fate = FileFate::Removed;
            } else {
                // A plug-in that a running editor has loaded cannot be deleted.
                *error = GetLastError();
                ProgramsHoldingFile(path, holders, kHoldersSize);
                // The failure is reported as InUse only when a holding program is named; otherwise
                // it is reported as Failed.
                fate = holders[0] ? FileFate::InUse : FileFate::Failed;
            }
        }
    }
    CloseHandle(file);
    return fate;
}

struct Removal {
    HKEY root;
    const RemovalObserver* observer;
    RemovalOutcome* outcome;

    // Damaged notes also raise outcome->damaged, and any damage keeps the record and the Apps
    // entry.
    void Note(RemovalNote note, const wchar_t* item, const wchar_t* detail = L"", DWORD code = 0)
    {
        if (note == RemovalNote::Damaged)
            ++outcome->damaged;
        observer->note(observer->context, note, item, detail, code);
    }

    // Passes the full key name as the item, the value's name as the detail, and the damage kind as
    // the code.
    void Damaged(const wchar_t* path, const wchar_t* what, RecordDamage damage)
    {
        wchar_t key[kKeyPathSize + 32];
        KeyName(root, path, key, sizeof key / sizeof key[0]);
        Note(RemovalNote::Damaged, key, what, static_cast<DWORD>(damage));
    }

    // One folder's entry; it goes when nothing of it is left.
    void RemoveFolder(HKEY record, const wchar_t* recordPath, const wchar_t* entryName)
    {
        wchar_t path[kKeyPathSize];
        wsprintfW(path, L"%ls\\%ls", recordPath, entryName);
        RegKey entry;
        if (entry.Open(record, entryName, KEY_ALL_ACCESS) != ERROR_SUCCESS)
            return;
        wchar_t folder[kKeyPathSize];
        // An unreadable or unsafe Folder stops this entry before any file is touched, and the
        // damage count keeps the record.
        if (!ReadText(entry.get(), L"Folder", folder, kKeyPathSize) || !IsRecordedFolder(folder)) {
            Damaged(path, L"Folder", RecordDamage::FolderValue);
            return;
        }
        DWORD created = 0;
        // A missing Created reads as 0, so the folder stays; only a mistyped value counts as
        // damage.
        if (ReadNumber(entry.get(), L"Created", &created) < 0) {
            Damaged(path, L"Created", RecordDamage::CreatedValue);
            return;
        }
        wchar_t systemFolder[kFilePathSize];
        SystemPath(folder, systemFolder);
        const DWORD attributes = GetFileAttributesW(systemFolder);
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            const DWORD error = GetLastError();
            // Any error other than not-found leaves the entry in place, counted as kept.
            if (!IsMissing(error)) {
                ++outcome->kept;
                Note(RemovalNote::FileNotRemoved, folder, L"", error);
                return;
            }
            // Nothing of it is left to remove.
            Note(RemovalNote::FolderMissing, folder);
            entry.Close();
            DeleteKey(record, entryName);
            return;
        }

        int damaged = 0;
        RegKey files;
        if (files.Open(entry.get(), L"Files", KEY_ALL_ACCESS) == ERROR_SUCCESS) {
            wchar_t filesPath[kKeyPathSize + 8];
            wsprintfW(filesPath, L"%ls\\Files", path);
            // The index is advanced by hand because deleting a value moves the later values down
            // by one; the --index below makes up for that.
            for (DWORD index = 0;;) {
                wchar_t name[260];
                DWORD nameSize = sizeof name / sizeof name[0];
                DWORD valueSize = 0;
                DWORD type = 0;
                const LONG result =
                    RegEnumValueW(files.get(), index, name, &nameSize, nullptr, &type, nullptr, &valueSize);
                if (result == ERROR_NO_MORE_ITEMS)
                    break;
                ++index;
                // A name longer than any file name, or one that leads out of
                // the folder, never names one of ours.
                if (result != ERROR_SUCCESS || !IsPlainFileName(name)) {
                    ++damaged;
                    Damaged(filesPath, result == ERROR_SUCCESS ? name : L"", RecordDamage::FileName);
                    continue;
                }
                BYTE value[kFileValueSize];
                DWORD read = sizeof value;
                if (type != REG_BINARY || valueSize != kFileValueSize ||
                    RegQueryValueExW(files.get(), name, nullptr, &type, value, &read) != ERROR_SUCCESS ||
                    read != kFileValueSize) {
                    ++damaged;
                    Damaged(filesPath, name, RecordDamage::FileValue);
                    continue;
                }
                wchar_t file[kFilePathSize];
                // Recorded folders end with a backslash, so joining the folder and the name gives
                // the file's path.
                wsprintfW(file, L"%ls%ls", folder, name);
                wchar_t holders[kHoldersSize];
                DWORD error = ERROR_SUCCESS;
                const FileFate fate = RemoveFile(file, value, holders, &error);
                if (fate == FileFate::Removed || fate == FileFate::Missing) {
                    Note(fate == FileFate::Removed ? RemovalNote::FileRemoved : RemovalNote::FileMissing, file);
                    // The value goes, and the next one takes its index.
                    RegDeleteValueW(files.get(), name);
                    --index;
                    continue;
                }
                // A file that is changed, in use or not removed keeps its value, and counting it
                // as kept stops the entry, the record and the Apps entry from going.
                ++outcome->kept;
                if (fate == FileFate::Changed)
                    Note(RemovalNote::FileChanged, file);
                else if (fate == FileFate::InUse)
                    Note(RemovalNote::FileInUse, file, holders, error);
                else
                    Note(RemovalNote::FileNotRemoved, file, L"", error);
            }
            // While values remain or any were damaged, the entry and the folder both stay. When
            // the Files key cannot be opened, the code goes straight on to the folder.
            if (damaged > 0 || ValueCount(files.get()) > 0)
                return;
        }
        // Only a folder that an install created is removed. RemoveDirectoryW fails on a folder
        // that is not empty, which is reported as FolderKept.
        if (created == 1) {
            if (RemoveDirectoryW(systemFolder))
                Note(RemovalNote::FolderRemoved, folder);
            else
                Note(RemovalNote::FolderKept, folder, L"", GetLastError());
        }
        files.Close();
        entry.Close();
        // The entry goes even when its folder was kept.
        DeleteKey(record, entryName);
    }
};

} // namespace

bool IsPlainFileName(const wchar_t* name)
{
    const int length = lstrlenW(name);
    // Names longer than 255 characters, the empty name, "." and ".." are all rejected.
    if (length == 0 || length > 255 || lstrcmpW(name, L".") == 0 || lstrcmpW(name, L"..") == 0)
        return false;
    for (const wchar_t* c = name; *c; ++c)
        if (*c < L' ' || *c == L'\\' || *c == L'/' || *c == L':' || *c == L'*' || *c == L'?' || *c == L'"' ||
            *c == L'<' || *c == L'>' || *c == L'|')
            return false;
    // Windows drops dots and spaces at a name's end: "x." would name "x".
    return name[length - 1] != L'.' && name[length - 1] != L' ';
}

bool IsRecordedFolder(const wchar_t* folder)
{
    const int length = lstrlenW(folder);
    // OR-ing the first character with 0x20 turns an ASCII capital into lower case, so "C:\" and
    // "c:\" both count as a drive start.
    const bool drive = ((folder[0] | 0x20) >= L'a' && (folder[0] | 0x20) <= L'z') && folder[1] == L':' &&
                       folder[2] == L'\\';
    // A share start is two backslashes followed by a server name; "\\?", "\\." and a third
    // backslash are rejected. An empty string fails both tests and returns false.
    const bool share = folder[0] == L'\\' && folder[1] == L'\\' && folder[2] && folder[2] != L'\\' &&
                       folder[2] != L'?' && folder[2] != L'.';
    // The folder must end with a backslash and be at most 398 characters long.
    if ((!drive && !share) || folder[length - 1] != L'\\' || length >= kKeyPathSize - 1)
        return false;
    // Every level after the start is a plain name.
    const wchar_t* level = folder + (drive ? 3 : 2);
    // Each level between backslashes, including a share's server and share names, must be a plain
    // name: "C:\Plug-ins\..\" fails on "..".
    while (*level) {
        const wchar_t* end = level;
        while (*end && *end != L'\\')
            ++end;
        wchar_t name[kKeyPathSize];
        lstrcpynW(name, level, static_cast<int>(end - level) + 1);
        if (!IsPlainFileName(name))
            return false;
        level = *end ? end + 1 : end;
    }
    return true;
}

void ProgramsHoldingFile(const wchar_t* path, wchar_t* out, int size)
{
    out[0] = L'\0';
    const wchar_t dll[] = L"rstrtmgr.dll";
    // The Restart Manager functions are looked up by name at run time; when any of them is
    // missing, or no session starts, out stays empty.
    auto start = SystemCall<decltype(&RmStartSession)>(dll, "RmStartSession");
    auto registerFiles = SystemCall<decltype(&RmRegisterResources)>(dll, "RmRegisterResources");
    auto list = SystemCall<decltype(&RmGetList)>(dll, "RmGetList");
    auto end = SystemCall<decltype(&RmEndSession)>(dll, "RmEndSession");
    if (!start || !registerFiles || !list || !end)
        return;
    DWORD session = 0;
    wchar_t key[CCH_RM_SESSION_KEY + 1] = L"";
    if (start(&session, 0, key) != ERROR_SUCCESS)
        return;
    LPCWSTR files[] = {path};
    UINT needed = 0, count = 0;
    DWORD reasons = 0;
    RM_PROCESS_INFO* holders = nullptr;
    if (registerFiles(session, 1, files, 0, nullptr, 0, nullptr) == ERROR_SUCCESS &&
        list(session, &needed, &count, nullptr, &reasons) == ERROR_MORE_DATA && needed > 0) {
        count = needed;
        holders = static_cast<RM_PROCESS_INFO*>(HeapAlloc(GetProcessHeap(), 0, count * sizeof(RM_PROCESS_INFO)));
        if (holders && list(session, &needed, &count, holders, &reasons) == ERROR_SUCCESS) {
            int length = 0;
            for (UINT i = 0; i < count; ++i) {
                const wchar_t* name = holders[i].strAppName;
                // Names are joined with ", ", stopping before the first name that would not fit
                // together with the separator and the terminator.
                if (length + lstrlenW(name) + 3 >= size)
                    break;
                if (length > 0) {
                    lstrcpyW(out + length, L", ");
                    length += 2;
                }
                lstrcpyW(out + length, name);
                length += lstrlenW(name);
            }
        }
    }
    if (holders)
        HeapFree(GetProcessHeap(), 0, holders);
    // Once started, the session is always ended, whatever the outcome.
    end(session);
}

void RemoveRecordedInstall(HKEY root, const wchar_t* entryKey, const RemovalObserver& observer,
                           RemovalOutcome* outcome)
{
    *outcome = RemovalOutcome();
    Removal removal = {root, &observer, outcome};
    wchar_t recordPath[kKeyPathSize];
    wchar_t entryPath[kKeyPathSize];
    if (!RecordKeyPath(entryKey, recordPath, kKeyPathSize) || !EntryKeyPath(entryKey, entryPath, kKeyPathSize))
        return;
    RegKey record;
    // With no record but an Apps entry present, the product is found but reported as damaged, and
    // nothing is removed.
    if (record.Open(root, recordPath, KEY_ALL_ACCESS) != ERROR_SUCCESS) {
        // An Apps entry without its record names nothing that could be removed.
        RegKey entry;
        if (entry.Open(root, entryPath, KEY_READ) == ERROR_SUCCESS) {
            outcome->found = true;
            removal.Damaged(entryPath, kRecordKeyName, RecordDamage::NoRecord);
        }
        return;
    }
    outcome->found = true;
    DWORD format = 0;
    // A missing, mistyped or different Format stops everything before any folder is touched.
    if (ReadNumber(record.get(), L"Format", &format) != 1 || format != kRecordFormat) {
        removal.Damaged(recordPath, L"Format", RecordDamage::Format);
        return;
    }

    // Presets stay; the keys are named, so that the user knows.
    wchar_t presets[2048];
    DWORD type = 0;
    DWORD bytes = sizeof presets - 2 * sizeof(wchar_t);
    if (RegQueryValueExW(record.get(), L"Presets", nullptr, &type, reinterpret_cast<BYTE*>(presets), &bytes) ==
            ERROR_SUCCESS &&
        type == REG_MULTI_SZ) {
        // The two zeros make the list end even when the stored value lacks its own; the read left
        // room for them.
        presets[bytes / sizeof(wchar_t)] = presets[bytes / sizeof(wchar_t) + 1] = L'\0';
        for (const wchar_t* key = presets; *key; key += lstrlenW(key) + 1)
            removal.Note(RemovalNote::PresetsStay, key);
    }

    // The entries' names first: removing entries while enumerating them
    // would skip some.
    wchar_t names[kMostFolders][16];
    int count = 0;
    // Enumeration errors are skipped, and collection stops at kMostFolders names.
    for (DWORD i = 0; count < kMostFolders; ++i) {
        DWORD size = sizeof names[0] / sizeof names[0][0];
        const LONG result = RegEnumKeyExW(record.get(), i, names[count], &size, nullptr, nullptr, nullptr, nullptr);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        if (result == ERROR_SUCCESS)
            ++count;
    }
    for (int i = 0; i < count; ++i)
        removal.RemoveFolder(record.get(), recordPath, names[i]);

    // The Apps entry goes only when nothing was kept, nothing was damaged, and no folder entries
    // remain.
    if (outcome->kept > 0 || outcome->damaged > 0 || SubKeyCount(record.get()) > 0)
        return;
    record.Close();
    outcome->entryError = RemoveAppsEntry(root, entryKey);
    outcome->removed = outcome->entryError == ERROR_SUCCESS;
}

// Passes each valid recorded folder to the callback and returns how many it passed; entries whose
// Folder is missing or unsafe are skipped without notice.
int ListRecordedFolders(HKEY root, const wchar_t* entryKey, void (*folder)(void* context, const wchar_t* path),
                        void* context)
{
    wchar_t recordPath[kKeyPathSize];
    RegKey record;
    if (!RecordKeyPath(entryKey, recordPath, kKeyPathSize) ||
        record.Open(root, recordPath, KEY_READ) != ERROR_SUCCESS)
        return 0;
    int listed = 0;
    for (DWORD i = 0;; ++i) {
        wchar_t name[16];
        DWORD size = sizeof name / sizeof name[0];
        const LONG result = RegEnumKeyExW(record.get(), i, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        RegKey entry;
        wchar_t path[kKeyPathSize];
        if (result == ERROR_SUCCESS && entry.Open(record.get(), name, KEY_READ) == ERROR_SUCCESS &&
            ReadText(entry.get(), L"Folder", path, kKeyPathSize) && IsRecordedFolder(path)) {
            folder(context, path);
            ++listed;
        }
    }
    return listed;
}

bool RecordHoldsPresets(HKEY root, const wchar_t* entryKey)
{
    wchar_t recordPath[kKeyPathSize];
    RegKey record;
    DWORD type = 0;
    DWORD bytes = 0;
    // Only the size is queried. A list holding just its closing zeros is two characters or fewer,
    // so anything larger holds at least one key.
    return RecordKeyPath(entryKey, recordPath, kKeyPathSize) &&
           record.Open(root, recordPath, KEY_READ) == ERROR_SUCCESS &&
           RegQueryValueExW(record.get(), L"Presets", nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
           type == REG_MULTI_SZ && bytes > 2 * sizeof(wchar_t);
}
