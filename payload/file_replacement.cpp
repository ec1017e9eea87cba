#include "payload/file_replacement.h"

#include "discovery/path_text.h"

const wchar_t kTemporaryFilePrefix[] = L"~trn";

// The system's random source (RtlGenRandom), in advapi32 since Windows XP.
extern "C" BOOLEAN WINAPI SystemFunction036(PVOID buffer, ULONG length);

namespace {

// The headers declare the by-handle calls only for newer systems, and the
// call is looked up at run time, so the two classes and structures are
// spelt out here.
constexpr int kFileRenameInfo = 3;
constexpr int kFileDispositionInfo = 4;
// Room for any path the installer builds (540 characters), the "\\?\UNC\"
// prefix and a temporary name, with margin for relative paths made full.
constexpr int kSystemPathSize = 1024;

struct RenameInformation {
    BOOLEAN replaceIfExists;
    HANDLE rootDirectory;
    DWORD fileNameLength; // in bytes, without a terminating zero
    WCHAR fileName[kSystemPathSize];
};

struct DispositionInformation {
    BOOLEAN deleteFile;
};

typedef BOOL(WINAPI* SetInformationByHandle)(HANDLE, int, LPVOID, DWORD);

SetInformationByHandle LookUpSetInformationByHandle()
{
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (!kernel)
        return nullptr;
    return reinterpret_cast<SetInformationByHandle>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "SetFileInformationByHandle")));
}

bool StartsWith(const wchar_t* text, const wchar_t* prefix)
{
    for (; *prefix; ++text, ++prefix)
        if (*text != *prefix)
            return false;
    return true;
}

// The full path of `path` in the "\\?\" form, which the file calls take at
// any length and without further changes. The path is made full first, so it
// gets the same treatment (separators, "." and "..", trailing dots and spaces)
// as any short path would.
DWORD MakeSystemPath(const wchar_t* path, wchar_t* out)
{
    wchar_t full[kSystemPathSize];
    DWORD length = GetFullPathNameW(path, kSystemPathSize, full, nullptr);
    if (length == 0)
        return GetLastError();
    if (length >= kSystemPathSize - 8)
        return ERROR_FILENAME_EXCED_RANGE;
    if (StartsWith(full, L"\\\\?\\") || StartsWith(full, L"\\\\.\\")) {
        lstrcpyW(out, full);
    } else if (StartsWith(full, L"\\\\")) {
        lstrcpyW(out, L"\\\\?\\UNC\\");
        AppendText(out, full + 2);
    } else {
        lstrcpyW(out, L"\\\\?\\");
        AppendText(out, full);
    }
    return ERROR_SUCCESS;
}

class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() { Close(); }

    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }

    // Closes now and tells whether the system accepted the close.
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

// Creates the temporary file beside the target under a random name. The
// file must be new (an existing name, or a link planted under it, is never
// opened), and no other program may open, rename or delete it while it is
// held, so the handle stays the only way to it.
HANDLE CreateTemporaryFile(const wchar_t* systemTarget, wchar_t* temporary, DWORD* error)
{
    lstrcpyW(temporary, systemTarget);
    wchar_t* name = temporary + lstrlenW(temporary);
    while (name > temporary && name[-1] != L'\\')
        --name;
    for (int attempt = 0; attempt < 16; ++attempt) {
        unsigned char random[8];
        if (!SystemFunction036(random, sizeof random)) {
            *error = ERROR_GEN_FAILURE;
            return INVALID_HANDLE_VALUE;
        }
        wsprintfW(name, L"%ls%02x%02x%02x%02x%02x%02x%02x%02x.tmp", kTemporaryFilePrefix, random[0], random[1],
                  random[2], random[3], random[4], random[5], random[6], random[7]);
        HANDLE file = CreateFileW(temporary, GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file != INVALID_HANDLE_VALUE)
            return file;
        *error = GetLastError();
        if (*error != ERROR_FILE_EXISTS && *error != ERROR_ALREADY_EXISTS)
            return INVALID_HANDLE_VALUE;
    }
    return INVALID_HANDLE_VALUE;
}

