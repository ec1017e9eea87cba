#include "discovery/probes.h"

#include "discovery/folder_lists.h"
#include "discovery/path_text.h"
#include "discovery/reg_key.h"

namespace {

constexpr DWORD kValueDataSize = 256;

// Longest accepted path in a settings file is one less.
constexpr int kSettingsPathLimit = 250;

// A file opened for reading, closed on every way out. Opened as the C
// runtime's "rb" opens it (others may read and write it meanwhile).
class FileForReading {
public:
    explicit FileForReading(const wchar_t* path)
        : handle_(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr))
    {
    }
    FileForReading(const FileForReading&) = delete;
    FileForReading& operator=(const FileForReading&) = delete;
    ~FileForReading()
    {
        if (handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
    }
    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

// Hands out a file's bytes one at a time from large reads: settings files
// may be megabytes, and a system call per byte is the slow part.
class ByteReader {
public:
    explicit ByteReader(HANDLE file) : file_(file) {}
    ByteReader(const ByteReader&) = delete;
    ByteReader& operator=(const ByteReader&) = delete;

    // The next byte (0 to 255), or -1 at the end of the file or on an error.
    int Next()
    {
        if (position_ == filled_) {
            if (!ReadFile(file_, buffer_, sizeof buffer_, &filled_, nullptr))
                filled_ = 0;
            position_ = 0;
            if (filled_ == 0)
                return -1;
        }
        return buffer_[position_++];
    }

private:
    HANDLE file_;
    unsigned char buffer_[64 * 1024];
    DWORD position_ = 0;
    DWORD filled_ = 0;
};

bool IsLetterByte(int byte)
{
    return IsCharAlphaA(static_cast<CHAR>(byte)) != FALSE;
}

} // namespace

LONG ReadStringValue(HKEY root, const wchar_t* keyPath, const wchar_t* valueName, wchar_t* buffer, REGSAM view)
{
    RegKey key;
    LONG result = key.OpenForReading(root, keyPath, view);
    if (result != ERROR_SUCCESS)
        return result;
    DWORD type = REG_NONE;
    DWORD size = kValueDataSize * sizeof(wchar_t);
    result = RegQueryValueExW(key.get(), valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    if (result == ERROR_SUCCESS && type == REG_SZ && !TerminateStringData(buffer, size, kValueDataSize))
        result = ERROR_MORE_DATA;
    if (result != ERROR_SUCCESS || type != REG_SZ)
        buffer[0] = L'\0';
    return result;
}

bool CommandProgram(const wchar_t* command, wchar_t* program)
{
    program[0] = L'\0';
    while (*command == L' ' || *command == L'\t')
        ++command;
    int length = 0;
    if (*command == L'"') {
        ++command;
        while (command[length] && command[length] != L'"')
            ++length;
    } else {
        length = lstrlenW(command);
        for (int i = 0; i + 4 <= length; ++i) {
            if (CompareStringOrdinal(command + i, 4, L".exe", 4, TRUE) == CSTR_EQUAL &&
                (command[i + 4] == L'\0' || command[i + 4] == L' ' || command[i + 4] == L'\t')) {
                length = i + 4;
                break;
            }
        }
    }
    if (length >= kFolderTextSize)
        return false;
    lstrcpynW(program, command, length + 1);
    if (!StartsWithDriveRoot(program)) {
        program[0] = L'\0';
        return false;
    }
    return true;
}

wchar_t* ReadCommandFolder(HKEY root, const wchar_t* keyPath, const wchar_t* subKeyPath, wchar_t* result,
                           REGSAM view, wchar_t* program)
{
    if (program)
        program[0] = L'\0';
    wchar_t fullKey[kFolderTextSize];
    if (!JoinPath(fullKey, subKeyPath, keyPath))
        return nullptr;
    wchar_t command[kFolderTextSize];
    if (ReadStringValue(root, fullKey, L"", command, view) != ERROR_SUCCESS)
        return nullptr;
    wchar_t started[kFolderTextSize];
    CommandProgram(command, started);
    CutAfterLast(command, L'\\');
    StripLeadingNonLetters(command);
    if (command[0] == L'\0' || command[1] != L':')
        return nullptr;
    lstrcpyW(result, command);
    if (program)
        lstrcpyW(program, started);
    return result;
}

void ScanPainterSettings(const wchar_t* settingsPath, const FolderEvidence* evidence)
{
    FileForReading file(settingsPath);
    if (!file.IsOpen())
        return;
    ByteReader reader(file.get());

    // The four bytes before the current one, oldest first. The filler is
    // never 0x80, so a pattern can begin with the file's first byte.
    int window[4] = {0, 0, 0, 0};
    // The stored path's bytes, in the system's ANSI code page.
    char path[kSettingsPathLimit + 1];
    for (;;) {
        int current = reader.Next();
        if (current < 0)
            return;
        const bool patternStart =
            window[0] == 0x80 && IsLetterByte(window[2]) && window[3] == ':' && current == '\\';
        if (!patternStart) {
            window[0] = window[1];
            window[1] = window[2];
            window[2] = window[3];
            window[3] = current;
            continue;
        }

        const int lengthByte = window[1];
        int length = 0;
        path[length++] = static_cast<char>(window[2]);
        path[length++] = ':';
        path[length++] = '\\';
        int last;
        for (;;) {
            last = reader.Next();
            if (last < 0)
                return; // the file ends inside a path
            if (last == 0)
                break;
            path[length++] = static_cast<char>(last);
            if (length == kSettingsPathLimit)
                break;
        }
        if (last == 0 && length == lengthByte) {
            // Only the first stored path counts, whether or not it is taken.
            wchar_t folder[kFolderTextSize];
            const int units = MultiByteToWideChar(CP_ACP, 0, path, length, folder, kFolderTextSize - 1);
            if (units <= 0)
                return;
            folder[units] = L'\0';
            AddCandidate(folder, evidence);
            return;
        }
        // Go on as if the path after its colon had not been in the file,
        // except for the byte that ended it: that byte takes its place as the
        // newest byte of the window, and is not read a second time as the
        // backslash of a new pattern.
        window[0] = window[1];
        window[1] = window[2];
        window[2] = window[3];
        window[3] = last;
    }
}
