#pragma once
// A fresh folder under the system's temporary folder, removed with all its
// contents at the end of the test. Read-only attributes are cleared first so
// that tests which make a folder unwritable still clean up. Its name holds
// neither "tarn" nor "vizuzu", which discovery treats specially in any folder
// path, so the folder can serve as an editor's folder in discovery tests.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace tarn_test {

class TempDir {
public:
    TempDir()
    {
        char base[MAX_PATH];
        GetTempPathA(MAX_PATH, base);
        static unsigned long counter = 0;
        char name[MAX_PATH + 64];
        wsprintfA(name, "%ssetup-test-%lu-%lu-%lu", base, GetCurrentProcessId(), GetTickCount(), ++counter);
        path_ = name;
        EXPECT_TRUE(CreateDirectoryA(path_.c_str(), nullptr)) << path_ << " error " << GetLastError();
    }
    ~TempDir() { RemoveTree(path_); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder without a trailing backslash.
    const std::string& path() const { return path_; }
    // The folder with a trailing backslash, the form in which the installer holds folders.
    std::string slash() const { return path_ + "\\"; }
    std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

    // Creates a sub-folder (and its parents) and returns its full path.
    std::string MakeDir(const std::string& relative) const
    {
        std::string full = path_;
        size_t start = 0;
        while (start <= relative.size()) {
            size_t end = relative.find('\\', start);
            if (end == std::string::npos)
                end = relative.size();
            if (end > start) {
                full += "\\" + relative.substr(start, end - start);
                CreateDirectoryA(full.c_str(), nullptr);
            }
            start = end + 1;
        }
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(full.c_str())) << full;
        return full;
    }

    // Writes bytes to a file below the folder and returns its full path.
    std::string WriteFile(const std::string& relative, const std::string& bytes) const
    {
        std::string full = path_ + "\\" + relative;
        HANDLE file = CreateFileA(full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(INVALID_HANDLE_VALUE, file) << full;
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
            EXPECT_EQ(bytes.size(), written);
            CloseHandle(file);
        }
        return full;
    }

    static bool ReadFile(const std::string& full, std::string* bytes)
    {
        HANDLE file = CreateFileA(full.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return false;
        DWORD size = GetFileSize(file, nullptr);
        bytes->assign(size, '\0');
        DWORD got = 0;
        BOOL ok = size == 0 || ::ReadFile(file, &(*bytes)[0], size, &got, nullptr);
        CloseHandle(file);
        return ok && got == size;
    }

    static void RemoveTree(const std::string& folder)
    {
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                std::string name = found.cFileName;
                if (name == "." || name == "..")
                    continue;
                std::string full = folder + "\\" + name;
                SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    RemoveTree(full);
                else
                    DeleteFileA(full.c_str());
            } while (FindNextFileA(search, &found));
            FindClose(search);
        }
        SetFileAttributesA(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
        RemoveDirectoryA(folder.c_str());
    }

private:
    std::string path_;
};

} // namespace tarn_test
