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
