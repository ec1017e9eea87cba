#include "app/unattended/install_log.h"

#include "app/install_messages.h"
#include "app/program_texts.h"
#include "app/text_builder.h"
#include "payload/packed_payload.h"

const wchar_t LogFailurePrefix[] = L"Failed: ";

namespace {

constexpr int LineSize = 2048;

// Appends to a fixed buffer and stops at its end.
void Append(wchar_t* line, int* length, const wchar_t* text)
{
    if (!text)
        return;
    while (*text && *length < LineSize - 3)
        line[(*length)++] = *text++;
    line[*length] = L'\0';
}

} // namespace

InstallLog::~InstallLog()
{
    if (file_ != INVALID_HANDLE_VALUE)
        CloseHandle(file_);
}

bool InstallLog::Open(const wchar_t* path)
{
    // Readable by others while it is written: an administrator may watch it.
    file_ = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return file_ != INVALID_HANDLE_VALUE;
}

namespace {

// The path with "\\?\" taken off ("\\?\UNC\" becomes "\\"), in place.
const wchar_t* WithoutLongPrefix(wchar_t* path)
{
    if (path[0] != L'\\' || path[1] != L'\\' || path[2] != L'?' || path[3] != L'\\')
        return path;
    if (CompareStringOrdinal(path + 4, 4, L"UNC\\", 4, TRUE) == CSTR_EQUAL) {
        path[6] = L'\\';
        return path + 6;
    }
    return path + 4;
}

// A plain file with one name, and that name is `path`: no link, junction or
// mount point on the way, no device, no second hard link.
bool IsPlainFileAt(HANDLE file, const wchar_t* path)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
        info.nNumberOfLinks != 1)
        return false;
    constexpr DWORD Size = 1024;
    wchar_t full[Size], given[Size], final[Size];
    const DWORD fullLength = GetFullPathNameW(path, Size, full, nullptr);
    const DWORD givenLength = fullLength && fullLength < Size ? GetLongPathNameW(full, given, Size) : 0;
    const DWORD finalLength = GetFinalPathNameByHandleW(file, final, Size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (!givenLength || givenLength >= Size || !finalLength || finalLength >= Size)
        return false;
    return CompareStringOrdinal(WithoutLongPrefix(given), -1, WithoutLongPrefix(final), -1, TRUE) == CSTR_EQUAL;
}

} // namespace

bool InstallLog::OpenPlainFile(const wchar_t* path)
{
    // The link itself, where there is one, not what it points to.
    constexpr DWORD Flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
    constexpr DWORD Access = GENERIC_WRITE | DELETE;
    bool created = false;
    HANDLE file = CreateFileW(path, Access, FILE_SHARE_READ, nullptr, OPEN_EXISTING, Flags, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND) {
        file = CreateFileW(path, Access, FILE_SHARE_READ, nullptr, CREATE_NEW, Flags, nullptr);
        created = true;
    }
    if (file == INVALID_HANDLE_VALUE)
        return false;
    if (!IsPlainFileAt(file, path)) {
        if (created) {
            FILE_DISPOSITION_INFO remove = {TRUE};
            SetFileInformationByHandle(file, FileDispositionInfo, &remove, sizeof remove);
        }
        CloseHandle(file);
        SetLastError(ERROR_CANT_ACCESS_FILE);
        return false;
    }
    // Emptied only now, as CREATE_ALWAYS would have done.
    SetEndOfFile(file);
    file_ = file;
    return true;
}

bool InstallLog::OpenFromParent(unsigned long processId, unsigned long handleValue)
{
    // Its parent's id, read through ntdll: the only source of it.
    struct BasicInformation {
        LONG exitStatus;
        void* peb;
        ULONG_PTR affinity;
        LONG basePriority;
        ULONG_PTR processId;
        ULONG_PTR parentId;
    } basic = {};
    using QueryFn = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    const FARPROC found = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess");
    const QueryFn query = reinterpret_cast<QueryFn>(reinterpret_cast<void (*)()>(found));
    // Only the process that started this one may hand it a handle: a handle
    // of any other process, chosen on the command line, could be one of an
    // administrator's files.
    if (!query || query(GetCurrentProcess(), 0, &basic, sizeof basic, nullptr) != 0 ||
        basic.parentId != processId) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    HANDLE parent = OpenProcess(PROCESS_DUP_HANDLE, FALSE, processId);
    if (!parent)
        return false;
    HANDLE file = INVALID_HANDLE_VALUE;
    const BOOL duplicated = DuplicateHandle(parent, reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(handleValue)),
                                            GetCurrentProcess(), &file, 0, FALSE, DUPLICATE_SAME_ACCESS);
    CloseHandle(parent);
    if (!duplicated)
        return false;
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    file_ = file;
    return true;
}

