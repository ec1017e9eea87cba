// The installer dialog's parts that run without the dialog: the folder-list
// rules on a real combo box, the layout, the failure message.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "app/build_choice.h"
#include "app/window/folder_list.h"
#include "app/install_messages.h"
#include "app/window/installer_dialog.h"
#include "app/window/layout.h"
#include "app/program_texts.h"
#include "app/single_instance.h"
#include "app/text_builder.h"
#include "app/unattended/unattended_install.h"
#include "app/uninstall/uninstall_run.h"
#include "discovery/folder_lists.h"
#include "system_text.h"
#include "temp_dir.h"

namespace {

// A drop-down list like the installer's, in a hidden window of this process.
class FolderListTest : public ::testing::Test {
protected:
    // InitFolderTables runs before each test, and the tests rely on it leaving every candidate
    // slot free: NoCandidatesGivesOnlyTheBrowseEntry expects nothing listed. It runs again in
    // TearDown so that no test's candidates reach the next test through the shared CandidateList.
    void SetUp() override
    {
        InitFolderTables();
        // The STATIC popup is never given WS_VISIBLE, so nothing appears on screen. It exists only
        // because the combo box is created as a WS_CHILD and needs a parent.
        owner_ = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 500, 300, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, owner_);
        // CBS_DROPDOWNLIST is used without CBS_SORT, so items keep the order in which they were
        // added or inserted. Every expected vector below depends on that order.
        list_ = CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 400, 200, owner_, nullptr,
                                nullptr, nullptr);
        ASSERT_NE(nullptr, list_);
        // Each byte is filled with 0xCC, so each wchar_t reads 0xCCCC. BufferUntouched and the
        // past-the-end loops look for that pattern to catch any write the code under test should
        // not make.
        memset(buffer_, 0xCC, sizeof buffer_);
    }
    void TearDown() override
    {
        // Destroying the owner also destroys the child combo box, so a single call frees both
        // windows.
        DestroyWindow(owner_);
        InitFolderTables();
    }

    // Reads back every item in list order, so a test can compare the whole list at once, including
    // the browse entry at the end.
    std::vector<std::wstring> Entries()
    {
        std::vector<std::wstring> entries;
        LRESULT count = SendMessageW(list_, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            // CB_GETLBTEXTLEN gives the length without the terminator, so one more element is
            // added for the zero that CB_GETLBTEXT writes.
            std::vector<wchar_t> text(SendMessageW(list_, CB_GETLBTEXTLEN, i, 0) + 1, L'\0');
            SendMessageW(list_, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()));
            entries.push_back(text.data());
        }
        return entries;
    }

    // Writes straight into the global CandidateList slot that FillFolderList reads. The ASSERT_LT
    // makes sure the path and its terminator fit the slot before lstrcpyW copies it; a fatal
    // assertion here leaves only this helper. A useMakerFolder of 1 makes the listed entry end in
    // the maker's folder.
    static void SetCandidate(int index, const std::wstring& path, int useMakerFolder)
    {
        ASSERT_LT(path.size(), sizeof CandidateList[index].path / sizeof(wchar_t));
        lstrcpyW(CandidateList[index].path, path.c_str());
        CandidateList[index].useMakerFolder = useMakerFolder;
    }

    void AddEntry(const std::wstring& text)
    {
        // CB_ADDSTRING returns the new item's index, or a negative CB_ERR or CB_ERRSPACE when it
        // fails, so a non-negative result means the entry was added.
        ASSERT_GE(SendMessageW(list_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())), 0);
    }

    // True only when every element still holds the 0xCCCC fill from SetUp. A single write anywhere
    // in the buffer makes it false.
    bool BufferUntouched() const
    {
        for (wchar_t c : buffer_)
            if (c != 0xCCCC)
                return false;
        return true;
    }

    HWND owner_ = nullptr;
    HWND list_ = nullptr;
    // The buffer has 16 more characters than FolderTextSize. A write past the allowed size
    // therefore lands in memory that the tests can still check for the fill pattern. These tests
    // treat 399 characters as the longest folder text that fits.
    wchar_t buffer_[FolderTextSize + 16];
};

// The browse entry as the caller gives it (in the run's language): the list
// ends with exactly that text.
const wchar_t BrowseEntryText[] = L"******** DURCHSUCHEN ********";

TEST_F(FolderListTest, ListsCandidatesWithMakerFolderThenBrowseEntry)
{
    // Maker folder on: the entry becomes the path with the maker's folder and a backslash
    // appended.
    SetCandidate(0, L"C:\\Editor\\Plug-Ins\\", 1);
    SetCandidate(1, L"D:\\Vizuzu\\Plugins\\", 0);
    // Exactly 399 characters with the maker's folder appended: still listed.
    SetCandidate(2, L"E:\\" + std::wstring(386, L'a') + L"\\", 1);
    // One more character would not fit: left out, not cut.
    SetCandidate(3, L"F:\\" + std::wstring(387, L'b') + L"\\", 1);
    // Length 3 + 395 + 1 = 399 with no maker folder appended. It fits just as it is.
    SetCandidate(4, L"G:\\" + std::wstring(395, L'c') + L"\\", 0);
    // The last listed candidate. Its text is what the buffer holds after the fill.
    SetCandidate(5, L"H:\\Last\\", 1);

    // The return value counts only the candidate entries that were listed. Of the six candidates,
    // slot 3 is too long, so the result is 5; the browse entry added after them is not counted.
    int added = FillFolderList(list_, buffer_, BrowseEntryText);

    EXPECT_EQ(5, added);
    // For candidate 2, the length is 3 + 386 + 1 = 390 characters, and appending the 9-character
    // maker folder with its backslash gives 399. Candidate 3 has one more character, which would
    // make 400, so it is missing here rather than cut short.
    std::vector<std::wstring> expected = {L"C:\\Editor\\Plug-Ins\\Tarnwick\\", L"D:\\Vizuzu\\Plugins\\",
                                         CandidateList[2].path + std::wstring(L"Tarnwick\\"), CandidateList[4].path,
                                         L"H:\\Last\\Tarnwick\\", BrowseEntryText};
    EXPECT_EQ(399u, expected[2].size());
    EXPECT_EQ(expected, Entries());
    // The buffer is used to build each entry. After the fill, it holds the last candidate's text,
    // maker folder included.
    EXPECT_STREQ(L"H:\\Last\\Tarnwick\\", buffer_);
}

