/*
 * Makes a new maker folder: resolves the given path, accepts only a missing path or an empty
 * folder, creates each missing level and the art and files subfolders, then writes every entry of
 * kNewFiles from the packer's own RCDATA resources. Each folder and file is recorded in a
 * MadeSoFar as soon as it exists, so when a later step fails with Fail, the destructor deletes
 * what this run made. Done is called only once every file is whole. Problems gathers the failures
 * and their list is returned.
 */
#include "tools/packer/new_maker.h"

#include <windows.h>

#include "tools/packer/new_maker_ids.h"

namespace {

struct NewFile {
    const wchar_t* path; // inside the new folder
    int id;              // its bytes: an RCDATA resource of the packer
};
// Written in this order after art is made, since six of these paths lie inside art.
const NewFile kNewFiles[] = {
    {L"profile.ini", IDR_NEW_PROFILE},          {L"README.txt", IDR_NEW_NOTE},
    {L"art\\background.bmp", IDR_NEW_BACKGROUND}, {L"art\\install.bmp", IDR_NEW_INSTALL},
    {L"art\\cancel.bmp", IDR_NEW_CANCEL},       {L"art\\finish.bmp", IDR_NEW_FINISH},
    {L"art\\remove.bmp", IDR_NEW_REMOVE},
    {L"art\\checkbox.bmp", IDR_NEW_CHECKBOX},   {L"art\\installer.ico", IDR_NEW_ICON},
};

// Trailing CR, LF, spaces and full stops are cut so " (system error n)" can follow the message.
// When the system has no text for the code, the result is only "system error n".
std::wstring SystemReason(DWORD error)
{
    wchar_t text[512] = L"";
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                  512, nullptr);
    while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n' || text[length - 1] == L' ' ||
                          text[length - 1] == L'.'))
        text[--length] = L'\0';
    return length ? std::wstring(text) + L" (system error " + std::to_wstring(error) + L")"
                  : L"system error " + std::to_wstring(error);
}

// A folder that cannot be listed counts as empty. The loop stops at the first entry other than "."
// and "..".
bool IsEmptyFolder(const std::wstring& folder)
{
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return true;
    bool empty = true;
    do {
        const std::wstring name = entry.cFileName;
        empty = name == L"." || name == L"..";
    } while (empty && FindNextFileW(search, &entry));
    FindClose(search);
    return empty;
}

// What this run made, removed again unless the whole folder was made.
class MadeSoFar {
public:
    MadeSoFar() = default;
    MadeSoFar(const MadeSoFar&) = delete;
    MadeSoFar& operator=(const MadeSoFar&) = delete;
    // Reverse order removes files before folders, and inner folders before the levels above them.
    // For a run that made C:\a and C:\a\b, the removal order is the files, then files and art,
    // then C:\a\b, then C:\a.
    ~MadeSoFar()
    {
        if (done_)
            return;
        for (auto it = files_.rbegin(); it != files_.rend(); ++it)
            DeleteFileW(it->c_str());
        for (auto it = folders_.rbegin(); it != folders_.rend(); ++it)
            RemoveDirectoryW(it->c_str());
    }
    void File(const std::wstring& path) { files_.push_back(path); }
    void Folder(const std::wstring& path) { folders_.push_back(path); }
    void Done() { done_ = true; }

private:
    std::vector<std::wstring> files_;
    std::vector<std::wstring> folders_;
    bool done_ = false;
};

} // namespace

std::vector<PackFailure> MakeMakerFolder(const std::wstring& given,
                                         const std::function<void(const std::wstring&)>& report)
{
    Problems problems;
    problems.Collect([&] {
        wchar_t full[MAX_PATH * 4];
        const DWORD length = GetFullPathNameW(given.c_str(), MAX_PATH * 4, full, nullptr);
        // A result at least as long as the buffer is the size needed, so the path is too long to
        // use.
        if (length == 0 || length >= MAX_PATH * 4)
            Fail(given, L"is not a usable path");
        std::wstring folder(full, length);
        while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/'))
            folder.pop_back();

        MadeSoFar made;
        const DWORD attributes = GetFileAttributesW(folder.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
                Fail(folder, L"is a file; name a new folder");
            // An existing empty folder is used as it stands and never recorded, so a failure
            // leaves it in place.
            if (!IsEmptyFolder(folder))
                Fail(folder, L"already exists and is not empty; packer new never writes over a maker folder, so "
                             L"name a new one");
        } else {
            // Every missing level, from the first one that exists down.
            std::vector<std::wstring> missing;
            for (std::wstring level = folder; GetFileAttributesW(level.c_str()) == INVALID_FILE_ATTRIBUTES;) {
                missing.push_back(level);
                const size_t cut = level.find_last_of(L"\\/");
                if (cut == std::wstring::npos || cut < 3)
                    break;
                level.resize(cut);
            }
            for (auto level = missing.rbegin(); level != missing.rend(); ++level) {
                if (!CreateDirectoryW(level->c_str(), nullptr))
                    Fail(*level, L"cannot be made: " + SystemReason(GetLastError()));
                made.Folder(*level);
            }
        }
        for (const wchar_t* sub : {L"art", L"files"}) {
            const std::wstring path = folder + L"\\" + sub;
            if (!CreateDirectoryW(path.c_str(), nullptr))
                Fail(path, L"cannot be made: " + SystemReason(GetLastError()));
            made.Folder(path);
        }
        HMODULE self = GetModuleHandleW(nullptr);
        for (const NewFile& file : kNewFiles) {
            const std::wstring path = folder + L"\\" + file.path;
            HRSRC found = FindResourceW(self, MAKEINTRESOURCEW(file.id), MAKEINTRESOURCEW(10)); // RT_RCDATA
            HGLOBAL loaded = found ? LoadResource(self, found) : nullptr;
            const void* data = loaded ? LockResource(loaded) : nullptr;
            // A packer without these resources fails before the file is created.
            if (!data)
                Fail(path, L"the packer carries no such file to write (resource " + std::to_wstring(file.id) +
                               L"); is this the packer of the maker kit?");
            const DWORD size = SizeofResource(self, found);
            // CREATE_NEW refuses a file that is already there instead of writing over it.
            HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
            if (out == INVALID_HANDLE_VALUE)
                Fail(path, L"cannot be written: " + SystemReason(GetLastError()));
            // Recorded before writing, so a failed or short write still removes the partial file.
            made.File(path);
            DWORD written = 0;
            const BOOL ok = WriteFile(out, data, size, &written, nullptr) && written == size;
            // The error is taken before CloseHandle, which could change it.
            const DWORD error = GetLastError();
            CloseHandle(out);
            if (!ok)
                Fail(path, L"cannot be written: " + SystemReason(error));
        }
        // Marked done before reporting, so the finished folder is kept when the destructor runs.
        made.Done();
        report(L"made " + folder + L": profile.ini (every key explained), art\\ (the installer's own pictures), "
                                   L"files\\ (empty) and README.txt");
        report(L"next: put your plug-in (.8bf) into " + folder + L"\\files, edit profile.ini, replace the pictures "
                                                              L"in art\\, then pack");
    });
    return problems.list();
}