void InstallLog::Line(const wchar_t* a, const wchar_t* b, const wchar_t* c, const wchar_t* d, const wchar_t* e)
{
    if (file_ == INVALID_HANDLE_VALUE)
        return;
    wchar_t line[LineSize];
    int length = 0;
    line[0] = L'\0';
    const wchar_t* const parts[] = {a, b, c, d, e};
    for (const wchar_t* text : parts)
        Append(line, &length, text);
    line[length++] = L'\r';
    line[length++] = L'\n';
    // A UTF-8 character takes at most three bytes per UTF-16 unit.
    char bytes[LineSize * 3];
    int size = WideCharToMultiByte(CP_UTF8, 0, line, length, bytes, sizeof bytes, nullptr, nullptr);
    DWORD written = 0;
    if (size > 0)
        WriteFile(file_, bytes, static_cast<DWORD>(size), &written, nullptr);
}

void InstallLog::Failure(const wchar_t* text, unsigned long systemError)
{
    wchar_t reason[512];
    SystemReason(systemError, reason, sizeof reason / sizeof reason[0]);
    wchar_t code[40];
    wsprintfW(code, ProgramText(IDS_LOG_SYSTEM_ERROR), systemError);
    Line(LogFailurePrefix, text, L" ", reason, code);
}

void InstallLog::ItemDone(void* context, const wchar_t* item, const wchar_t* where, unsigned long systemError,
                          int isPreset)
{
    InstallLog* log = static_cast<InstallLog*>(context);
    if (systemError == ERROR_SUCCESS) {
        wchar_t text[LineSize];
        TextBuilder(text, LineSize - 2).Compose(ProgramText(isPreset ? IDS_LOG_STORED : IDS_LOG_WRITTEN), item, where);
        log->Line(text);
        return;
    }
    wchar_t text[LineSize];
    UINT id = isPreset ? IDS_LOG_PRESET_FAILED : IDS_LOG_FILE_FAILED;
    if (systemError == kDamagedPayload)
        id = IDS_LOG_DAMAGED;
    TextBuilder(text, LineSize - 2)
        .Compose(ProgramText(id), item, where && *where ? where : ProgramText(IDS_LOG_ITS_PLACE));
    log->Failure(text, systemError);
}

bool ReadLastLogFailure(const wchar_t* path, wchar_t* out, int size)
{
    if (size > 0)
        out[0] = L'\0';
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // Only the end matters, where the last failure stands.
    char bytes[8192];
    // A file shorter than that cannot be wound back so far: the seek fails
    // and the file is read from its start.
    SetFilePointer(file, -static_cast<LONG>(sizeof bytes), nullptr, FILE_END);
    DWORD got = 0;
    BOOL read = ReadFile(file, bytes, sizeof bytes, &got, nullptr);
    CloseHandle(file);
    if (!read)
        return false;
    wchar_t text[sizeof bytes + 1];
    int length = MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(got), text, sizeof bytes);
    text[length] = L'\0';
    const int prefixLength = lstrlenW(LogFailurePrefix);
    const wchar_t* last = nullptr;
    for (int i = 0; i < length; ++i)
        if ((i == 0 || text[i - 1] == L'\n') && CompareStringOrdinal(text + i, prefixLength, LogFailurePrefix,
                                                                     prefixLength, FALSE) == CSTR_EQUAL)
            last = text + i + prefixLength;
    if (!last || size <= 0)
        return false;
    int n = 0;
    while (last[n] && last[n] != L'\r' && last[n] != L'\n' && n < size - 1) {
        out[n] = last[n];
        ++n;
    }
    out[n] = L'\0';
    return true;
}
