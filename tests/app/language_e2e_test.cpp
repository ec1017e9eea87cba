// End to end: the real installer.exe speaks the customer's language. With
// /LANG=de, and with no argument under a Japanese locale (the code-page 932
// bed, whose user's language is Japanese), the window shows the maker's
// texts of that language and the installer's own, each in the font the
// installer draws that language in, its message boxes speak it, and the
// completion lines are that language's; the log stays English.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installer_driver.h"
#include "profile/maker_profile.h"
#include "system_text.h"
#include "translations/program_text_ids.h"
#include "translations/string_table.h"

namespace {

using namespace installer_test;
using tarn_test::ChildProcess;
using tarn_test::SiblingProgram;
using tarn_test::Utf8;

std::string InstallerPath() { return SiblingProgram("installer.exe"); }

LANGID LanguageOf(const wchar_t* tag) { return LANGIDFROMLCID(LocaleNameToLCID(tag, 0)); }

// A text of the installer's string table in exactly one language, without
// the terminating zero its own texts carry; empty where that language has
// none.
std::wstring TableText(UINT id, LANGID language)
{
    std::wstring text;
    HMODULE module = LoadLibraryExA(InstallerPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    const wchar_t* stored = nullptr;
    int length = 0;
    if (module && FindTableText(module, id, language, &stored, &length)) {
        text.assign(stored, length);
        while (!text.empty() && text.back() == L'\0')
            text.pop_back();
    }
    if (module)
        FreeLibrary(module);
    return text;
}

std::wstring MakerText(ProfileText which, LANGID section)
{
    return TableText(kProfileStringBase + static_cast<UINT>(which), section);
}

// What one language looks like on the window: its program texts' table, the
// maker's section, and the face and character set both are drawn in.
struct Speaker {
    const wchar_t* tag;
    const wchar_t* face;
    BYTE charset;
    LANGID language() const { return LanguageOf(tag); }
};

class LanguageEndToEnd : public ::testing::Test {
protected:
    void TearDown() override
    {
        CancelLeftoverRun(installer_, window_);
    }

    std::string AddEditorFolder()
    {
        std::string folder = scratch_.MakeDir("Editor\\Plug-Ins");
        registry_.SetString("PluginFolder", folder);
        return folder + "\\Tarnwick\\";
    }

    void Launch(const std::string& arguments, const std::wstring& title)
    {
        ASSERT_TRUE(installer_.Start("\"" + InstallerPath() + "\"" + arguments)) << GetLastError();
        window_ = WaitForInstallerWindow(installer_.id(), StartTimeoutMs, title);
        ASSERT_NE(nullptr, window_) << "no installer window titled " << Utf8(title);
        list_ = GetDlgItem(window_, FolderListId);
        ASSERT_NE(nullptr, list_);
    }

    std::vector<HWND> MessageBoxes()
    {
        std::vector<HWND> boxes;
        for (HWND w : TopLevelWindows(installer_.id(), "#32770"))
            if (w != window_)
                boxes.push_back(w);
        return boxes;
    }

    HWND WaitForMessageBox()
    {
        HWND box = nullptr;
        WaitUntil(ScreenTimeoutMs, [&] {
            std::vector<HWND> boxes = MessageBoxes();
            box = boxes.empty() ? nullptr : boxes[0];
            return box != nullptr;
        });
        return box;
    }

    static std::wstring BoxText(HWND box)
    {
        wchar_t text[4096] = L"";
        GetDlgItemTextW(box, 0xFFFF, text, 4096);
        return text;
    }

    // The status line's sentence for a folder whose editor runs as this
    // Windows does, from an installer that carries both builds.
    static std::wstring BuildSentence(LANGID language)
    {
        const bool x64 = ThisWindowsMachine() == IMAGE_FILE_MACHINE_AMD64;
        const std::wstring machine = TableText(x64 ? IDS_MACHINE_X64_SHORT : IDS_MACHINE_X86_SHORT, language);
        std::wstring sentence = TableText(IDS_STATUS_BUILD, language);
        for (size_t at = sentence.find(L"%1"); at != std::wstring::npos; at = sentence.find(L"%1", at))
            sentence.replace(at, 2, machine);
        return sentence;
    }

    // The screen shows exactly `text` over the background in `area`, drawn
    // in the language's face.
    void ExpectText(const char* what, RECT area, POINT at, const std::wstring& text, int height, COLORREF colour,
                    const Speaker& speaker)
    {
        SCOPED_TRACE(what);
        ASSERT_FALSE(text.empty());
        const std::vector<DWORD> expected = TextOverBackground(program_, area, at.x, at.y, text, height, false,
                                                               colour, speaker.face, speaker.charset);
        ASSERT_FALSE(expected.empty());
        // The text changes the background (smoothed letters are seldom
        // wholly of the text's colour).
        const std::vector<DWORD> background = CarriedBitmapPixels(program_, BackgroundBitmapId, area);
        ASSERT_EQ(background.size(), expected.size());
        long drawn = 0;
        for (size_t i = 0; i < expected.size(); ++i)
            drawn += expected[i] != background[i] ? 1 : 0;
        ASSERT_GT(drawn, 20) << "the text draws no pixels of its own";
        EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return CapturePixels(window_, area) == expected; }))
            << "the window does not show " << Utf8(text);
    }

    // The whole run of one language: the selection screen's texts, a message
    // box, the install and the completion screen's lines.
    void ExpectTheWholeRunIn(const Speaker& speaker)
    {
        const LANGID language = speaker.language();
        const std::string target = AddEditorFolder();
        std::wstring title = MakerText(ProfileText::WindowTitle, language);
        if (title.empty())
            title = MakerText(ProfileText::WindowTitle, LANG_NEUTRAL);
        Launch(std::string(arguments_), title);

        // The maker's prompt over the folder list, in the language's section.
        const std::wstring prompt = MakerText(ProfileText::ListPrompt, language);
        EXPECT_NE(MakerText(ProfileText::ListPrompt, LANG_NEUTRAL), prompt) << "the section gives its own prompt";
        ExpectText("the maker's prompt", {20, 206, 490, 224}, {20, 206}, prompt, 13, RGB(0, 0, 0), speaker);

        // Until the mouse shows a help text, the status line says which build
        // goes into the folder, in the language.
        ExpectText("the build sentence", StatusLine, {StatusLine.left, StatusLine.top}, BuildSentence(language), 13,
                   RGB(255, 255, 255), speaker);

        // The begin button's help, the installer's own text, on the status line.
        const std::wstring help = TableText(IDS_HELP_BEGIN, language);
        EXPECT_NE(TableText(IDS_HELP_BEGIN, 0x0409), help);
        MoveMouseTo(window_, BeginButton);
        ExpectText("the begin button's help", StatusLine, {StatusLine.left, StatusLine.top}, help, 13,
                   RGB(255, 255, 255), speaker);

        // The folder list ends with the browse entry in the language.
        const std::vector<std::wstring> entries = ComboEntriesWide(list_);
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(TableText(IDS_BROWSE_ENTRY, language), entries.back());

        // A folder that can be neither entered nor created: the message names
        // it in the language and asks in it for another folder.
        const std::string missing = scratch_ / "Missing\\Tarnwick\\";
        const std::wstring wideMissing(missing.begin(), missing.end());
        ASSERT_EQ(0, SendMessageW(list_, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(wideMissing.c_str())));
        SendMessageW(list_, CB_SETCURSEL, 0, 0);
        PostMessageA(window_, WM_COMMAND, IDOK, 0);
        HWND box = WaitForMessageBox();
        ASSERT_NE(nullptr, box) << "no message about the folder";
        const std::wstring text = BoxText(box);
        std::wstring pattern = TableText(IDS_FOLDER_FAILED, language);
        const std::wstring opening = pattern.substr(0, pattern.find(L"%1"));
        const std::wstring afterFolder = pattern.substr(pattern.find(L"%1") + 2, pattern.find(L"%2") - pattern.find(L"%1") - 2);
        EXPECT_EQ(0u, text.find(opening + wideMissing + afterFolder)) << Utf8(text);
        const std::wstring advice = TableText(IDS_CHOOSE_ANOTHER_FOLDER, language);
        ASSERT_GE(text.size(), advice.size());
        EXPECT_EQ(advice, text.substr(text.size() - advice.size())) << Utf8(text);
        wchar_t caption[256] = L"";
        GetWindowTextW(box, caption, 256);
        EXPECT_EQ(title, caption);
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        ASSERT_TRUE(WaitUntil(ExitTimeoutMs, [&] { return !IsWindow(box); }));
        SendMessageW(list_, CB_DELETESTRING, 0, 0);
        SendMessageW(list_, CB_SETCURSEL, 0, 0);

        // The install, and the completion lines of the language's section.
        ClickAt(window_, BeginButton);
        ASSERT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return ClientRectOf(window_, list_).top == ListTopOnCompletionScreen; }))
            << "no completion screen";
        std::string installed;
        EXPECT_TRUE(scratch_.ReadFile(target + PluginFileName, &installed)) << target;
        for (int line = 0; line < 3; ++line) {
            SCOPED_TRACE(line);
            const ProfileText which = static_cast<ProfileText>(static_cast<int>(ProfileText::Completion1) + line);
            const std::wstring completion = MakerText(which, language);
            EXPECT_NE(MakerText(which, LANG_NEUTRAL), completion);
            const int top = kDefaultCompletionY + 16 * line;
            ExpectText("a completion line", {kDefaultCompletionX, top, 495, top + 16}, {kDefaultCompletionX, top},
                       completion, 16, RGB(0, 0, 0), speaker);
        }
        ClickAt(window_, FinishButton);
        DWORD code = 0xFFFFFFFF;
        ASSERT_TRUE(installer_.Wait(ExitTimeoutMs, &code));
        EXPECT_EQ(0u, code);
    }

    const char* arguments_ = "";
    std::string program_ = InstallerPath();
    ScratchFolder scratch_;
    RegistryFixture registry_{"Software\\Tarnwick"};
    ChildProcess installer_;
    HWND window_ = nullptr;
    HWND list_ = nullptr;
};

