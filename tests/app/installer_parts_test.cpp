// The installer dialog's parts that run without the dialog: the folder-list
// rules on a real combo box, the layout, the failure message.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/folder_list.h"
#include "app/installer_dialog.h"
#include "app/layout.h"
#include "discovery/folder_lists.h"

namespace {

// A drop-down list like the installer's, in a hidden window of this process.
class FolderListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitFolderTables();
        owner_ = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 500, 300, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, owner_);
        list_ = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 400, 200, owner_, nullptr,
                                nullptr, nullptr);
        ASSERT_NE(nullptr, list_);
        memset(buffer_, 0xCC, sizeof buffer_);
    }
    void TearDown() override
    {
        DestroyWindow(owner_);
        InitFolderTables();
    }

    std::vector<std::string> Entries()
    {
        std::vector<std::string> entries;
        LRESULT count = SendMessageA(list_, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            std::vector<char> text(SendMessageA(list_, CB_GETLBTEXTLEN, i, 0) + 1, '\0');
            SendMessageA(list_, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()));
            entries.push_back(text.data());
        }
        return entries;
    }

    static void SetCandidate(int index, const std::string& path, int useMakerFolder)
    {
        ASSERT_LT(path.size(), sizeof CandidateList[index].path);
        lstrcpyA(CandidateList[index].path, path.c_str());
        CandidateList[index].useMakerFolder = useMakerFolder;
    }

    void AddEntry(const std::string& text)
    {
        ASSERT_GE(SendMessageA(list_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())), 0);
    }

    bool BufferUntouched() const
    {
        for (unsigned char c : buffer_)
            if (c != 0xCC)
                return false;
        return true;
    }

    HWND owner_ = nullptr;
    HWND list_ = nullptr;
    char buffer_[FolderTextSize + 16];
};

TEST_F(FolderListTest, ListsCandidatesWithMakerFolderThenBrowseEntry)
{
    SetCandidate(0, "C:\\Editor\\Plug-Ins\\", 1);
    SetCandidate(1, "D:\\Vizuzu\\Plugins\\", 0);
    // Exactly 399 characters with "Tarnwick\" appended: still listed.
    SetCandidate(2, "E:\\" + std::string(386, 'a') + "\\", 1);
    // One more character would not fit: left out, not cut.
    SetCandidate(3, "F:\\" + std::string(387, 'b') + "\\", 1);
    SetCandidate(4, "G:\\" + std::string(395, 'c') + "\\", 0);
    SetCandidate(5, "H:\\Last\\", 1);

    int added = FillFolderList(list_, buffer_);

    EXPECT_EQ(5, added);
    std::vector<std::string> expected = {"C:\\Editor\\Plug-Ins\\Tarnwick\\", "D:\\Vizuzu\\Plugins\\",
                                         CandidateList[2].path + std::string("Tarnwick\\"), CandidateList[4].path,
                                         "H:\\Last\\Tarnwick\\", BrowseEntryText};
    EXPECT_EQ(399u, expected[2].size());
    EXPECT_EQ(expected, Entries());
    EXPECT_STREQ("H:\\Last\\Tarnwick\\", buffer_);
}

TEST_F(FolderListTest, StopsAtTheFirstFreeEntryAndAtTwenty)
{
    SetCandidate(0, "C:\\A\\", 1);
    SetCandidate(2, "C:\\C\\", 1); // after the free entry 1: not listed
    EXPECT_EQ(1, FillFolderList(list_, buffer_));
    EXPECT_EQ((std::vector<std::string>{"C:\\A\\Tarnwick\\", BrowseEntryText}), Entries());

    SendMessageA(list_, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < 20; ++i)
        SetCandidate(i, "C:\\Folder" + std::to_string(i) + "\\", 0);
    EXPECT_EQ(20, FillFolderList(list_, buffer_));
    std::vector<std::string> entries = Entries();
    ASSERT_EQ(21u, entries.size());
    EXPECT_EQ("C:\\Folder19\\", entries[19]);
    EXPECT_EQ(BrowseEntryText, entries[20]);
}

TEST_F(FolderListTest, NoCandidatesGivesOnlyTheBrowseEntry)
{
    EXPECT_EQ(0, FillFolderList(list_, buffer_));
    EXPECT_EQ(std::vector<std::string>{BrowseEntryText}, Entries());
}

