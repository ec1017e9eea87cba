#pragma once
// Helpers for the discovery tests: a folder tree whose path holds no "\tarn"
// (discovery cuts every path at the maker's folder name, and the shared
// TempDir's names begin with it), the form in which discovery stores a
// folder, and a fixture that restores the current directory, which the walk
// up to an existing folder changes.
#include "registry_sandbox.h"
#include "temp_dir.h"

#include "discovery/folder_lists.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace discovery_test {

class HostFolderTree {
public:
    HostFolderTree()
    {
        char base[MAX_PATH];
        GetTempPathA(MAX_PATH, base);
        static unsigned long counter = 0;
        char name[MAX_PATH + 64];
        wsprintfA(name, "%shostdirs-%lu-%lu-%lu", base, GetCurrentProcessId(), GetTickCount(), ++counter);
        path_ = name;
        EXPECT_TRUE(CreateDirectoryA(path_.c_str(), nullptr)) << path_ << " error " << GetLastError();
        EXPECT_EQ(std::string::npos, Lower(path_).find("\\tarn")) << "temporary folder unusable: " << path_;
    }
    ~HostFolderTree() { tarn_test::TempDir::RemoveTree(path_); }
    HostFolderTree(const HostFolderTree&) = delete;
    HostFolderTree& operator=(const HostFolderTree&) = delete;

    // Without a trailing backslash.
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& relative) const { return path_ + "\\" + relative; }

    // Creates a folder (with its parents) below the tree; returns its full path.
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

    static std::string Lower(std::string text)
    {
        for (char& c : text)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return text;
    }

private:
    std::string path_;
};

// The text under which discovery lists an existing ASCII folder: every letter
// that starts a word upper-case, every other letter lower-case, and a
// trailing backslash. Written independently of the code under test.
inline std::string Stored(const std::string& folder)
{
    std::string text = HostFolderTree::Lower(folder);
    auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    for (size_t i = 0; i < text.size(); ++i)
        if ((i == 0 || !isLetter(text[i - 1])) && text[i] >= 'a' && text[i] <= 'z')
            text[i] = static_cast<char>(text[i] - 'a' + 'A');
    if (text.empty() || text.back() != '\\')
        text += '\\';
    return text;
}

// The CandidateList's texts in order, up to the first free entry.
inline std::vector<std::string> Listed()
{
    std::vector<std::string> texts;
    for (const CandidateFolder& entry : CandidateList) {
        if (entry.path[0] == '\0')
            break;
        texts.push_back(entry.path);
    }
    return texts;
}

// Keeps the current directory across a test.
class CurrentDirectoryGuard {
public:
    CurrentDirectoryGuard() { GetCurrentDirectoryA(MAX_PATH, saved_); }
    ~CurrentDirectoryGuard() { SetCurrentDirectoryA(saved_); }
    CurrentDirectoryGuard(const CurrentDirectoryGuard&) = delete;
    CurrentDirectoryGuard& operator=(const CurrentDirectoryGuard&) = delete;

private:
    char saved_[MAX_PATH];
};

// A private registry, empty folder tables and a folder tree for each test.
// Members are destroyed in reverse order: the current directory goes back
// before the tree is removed.
class DiscoveryTest : public tarn_test::RegistrySandbox {
protected:
    void SetUp() override
    {
        tarn_test::RegistrySandbox::SetUp();
        InitFolderTables();
    }

    HostFolderTree tree;
    CurrentDirectoryGuard directoryGuard;
};

} // namespace discovery_test