TEST_F(LanguageEndToEnd, GermanAskedForOnTheCommandLine)
{
    arguments_ = " /LANG=de";
    ExpectTheWholeRunIn({L"de", L"MS Sans Serif", ANSI_CHARSET});
}

// Only where the user's language is Japanese: the code-page 932 bed runs it
// (CTest entry language_e2e_japanese).
TEST_F(LanguageEndToEnd, JapaneseUnderAJapaneseLocale)
{
    if (PRIMARYLANGID(GetUserDefaultUILanguage()) != LANG_JAPANESE)
        GTEST_SKIP() << "the user's language here is not Japanese";
    ExpectTheWholeRunIn({L"ja", L"MS UI Gothic", SHIFTJIS_CHARSET});
}

// A maker without a Japanese section: the window draws its English texts in
// their own font, and the installer's own Japanese texts (its prompt where no
// editor was found, the buttons' help) in the Japanese face beside them.
TEST_F(LanguageEndToEnd, OwnTextsInTheirLanguagesFaceBesideAMakersEnglish)
{
    program_ = SiblingProgram("corvane-installer.exe");
    ASSERT_TRUE(installer_.Start("\"" + program_ + "\" /LANG=ja")) << GetLastError();
    window_ = WaitForInstallerWindow(installer_.id(), StartTimeoutMs, L"Corvane Studio : Setup");
    ASSERT_NE(nullptr, window_);
    list_ = GetDlgItem(window_, FolderListId);
    ASSERT_EQ((std::vector<std::wstring>{TableText(IDS_BROWSE_ENTRY, LanguageOf(L"ja"))}), ComboEntriesWide(list_))
        << "no editor is registered in this test";
    const Speaker japanese = {L"ja", L"MS UI Gothic", SHIFTJIS_CHARSET};
    // Corvane's window is 420 x 250, its texts white: the prompt at
    // (20, H - 86), the status line at (20, H - 19), the begin button at
    // (W - 125, H - 21).
    ExpectText("the installer's own prompt", {20, 164, 420, 182}, {20, 164},
               TableText(IDS_PROMPT_NO_EDITOR, japanese.language()), 13, RGB(255, 255, 255), japanese);
    MoveMouseTo(window_, {325, 238});
    ExpectText("the begin button's help", {20, 231, 275, 250}, {20, 231}, TableText(IDS_HELP_BEGIN, japanese.language()),
               13, RGB(255, 255, 255), japanese);
    PostMessageA(window_, WM_COMMAND, IDCANCEL, 0);
    DWORD code = 0xFFFFFFFF;
    ASSERT_TRUE(installer_.Wait(ExitTimeoutMs, &code));

    // With an editor's folder, the status line's build sentence is the
    // installer's own too.
    RegistryFixture editor("Software\\Corvane Studio");
    editor.SetString("PluginFolder", scratch_.MakeDir("Corvane Editor"));
    ASSERT_TRUE(installer_.Start("\"" + program_ + "\" /LANG=ja")) << GetLastError();
    window_ = WaitForInstallerWindow(installer_.id(), StartTimeoutMs, L"Corvane Studio : Setup");
    ASSERT_NE(nullptr, window_);
    ExpectText("the build sentence", {20, 231, 275, 250}, {20, 231}, BuildSentence(japanese.language()), 13,
               RGB(255, 255, 255), japanese);
}

