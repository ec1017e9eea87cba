#pragma once
// A fresh folder under the system's temporary folder, removed with all its
// contents at the end of the test. Read-only attributes are cleared first so
// that tests which make a folder unwritable still clean up. Its name holds
// neither "tarn" nor "vizuzu", which discovery treats specially in any folder
// path, so the folder can serve as an editor's folder in discovery tests.
//
// The folder is held and removed as UTF-16 text, so that sub-folders named in
// any script are cleaned up too; the narrow accessors give the same paths in
// the ANSI code page for tests that stay in ASCII.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace tarn_test {

inline std::wstring Widen(const std::string& text)
{
    if (text.empty())
        return std::wstring();
    int size = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(size, L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], size);
    return wide;
}

inline std::string Narrow(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    int size = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(size, '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &narrow[0], size, nullptr, nullptr);
    return narrow;
}

class TempDir {
public:
    TempDir()
    {
        wchar_t base[MAX_PATH];
        GetTempPathW(MAX_PATH, base);
        static unsigned long counter = 0;
        wchar_t name[MAX_PATH + 64];
        wsprintfW(name, L"%lssetup-test-%lu-%lu-%lu", base, GetCurrentProcessId(), GetTickCount(), ++counter);
        wpath_ = name;
        EXPECT_TRUE(CreateDirectoryW(wpath_.c_str(), nullptr)) << path() << " error " << GetLastError();
    }
    ~TempDir() { RemoveTree(wpath_); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder without a trailing backslash.
    std::string path() const { return Narrow(wpath_); }
    const std::wstring& wpath() const { return wpath_; }
    // The folder with a trailing backslash, the form in which the installer holds folders.
    std::string slash() const { return path() + "\\"; }
    std::wstring wslash() const { return wpath_ + L"\\"; }
    std::string operator/(const std::string& name) const { return path() + "\\" + name; }
    std::wstring operator/(const std::wstring& name) const { return wpath_ + L"\\" + name; }

    // Creates a sub-folder (and its parents) and returns its full path.
    std::string MakeDir(const std::string& relative) const { return Narrow(MakeDir(Widen(relative))); }
    std::wstring MakeDir(const std::wstring& relative) const
    {
        std::wstring full = wpath_;
        size_t start = 0;
        while (start <= relative.size()) {
            size_t end = relative.find(L'\\', start);
            if (end == std::wstring::npos)
                end = relative.size();
            if (end > start) {
                full += L"\\" + relative.substr(start, end - start);
                CreateDirectoryW(full.c_str(), nullptr);
            }
            start = end + 1;
        }
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(full.c_str())) << Narrow(full);
        return full;
    }

    // Writes bytes to a file below the folder and returns its full path.
    std::string WriteFile(const std::string& relative, const std::string& bytes) const
    {
        return Narrow(WriteFile(Widen(relative), bytes));
    }
    std::wstring WriteFile(const std::wstring& relative, const std::string& bytes) const
    {
        std::wstring full = wpath_ + L"\\" + relative;
        HANDLE file = CreateFileW(full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(INVALID_HANDLE_VALUE, file) << Narrow(full);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
            EXPECT_EQ(bytes.size(), written);
            CloseHandle(file);
        }
        return full;
    }

    static bool ReadFile(const std::string& full, std::string* bytes) { return ReadFile(Widen(full), bytes); }
    static bool ReadFile(const std::wstring& full, std::string* bytes)
    {
        HANDLE file = CreateFileW(full.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return false;
        DWORD size = GetFileSize(file, nullptr);
        bytes->assign(size, '\0');
        DWORD got = 0;
        BOOL ok = size == 0 || ::ReadFile(file, &(*bytes)[0], size, &got, nullptr);
        CloseHandle(file);
        return ok && got == size;
    }

    static void RemoveTree(const std::string& folder) { RemoveTree(Widen(folder)); }
    static void RemoveTree(const std::wstring& folder)
    {
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                std::wstring name = found.cFileName;
                if (name == L"." || name == L"..")
                    continue;
                std::wstring full = folder + L"\\" + name;
                SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    RemoveTree(full);
                else
                    DeleteFileW(full.c_str());
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
        SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
        RemoveDirectoryW(folder.c_str());
    }

private:
    std::wstring wpath_;
};

} // namespace tarn_test
