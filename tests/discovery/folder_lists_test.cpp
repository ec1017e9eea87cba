// The candidate and exclusion tables and the gate into the candidate list.
#include "host_folders.h"

#include "discovery/folder_lists.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

namespace {

using discovery_test::CurrentDirectoryGuard;
using discovery_test::HostFolderTree;
using discovery_test::Listed;
using discovery_test::Stored;

class FolderListsTest : public ::testing::Test {
protected:
    void SetUp() override { InitFolderTables(); }

    // AddCandidate works on a caller's buffer of the full size.
    static void Add(const std::string& folder)
    {
        char text[kFolderTextSize];
        lstrcpyA(text, folder.c_str());
        AddCandidate(text);
    }

    HostFolderTree tree;
    CurrentDirectoryGuard directoryGuard;
};

TEST_F(FolderListsTest, InitEmptiesBothTablesAndSetsTheMakerFlag)
{
    for (CandidateFolder* table : {CandidateList, ExclusionList})
        for (int i = 0; i < kFolderTableSize; ++i) {
            lstrcpyA(table[i].path, "junk");
            table[i].useMakerFolder = 7;
        }
    InitFolderTables();
    for (CandidateFolder* table : {CandidateList, ExclusionList})
        for (int i = 0; i < kFolderTableSize; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ('\0', table[i].path[0]);
            EXPECT_EQ(1, table[i].useMakerFolder);
        }
}

TEST_F(FolderListsTest, AddCandidateStoresTheNormalisedExistingFolder)
{
    tree.MakeDir("Editor 7.0\\Plug-ins");
    tree.MakeDir("Parent Only");
    tree.MakeDir("x\\tarnwick\\plug-ins");
    tree.MakeDir("mytarnwick\\plug-ins");
    tree.MakeDir("mytarn\\plug-ins\\tarnwick");
    tree.MakeDir("Vizuzu Paint\\Plug-Ins");
    tree.MakeDir("ed\\tarnwick\\vizuzu");
    struct Case {
        std::string input;
        std::string expected; // empty: refused
        int useMakerFolder;
    } cases[] = {
        {discovery_test::Lower(tree / "editor 7.0\\plug-ins"), Stored(tree / "Editor 7.0\\Plug-Ins"), 1},
        {tree / "Parent Only\\Plug-Ins", Stored(tree / "Parent Only"), 1},
        // An earlier install's own sub-folder is cut off...
        {tree / "x\\tarnwick\\plug-ins", Stored(tree / "x"), 1},
        // ...but only where the name starts a component.
        {tree / "mytarnwick\\plug-ins", Stored(tree / "mytarnwick\\plug-ins"), 1},
        // Only the first "tarn" is looked at: a later one that starts a
        // component is not cut either.
        {tree / "mytarn\\plug-ins\\tarnwick", Stored(tree / "mytarn\\plug-ins\\tarnwick"), 1},
        {tree / "Vizuzu Paint\\Plug-Ins", Stored(tree / "Vizuzu Paint\\Plug-Ins"), 0},
        // "vizuzu" only counts in what is left after the cut.
        {tree / "ed\\tarnwick\\vizuzu", Stored(tree / "ed"), 1},
        {tree / "missing\\plug-ins", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        InitFolderTables();
        Add(c.input);
        if (c.expected.empty()) {
            EXPECT_TRUE(Listed().empty());
            continue;
        }
        ASSERT_EQ(std::vector<std::string>{c.expected}, Listed());
        EXPECT_EQ(c.useMakerFolder, CandidateList[0].useMakerFolder);
    }
}

TEST_F(FolderListsTest, AddCandidateRefusesACaseOnlyDuplicate)
{
    std::string folder = tree.MakeDir("Editor\\Plug-Ins");
    Add(folder);
    Add(discovery_test::Lower(folder) + "\\");
    std::string upper = folder;
    for (char& c : upper)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    Add(upper);
    EXPECT_EQ(std::vector<std::string>{Stored(folder)}, Listed());
}

TEST_F(FolderListsTest, AddCandidateKeepsTwentyFoldersInOrderOfArrival)
{
    std::vector<std::string> expected;
    for (int i = 0; i < 21; ++i) {
        char name[16];
        wsprintfA(name, "Ed%02d", 20 - i);
        std::string folder = tree.MakeDir(name);
        Add(folder);
        if (i < 20)
            expected.push_back(Stored(folder));
    }
    EXPECT_EQ(expected, Listed());
}

TEST_F(FolderListsTest, AddExclusionAppendsEveryKeyUntilTheTableIsFull)
{
    AddExclusion("Glimora");
    AddExclusion("Glimora");
    EXPECT_STREQ("Glimora", ExclusionList[0].path);
    EXPECT_STREQ("Glimora", ExclusionList[1].path);
    EXPECT_EQ('\0', ExclusionList[2].path[0]);

    // A key that does not fit an entry is dropped, not cut short.
    AddExclusion(std::string(kFolderTextSize, 'k').c_str());
    EXPECT_EQ('\0', ExclusionList[2].path[0]);

    for (int i = 2; i < kFolderTableSize; ++i)
        AddExclusion("Other");
    AddExclusion("Dropped");
    for (int i = 2; i < kFolderTableSize; ++i)
        EXPECT_STREQ("Other", ExclusionList[i].path) << i;
    EXPECT_EQ('\0', CandidateList[0].path[0]) << "the candidate table is a different table";
}

TEST(CandidateListTextTest, AppendsTheMakerFolderOnlyWhenItFits)
{
    struct Case {
        std::string path;
        int useMakerFolder;
        bool fits;
        std::string expected;
    } cases[] = {
        {"C:\\Editor\\Plug-Ins\\", 1, true, "C:\\Editor\\Plug-Ins\\Tarnwick\\"},
        {"C:\\Vizuzu\\", 0, true, "C:\\Vizuzu\\"},
        {std::string(389, 'a') + "\\", 1, true, std::string(389, 'a') + "\\Tarnwick\\"},
        {std::string(390, 'a') + "\\", 1, false, ""},
        {std::string(398, 'a') + "\\", 1, false, ""},
        {std::string(398, 'a') + "\\", 0, true, std::string(398, 'a') + "\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.size());
        CandidateFolder entry;
        lstrcpyA(entry.path, c.path.c_str());
        entry.useMakerFolder = c.useMakerFolder;
        char out[kFolderTextSize + 32];
        memset(out, 0xCC, sizeof out);
        EXPECT_EQ(c.fits, CandidateListText(entry, out));
        EXPECT_EQ(c.expected, std::string(out));
        for (size_t i = strlen(out) + 1; i < sizeof out; ++i)
            ASSERT_EQ(0xCC, static_cast<unsigned char>(out[i])) << "written at " << i;
    }
}

} // namespace
