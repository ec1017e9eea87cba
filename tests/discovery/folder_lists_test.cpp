// The candidate and exclusion tables and the gate into the candidate list.
#include "host_folders.h"

#include "discovery/folder_lists.h"

#include <gtest/gtest.h>

#include <string.h>
#include <wchar.h>

#include <string>
#include <vector>

namespace {

using discovery_test::CurrentDirectoryGuard;
using discovery_test::HostFolderTree;
using discovery_test::Listed;
using discovery_test::Stored;

// Fixture for the candidate and exclusion tables. Both tables are global, so each test starts from
// a reset. Members are destroyed in reverse order of declaration: directoryGuard puts the current
// directory back before tree removes the folders.
class FolderListsTest : public ::testing::Test {
protected:
    // Without this reset, entries left by an earlier test would show up in Listed() and shift
    // every index checked below.
    void SetUp() override { InitFolderTables(); }

    // AddCandidate works on a caller's buffer of the full size.
    static void Add(const std::wstring& folder)
    {
        wchar_t text[kFolderTextSize];
        lstrcpyW(text, folder.c_str());
        AddCandidate(text);
    }

    HostFolderTree tree;
    CurrentDirectoryGuard directoryGuard;
};

// Each entry is filled with junk and a flag of 7 first. This proves InitFolderTables writes every
// entry itself, instead of the test passing only because globals start zeroed.
TEST_F(FolderListsTest, InitEmptiesBothTablesAndSetsTheMakerFlag)
{
    for (CandidateFolder* table : {CandidateList, ExclusionList})
        for (int i = 0; i < kFolderTableSize; ++i) {
            lstrcpyW(table[i].path, L"junk");
            table[i].useMakerFolder = 7;
        }
    InitFolderTables();
    for (CandidateFolder* table : {CandidateList, ExclusionList})
        for (int i = 0; i < kFolderTableSize; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(L'\0', table[i].path[0]);
            EXPECT_EQ(1, table[i].useMakerFolder);
        }
}

TEST_F(FolderListsTest, AddCandidateStoresTheNormalisedExistingFolder)
{
    tree.MakeDir(L"Editor 7.0\\Plug-ins");
    tree.MakeDir(L"Parent Only");
    tree.MakeDir(L"x\\tarnwick\\plug-ins");
    tree.MakeDir(L"mytarnwick\\plug-ins");
    tree.MakeDir(L"mytarn\\plug-ins\\tarnwick");
    tree.MakeDir(L"Vizuzu Paint\\Plug-Ins");
    tree.MakeDir(L"ed\\tarnwick\\vizuzu");
    tree.MakeDir(L"Cap\\Tarnwick\\Plug-Ins");
    tree.MakeDir(L"Users\\Tarnowski\\Plug-ins");
    tree.MakeDir(L"tarnwickfoo\\plug-ins");
    tree.MakeDir(L"root\\tarnwick");
    // expected is the stored form. Stored() upper-cases each ASCII letter that starts a word and
    // adds a trailing backslash, so "editor 7.0\\plug-ins" is expected back as "Editor
    // 7.0\\Plug-Ins\\". useMakerFolder is the flag the entry must carry.
    struct Case {
        std::wstring input;
        std::wstring expected; // empty: refused
        int useMakerFolder;
    } cases[] = {
        {discovery_test::Lower(tree / L"editor 7.0\\plug-ins"), Stored(tree / L"Editor 7.0\\Plug-Ins"), 1},
        {tree / L"Parent Only\\Plug-Ins", Stored(tree / L"Parent Only"), 1},
        // An earlier install's own sub-folder is cut off...
        {tree / L"x\\tarnwick\\plug-ins", Stored(tree / L"x"), 1},
        // ...in any case, as the folder exists on disk...
        {tree / L"Cap\\Tarnwick\\Plug-Ins", Stored(tree / L"Cap"), 1},
        {tree / L"root\\TARNWICK", Stored(tree / L"root"), 1},
        // ...but only at a whole component of that name.
        {tree / L"mytarnwick\\plug-ins", Stored(tree / L"mytarnwick\\plug-ins"), 1},
        {tree / L"tarnwickfoo\\plug-ins", Stored(tree / L"tarnwickfoo\\plug-ins"), 1},
        {tree / L"Users\\Tarnowski\\Plug-ins", Stored(tree / L"Users\\Tarnowski\\Plug-Ins"), 1},
        // A component that only starts with "tarn" does not hide a later
        // maker folder.
        {tree / L"mytarn\\plug-ins\\tarnwick", Stored(tree / L"mytarn\\plug-ins"), 1},
        {tree / L"Vizuzu Paint\\Plug-Ins", Stored(tree / L"Vizuzu Paint\\Plug-Ins"), 0},
        // "vizuzu" only counts in what is left after the cut.
        {tree / L"ed\\tarnwick\\vizuzu", Stored(tree / L"ed"), 1},
        {tree / L"missing\\plug-ins", L"", 1},
    };
    // Tables are reset for each case, so the one accepted folder is always entry 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        InitFolderTables();
        Add(c.input);
        // A refused folder must leave the table empty, not hold a blank or partial entry.
        if (c.expected.empty()) {
            EXPECT_TRUE(Listed().empty());
            continue;
        }
        ASSERT_EQ(std::vector<std::wstring>{c.expected}, Listed());
        EXPECT_EQ(c.useMakerFolder, CandidateList[0].useMakerFolder);
    }
}