// What discovery knows of each folder's editor goes with the list entry:
// a folder left out does not shift the entries after it onto another
// entry's evidence, and the browse entry and a browsed folder have none.
TEST_F(FolderListTest, EachListedFolderKnowsItsCandidateEntry)
{
    // Three candidates, with the middle one too long. The list positions (0, 1) therefore differ
    // from the candidate slots (0, 2).
    SetCandidate(0, L"C:\\Editor\\Plug-Ins\\", 1);
    SetCandidate(1, L"F:\\" + std::wstring(387, L'b') + L"\\", 1); // left out: too long
    SetCandidate(2, L"H:\\Last\\", 1);
    // Only two entries are listed. Candidate 1 is skipped because 3 + 387 + 1 + 9 = 400 characters
    // do not fit.
    ASSERT_EQ(2, FillFolderList(list_, buffer_, BrowseEntryText));
    // With no selection, SelectedCandidate gives nullptr rather than the first entry's candidate.
    EXPECT_EQ(nullptr, SelectedCandidate(list_)) << "nothing selected";
    // List entry 1 must point at slot 2, not slot 1: a skipped candidate must not shift the
    // entries after it onto its neighbour. Entry 2 is the browse entry and points at nothing.
    const CandidateFolder* const expected[] = {&CandidateList[0], &CandidateList[2], nullptr};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        SendMessageW(list_, CB_SETCURSEL, i, 0);
        EXPECT_EQ(expected[i], SelectedCandidate(list_));
    }
    int browsed = 0;
    // This inserts a browsed folder at index 2, between the candidates and the browse entry, and
    // selects it. A browsed folder has no candidate behind it.
    ASSERT_TRUE(PlaceBrowsedFolder(list_, 2, &browsed, L"D:\\Browsed\\"));
    EXPECT_EQ(nullptr, SelectedCandidate(list_));
    // After the insertion, entry 1 still points at slot 2. Inserting above the browse entry leaves
    // the earlier entries' links as they were.
    SendMessageW(list_, CB_SETCURSEL, 1, 0);
    EXPECT_EQ(&CandidateList[2], SelectedCandidate(list_));
}

TEST_F(FolderListTest, StopsAtTheFirstFreeEntryAndAtTwenty)
{
    SetCandidate(0, L"C:\\A\\", 1);
    // Slot 1 stays free, so listing stops after slot 0 even though slot 2 is filled.
    SetCandidate(2, L"C:\\C\\", 1); // after the free entry 1: not listed
    EXPECT_EQ(1, FillFolderList(list_, buffer_, BrowseEntryText));
    EXPECT_EQ((std::vector<std::wstring>{L"C:\\A\\Tarnwick\\", BrowseEntryText}), Entries());

    // The list is emptied before the second half of the test, so that its entries do not join the
    // first fill's. The loop below overwrites slots 0 and 2 again.
    SendMessageW(list_, CB_RESETCONTENT, 0, 0);
    // Twenty candidates with the maker folder off, so each entry is exactly its path, for example
    // C:\Folder19\.
    for (int i = 0; i < 20; ++i)
        SetCandidate(i, L"C:\\Folder" + std::to_wstring(i) + L"\\", 0);
    EXPECT_EQ(20, FillFolderList(list_, buffer_, BrowseEntryText));
    std::vector<std::wstring> entries = Entries();
    // Twenty candidates plus the browse entry make 21 items. The browse entry is always last.
    ASSERT_EQ(21u, entries.size());
    EXPECT_EQ(L"C:\\Folder19\\", entries[19]);
    EXPECT_EQ(BrowseEntryText, entries[20]);
}

TEST_F(FolderListTest, NoCandidatesGivesOnlyTheBrowseEntry)
{
    // With no candidates, FillFolderList returns 0 but still adds the browse entry.
    EXPECT_EQ(0, FillFolderList(list_, buffer_, BrowseEntryText));
    EXPECT_EQ(std::vector<std::wstring>{BrowseEntryText}, Entries());
}

TEST_F(FolderListTest, BrowsedFolderStandsAboveBrowseEntryAndReplacesTheEarlierOne)
{
    SetCandidate(0, L"C:\\A\\", 1);
    SetCandidate(1, L"C:\\B\\", 1);
    // Two candidates are listed, so the browsed folder's place is index 2.
    int candidates = FillFolderList(list_, buffer_, BrowseEntryText);
    int browsed = 0;

    // The first browsed folder goes in at index 2, above the browse entry. The browsed count
    // becomes 1, and the new entry is selected.
    ASSERT_TRUE(PlaceBrowsedFolder(list_, candidates, &browsed, L"D:\\First\\"));
    EXPECT_EQ(1, browsed);
    EXPECT_EQ(2, SendMessageW(list_, CB_GETCURSEL, 0, 0));

    // A second browsed folder replaces the first instead of adding to it. The count stays 1, the
    // selection stays at index 2, and the list keeps four items.
    ASSERT_TRUE(PlaceBrowsedFolder(list_, candidates, &browsed, L"D:\\Second\\"));
    EXPECT_EQ(1, browsed);
    EXPECT_EQ(2, SendMessageW(list_, CB_GETCURSEL, 0, 0));
    EXPECT_EQ((std::vector<std::wstring>{L"C:\\A\\Tarnwick\\", L"C:\\B\\Tarnwick\\", L"D:\\Second\\", BrowseEntryText}),
              Entries());

    // The length is 3 + 400 + 1 = 404 characters, far over 399. PlaceBrowsedFolder refuses it and
    // leaves the list's four items as they were.
    std::wstring tooLong = L"D:\\" + std::wstring(400, L'z') + L"\\";
    EXPECT_FALSE(PlaceBrowsedFolder(list_, candidates, &browsed, tooLong.c_str()));
    EXPECT_EQ(4, SendMessageW(list_, CB_GETCOUNT, 0, 0));
}

TEST_F(FolderListTest, ReadsTheSelectedTextOnlyWhenItFits)
{
    // The path is 3 + 395 + 1 = 399 characters, the longest the buffer accepts.
    const std::wstring fits = L"C:\\" + std::wstring(395, L'f') + L"\\";  // 399 characters
    const std::wstring tooLong = fits + L"g";                           // 400 characters
    AddEntry(fits);
    AddEntry(tooLong);

    // Nothing selected yet.
    EXPECT_FALSE(ReadSelectedFolder(list_, buffer_));
    // With nothing selected, the read fails before anything is copied.
    EXPECT_TRUE(BufferUntouched());

    SendMessageW(list_, CB_SETCURSEL, 1, 0);
    // The 400-character entry is refused whole. Its length is checked before any copy, so not even
    // part of it reaches the buffer.
    EXPECT_FALSE(ReadSelectedFolder(list_, buffer_));
    EXPECT_TRUE(BufferUntouched()) << L"a text that does not fit was written";

    SendMessageW(list_, CB_SETCURSEL, 0, 0);
    ASSERT_TRUE(ReadSelectedFolder(list_, buffer_));
    EXPECT_EQ(fits, std::wstring(buffer_));
    // Every element after the copied text and its terminator must still hold 0xCCCC. This shows
    // that only the length of the text plus one was written.
    for (size_t i = fits.size() + 1; i < sizeof buffer_ / sizeof buffer_[0]; ++i)
        ASSERT_EQ(0xCCCC, buffer_[i]) << L"written past the text at " << i;
}

