#include "payload/payload.h"

#include "discovery/folder_lists.h"

#include <string.h>

namespace {

char UpperChar(char c)
{
    // CharUpperA converts a single character when it is passed in the low
    // word of the pointer argument.
    return static_cast<char>(reinterpret_cast<UINT_PTR>(
        CharUpperA(reinterpret_cast<LPSTR>(static_cast<UINT_PTR>(static_cast<unsigned char>(c))))));
}

void RemoveChars(char* at, int count)
{
    memmove(at, at + count, strlen(at + count) + 1);
}

class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() { Close(); }

    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }

    // Closes now and tells whether the system accepted the close; a failed
    // close can mean data that never reached the disk.
    bool Close()
    {
        if (handle_ == INVALID_HANDLE_VALUE)
            return true;
        BOOL closed = CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        return closed != FALSE;
    }

private:
    HANDLE handle_;
};

// Keeps the first failure of the run; later ones are not reported.
void RecordFailure(PayloadRun* run, const char* item, const char* target, DWORD error)
{
    InstallOutcome* outcome = run->outcome;
    if (!outcome->ok)
        return;
    outcome->ok = 0;
    lstrcpynA(outcome->item, item, sizeof outcome->item);
    lstrcpynA(outcome->target, target, sizeof outcome->target);
    outcome->systemError = error != ERROR_SUCCESS ? error : ERROR_GEN_FAILURE;
}

bool IsExcluded(const char* fileName)
{
    for (int k = 0; k < kFolderTableSize && ExclusionList[k].path[0]; ++k)
        if (strstr(fileName, ExclusionList[k].path))
            return true;
    return false;
}

// Writes the bytes into a new file beside the target, in one write straight
// from the resource, and only then puts it in place of `target`: a failure
// part way leaves neither a truncated file nor a damaged earlier one.
DWORD WritePayloadFile(const char* target, const void* bytes, DWORD size)
{
    // The folder text need not end at a folder boundary ("C:\X\pre-" makes
    // "C:\X\pre-Name"), so the temporary file goes where the target goes.
    char folder[kTargetPathSize];
    lstrcpyA(folder, target);
    char* lastSeparator = strrchr(folder, '\\');
    char* lastSlash = strrchr(folder, '/');
    if (lastSlash > lastSeparator)
        lastSeparator = lastSlash;
    if (lastSeparator)
        lastSeparator[1] = '\0';
    else
        lstrcpyA(folder, ".");
    char temporary[MAX_PATH];
    if (!GetTempFileNameA(folder, "trn", 0, temporary))
        return GetLastError();

    DWORD error = ERROR_SUCCESS;
    FileHandle file(CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        error = GetLastError();
    } else {
        DWORD written = 0;
        if (!WriteFile(file.get(), bytes, size, &written, nullptr))
            error = GetLastError();
        else if (written != size)
            error = ERROR_WRITE_FAULT;
        if (!file.Close() && error == ERROR_SUCCESS)
            error = GetLastError();
    }
    if (error == ERROR_SUCCESS && !MoveFileExA(temporary, target, MOVEFILE_REPLACE_EXISTING))
        error = GetLastError();
    if (error != ERROR_SUCCESS)
        DeleteFileA(temporary);
    return error;
}

} // namespace

char* PayloadFileName(char* name)
{
    _strlwr(name);
    if (name[0])
        name[0] = UpperChar(name[0]);
    for (int i = 0; i < lstrlenA(name) - 1; ++i) {
        if (name[i] == '_') {
            if (name[i + 1] == '_') {
                RemoveChars(name + i, 2);
                // Two trailing underscores leave nothing at i.
                if (!name[i])
                    break;
                name[i] = UpperChar(name[i]);
            }
            if (name[i] == '_')
                name[i] = ' ';
        }
        if (name[i] == ':') {
            // The character that moves into i is not examined and keeps its case.
            RemoveChars(name + i, 1);
            continue;
        }
        char c = name[i];
        if (!IsCharAlphaA(c) && c != '\'' && c != '.' && c != '8' && name[i + 1])
            name[i + 1] = UpperChar(name[i + 1]);
    }
    return name;
}

bool FindPresetKind(const char* fileName, PresetKind* kind)
{
    const PresetKind order[] = {PresetKind::Sketches, PresetKind::Bouquets, PresetKind::Patterns};
    for (PresetKind candidate : order) {
        if (strstr(fileName, PresetLayoutOf(candidate).marker)) {
            *kind = candidate;
            return true;
        }
    }
    return false;
}

BOOL CALLBACK InstallPayload(HMODULE module, LPCSTR, LPSTR name, LONG_PTR runParameter)
{
    PayloadRun* run = reinterpret_cast<PayloadRun*>(runParameter);
    // A numeric identifier carries no file name: such a resource is not a
    // payload, and the others are still installed.
    if (IS_INTRESOURCE(name))
        return TRUE;

    SetLastError(ERROR_SUCCESS);
    HRSRC resource = FindResourceA(module, name, MAKEINTRESOURCEA(kPayloadResourceType));
    if (!resource) {
        RecordFailure(run, name, "", GetLastError());
        return FALSE;
    }
    DWORD size = SizeofResource(module, resource);
    if (size == 0) {
        DWORD error = GetLastError();
        RecordFailure(run, name, "", error != ERROR_SUCCESS ? error : ERROR_INVALID_DATA);
        return FALSE;
    }
    HGLOBAL loaded = LoadResource(module, resource);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) {
        RecordFailure(run, name, "", GetLastError());
        return FALSE;
    }

    // The converted name is never longer than the resource name, and a name
    // that alone fills the path buffer can never make a path that fits.
    char fileName[kTargetPathSize];
    if (lstrlenA(name) >= kTargetPathSize) {
        RecordFailure(run, name, "", ERROR_FILENAME_EXCED_RANGE);
        return TRUE;
    }
    lstrcpyA(fileName, name);
    PayloadFileName(fileName);

    if (IsExcluded(fileName))
        return TRUE;

    PresetKind kind;
    if (FindPresetKind(fileName, &kind)) {
        DWORD error = WritePresetBlocks(kind, bytes, size);
        if (error != ERROR_SUCCESS)
            RecordFailure(run, fileName, "", error);
        return TRUE;
    }

    char target[kTargetPathSize];
    if (lstrlenA(run->folder) + lstrlenA(fileName) >= kTargetPathSize) {
        RecordFailure(run, fileName, "", ERROR_FILENAME_EXCED_RANGE);
        return TRUE;
    }
    lstrcpyA(target, run->folder);
    lstrcatA(target, fileName);

    DWORD error = WritePayloadFile(target, bytes, size);
    if (error != ERROR_SUCCESS)
        RecordFailure(run, fileName, target, error);
    return TRUE;
}

bool InstallPayloads(HMODULE module, const char* folder, InstallOutcome* outcome)
{
    outcome->ok = 1;
    outcome->item[0] = '\0';
    outcome->target[0] = '\0';
    outcome->systemError = ERROR_SUCCESS;
    PayloadRun run = {folder, outcome};
    // The enumeration's own result adds nothing: every failure of an item is
    // recorded by InstallPayload, and a module without payload carries nothing.
    EnumResourceNamesA(module, MAKEINTRESOURCEA(kPayloadResourceType), InstallPayload,
                       reinterpret_cast<LONG_PTR>(&run));
    return outcome->ok != 0;
}