// Three spellings of one folder: as made, lower-case with a trailing backslash, and upper-case
// ASCII. Only the first is listed, in its stored form.
TEST_F(FolderListsTest, AddCandidateRefusesACaseOnlyDuplicate)
{
    std::wstring folder = tree.MakeDir(L"Editor\\Plug-Ins");
    Add(folder);
    Add(discovery_test::Lower(folder) + L"\\");
    std::wstring upper = folder;
    for (wchar_t& c : upper)
        if (c >= L'a' && c <= L'z')
            c = static_cast<wchar_t>(c - L'a' + L'A');
    Add(upper);
    EXPECT_EQ(std::vector<std::wstring>{Stored(folder)}, Listed());
}

// What a search knew of the folder's editor stays with it; a folder found
// again adds a program its entry lacks, and its registry view to the
// entry's, so that a folder found in both views has both.
TEST_F(FolderListsTest, AddCandidateKeepsTheEvidenceAndMergesItForAFolderFoundAgain)
{
    const std::wstring folder = tree.MakeDir(L"Editor\\Plug-Ins");
    const std::wstring first = tree / std::wstring(L"Editor\\first.exe");
    const std::wstring second = tree / std::wstring(L"Editor\\second.exe");
    // first and again are the evidence handed to the two AddCandidate calls for the same folder.
    // program and view are what entry 0 must hold afterwards. For example, views 32-bit then
    // 64-bit give both flags ORed together.
    const struct {
        const char* what;
        FolderEvidence first;
        FolderEvidence again;
        std::wstring program;
        REGSAM view;
    } cases[] = {
        {"once, without evidence", {nullptr, 0}, {nullptr, 0}, L"", 0},
        {"the first program stays", {first.c_str(), KEY_WOW64_32KEY}, {second.c_str(), KEY_WOW64_32KEY}, first,
         KEY_WOW64_32KEY},
        {"a program found later", {nullptr, 0}, {second.c_str(), KEY_WOW64_64KEY}, second, KEY_WOW64_64KEY},
        {"both views", {nullptr, KEY_WOW64_32KEY}, {nullptr, KEY_WOW64_64KEY}, L"",
         KEY_WOW64_32KEY | KEY_WOW64_64KEY},
        {"the user's keys add no view", {nullptr, KEY_WOW64_64KEY}, {nullptr, 0}, L"", KEY_WOW64_64KEY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InitFolderTables();
        // The buffer is filled by hand here, because the Add helper passes no evidence.
        wchar_t text[kFolderTextSize];
        lstrcpyW(text, folder.c_str());
        AddCandidate(text, &c.first);
        // The same folder in another spelling.
        lstrcpyW(text, (discovery_test::Lower(folder) + L"\\").c_str());
        AddCandidate(text, &c.again);
        ASSERT_EQ(std::vector<std::wstring>{Stored(folder)}, Listed());
        EXPECT_EQ(tarn_test::Narrow(c.program), tarn_test::Narrow(CandidateList[0].program));
        // The views are combined as flags, so a second search from the user's keys (view 0) leaves
        // the first view unchanged.
        EXPECT_EQ(c.view, CandidateList[0].registryView);
        // Entry 1 staying blank shows the second call merged into entry 0 instead of appending a
        // new entry.
        EXPECT_EQ(0u, CandidateList[1].registryView);
        EXPECT_EQ(L'\0', CandidateList[1].program[0]);
    }
}

TEST_F(FolderListsTest, AddCandidateKeepsTwentyFoldersInOrderOfArrival)
{
    std::vector<std::wstring> expected;
    // Folders are made in reverse name order: i=0 gives "Ed20", and i=20 gives "Ed00". A list
    // sorted by name would fail this, so only arrival order passes. The 21st folder is expected
    // not to be listed.
    for (int i = 0; i < 21; ++i) {
        wchar_t name[16];
        wsprintfW(name, L"Ed%02d", 20 - i);
        std::wstring folder = tree.MakeDir(name);
        Add(folder);
        if (i < 20)
            expected.push_back(Stored(folder));
    }
    EXPECT_EQ(expected, Listed());
}

// None of these inputs is a full drive path: two are relative to the drive ("C:Ed1"), one is
// relative to the root, and one has a digit where the drive letter goes. With the current
// directory in the tree, each one would reach the existing Ed1, so any refusal comes from the form
// of the path.
TEST_F(FolderListsTest, AddCandidateRefusesAnythingButADrivePath)
{
    tree.MakeDir(L"Ed1");
    ASSERT_TRUE(SetCurrentDirectoryW(tree.wpath().c_str()));
    const std::wstring drive = tree.wpath().substr(0, 2); // e.g. "C:"
    ASSERT_EQ(L':', drive[1]);
    for (const std::wstring& input : {drive + L"Ed1", drive + L"Ed1\\", L"\\" + tree.wpath().substr(2) + L"\\Ed1",
                                      L"1" + tree.wpath().substr(1) + L"\\Ed1"}) {
        SCOPED_TRACE(input);
        InitFolderTables();
        // The current directory is set again for each input, because AddCandidate's walk up to an
        // existing folder can change it.
        ASSERT_TRUE(SetCurrentDirectoryW(tree.wpath().c_str()));
        Add(input);
        EXPECT_TRUE(Listed().empty());
    }
}

TEST_F(FolderListsTest, FoldersInAnyScriptAreListedAsTheyAreOnDisk)
{
    // Stored() is applied only to the tree's ASCII path. The listed tail is spelled out because
    // non-ASCII names keep the case they have on disk, while an ASCII "Plug-ins" still comes back
    // as "Plug-Ins". The Greek case adds a missing "Plug-Ins" below an existing folder and expects
    // the existing folder.
    struct Case {
        const wchar_t* folder; // created below the tree
        const wchar_t* added;  // the text handed in, below the tree
        const wchar_t* listed; // expected, below the tree
    } cases[] = {
        {L"\u00c9diteur \u00e9t\u00e9\\Plug-ins", L"\u00c9diteur \u00e9t\u00e9\\Plug-ins",
         L"\u00c9diteur \u00e9t\u00e9\\Plug-Ins\\"},
        {L"Ed2\\\u041f\u043b\u0430\u0433\u0438\u043d\u044b", L"Ed2\\\u041f\u043b\u0430\u0433\u0438\u043d\u044b",
         L"Ed2\\\u041f\u043b\u0430\u0433\u0438\u043d\u044b\\"},
        {L"\u0395\u03c0\u03b5\u03be\u03b5\u03c1\u03b3\u03b1\u03c3\u03c4\u03ae\u03c2",
         L"\u0395\u03c0\u03b5\u03be\u03b5\u03c1\u03b3\u03b1\u03c3\u03c4\u03ae\u03c2\\Plug-Ins",
         L"\u0395\u03c0\u03b5\u03be\u03b5\u03c1\u03b3\u03b1\u03c3\u03c4\u03ae\u03c2\\"},
        {L"Ed3\\\u8868", L"Ed3\\\u8868", L"Ed3\\\u8868\\"},
        {L"\u30a2\u30d7\u30ea\\Plug-ins", L"\u30a2\u30d7\u30ea\\plug-ins", L"\u30a2\u30d7\u30ea\\Plug-Ins\\"},
        {L"\u30bd\u30d5\u30c8", L"\u30bd\u30d5\u30c8", L"\u30bd\u30d5\u30c8\\"},
        {L"Ed4\\\U0001F3A8 Brushes", L"Ed4\\\U0001F3A8 Brushes", L"Ed4\\\U0001F3A8 Brushes\\"},
        // A maker folder in a Cyrillic editor's folder is still cut off.
        {L"\u0420\u0435\u0434\\Tarnwick", L"\u0420\u0435\u0434\\TARNWICK", L"\u0420\u0435\u0434\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.added);
        InitFolderTables();
        // The tree is not cleared between cases. Each case makes differently named folders, so
        // earlier ones do not interfere.
        tree.MakeDir(std::wstring(c.folder));
        Add(tree / std::wstring(c.added));
        EXPECT_EQ(std::vector<std::wstring>{Stored(tree.wpath()) + c.listed}, Listed());
    }
}

TEST_F(FolderListsTest, ACaseOnlyDuplicateInAnotherScriptIsRefused)
{
    const std::wstring folder = tree.MakeDir(L"\u041f\u043b\u0430\u0433\u0438\u043d\u044b");
    const std::wstring upper = tree / std::wstring(L"\u041f\u041b\u0410\u0413\u0418\u041d\u042b");
    // A file system that ignores case only for ASCII would treat the upper-case Cyrillic spelling
    // as a different, missing folder. The test would then prove nothing.
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(upper.c_str())) << "the file system ignores case here";
    Add(folder);
    Add(upper);
    EXPECT_EQ(std::vector<std::wstring>{Stored(tree.wpath()) + L"\u041f\u043b\u0430\u0433\u0438\u043d\u044b\\"},
              Listed());
}

TEST_F(FolderListsTest, TheMakerFolderNameDecidesTheCutAndTheOfferedText)
{
    // The maker folder name is global. The guard restores "Tarnwick" even when an assertion ends
    // the test early.
    struct MakerNameGuard {
        ~MakerNameGuard() { SetMakerFolderName(L"Tarnwick"); }
    } guard;
    EXPECT_STREQ(L"Tarnwick", MakerFolderName());
    SetMakerFolderName(L"\u00d6lwerk");
    // Refused names leave the name as it was.
    for (const wchar_t* refused : {L"", L"a\\b", L"1234567890123456789012345678901234567890123456789012345678901234x"})
        SetMakerFolderName(refused);
    EXPECT_STREQ(L"\u00d6lwerk", MakerFolderName());

    tree.MakeDir(L"Ed\\\u00d6LWERK\\Plug-Ins");
    tree.MakeDir(L"Other\\Tarnwick");
    // Disk holds "ÖLWERK" but the text gives "ölwerk". The cut still happens, so the name is
    // matched without regard to case beyond ASCII. "Other\\Tarnwick" is kept whole because
    // "Tarnwick" is no longer the maker name.
    Add(tree / std::wstring(L"Ed\\\u00f6lwerk\\Plug-Ins"));
    Add(tree / std::wstring(L"Other\\Tarnwick"));
    ASSERT_EQ((std::vector<std::wstring>{Stored(tree / L"Ed"), Stored(tree / L"Other\\Tarnwick")}), Listed());

    wchar_t out[kFolderTextSize];
    // The offered text appends the name as set ("Ölwerk"), not as spelled on disk ("ÖLWERK").
    ASSERT_TRUE(CandidateListText(CandidateList[0], out));
    EXPECT_EQ(Stored(tree / L"Ed") + L"\u00d6lwerk\\", std::wstring(out));
}

TEST_F(FolderListsTest, AddExclusionAppendsEveryKeyUntilTheTableIsFull)
{
    // Duplicate keys are not merged here, unlike candidates: both copies take an entry.
    AddExclusion(L"Glimora");
    AddExclusion(L"Glimora");
    EXPECT_STREQ(L"Glimora", ExclusionList[0].path);
    EXPECT_STREQ(L"Glimora", ExclusionList[1].path);
    EXPECT_EQ(L'\0', ExclusionList[2].path[0]);

    // A key that does not fit an entry is dropped, not cut short.
    AddExclusion(std::wstring(kFolderTextSize, L'k').c_str());
    EXPECT_EQ(L'\0', ExclusionList[2].path[0]);

    // These calls fill entries 2 to the end. "Dropped" then finds no free entry and overwrites
    // none.
    for (int i = 2; i < kFolderTableSize; ++i)
        AddExclusion(L"Other");
    AddExclusion(L"Dropped");
    for (int i = 2; i < kFolderTableSize; ++i)
        EXPECT_STREQ(L"Other", ExclusionList[i].path) << i;
    EXPECT_EQ(L'\0', CandidateList[0].path[0]) << "the candidate table is a different table";
}

TEST(CandidateListTextTest, AppendsTheMakerFolderOnlyWhenItFits)
{
    struct Case {
        std::wstring path;
        int useMakerFolder;
        bool fits;
        std::wstring expected;
    } cases[] = {
        {L"C:\\Editor\\Plug-Ins\\", 1, true, L"C:\\Editor\\Plug-Ins\\Tarnwick\\"},
        {L"C:\\Vizuzu\\", 0, true, L"C:\\Vizuzu\\"},
        {std::wstring(389, L'a') + L"\\", 1, true, std::wstring(389, L'a') + L"\\Tarnwick\\"},
        {std::wstring(390, L'a') + L"\\", 1, false, L""},
        {std::wstring(398, L'a') + L"\\", 1, false, L""},
        {std::wstring(398, L'a') + L"\\", 0, true, std::wstring(398, L'a') + L"\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.size());
        CandidateFolder entry;
        lstrcpyW(entry.path, c.path.c_str());
        entry.useMakerFolder = c.useMakerFolder;
        // The output buffer is larger than kFolderTextSize and filled with 0xCC bytes, so each
        // unwritten wchar_t reads 0xCCCC. The loop below finds any write past the terminator.
        wchar_t out[kFolderTextSize + 32];
        memset(out, 0xCC, sizeof out);
        EXPECT_EQ(c.fits, CandidateListText(entry, out));
        EXPECT_EQ(c.expected, std::wstring(out));
        for (size_t i = wcslen(out) + 1; i < sizeof out / sizeof out[0]; ++i)
            ASSERT_EQ(0xCCCC, out[i]) << "written at " << i;
    }
}

} // namespace
