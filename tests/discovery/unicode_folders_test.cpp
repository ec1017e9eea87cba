// Folder names in any script, registered in the registry and in the settings
// file, are offered exactly as they are on disk.
//
// The settings file holds its paths in the system's ANSI code page, so which
// names can stand in it depends on the code page the test runs under (Wine
// takes it from the locale). The test bed sets TARN_CODEPAGE (932 or 1252);
// the test checks that it really runs under that code page and that every
// name of that code page can be written.
#include "host_folders.h"

#include "discovery/discovery.h"
#include "discovery/folder_lists.h"
#include "discovery/probes.h"
#include "discovery/registry_search.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

namespace {

using discovery_test::DiscoveryTest;
using discovery_test::Listed;
using discovery_test::Stored;

struct Name {
    const wchar_t* text;
    bool inWestern;  // representable in code page 1252
    bool inJapanese; // representable in code page 932
};

const Name kNames[] = {
    {L"\u00c9diteur \u00c0 Fl\u00fbte", true, false},
    {L"\u041f\u043b\u0430\u0433\u0438\u043d\u044b", false, true},
    {L"\u0395\u03c0\u03b5\u03ba\u03c4\u03b1\u03c3\u03b7", false, true},
    // The second byte of this character in code page 932 is 0x5C, a backslash.
    {L"\u8868", false, true},
    {L"\u30bd\u30d5\u30c8", false, true},
    {L"\u30a2\u30d7\u30ea", false, true},
    {L"Ed \u8868\u30bd \u041f\u0430\u043f\u043a\u0430", false, true},
    {L"\U0001F3A8 Pinsel", false, false},
};

// The name in the ANSI code page, or false when it has no exact form there.
bool ToAnsi(const std::wstring& text, std::string* bytes)
{
    BOOL usedDefault = FALSE;
    const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, &usedDefault);
    if (size <= 0 || usedDefault)
        return false;
    bytes->assign(size, '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), static_cast<int>(text.size()), &(*bytes)[0], size,
                        nullptr, &usedDefault);
    return !usedDefault && tarn_test::Widen(*bytes) == text;
}

class UnicodeFoldersTest : public DiscoveryTest {};

TEST_F(UnicodeFoldersTest, RegisteredFoldersAreOfferedExactly)
{
    for (const Name& name : kNames) {
        SCOPED_TRACE(Utf8(name.text));
        InitFolderTables();
        RegDeleteTreeW(HKEY_CURRENT_USER, L"software");
        const std::wstring folder = tree.MakeDir(std::wstring(name.text) + L"\\Plug-Ins");
        // The key's name is in the same script.
        SetString(HKEY_CURRENT_USER, std::wstring(L"software\\tarnwick\\") + name.text, L"PlugIns", folder);

        SearchRegistryTree(L"software", L"tarnwick", L"");

        const std::wstring offered = Stored(tree.wpath()) + name.text + L"\\Plug-Ins\\";
        ASSERT_EQ(std::vector<std::wstring>{offered}, Listed());
        wchar_t text[kFolderTextSize];
        ASSERT_TRUE(CandidateListText(CandidateList[0], text));
        EXPECT_EQ(offered + L"Tarnwick\\", std::wstring(text));
    }
}

TEST_F(UnicodeFoldersTest, ProgramFoldersFromCommandLinesAreOfferedExactly)
{
    for (const Name& name : kNames) {
        SCOPED_TRACE(Utf8(name.text));
        InitFolderTables();
        RegDeleteTreeW(HKEY_CLASSES_ROOT, L"PI3.Image");
        const std::wstring program = tree.MakeDir(std::wstring(name.text) + L"\\Pi3");
        tree.MakeDir(std::wstring(name.text) + L"\\Pi3\\Plugin");
        SetString(HKEY_CLASSES_ROOT, L"PI3.Image\\shell\\open\\command", L"", L"\"" + program + L"\\pi3.exe\" \"%1\"");

        wchar_t pathBuffer[kFolderTextSize];
        DiscoverHostFolders(pathBuffer);

        EXPECT_EQ(std::vector<std::wstring>{Stored(tree.wpath()) + name.text + L"\\Pi3\\Plugin\\"}, Listed());
    }
}

TEST_F(UnicodeFoldersTest, SettingsFilePathsInTheAnsiCodePageAreOfferedExactly)
{
    const char* wanted = getenv("TARN_CODEPAGE");
    if (wanted && *wanted) {
        ASSERT_EQ(static_cast<UINT>(atoi(wanted)), GetACP()) << "TARN_CODEPAGE asks for another code page";
    }
    std::string base;
    ASSERT_TRUE(ToAnsi(tree.wpath(), &base));

    int written = 0;
    for (const Name& name : kNames) {
        SCOPED_TRACE(Utf8(name.text));
        std::string bytes;
        const bool representable = ToAnsi(name.text, &bytes);
        if (GetACP() == 1252) {
            EXPECT_EQ(name.inWestern, representable);
        }
        if (GetACP() == 932) {
            EXPECT_EQ(name.inJapanese, representable);
        }
        if (!representable)
            continue;
        ++written;
        InitFolderTables();
        tree.MakeDir(name.text);
        const std::string path = base + "\\" + bytes;
        ASSERT_LT(path.size(), 250u);
        const std::string entry = std::string("\x80", 1) + static_cast<char>(path.size()) + path + std::string(1, '\0');
        const std::wstring file = tree.WriteFile(std::wstring(L"painter.set"), "head" + entry + "tail");

        ScanPainterSettings(file.c_str());

        EXPECT_EQ(std::vector<std::wstring>{Stored(tree.wpath()) + name.text + L"\\"}, Listed());
    }
    RecordProperty("code_page", static_cast<int>(GetACP()));
    RecordProperty("names_written", written);
    if (written == 0)
        GTEST_SKIP() << "no name of the table has an exact form in code page " << GetACP();
}

} // namespace