// /? names the language chosen, in that language; one the installer does
// not speak (nor its neutral language) gives the maker's default, English.
TEST_F(LanguageEndToEnd, UsageNamesTheLanguageChosen)
{
    const struct {
        const char* arguments;
        const wchar_t* ending;
    } cases[] = {
        {" /LANG=ja /?", L"\u8a00\u8a9e: \u65e5\u672c\u8a9e (ja)"},
        {" /LANG=pt-PT /?", L"Language: English (en)"},
        {" /LANG=de-AT /?", L"Sprache: Deutsch (de)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        ChildProcess installer;
        ASSERT_TRUE(installer.Start("\"" + InstallerPath() + "\"" + c.arguments));
        HWND box = nullptr;
        WaitUntil(StartTimeoutMs, [&] {
            std::vector<HWND> boxes = TopLevelWindows(installer.id(), "#32770");
            box = boxes.empty() ? nullptr : boxes[0];
            return box && !BoxText(box).empty();
        });
        ASSERT_NE(nullptr, box) << "no usage box";
        const std::wstring text = BoxText(box);
        ASSERT_GE(text.size(), wcslen(c.ending));
        EXPECT_EQ(c.ending, text.substr(text.size() - wcslen(c.ending))) << Utf8(text);
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        DWORD code = 0xFFFFFFFF;
        ASSERT_TRUE(installer.Wait(ExitTimeoutMs, &code));
        EXPECT_EQ(0u, code);
    }
}

// folder-list.exe ends with the browse entry and the language the installer
// would choose for this user: English in the usual beds, Japanese in the
// code-page 932 bed.
TEST_F(LanguageEndToEnd, FolderListNamesTheUsersLanguage)
{
    const bool japanese = PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE;
    const std::string ending = japanese ? "******** \xE5\x8F\x82\xE7\x85\xA7 ********\n"
                                          "Language: \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E (ja)\n"
                                        : "******** BROWSE ********\nLanguage: English (en)\n";
    ChildProcess tool;
    ASSERT_TRUE(tool.Start("\"" + SiblingProgram("folder-list.exe") + "\"", true));
    DWORD code = 0xFFFFFFFF;
    ASSERT_TRUE(tool.Wait(30000, &code));
    EXPECT_EQ(0u, code);
    const std::string output = tool.output();
    ASSERT_GE(output.size(), ending.size()) << output;
    EXPECT_EQ(ending, output.substr(output.size() - ending.size())) << output;
}

// An unattended run in another language writes its log in English.
TEST_F(LanguageEndToEnd, TheLogStaysEnglish)
{
    const std::string folder = scratch_ / "Target";
    const std::string log = scratch_ / "run.log";
    ChildProcess installer;
    ASSERT_TRUE(installer.Start("\"" + InstallerPath() + "\" /S /LANG=ja /LOG=\"" + log + "\" /D=" + folder));
    DWORD code = 0xFFFFFFFF;
    ASSERT_TRUE(installer.Wait(ExitTimeoutMs, &code));
    EXPECT_EQ(0u, code);
    std::string text;
    ASSERT_TRUE(scratch_.ReadFile(log, &text));
    EXPECT_EQ(0u, text.find("Unattended install, ")) << text;
    EXPECT_NE(std::string::npos, text.find("Chosen: " + folder + "\\ (given with /D=)")) << text;
    EXPECT_NE(std::string::npos, text.find("\r\nExit code 0: installed\r\n")) << text;
}

} // namespace