DWORD RenameByHandle(SetInformationByHandle setInformation, HANDLE file, const wchar_t* systemTarget)
{
    RenameInformation rename;
    ZeroMemory(&rename, sizeof rename);
    rename.replaceIfExists = TRUE;
    rename.rootDirectory = nullptr;
    // The name goes to the system as it is: "\??\C:\..." is the native form
    // of "\\?\C:\...".
    lstrcpyW(rename.fileName, systemTarget);
    if (StartsWith(rename.fileName, L"\\\\?\\"))
        rename.fileName[1] = L'?';
    rename.fileNameLength = lstrlenW(rename.fileName) * sizeof(WCHAR);
    if (!setInformation(file, kFileRenameInfo, &rename, sizeof rename))
        return GetLastError();
    return ERROR_SUCCESS;
}

// Tells a target that another program holds open (an editor using the
// plug-in) from one this user may not replace: the rename reports both alike
// on some systems.
DWORD ReasonForRefusedTarget(const wchar_t* systemTarget, DWORD renameError)
{
    HANDLE probe = CreateFileW(systemTarget, GENERIC_WRITE | DELETE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (probe == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION ? ERROR_SHARING_VIOLATION : renameError;
    CloseHandle(probe);
    return renameError;
}

struct WholeBytes {
    const void* bytes;
    DWORD size;
};

DWORD FillWithBytes(HANDLE file, void* context)
{
    const WholeBytes* whole = static_cast<const WholeBytes*>(context);
    return WriteWhole(file, whole->bytes, whole->size);
}

} // namespace

DWORD WriteWhole(HANDLE file, const void* bytes, DWORD size)
{
    const unsigned char* at = static_cast<const unsigned char*>(bytes);
    while (size > 0) {
        DWORD written = 0;
        if (!WriteFile(file, at, size, &written, nullptr))
            return GetLastError();
        if (written == 0)
            return ERROR_WRITE_FAULT;
        at += written;
        size -= written;
    }
    return ERROR_SUCCESS;
}

DWORD ReplaceFileWhole(const wchar_t* target, const void* bytes, DWORD size, RenameWay way)
{
    WholeBytes whole = {bytes, size};
    return ReplaceFileWith(target, FillWithBytes, &whole, way);
}

DWORD ReplaceFileWith(const wchar_t* target, FillFile fill, void* context, RenameWay way, CheckFinished check,
                      void* checkContext)
{
    wchar_t systemTarget[kSystemPathSize];
    DWORD error = MakeSystemPath(target, systemTarget);
    if (error != ERROR_SUCCESS)
        return error;

    wchar_t temporary[kSystemPathSize + 32];
    FileHandle file(CreateTemporaryFile(systemTarget, temporary, &error));
    if (!file.valid())
        return error;

    SetInformationByHandle setInformation = LookUpSetInformationByHandle();
    error = fill(file.get(), context);
    // The bytes reach the disk before the file takes the target's place, so
    // that a power loss leaves the old file or the new one, whole.
    if (error == ERROR_SUCCESS && !FlushFileBuffers(file.get()))
        error = GetLastError();
    if (error == ERROR_SUCCESS && check)
        error = check(file.get(), target, checkContext);

    bool renameRefused = false;
    if (error == ERROR_SUCCESS && setInformation && way == RenameWay::ByHandle) {
        error = RenameByHandle(setInformation, file.get(), systemTarget);
        // The bytes were flushed before the rename: once renamed, the new
        // file is in place whatever the close says.
        if (error == ERROR_SUCCESS)
            return ERROR_SUCCESS;
        renameRefused = true;
    } else if (error == ERROR_SUCCESS) {
        // Without the by-handle rename the file must be closed to be moved;
        // its name is random and it was never shared, which leaves the
        // shortest possible window.
        if (!file.Close()) {
            error = GetLastError();
        } else if (MoveFileExW(temporary, systemTarget, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return ERROR_SUCCESS;
        } else {
            error = GetLastError();
            renameRefused = true;
        }
    }

    if (file.valid()) {
        DispositionInformation dispose = {TRUE};
        if (!setInformation || !setInformation(file.get(), kFileDispositionInfo, &dispose, sizeof dispose)) {
            file.Close();
            DeleteFileW(temporary);
        }
    } else {
        DeleteFileW(temporary);
    }
    return renameRefused ? ReasonForRefusedTarget(systemTarget, error) : error;
}