TEST_F(FolderListTest, BrowsedFolderStandsAboveBrowseEntryAndReplacesTheEarlierOne)
{
    SetCandidate(0, "C:\\A\\", 1);
    SetCandidate(1, "C:\\B\\", 1);
    int candidates = FillFolderList(list_, buffer_);
    int browsed = 0;

    ASSERT_TRUE(PlaceBrowsedFolder(list_, candidates, &browsed, "D:\\First\\"));
    EXPECT_EQ(1, browsed);
    EXPECT_EQ(2, SendMessageA(list_, CB_GETCURSEL, 0, 0));

    ASSERT_TRUE(PlaceBrowsedFolder(list_, candidates, &browsed, "D:\\Second\\"));
    EXPECT_EQ(1, browsed);
    EXPECT_EQ(2, SendMessageA(list_, CB_GETCURSEL, 0, 0));
    EXPECT_EQ((std::vector<std::string>{"C:\\A\\Tarnwick\\", "C:\\B\\Tarnwick\\", "D:\\Second\\", BrowseEntryText}),
              Entries());

    std::string tooLong = "D:\\" + std::string(400, 'z') + "\\";
    EXPECT_FALSE(PlaceBrowsedFolder(list_, candidates, &browsed, tooLong.c_str()));
    EXPECT_EQ(4, SendMessageA(list_, CB_GETCOUNT, 0, 0));
}

TEST_F(FolderListTest, ReadsTheSelectedTextOnlyWhenItFits)
{
    const std::string fits = "C:\\" + std::string(395, 'f') + "\\";  // 399 characters
    const std::string tooLong = fits + "g";                           // 400 characters
    AddEntry(fits);
    AddEntry(tooLong);

    // Nothing selected yet.
    EXPECT_FALSE(ReadSelectedFolder(list_, buffer_));
    EXPECT_TRUE(BufferUntouched());

    SendMessageA(list_, CB_SETCURSEL, 1, 0);
    EXPECT_FALSE(ReadSelectedFolder(list_, buffer_));
    EXPECT_TRUE(BufferUntouched()) << "a text that does not fit was written";

    SendMessageA(list_, CB_SETCURSEL, 0, 0);
    ASSERT_TRUE(ReadSelectedFolder(list_, buffer_));
    EXPECT_EQ(fits, std::string(buffer_));
    for (size_t i = fits.size() + 1; i < sizeof buffer_; ++i)
        ASSERT_EQ(0xCC, static_cast<unsigned char>(buffer_[i])) << "written past the text at " << i;
}

TEST(ComputeLayout, FollowsTheBackgroundSize)
{
    InstallerLayout l = ComputeLayout(500, 292);
    EXPECT_EQ(469, l.listWidth);
    EXPECT_EQ(20, l.selectionText.x);
    EXPECT_EQ(206, l.selectionText.y);
    EXPECT_EQ(16, l.folderList.left);
    EXPECT_EQ(232, l.folderList.top);
    EXPECT_EQ(485, l.folderList.right);
    EXPECT_EQ(242, l.folderList.bottom);
    EXPECT_EQ(20, l.statusRect.left);
    EXPECT_EQ(273, l.statusRect.top);
    EXPECT_EQ(355, l.statusRect.right);
    EXPECT_EQ(293, l.statusRect.bottom);
    EXPECT_EQ(437, l.exitButton.x);
    EXPECT_EQ(375, l.beginButton.x);
    EXPECT_EQ(435, l.finishButton.x);
    EXPECT_EQ(271, l.exitButton.y);
    EXPECT_EQ(271, l.beginButton.y);
    EXPECT_EQ(271, l.finishButton.y);

    InstallerLayout small = ComputeLayout(300, 200);
    EXPECT_EQ(269, small.listWidth);
    EXPECT_EQ(140, small.folderList.top);
    EXPECT_EQ(155, small.statusRect.right);
    EXPECT_EQ(237, small.exitButton.x);
    EXPECT_EQ(179, small.beginButton.y);
}

TEST(DescribeInstallFailure, NamesFileFolderAndSystemReason)
{
    char reason[512] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_SHARING_VIOLATION, 0,
                   reason, sizeof reason, nullptr);
    std::string reasonText = reason;
    reasonText = reasonText.substr(0, reasonText.find_last_not_of("\r\n ") + 1);
    ASSERT_FALSE(reasonText.empty());

    char text[1400];
    memset(text, 0xCC, sizeof text);
    DescribeInstallFailure("SwirlenGlimoraDemo.8bf", "C:\\Editor\\Plug-Ins\\Tarnwick\\", ERROR_SHARING_VIOLATION,
                           text, sizeof text);
    std::string shown = text;
    EXPECT_NE(std::string::npos, shown.find("SwirlenGlimoraDemo.8bf")) << shown;
    EXPECT_NE(std::string::npos, shown.find("C:\\Editor\\Plug-Ins\\Tarnwick\\")) << shown;
    EXPECT_NE(std::string::npos, shown.find(reasonText)) << shown;

    // A code the system has no text for still gives a reason, and a small
    // buffer is never overrun.
    DescribeInstallFailure("a.8bf", "C:\\F\\", 0x2FFFFFFF, text, sizeof text);
    EXPECT_NE(std::string::npos, std::string(text).find("805306367")) << text;
    memset(text, 0xCC, sizeof text);
    DescribeInstallFailure("a.8bf", "C:\\F\\", ERROR_ACCESS_DENIED, text, 20);
    EXPECT_EQ(19u, strlen(text));
    EXPECT_EQ(0xCC, static_cast<unsigned char>(text[20]));
}

} // namespace
