/*
 * Sits between the install run and its observer: the run calls CheckFile before it puts each file
 * in place and ItemDone after each item. CheckFile stores the file's name, size and SHA-256;
 * ItemDone passes every item to the inner observer, then records a written file only when it is
 * the one last checked, and keeps the registry keys of stored presets. Finish runs once the run is
 * over and writes, in order, the preset keys, the uninstaller and then the Apps entry that names
 * it.
 */
#include "app/install_recording.h"

#include "app/rights/elevation.h"
#include "record/uninstaller_file.h"
#include "record/version_info.h"

Product InstallerProduct;

bool InstalledFileIsNewer(const wchar_t* target, HANDLE carried, wchar_t* installedVersion,
                          wchar_t* carriedVersion)
{
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link in the folder as itself rather than following it.
    HANDLE installed = CreateFileW(target, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    // No earlier file, or one that cannot be opened, is never newer: the carried file replaces it
    // as usual.
    if (installed == INVALID_HANDLE_VALUE)
        return false;
    ULONGLONG old = 0, now = 0;
    // Both versions must be readable; they are compared as whole numbers, so equal versions are
    // not newer.
    const bool newer = ReadFileVersion(installed, &old) && ReadFileVersion(carried, &now) && old > now;
    CloseHandle(installed);
    if (newer) {
        FormatVersion(old, installedVersion);
        FormatVersion(now, carriedVersion);
    }
    return newer;
}

InstallRecording::InstallRecording(const wchar_t* folder, bool folderCreated, const InstallObserver* inner,
                                   AskReplaceNewer ask, void* askContext)
    : inner_(inner), ask_(ask), askContext_(askContext), folder_(folder),
      scope_(ProcessIsElevated() ? InstallScope::Machine : InstallScope::User),
      writer_(ScopeRoot(scope_), InstallerProduct.entryKey, folder, folderCreated), checkedSize_(0),
      presetCount_(0)
{
    observer_.itemDone = ItemDone;
    observer_.context = this;
    observer_.checkFile = CheckFile;
    checkedName_[0] = L'\0';
}

DWORD InstallRecording::CheckFile(void* context, const wchar_t* item, HANDLE finished, const wchar_t* target,
                                  const BYTE* sha256)
{
    InstallRecording* self = static_cast<InstallRecording*>(context);
    // Cleared first, so that a refused or failed check leaves no earlier name for ItemDone to
    // record.
    self->checkedName_[0] = L'\0';
    wchar_t installed[24], carried[24];
    // The user is asked only when the installed file is newer; a refusal keeps it and returns
    // kNewerVersionKept.
    if (InstalledFileIsNewer(target, finished, installed, carried) &&
        !self->ask_(self->askContext_, target, installed, carried))
        return kNewerVersionKept;
    // A file that could not be recorded could never be removed: it is not
    // installed either. A packed file comes with its SHA-256, and its bytes
    // were checked on the way; any other is read back.
    DWORD error = ERROR_SUCCESS;
    LARGE_INTEGER size;
    // Without a digest from the package, the finished file is read through to hash it.
    if (!sha256)
        error = HashFile(finished, &self->checkedSize_, self->checkedDigest_);
    else if (!GetFileSizeEx(finished, &size))
        error = GetLastError();
    else {
        self->checkedSize_ = static_cast<ULONGLONG>(size.QuadPart);
        CopyMemory(self->checkedDigest_, sha256, kSha256Size);
    }
    // The name is kept only when size and digest are known, so ItemDone records only complete
    // entries.
    if (error == ERROR_SUCCESS)
        lstrcpynW(self->checkedName_, item, MAX_PATH);
    return error;
}

void InstallRecording::ItemDone(void* context, const wchar_t* item, const wchar_t* where, unsigned long systemError,
                                int isPreset)
{
    InstallRecording* self = static_cast<InstallRecording*>(context);
    // The inner observer hears about every item first, failures included.
    if (self->inner_ && self->inner_->itemDone)
        self->inner_->itemDone(self->inner_->context, item, where, systemError, isPreset);
    if (systemError != ERROR_SUCCESS)
        return;
    if (isPreset) {
        // Only the first three preset keys are kept for the record.
        if (self->presetCount_ < 3)
            lstrcpynW(self->presetKeys_[self->presetCount_++], where, 100);
    } else if (lstrcmpW(self->checkedName_, item) == 0) {
        self->writer_.AddFile(item, self->checkedSize_, self->checkedDigest_);
        self->checkedName_[0] = L'\0';
    }
}

DWORD InstallRecording::Finish(HMODULE module, const wchar_t* makerFolder, const wchar_t* helpPage, wchar_t* what,
                               int size)
{
    what[0] = L'\0';
    // A run that wrote nothing leaves the record as it was.
    if (!writer_.recordedFiles())
        return ERROR_SUCCESS;
    // Preset keys are added only once a file was recorded, because a run that wrote no file
    // returned above.
    for (int i = 0; i < presetCount_; ++i)
        writer_.AddPresetKey(presetKeys_[i]);
    const HKEY root = ScopeRoot(scope_);
    const wchar_t* rootName = scope_ == InstallScope::Machine ? L"HKEY_LOCAL_MACHINE\\" : L"HKEY_CURRENT_USER\\";
    wchar_t key[400];
    lstrcpyW(key, rootName);
    // The key text, for example "HKEY_CURRENT_USER\" followed by the entry key path, is what
    // `what` names when a registry write fails.
    EntryKeyPath(InstallerProduct.entryKey, key + lstrlenW(key), 400 - lstrlenW(key));
    if (writer_.error() != ERROR_SUCCESS) {
        lstrcpynW(what, key, size);
        return writer_.error();
    }
    wchar_t folder[MAX_PATH];
    // The limit leaves room for the uninstaller's file name, so the wsprintfW below stays within
    // MAX_PATH.
    if (!UninstallerFolder(scope_, makerFolder, InstallerProduct.folderName, folder,
                           MAX_PATH - lstrlenW(kUninstallerFileName))) {
        lstrcpynW(what, kUninstallerFileName, size);
        return ERROR_FILENAME_EXCED_RANGE;
    }
    wchar_t uninstaller[MAX_PATH];
    wsprintfW(uninstaller, L"%ls%ls", folder, kUninstallerFileName);
    // The uninstaller comes before the entry that names it.
    DWORD error = MakeUninstaller(module, scope_, folder);
    if (error != ERROR_SUCCESS) {
        lstrcpynW(what, uninstaller, size);
        return error;
    }
    // folder_ is the install folder, named in the Apps entry.
    error = WriteAppsEntry(root, InstallerProduct, uninstaller, folder_, helpPage);
    if (error != ERROR_SUCCESS)
        lstrcpynW(what, key, size);
    return error;
}
