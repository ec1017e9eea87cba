#pragma once
// Helpers for the discovery tests: the form in which discovery stores a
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

// Discovery tests build editors' folders in a TempDir, whose path holds no
// component named like the maker's folder, where discovery would cut.
using HostFolderTree = tarn_test::TempDir;

inline std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text)
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    return text;
}

// The text under which discovery lists an existing ASCII folder: every letter
// that starts a word upper-case, every other letter lower-case, and a
// trailing backslash. Written independently of the code under test.
inline std::wstring Stored(const std::wstring& folder)
{
    std::wstring text = Lower(folder);
    auto isLetter = [](wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); };
    for (size_t i = 0; i < text.size(); ++i)
        if ((i == 0 || !isLetter(text[i - 1])) && text[i] >= L'a' && text[i] <= L'z')
            text[i] = static_cast<wchar_t>(text[i] - L'a' + L'A');
    if (text.empty() || text.back() != L'\\')
        text += L'\\';
    return text;
}

// The CandidateList's texts in order, up to the first free entry.
inline std::vector<std::wstring> Listed()
{
    std::vector<std::wstring> texts;
    for (const CandidateFolder& entry : CandidateList) {
        if (entry.path[0] == L'\0')
            break;
        texts.push_back(entry.path);
    }
    return texts;
}

// Keeps the current directory across a test.
class CurrentDirectoryGuard {
public:
    CurrentDirectoryGuard() { GetCurrentDirectoryW(MAX_PATH, saved_); }
    ~CurrentDirectoryGuard() { SetCurrentDirectoryW(saved_); }
    CurrentDirectoryGuard(const CurrentDirectoryGuard&) = delete;
    CurrentDirectoryGuard& operator=(const CurrentDirectoryGuard&) = delete;

private:
    wchar_t saved_[MAX_PATH];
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