// Both sizes agree that each checked value follows the width or the height by a fixed offset. For
// example, listWidth is width minus 31 (469, 269), exitButton.x is width minus 63 (437, 237),
// statusRect.right is width minus 145 (355, 155), folderList.top is height minus 60 (232, 140),
// and beginButton.y is height minus 21 (271, 179).
TEST(ComputeLayout, FollowsTheBackgroundSize)
{
    InstallerLayout l = ComputeLayout(500, 292);
    EXPECT_EQ(469, l.listWidth);
    EXPECT_EQ(20, l.selectionText.x);
    EXPECT_EQ(206, l.selectionText.y);
    EXPECT_EQ(16, l.folderList.left);
    EXPECT_EQ(232, l.folderList.top);
    // The list's right edge is its left edge plus listWidth: 16 + 469 = 485.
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

TEST(DescribeInstallFailure, NamesFileFolderAndSystemReasonOnOneLine)
{
    wchar_t reason[512];
    // The system's own wording for the code is fetched first, so the test can look for it inside
    // the composed message whatever the machine's language.
    SystemReason(ERROR_ACCESS_DENIED, reason, 512);
    std::wstring reasonText = reason;
    ASSERT_FALSE(reasonText.empty());
    // The message puts this reason mid-sentence, so any CR or LF in it would break the single
    // first line.
    EXPECT_EQ(std::wstring::npos, reasonText.find_first_of(L"\r\n")) << "the system's line break is kept";

    wchar_t text[1400];
    // The buffer is pre-filled so that an unterminated or short write would show up as 0xCCCC in
    // the string.
    wmemset(text, 0xCCCC, 1400);
    DescribeInstallFailure(L"SwirlenGlimoraDemo.8bf", L"C:\\Редактор\\Plug-Ins\\Tarnwick\\", ERROR_ACCESS_DENIED,
                           text, 1400);
    std::wstring shown = text;
    // Everything before the first CRLF: the file, the folder and the reason must all be on this
    // line.
    std::wstring firstLine = shown.substr(0, shown.find(L"\r\n"));
    EXPECT_NE(std::wstring::npos, firstLine.find(L"\"SwirlenGlimoraDemo.8bf\"")) << shown;
    EXPECT_NE(std::wstring::npos, firstLine.find(L"C:\\Редактор\\Plug-Ins\\Tarnwick\\")) << shown;
    EXPECT_NE(std::wstring::npos, firstLine.find(reasonText)) << shown;
    // For an access error, the advice to choose another folder follows after the line break.
    EXPECT_NE(std::wstring::npos, shown.find(L"another folder")) << shown;
}

TEST(DescribeInstallFailure, FileInUseAsksToCloseTheEditorNotForAnotherFolder)
{
    // Both codes mean another process holds the file. The advice is then to close the editor and
    // retry, not to change folders.
    const DWORD inUse[] = {ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION};
    for (DWORD error : inUse) {
        SCOPED_TRACE(error);
        wchar_t text[1400];
        DescribeInstallFailure(L"a.8bf", L"C:\\F\\", error, text, 1400);
        std::wstring shown = text;
        EXPECT_NE(std::wstring::npos, shown.find(L"close the image editor")) << shown;
        EXPECT_NE(std::wstring::npos, shown.find(L"INSTALL again")) << shown;
        EXPECT_EQ(std::wstring::npos, shown.find(L"another folder")) << shown;
    }
}

TEST(DescribeInstallFailure, UnknownCodeStillGivesAReasonAndSmallBuffersAreNeverOverrun)
{
    wchar_t text[1400];
    // 0x2FFFFFFF is 805306367 in decimal. The system has no text for it, so the reason falls back
    // to a message that gives the number.
    DescribeInstallFailure(L"a.8bf", L"C:\\F\\", 0x2FFFFFFF, text, 1400);
    EXPECT_NE(std::wstring::npos, std::wstring(text).find(L"805306367")) << text;

    wmemset(text, 0xCCCC, 1400);
    // With room for 20 characters, the text is cut to 19 and its terminator is put in element 19.
    // Element 20 keeps its fill.
    DescribeInstallFailure(L"a.8bf", L"C:\\F\\", ERROR_ACCESS_DENIED, text, 20);
    EXPECT_EQ(19u, wcslen(text));
    EXPECT_EQ(0xCCCC, text[20]);

    wmemset(text, 0xCCCC, 1400);
    // A size of 7 leaves 6 characters and a terminator, with nothing written at index 7.
    DescribeFolderFailure(L"C:\\F\\", ERROR_ACCESS_DENIED, text, 7);
    EXPECT_EQ(6u, wcslen(text));
    EXPECT_EQ(0xCCCC, text[7]);
    wmemset(text, 0xCCCC, 1400);
    // A size of 1 leaves room for the terminator only, so the result is the empty string.
    DescribePresetFailure(L"a", L"HKEY_CURRENT_USER\\Software", ERROR_ACCESS_DENIED, text, 1);
    EXPECT_EQ(0u, wcslen(text));
    EXPECT_EQ(0xCCCC, text[1]);
}

TEST(DescribeFolderFailure, NamesFolderAndReason)
{
    wchar_t reason[512];
    SystemReason(ERROR_PATH_NOT_FOUND, reason, 512);
    wchar_t text[1400];
    // A non-Latin folder name checks that the wide text is passed through unchanged.
    DescribeFolderFailure(L"C:\\Нет\\Plug-Ins\\", ERROR_PATH_NOT_FOUND, text, 1400);
    std::wstring shown = text;
    std::wstring firstLine = shown.substr(0, shown.find(L"\r\n"));
    EXPECT_NE(std::wstring::npos, firstLine.find(L"\"C:\\Нет\\Plug-Ins\\\"")) << shown;
    EXPECT_NE(std::wstring::npos, firstLine.find(reason)) << shown;
}

TEST(DescribePresetFailure, NamesTheRegistryItemAndDoesNotAskForAnotherFolder)
{
    wchar_t reason[512];
    SystemReason(ERROR_INVALID_DATA, reason, 512);
    wchar_t text[1400];
    // The registry item is named in quotes with its key path. Since a preset failure comes after
    // the files were installed, another folder is not suggested.
    DescribePresetFailure(L"PresetsSketchesbin", L"HKEY_CURRENT_USER\\Software\\Tarnwick\\Scrivane", ERROR_INVALID_DATA,
                          text, 1400);
    std::wstring shown = text;
    std::wstring firstLine = shown.substr(0, shown.find(L"\r\n"));
    EXPECT_NE(std::wstring::npos, firstLine.find(L"\"PresetsSketchesbin\"")) << shown;
    EXPECT_NE(std::wstring::npos, firstLine.find(L"HKEY_CURRENT_USER\\Software\\Tarnwick\\Scrivane")) << shown;
    EXPECT_NE(std::wstring::npos, firstLine.find(reason)) << shown;
    EXPECT_NE(std::wstring::npos, shown.find(L"registry")) << shown;
    EXPECT_EQ(std::wstring::npos, shown.find(L"another folder")) << shown;
}

// The whole messages, word for word: the texts moved into the string table
// must read as they always have.
TEST(DescribeInstallFailure, WholeMessagesReadWordForWord)
{
    wchar_t denied[512];
    SystemReason(ERROR_ACCESS_DENIED, denied, 512);
    wchar_t sharing[512];
    SystemReason(ERROR_SHARING_VIOLATION, sharing, 512);
    const std::wstring d = denied;
    const std::wstring s = sharing;
    wchar_t text[1400];

    DescribeInstallFailure(L"a.8bf", L"C:\\F\\", ERROR_ACCESS_DENIED, text, 1400);
    // Shape of each message: a first sentence ending in the system's reason, then a blank line,
    // then one line of advice that depends on the kind of failure.
    EXPECT_EQ(L"The file \"a.8bf\" could not be installed into the folder \"C:\\F\\\": " + d +
                  L"\r\n\r\nPlease choose another folder and try again.",
              std::wstring(text));
    DescribeInstallFailure(L"a.8bf", L"C:\\F\\", ERROR_SHARING_VIOLATION, text, 1400);
    EXPECT_EQ(L"The file \"a.8bf\" could not be installed into the folder \"C:\\F\\\": " + s +
                  L"\r\n\r\nThe plug-in is in use, most likely by a running image editor. Please close the image "
                  L"editor and press INSTALL again.",
              std::wstring(text));
    DescribeFolderFailure(L"C:\\F\\", ERROR_ACCESS_DENIED, text, 1400);
    EXPECT_EQ(L"The folder \"C:\\F\\\" could be neither entered nor created: " + d +
                  L"\r\n\r\nPlease choose another folder and try again.",
              std::wstring(text));
    DescribePresetFailure(L"P", L"HKEY_CURRENT_USER\\K", ERROR_ACCESS_DENIED, text, 1400);
    EXPECT_EQ(L"The presets \"P\" could not be stored in the registry under \"HKEY_CURRENT_USER\\K\": " + d +
                  L"\r\n\r\nThe plug-in files were installed.",
              std::wstring(text));

    // An unknown code in English gives exactly this sentence, which is also the reason embedded in
    // the messages above.
    SystemReason(0x2FFFFFFF, text, 1400);
    EXPECT_EQ(std::wstring(L"System error 805306367."), text);
}

TEST(ExitCodeMeaning, EachCodeHasItsOwnWords)
{
    // Each code is paired with its English meaning. The last two rows show that codes with no
    // entry, including negative ones, read "unknown".
    const struct {
        int code;
        const wchar_t* meaning;
    } cases[] = {
        {0, L"installed"},
        {3, L"no target folder"},
        {1013, L"a preset could not be stored"},
        {1603, L"a file could not be written"},
        {1618, L"another installer is already running"},
        {1633, L"no build for the editor's machine type"},
        {1638, L"a newer version is installed"},
        {1639, L"bad command line"},
        {1, L"unknown"},
        {-1, L"unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(std::wstring(c.meaning), ExitCodeMeaning(c.code));
    }
}

// The log is read by administrators and support: its texts stay English
// whatever language the window speaks, while the messages follow it.
TEST(ProgramText, LogTextsStayEnglishInAnyLanguage)
{
    // UseLanguage switches the process-wide language, and Language.tag reports the choice. Every
    // call below depends on that shared state until the switch back at the end.
    UseLanguage(GetModuleHandleW(nullptr), L"de");
    ASSERT_STREQ(L"de", Language.tag);
    // Passing LogText as the text source picks the English log wording. Without it, the window's
    // language applies.
    EXPECT_STREQ(L"installed", ExitCodeMeaning(0, LogText));
    EXPECT_STREQ(L"installiert", ExitCodeMeaning(0));
    EXPECT_STREQ(L"Found: %1 (editor: %2)", LogText(IDS_LOG_FOUND));
    // Log ids have only an English text, so even ProgramText in German gives that text.
    EXPECT_STREQ(L"Found: %1 (editor: %2)", ProgramText(IDS_LOG_FOUND)) << "the log's ids have no other language";
    // The machine types: in the window's language in messages, in English in the log.
    EXPECT_STREQ(L"64 Bit (x64)", MachineText(IMAGE_FILE_MACHINE_AMD64));
    EXPECT_STREQ(L"64-bit (x64)", MachineText(IMAGE_FILE_MACHINE_AMD64, LogText));
    // A machine type with no name of its own is shown by its number in four hex digits, in either
    // language.
    EXPECT_STREQ(L"Maschinentyp 0x01C4", MachineText(0x01C4));
    EXPECT_STREQ(L"machine type 0x01C4", MachineText(0x01C4, LogText));
    wchar_t reason[64];
    // A trailing true asks SystemReason for the log's English wording, as LogText does elsewhere.
    SystemReason(0x2FFFFFFF, reason, 64, true);
    EXPECT_STREQ(L"System error 805306367.", reason);
    SystemReason(0x2FFFFFFF, reason, 64);
    EXPECT_STREQ(L"Systemfehler 805306367.", reason);
    // The language is set back to English so that later tests, which expect English texts, are not
    // affected by this one.
    UseLanguage(GetModuleHandleW(nullptr), L"en");
    EXPECT_STREQ(L"installed", ExitCodeMeaning(0));
}

// The removal codes have their own table. Code 3, which has a meaning when installing, reads
// "unknown" here.
TEST(RemovalExitMeaning, EachOfTheUninstallersCodesHasItsOwnWords)
{
    const struct {
        int code;
        const wchar_t* meaning;
    } cases[] = {
        {0, L"removed"},
        {1602, L"cancelled"},
        {1603, L"not everything was removed"},
        {1605, L"nothing to remove"},
        {1610, L"the install record is damaged"},
        {1618, L"another installer is already running"},
        {1639, L"bad command line"},
        {3, L"unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(std::wstring(c.meaning), RemovalExitMeaning(c.code));
    }
}

// A damaged record wins over files that stay, which win over a clean removal;
// a removal that found nothing has its own code.
TEST(ExitCodeForRemoval, TableOfOutcomes)
{
    // Each case is a RemovalOutcome given by position, with the exit code it must produce. The
    // order of precedence is in the comment above this test.
    const struct {
        const char* name;
        RemovalOutcome outcome;
        int code;
    } cases[] = {
        {"everything removed", {true, 0, 0, true, ERROR_SUCCESS}, 0},
        {"nothing recorded", {false, 0, 0, false, ERROR_SUCCESS}, 1605},
        {"a file stays", {true, 1, 0, false, ERROR_SUCCESS}, 1603},
        {"the entry could not go", {true, 0, 0, false, ERROR_ACCESS_DENIED}, 1603},
        {"damaged", {true, 0, 1, false, ERROR_SUCCESS}, 1610},
        {"damaged and a file stays", {true, 2, 1, false, ERROR_SUCCESS}, 1610},
    };
    // The case's name is used as the trace, so a failing row can be told apart from the others.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.code, ExitCodeForRemoval(c.outcome));
    }
}

// Every note of a removal reads as one line that names the item, and the
// failures the system's reason with its code.
TEST(DescribeRemovalNote, WholeLinesWordForWord)
{
    // The expected reason comes from the test helper, so the lines below match on machines with
    // any system language.
    const std::wstring denied = tarn_test::SystemTextWide(ERROR_ACCESS_DENIED);
    const struct {
        RemovalNote note;
        const wchar_t* detail;
        DWORD code;
        std::wstring line;
    } cases[] = {
        {RemovalNote::FileRemoved, L"", 0, L"Removed: C:\\F\\x.8bf"},
        {RemovalNote::FileMissing, L"", 0, L"Already gone: C:\\F\\x.8bf"},
        {RemovalNote::FileChanged, L"", 0, L"Kept: C:\\F\\x.8bf, changed since it was installed"},
        {RemovalNote::FileInUse, L"Pixel Editor", 32,
         L"Kept: C:\\F\\x.8bf, in use by Pixel Editor; close it and run the removal again"},
        {RemovalNote::FileInUse, L"", 32,
         L"Kept: C:\\F\\x.8bf, in use by a program that Windows does not name (most likely an image editor); close it "
         L"and run the removal again"},
        {RemovalNote::FileNotRemoved, L"", ERROR_ACCESS_DENIED,
         L"Failed: the file C:\\F\\x.8bf could not be removed: " + denied + L" (system error 5)"},
        {RemovalNote::FolderRemoved, L"", 0, L"Removed: the folder C:\\F\\x.8bf"},
        {RemovalNote::FolderKept, L"", ERROR_DIR_NOT_EMPTY,
         L"Kept: the folder C:\\F\\x.8bf, which the install made: it holds files that were not installed with it"},
        {RemovalNote::FolderKept, L"", ERROR_ACCESS_DENIED,
         L"Failed: the folder C:\\F\\x.8bf, which the install made, could not be removed: " + denied +
             L" (system error 5)"},
        {RemovalNote::FolderMissing, L"", 0, L"Already gone: the folder C:\\F\\x.8bf"},
        {RemovalNote::Damaged, L"Folder", static_cast<DWORD>(RecordDamage::FolderValue),
         L"Damaged: C:\\F\\x.8bf, \"Folder\": not a full folder path ending with a backslash; left alone, and so is "
         L"what it names"},
        {RemovalNote::PresetsStay, L"", 0,
         L"Kept: the presets in C:\\F\\x.8bf: they are your settings in that product"},
    };
    // Each row is composed into a buffer pre-filled with 0xCCCC. Missing termination or extra text
    // therefore shows up in the comparison.
    for (const auto& c : cases) {
        SCOPED_TRACE(tarn_test::Utf8(c.line));
        wchar_t line[1400];
        wmemset(line, 0xCCCC, 1400);
        // The arguments are the note's kind, the item's path, a detail (the program holding the
        // file, or the record's value name), the code, and then the buffer and its size. An empty
        // detail for FileInUse gives the unnamed-program wording.
        DescribeRemovalNote(c.note, L"C:\\F\\x.8bf", c.detail, c.code, line, 1400);
        EXPECT_EQ(tarn_test::Utf8(c.line), tarn_test::Utf8(line));
    }
    // A small buffer is never overrun.
    wchar_t small[12];
    wmemset(small, 0xCCCC, 12);
    // Given 10 of 12 elements, the note is cut to 9 characters plus a terminator at index 9. Index
    // 10 keeps its fill.
    DescribeRemovalNote(RemovalNote::FileChanged, L"C:\\F\\x.8bf", L"", 0, small, 10);
    EXPECT_EQ(L'\0', small[9]);
    EXPECT_EQ(static_cast<wchar_t>(0xCCCC), small[10]);
}

// The uninstaller's window tells what stays in the chosen language, and its
// log in English whatever the language; so do the exit codes' meanings.
TEST(DescribeRemovalNote, TheWindowSpeaksTheChosenLanguageAndTheLogEnglish)
{
    // The language is switched to German so that the window text and the log text can be told
    // apart.
    UseLanguage(GetModuleHandleW(nullptr), L"de");
    ASSERT_STREQ(L"de", Language.tag);
    constexpr DWORD NoSuchError = 0x2FFFFFFF; // the system has no text for it
    const struct {
        RemovalNote note;
        const wchar_t* detail;
        DWORD code;
        const wchar_t* window;
        const wchar_t* log;
    } cases[] = {
        {RemovalNote::FileChanged, L"", 0,
         L"\u201EC:\\F\\x.8bf\u201C bleibt erhalten: Die Datei wurde seit der Installation ge\u00E4ndert.",
         L"Kept: C:\\F\\x.8bf, changed since it was installed"},
        {RemovalNote::FileNotRemoved, L"", NoSuchError,
         L"\u201EC:\\F\\x.8bf\u201C konnte nicht entfernt werden: Systemfehler 805306367.",
         L"Failed: the file C:\\F\\x.8bf could not be removed: System error 805306367. (system error 805306367)"},
        {RemovalNote::Damaged, L"Folder", static_cast<DWORD>(RecordDamage::FolderValue),
         L"Der Installationsdatensatz C:\\F\\x.8bf ist bei \u201EFolder\u201C besch\u00E4digt: kein vollst\u00E4ndiger "
         L"Ordnerpfad, der mit einem umgekehrten Schr\u00E4gstrich endet. Er und alles, was er nennt, bleiben "
         L"unver\u00E4ndert.",
         L"Damaged: C:\\F\\x.8bf, \"Folder\": not a full folder path ending with a backslash; left alone, and so is "
         L"what it names"},
        {RemovalNote::PresetsStay, L"", 0,
         L"Die Vorgaben unter C:\\F\\x.8bf bleiben erhalten: Es sind Ihre Einstellungen in diesem Produkt.",
         L"Kept: the presets in C:\\F\\x.8bf: they are your settings in that product"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(tarn_test::Utf8(c.log));
        wchar_t line[1400];
        wmemset(line, 0xCCCC, 1400);
        // A trailing true selects the window's wording in the current language. The call below
        // without it gives the English log line.
        DescribeRemovalNote(c.note, L"C:\\F\\x.8bf", c.detail, c.code, line, 1400, true);
        EXPECT_EQ(tarn_test::Utf8(c.window), tarn_test::Utf8(line));
        wmemset(line, 0xCCCC, 1400);
        DescribeRemovalNote(c.note, L"C:\\F\\x.8bf", c.detail, c.code, line, 1400);
        // In the log, a failure shows the reason and then the code in brackets, even when the
        // reason is itself the fallback "System error" sentence.
        EXPECT_EQ(tarn_test::Utf8(c.log), tarn_test::Utf8(line));
    }
    EXPECT_STREQ(L"entfernt", RemovalExitMeaning(0));
    EXPECT_STREQ(L"removed", RemovalExitMeaning(0, LogText));
    EXPECT_STREQ(L"the install record is damaged", RemovalExitMeaning(1610, LogText));
    // English is restored for the tests that follow, since the language is shared by the whole
    // process.
    UseLanguage(GetModuleHandleW(nullptr), L"en");
}

// Every id the program asks for has a text in the table, ending where the
// table says it ends.
TEST(ProgramText, EveryIdHasItsText)
{
    const UINT ids[] = {
        IDS_SYSTEM_ERROR,          IDS_FILE_NOT_INSTALLED,   IDS_PLUGIN_IN_USE,         IDS_CHOOSE_ANOTHER_FOLDER,
        IDS_FOLDER_FAILED,         IDS_PRESET_FAILED,        IDS_FILES_INSTALLED,       IDS_RIGHTS_NEEDED,
        IDS_ELEVATED_TIMEOUT,      IDS_ELEVATED_NOT_STARTED, IDS_ELEVATED_FAILED,       IDS_ELEVATED_LOG,
        IDS_BAD_ARGUMENT,          IDS_USAGE,                IDS_HELP_EXIT,             IDS_HELP_BEGIN,
        IDS_HELP_FINISH,           IDS_LOG_START,            IDS_LOG_EXIT,              IDS_LOG_BAD_ARGUMENT,
        IDS_LOG_USAGE_SILENT,      IDS_LOG_ANOTHER_COPY,     IDS_LOG_NO_FOLDER,         IDS_LOG_CHOSEN_GIVEN,
        IDS_LOG_CHOSEN_FOUND,      IDS_LOG_FOLDER_FAILED,    IDS_LOG_FOUND,             IDS_LOG_WRITTEN,
        IDS_LOG_STORED,            IDS_LOG_FILE_FAILED,      IDS_LOG_PRESET_FAILED,     IDS_LOG_ITS_PLACE,
        IDS_LOG_SYSTEM_ERROR,      IDS_EXIT_INSTALLED,       IDS_EXIT_NO_TARGET_FOLDER, IDS_EXIT_PRESET_NOT_STORED,
        IDS_EXIT_FILE_NOT_WRITTEN, IDS_EXIT_ALREADY_RUNNING, IDS_EXIT_BAD_COMMAND_LINE, IDS_EXIT_UNKNOWN,
        IDS_NAME_INSTALL,          IDS_NAME_CANCEL,          IDS_NAME_FINISH,           IDS_ACTION_PRESS,
        IDS_ACTION_CHECK,          IDS_ACTION_UNCHECK,       IDS_ACTION_JUMP,           IDS_ACTION_OPEN,
        IDS_ACTION_CLOSE,          IDS_INSTALLER_DAMAGED,     IDS_INSTALLER_DAMAGED_LIST, IDS_LOG_DAMAGED,
        IDS_FILE_READ_ONLY,        IDS_MAPPED_DRIVE,         IDS_PROMPT_NO_EDITOR,      IDS_BROWSE_ENTRY,
        IDS_LANGUAGE_TAG,          IDS_FONT_FACES,
        IDS_NEWER_INSTALLED,       IDS_RECORD_FAILED,        IDS_LOG_KEPT_NEWER,        IDS_LOG_REPLACED_NEWER,
        IDS_LOG_RECORD_FAILED,     IDS_EXIT_NEWER_VERSION,   IDS_EXIT_REMOVED,          IDS_EXIT_REMOVAL_CANCELLED,
        IDS_EXIT_NOT_ALL_REMOVED,  IDS_EXIT_NOT_INSTALLED,   IDS_EXIT_DAMAGED_RECORD,   IDS_UNINSTALL_USAGE,
        IDS_UNINSTALL_TITLE,       IDS_UNINSTALL_PROMPT,     IDS_UNINSTALL_PRESETS1,    IDS_UNINSTALL_PRESETS2,
        IDS_UNINSTALL_PRESETS3,    IDS_UNINSTALL_DONE1,      IDS_UNINSTALL_DONE2,       IDS_UNINSTALL_DONE3,
        IDS_UNINSTALL_PARTIAL1,    IDS_UNINSTALL_PARTIAL2,   IDS_UNINSTALL_PARTIAL3,    IDS_UNINSTALL_KEPT,
        IDS_UNINSTALL_NOTHING,     IDS_HELP_REMOVE,          IDS_LOG_REMOVAL_START,     IDS_LOG_PRODUCT,
        IDS_LOG_REMOVED,           IDS_LOG_ALREADY_GONE,     IDS_LOG_FOLDER_REMOVED,    IDS_LOG_FOLDER_GONE,
        IDS_LOG_KEPT_CHANGED,      IDS_LOG_KEPT_IN_USE,      IDS_LOG_KEPT_IN_USE_UNNAMED, IDS_LOG_NOT_REMOVED,
        IDS_LOG_FOLDER_KEPT,       IDS_LOG_FOLDER_NOT_REMOVED, IDS_LOG_DAMAGED_RECORD,  IDS_DAMAGE_NO_RECORD,
        IDS_DAMAGE_FORMAT,         IDS_DAMAGE_FOLDER,        IDS_DAMAGE_CREATED,        IDS_DAMAGE_FILE_NAME,
        IDS_DAMAGE_FILE_VALUE,     IDS_LOG_PRESETS_STAY,     IDS_LOG_ENTRY_REMOVED,     IDS_LOG_ENTRY_KEPT,
        IDS_LOG_ENTRY_FAILED,      IDS_LOG_NOT_INSTALLED,    IDS_LOG_SELF_BY_COPY,      IDS_LOG_SELF_AT_RESTART,
        IDS_LOG_SELF_FAILED,       IDS_REMOVAL_KEPT_CHANGED, IDS_REMOVAL_KEPT_IN_USE,   IDS_REMOVAL_KEPT_IN_USE_UNNAMED,
        IDS_REMOVAL_NOT_REMOVED,   IDS_REMOVAL_FOLDER_KEPT,  IDS_REMOVAL_FOLDER_NOT_REMOVED, IDS_REMOVAL_DAMAGED,
        IDS_REMOVAL_PRESETS_STAY,  IDS_REMOVAL_ENTRY_KEPT,
        IDS_NAME_REMOVE,
        IDS_EXIT_NO_BUILD,         IDS_MACHINE_X86,
        IDS_MACHINE_X64,           IDS_MACHINE_ARM64,        IDS_MACHINE_X86_SHORT,     IDS_MACHINE_X64_SHORT,
        IDS_MACHINE_OTHER,         IDS_MACHINE_OTHER_SHORT,  IDS_STATUS_BUILD,          IDS_STATUS_NO_BUILD,
        IDS_NO_BUILD,              IDS_LOG_NO_BUILD,         IDS_LIST_NEXT,             IDS_LIST_LAST,
        IDS_LOG_EVIDENCE_PROGRAM,  IDS_LOG_EVIDENCE_VIEW64,  IDS_LOG_EVIDENCE_VIEW32,   IDS_LOG_EVIDENCE_PLACE,
        IDS_LOG_EVIDENCE_NATIVE,   IDS_LOG_EVIDENCE_GIVEN,   IDS_LOG_EDITOR,            IDS_LOG_CHOSEN_NONE_FITS,
    };
    // Two texts given one id: the table keeps one of them, and the other's
    // place shows it.
    std::set<UINT> distinct(std::begin(ids), std::end(ids));
    // Putting the ids in a set removes any duplicates. Equal sizes mean that each id in the list
    // is distinct.
    EXPECT_EQ(std::size(ids), distinct.size()) << "an id is shared by two texts";
    for (UINT id : ids) {
        SCOPED_TRACE(id);
        const wchar_t* text = ProgramText(id);
        ASSERT_NE(nullptr, text);
        const wchar_t* stored = nullptr;
        // With a buffer size of 0, LoadStringW stores a read-only pointer into the loaded resource
        // and returns the stored length. The stored texts include their own terminator, so length
        // counts it, and a length above 1 means at least one character.
        const int length = LoadStringW(GetModuleHandleW(nullptr), id, reinterpret_cast<LPWSTR>(&stored), 0);
        ASSERT_GT(length, 1);
        // ProgramText must return that same pointer into the resource, not a copy.
        EXPECT_EQ(stored, text) << "the table's own copy";
        // The zero that wcslen stops at must be the stored last character, one before the stored
        // length.
        EXPECT_EQ(static_cast<size_t>(length - 1), wcslen(text));
    }
}

// Nothing is read beyond what the table holds: a missing id, an empty text
// and a text without its terminator all give "".
TEST(ProgramText, MissingEmptyOrUnterminatedTextsGiveNothing)
{
    // What the table holds for each id (checked, so that each case really
    // takes its way through ProgramText): its length, 0 when it has none.
    const struct {
        // Resource id to look up.
        UINT id;
        // Characters stored for the id, as LoadStringW reports them.
        int storedLength;
    } cases[] = {
        {99u, 0},     // missing, in a block that exists
        {65535u, 0},  // missing, in a block that does not
        {9001u, 0},   // stored empty
        {9000u, 18},  // "no terminator here", without its zero
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const wchar_t* stored = nullptr;
        // This first checks that the fixture really holds each case as described. Otherwise a case
        // could pass without taking the path it is meant to test.
        EXPECT_EQ(c.storedLength, LoadStringW(GetModuleHandleW(nullptr), c.id, reinterpret_cast<LPWSTR>(&stored), 0));
        if (c.storedLength > 0) {
            ASSERT_NE(nullptr, stored);
            // The stored text ends in a non-zero character: reading it as a C string would run
            // past the resource.
            EXPECT_NE(L'\0', stored[c.storedLength - 1]) << "the fixture text has its terminator";
        }
        const wchar_t* text = ProgramText(c.id);
        ASSERT_NE(nullptr, text);
        // Every case gives a non-null pointer to an empty string, so callers never need a null
        // check.
        EXPECT_EQ(L'\0', text[0]);
    }
}

// A read-only earlier file is named as the reason: neither administrator
// rights nor another folder is the way out.
TEST(DescribeInstallFailure, ReadOnlyEarlierFileIsNamed)
{
    tarn_test::TempDir scratch;
    // Two earlier files and a folder with a .8bf name. Only locked.8bf is made read-only as a
    // file.
    scratch.WriteFile(std::wstring(L"locked.8bf"), "old");
    scratch.WriteFile(std::wstring(L"plain.8bf"), "old");
    scratch.MakeDir(std::wstring(L"folder.8bf"));
    ASSERT_TRUE(SetFileAttributesW((scratch / std::wstring(L"locked.8bf")).c_str(), FILE_ATTRIBUTE_READONLY));
    // A directory in the file's place, also read-only. The note must not mention a read-only
    // earlier file for it.
    ASSERT_TRUE(SetFileAttributesW((scratch / std::wstring(L"folder.8bf")).c_str(),
                                   FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY));
    const struct {
        const char* name;
        const wchar_t* item;
        DWORD error;
        bool readOnly;
    } cases[] = {
        {"read-only file, access denied", L"locked.8bf", ERROR_ACCESS_DENIED, true},
        {"read-only file, another reason", L"locked.8bf", ERROR_DISK_FULL, false},
        {"plain file", L"plain.8bf", ERROR_ACCESS_DENIED, false},
        {"read-only folder in the file's place", L"folder.8bf", ERROR_ACCESS_DENIED, false},
        {"no earlier file", L"none.8bf", ERROR_ACCESS_DENIED, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wchar_t text[1400];
        wmemset(text, 0xCCCC, 1400);
        // The folder is passed with a trailing backslash, as the message expects folders to be
        // written. The item is looked up inside it.
        DescribeInstallFailure(c.item, scratch.wslash().c_str(), c.error, text, 1400);
        const std::wstring shown = text;
        // The message must begin with the file sentence: position 0, not just anywhere.
        EXPECT_EQ(0u, shown.find(L"The file \"" + std::wstring(c.item) + L"\" could not be installed")) << tarn_test::Utf8(shown);
        // The read-only note appears only when the error is access denied and the earlier file
        // really is a read-only file.
        EXPECT_EQ(c.readOnly, shown.find(L"The earlier file is read-only.") != std::wstring::npos) << tarn_test::Utf8(shown);
        // The read-only note and the advice to change folders exclude each other: exactly one of
        // the two appears.
        EXPECT_EQ(!c.readOnly, shown.find(L"Please choose another folder") != std::wstring::npos) << tarn_test::Utf8(shown);
    }
}

TEST(TextBuilder, ComposeInsertsOnlyWhereThePatternSays)
{
    const struct {
        const wchar_t* pattern;
        const wchar_t* first;
        const wchar_t* second;
        const wchar_t* third;
        int size;
        const wchar_t* expected;
        bool cut;
    } cases[] = {
        {L"a %1 b %2 c %3", L"X", L"Y", L"Z", 64, L"a X b Y c Z", false},
        {L"%3%2%1%1", L"1", L"2", L"3", 64, L"3211", false},
        // What is inserted is never read as a pattern.
        {L"[%1]", L"%2%3%1", L"no", L"no", 64, L"[%2%3%1]", false},
        // Other markers, a lone % and a % at the end stay as they are.
        {L"%4 %0 %% 5%", L"X", nullptr, nullptr, 64, L"%4 %0 %% 5%", false},
        // A missing insert adds nothing.
        {L"<%1|%2>", nullptr, L"B", nullptr, 64, L"<|B>", false},
        // Cut at the buffer's end, in the pattern and in an insert.
        {L"abcdef", nullptr, nullptr, nullptr, 4, L"abc", true},
        {L"ab%1", L"Кириллица", nullptr, nullptr, 5, L"abКи", true},
        {L"ab", nullptr, nullptr, nullptr, 3, L"ab", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << tarn_test::Utf8(c.pattern) << " size " << c.size);
        wchar_t out[64];
        wmemset(out, 0xCCCC, 64);
        // The builder writes into out, with c.size elements including the terminator. In "ab%1"
        // with size 5, that leaves room for "ab" and the first two Cyrillic letters, so cut()
        // reports the loss; "ab" in 3 fits exactly and is not cut.
        TextBuilder builder(out, c.size);
        builder.Compose(c.pattern, c.first, c.second, c.third);
        EXPECT_EQ(std::wstring(c.expected), out);
        EXPECT_EQ(c.cut, builder.cut());
        // Where the size is smaller than the array, the element right after the allowed range must
        // keep its fill.
        if (c.size < 64) {
            EXPECT_EQ(0xCCCC, out[c.size]) << "written past the buffer";
        }
    }
}

// Every maker's installer is the same program: the lock's name must tell
// makers and products apart, or one maker's installer turns another's away.
TEST(InstanceLock, OneNamePerMakerAndProduct)
{
    // Looks up a profile slot's built-in narrow text and widens it one char at a time, so the test
    // uses the same default maker and product as the program.
    auto builtIn = [](ProfileText which) {
        const char* text = kProfileTextSlots[static_cast<int>(which)].builtIn;
        return std::wstring(text, text + strlen(text));
    };
    const std::wstring defaultMaker = builtIn(ProfileText::MakerFolder);
    const std::wstring defaultProduct = builtIn(ProfileText::ComponentKey);
    const struct {
        const char* name;
        std::wstring runningMaker, runningProduct; // the installer already running
        std::wstring maker, product;               // this one
        bool turnedAway;
    } cases[] = {
        {"the default maker's twice", defaultMaker, defaultProduct, defaultMaker, defaultProduct, true},
        {"another maker beside the default", defaultMaker, defaultProduct, L"Corvane Studio", L"Haze", false},
        {"the default beside another maker", L"Corvane Studio", L"Haze", defaultMaker, defaultProduct, false},
        {"another product of the same maker", L"Corvane Studio", L"Haze", L"Corvane Studio", L"Mist", false},
        {"the same maker's product twice", L"Corvane Studio", L"Haze", L"Corvane Studio", L"Haze", true},
        {"the same texts in other letters", L"Corvane Studio", L"Haze", L"corvane studio", L"Haze", false},
        {"backslashes in the texts", L"A\\B", L"C\\D", L"A\\B", L"C\\D", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The lock is named as the installer already running would name it, and that name is held
        // with an owned mutex to stand for it.
        NameInstanceLock(c.runningMaker.c_str(), c.runningProduct.c_str());
        const std::wstring runningName = InstanceLockName();
        HANDLE running = CreateMutexW(nullptr, TRUE, runningName.c_str());
        // ERROR_ALREADY_EXISTS here would mean a mutex with this name outlived an earlier case,
        // which would make the result of this case meaningless.
        ASSERT_NE(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError()) << "a lock is left over";
        NameInstanceLock(c.maker.c_str(), c.product.c_str());
        // Kernel object names use a backslash to separate a namespace prefix, so the lock name
        // must contain none, even when the maker or product text does.
        EXPECT_EQ(std::wstring::npos, std::wstring(InstanceLockName()).find(L'\\')) << "names a namespace";
        // TakeInstanceLock fails only when the running installer holds the same name. Texts that
        // differ only in letter case give different names.
        const bool taken = TakeInstanceLock();
        EXPECT_EQ(c.turnedAway, !taken);
        if (taken)
            ReleaseInstanceLock();
        // The running mutex is released and closed so that its name is gone before the next case
        // creates its own.
        ReleaseMutex(running);
        CloseHandle(running);
    }
    // The default maker keeps the name its earlier versions have: one space.
    NameInstanceLock(defaultMaker.c_str(), defaultProduct.c_str());
    // The default maker and product are named as the running installer and take the lock.
    ASSERT_TRUE(TakeInstanceLock());
    // Opening a mutex named with a single space reports that it already exists, which shows that
    // the default maker's lock has exactly that name.
    HANDLE earlier = CreateMutexW(nullptr, FALSE, L" ");
    EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
    CloseHandle(earlier);
    ReleaseInstanceLock();
}

} // namespace
