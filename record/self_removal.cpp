/*
 * Lets the uninstaller remove its own file and folders, which it cannot delete while it runs.
 * Without elevation, RemoveUninstaller writes a copy of the loaded image under a random name in
 * the temporary folder. It starts that copy with an inheritable handle to its own process, whose
 * value follows kRemoveUninstallerSwitch on the command line. FinishUninstallerRemoval is the
 * copy's part: it waits on that handle, deletes the file and any emptied folders, then asks for
 * its own deletion at restart. When no copy can run, the file and two folder levels are scheduled
 * for deletion at restart instead.
 */
#include "record/self_removal.h"

#include "record/uninstaller_file.h"

// The system's random source (RtlGenRandom), in advapi32 since Windows XP.
extern "C" BOOLEAN WINAPI SystemFunction036(PVOID buffer, ULONG length);

namespace {

// After this wait the deletion is tried anyway, whether or not the uninstaller has ended.
constexpr DWORD kWaitForUninstallerMs = 60 * 1000;

// Cuts the path after its last backslash; false when there is none left.
bool CutLastLevel(wchar_t* path)
{
    int length = lstrlenW(path);
    if (length > 0 && path[length - 1] == L'\\')
        path[--length] = L'\0';
    while (length > 0 && path[length - 1] != L'\\')
        --length;
    // Example: "C:\A\B\f.exe" becomes "C:\A\B", then "C:\A"; a third cut would leave "C:\" (length
    // 3), so the drive root is never reached.
    if (length <= 3)
        return false;
    path[length - 1] = L'\0';
    return true;
}

// The file, then its folder and the maker's folder above, at the next restart.
bool DeleteAtRestart(wchar_t* path)
{
    // Only a failure here returns false, so the caller's GetLastError reads this call's reason.
    if (!MoveFileExW(path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT))
        return false;
    // A non-empty folder is not removed at restart, so the product and maker folders go only if
    // empty by then.
    for (int level = 0; level < 2 && CutLastLevel(path); ++level)
        MoveFileExW(path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    return true;
}

// Writes the copy of this program into a new file of the temporary folder
// and starts it with an inherited handle of this process.
DWORD StartCopy(HMODULE module)
{
    wchar_t copy[MAX_PATH];
    // The 32 characters held back leave room for "~trn", eight hex digits, ".exe" and the
    // terminator.
    const DWORD folderLength = GetTempPathW(MAX_PATH - 32, copy);
    if (folderLength == 0 || folderLength >= MAX_PATH - 32)
        return ERROR_FILENAME_EXCED_RANGE;
    HANDLE file = INVALID_HANDLE_VALUE;
    // CREATE_NEW fails on an existing name, so a clash retries with a fresh random name; any other
    // failure ends at once.
    for (int attempt = 0; attempt < 8 && file == INVALID_HANDLE_VALUE; ++attempt) {
        DWORD random = 0;
        if (!SystemFunction036(&random, sizeof random))
            return ERROR_GEN_FAILURE;
        wsprintfW(copy + folderLength, L"~trn%08lx.exe", random);
        file = CreateFileW(copy, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
            return GetLastError();
    }
    if (file == INVALID_HANDLE_VALUE)
        return ERROR_FILE_EXISTS;
    DWORD error = WriteModuleImage(module, file);
    if (!CloseHandle(file) && error == ERROR_SUCCESS)
        error = GetLastError();
    HANDLE self = nullptr;
    // Inheritable, so the child gets the same handle value, which is written in decimal after the
    // switch; its access covers only waiting and reading the image name.
    if (error == ERROR_SUCCESS &&
        !DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self,
                         SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, TRUE, 0))
        error = GetLastError();
    if (error == ERROR_SUCCESS) {
        wchar_t commandLine[MAX_PATH + 64];
        wsprintfW(commandLine, L"\"%ls\" %ls%lu", copy, kRemoveUninstallerSwitch,
                  static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(self)));
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        if (CreateProcessW(copy, commandLine, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        } else {
            error = GetLastError();
        }
    }
    if (self)
        CloseHandle(self);
    // A copy that cannot run is deleted, leaving nothing behind in the temporary folder.
    if (error != ERROR_SUCCESS)
        DeleteFileW(copy);
    return error;
}

} // namespace

SelfRemoval RemoveUninstaller(HMODULE module, bool elevated, DWORD* error)
{
    *error = ERROR_SUCCESS;
    // A failed copy falls through to deletion at restart, and *error keeps the copy's reason.
    if (!elevated) {
        *error = StartCopy(module);
        if (*error == ERROR_SUCCESS)
            return SelfRemoval::ByCopy;
    }
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH || !DeleteAtRestart(path)) {
        if (*error == ERROR_SUCCESS)
            *error = length == 0 || length >= MAX_PATH ? ERROR_FILENAME_EXCED_RANGE : GetLastError();
        return SelfRemoval::Failed;
    }
    return SelfRemoval::AtRestart;
}

void FinishUninstallerRemoval(HANDLE uninstaller)
{
    wchar_t original[MAX_PATH];
    DWORD size = MAX_PATH;
    // The name is read before the wait, since the handle is closed right after it.
    const bool named = QueryFullProcessImageNameW(uninstaller, 0, original, &size) != FALSE;
    WaitForSingleObject(uninstaller, kWaitForUninstallerMs);
    CloseHandle(uninstaller);
    // Only an uninstaller's file is ever deleted here.
    const int length = named ? lstrlenW(original) : 0;
    const int nameLength = lstrlenW(kUninstallerFileName);
    // Requires a backslash before the name, so "xuninstall.exe" does not match; case is ignored.
    if (length > nameLength && original[length - nameLength - 1] == L'\\' &&
        lstrcmpiW(original + length - nameLength, kUninstallerFileName) == 0) {
        // The system may hold the file a moment after the process has ended.
        for (int attempt = 0; attempt < 50; ++attempt) {
            // Up to 50 tries 100 ms apart, about five seconds; a file already gone counts as
            // deleted.
            if (DeleteFileW(original) || GetLastError() == ERROR_FILE_NOT_FOUND)
                break;
            Sleep(100);
        }
        // RemoveDirectoryW fails on a folder that still holds anything, so the climb stops at the
        // first folder that stays.
        for (int level = 0; level < 2 && CutLastLevel(original); ++level)
            if (!RemoveDirectoryW(original))
                break;
    }
    wchar_t self[MAX_PATH];
    const DWORD selfLength = GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (selfLength > 0 && selfLength < MAX_PATH)
        MoveFileExW(self, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}
