// End-to-end tests of the real installer.exe under Wine: registry fixtures in
// the test bed's hives, folders in a scratch folder, the window driven with
// posted mouse messages, then files, window state and exit code checked.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "translations/program_text_ids.h"
#include "installer_driver.h"

namespace {

using namespace installer_test;
using tarn_test::ChildProcess;
using tarn_test::SiblingProgram;
using tarn_test::TempDir;

std::string InstallerPath() { return SiblingProgram("installer.exe"); }

bool SameFolderText(const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) == 0; }

bool SameFolderText(const std::wstring& a, const std::wstring& b)
{
    return CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) == CSTR_EQUAL;
}

// An entry names the folder when it is the folder's text up to the case of
// the letters that the installer's title case may change, and holds the
// folder's own last name exactly.
bool ListsFolder(const std::wstring& entry, const std::wstring& folder, const std::wstring& name)
{
    return SameFolderText(entry, folder) && entry.find(name) != std::wstring::npos;
}

// For messages: the entries in UTF-8, one per line.
std::string Listing(const std::vector<std::wstring>& entries)
{
    std::string text;
    for (const std::wstring& entry : entries) {
        int size = WideCharToMultiByte(CP_UTF8, 0, entry.c_str(), -1, nullptr, 0, nullptr, nullptr);
        std::string line(size > 0 ? size - 1 : 0, '\0');
        if (size > 1)
            WideCharToMultiByte(CP_UTF8, 0, entry.c_str(), -1, &line[0], size, nullptr, nullptr);
        text += "\n  " + line;
    }
    return text;
}

// The test bed says which ANSI code page it set up (TARN_CODEPAGE); a test
// that is about code pages checks that it really runs under it.
void ExpectRequestedCodePage()
{
    char requested[16] = "";
    if (GetEnvironmentVariableA("TARN_CODEPAGE", requested, sizeof requested)) {
        EXPECT_EQ(std::strtoul(requested, nullptr, 10), GetACP()) << "not the code page the test bed was asked for";
    }
}

bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string SystemMessage(DWORD code)
{
    char text[512] = "";
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                  sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' '))
        text[--length] = '\0';
    return text;
}

class InstallerEndToEnd : public ::testing::Test {
protected:
    void TearDown() override
    {
        // A test that failed half-way leaves no installer behind for the next one.
        CancelLeftoverRun(installer_, window_);
    }

    // An editor whose plug-in folder the maker's own registry key names; the
    // installer offers it with "Tarnwick\" appended. Returns that list text.
    std::string AddEditorFolder()
    {
        std::string folder = scratch_.MakeDir("Editor\\Plug-Ins");
        registry_.SetString("PluginFolder", folder);
        return folder + "\\Tarnwick\\";
    }

    void Launch(const std::string& arguments = "", const std::string& program = InstallerPath())
    {
        ASSERT_TRUE(installer_.Start("\"" + program + "\"" + arguments)) << GetLastError();
        window_ = WaitForInstallerWindow(installer_.id(), StartTimeoutMs);
        ASSERT_NE(nullptr, window_) << "no installer window";
        list_ = GetDlgItem(window_, FolderListId);
        ASSERT_NE(nullptr, list_);
    }

    int ListTop() { return ClientRectOf(window_, list_).top; }

    bool WaitForCompletionScreen()
    {
        return WaitUntil(ScreenTimeoutMs, [&] { return ListTop() == ListTopOnCompletionScreen; });
    }

    void ExpectExitCodeZero()
    {
        DWORD code = 0xFFFFFFFF;
        ASSERT_TRUE(installer_.Wait(ExitTimeoutMs, &code)) << "the installer did not end";
        EXPECT_EQ(0u, code);
    }

    // Message boxes of the installer: its dialog-class windows other than the main one.
    std::vector<HWND> MessageBoxes()
    {
        std::vector<HWND> boxes;
        for (HWND w : TopLevelWindows(installer_.id(), "#32770"))
            if (w != window_)
                boxes.push_back(w);
        return boxes;
    }

    // Nothing more happens within a short while: the window stays on the
    // selection screen and the process keeps running.
    void ExpectStillOnSelectionScreen()
    {
        Sleep(700);
        EXPECT_TRUE(installer_.Running());
        EXPECT_TRUE(IsWindowVisible(window_));
        EXPECT_EQ(ListTopOnSelectionScreen, ListTop());
    }

    // What the F1 key sends to a window.
    void SendHelpRequest()
    {
        HELPINFO help = {sizeof help, HELPINFO_WINDOW, 0, window_, 0, {100, 100}};
        DWORD_PTR result = 0;
        ASSERT_TRUE(SendMessageTimeoutA(window_, WM_HELP, 0, reinterpret_cast<LPARAM>(&help), SMTO_NORMAL,
                                        ScreenTimeoutMs, &result));
    }

    // The folders of these tests say nothing of their editors: they get the
    // build for the machine type of this Windows.
    void ExpectInstalledPlugin(const std::wstring& folder)
    {
        std::string installed;
        const std::string expected = DemoBuild(ThisWindowsMachine());
        ASSERT_FALSE(expected.empty());
        const std::wstring file = folder + tarn_test::Widen(PluginFileName);
        ASSERT_TRUE(TempDir::ReadFile(file, &installed)) << "nothing installed into the exact folder";
        EXPECT_TRUE(expected == installed) << "installed bytes differ from the carried plug-in";
    }

    void ExpectInstalledPlugin(const std::string& folder) { ExpectInstalledPlugin(tarn_test::Widen(folder)); }

    ScratchFolder scratch_;
    RegistryFixture registry_{"Software\\Tarnwick"};
    ChildProcess installer_;
    HWND window_ = nullptr;
    HWND list_ = nullptr;
};

TEST_F(InstallerEndToEnd, InstallsIntoDiscoveredFolderAndFinishes)
{
    std::string target = AddEditorFolder();
    Launch();

    EXPECT_EQ(500, ClientSize(window_).cx);
    EXPECT_EQ(292, ClientSize(window_).cy);
    RECT listRect = ClientRectOf(window_, list_);
    EXPECT_EQ(16, listRect.left);
    EXPECT_EQ(ListTopOnSelectionScreen, listRect.top);
    EXPECT_EQ(469, listRect.right - listRect.left);

    std::vector<std::string> entries = ComboEntries(list_);
    ASSERT_EQ(2u, entries.size());
    EXPECT_TRUE(SameFolderText(target, entries[0])) << entries[0] << " vs " << target;
    EXPECT_EQ(BrowseEntry, entries[1]);
    EXPECT_EQ(0, ComboSelection(list_));

    // The fit keeps the window centred, as the template placed it.
    POINT clientOrigin = {0, 0};
    ClientToScreen(window_, &clientOrigin);
    EXPECT_NEAR(GetSystemMetrics(SM_CXSCREEN) / 2, clientOrigin.x + 250, 1);
    EXPECT_NEAR(GetSystemMetrics(SM_CYSCREEN) / 2, clientOrigin.y + 146, 1);

    // The status line: white help text while the mouse is over a control;
    // elsewhere it says which build goes into the selected folder (this
    // folder's editor is known by nothing but the machine type of this
    // Windows). The corner area is no control on this screen and shows none.
    const std::vector<DWORD> buildStatus = StatusLineShowing(StatusForThisWindows());
    ASSERT_FALSE(buildStatus.empty()) << "cannot read the stub's background";
    auto statusShowsBuild = [&] { return CapturePixels(window_, StatusLine) == buildStatus; };
    EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, statusShowsBuild)) << "not the build before any hover";
    MoveMouseTo(window_, ExitButton);
    const std::vector<DWORD> exitHelp = StatusLineShowing(L"Click to exit");
    EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return CapturePixels(window_, StatusLine) == exitHelp; }))
        << "no status text over the exit button";
    MoveMouseTo(window_, {250, 120});
    EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, statusShowsBuild)) << "the help text stays";
    // Straight from a control whose help text shows to the corner: whatever
    // the corner did with the mouse would stay on the line.
    MoveMouseTo(window_, WebLink);
    EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return !statusShowsBuild(); })) << "no status text over the web link";
    MoveMouseTo(window_, CornerArea);
    EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, statusShowsBuild)) << "status text over the corner area";
    Sleep(300);
    EXPECT_TRUE(statusShowsBuild()) << "status text over the corner area";

    // What the completion screen must change, as the selection screen shows it.
    const std::vector<DWORD> background = CarriedBitmapPixels(InstallerPath(), BackgroundBitmapId, BeginButtonArea);
    ASSERT_FALSE(background.empty()) << "cannot read the carried background";
    EXPECT_NE(background, CapturePixels(window_, BeginButtonArea)) << "the begin button is not drawn";
    const std::vector<DWORD> exitFace = CapturePixels(window_, FinishButtonArea);
    EXPECT_NE(CarriedBitmapPixels(InstallerPath(), BackgroundBitmapId, FinishButtonArea), exitFace);
    const long textBefore = DarkPixels(CapturePixels(window_, CompletionTextArea));
    EXPECT_EQ(DarkPixels(CarriedBitmapPixels(InstallerPath(), BackgroundBitmapId, CompletionTextArea)), textBefore);

    ClickAt(window_, BeginButton);
    ASSERT_TRUE(WaitForCompletionScreen()) << "no completion screen";
    ExpectInstalledPlugin(target);
    EXPECT_TRUE(MessageBoxes().empty());

    // The completion screen is painted once the install has returned: the
    // begin button gives way to the background, the finish face replaces the
    // exit face, and the completion lines appear.
    EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return CapturePixels(window_, BeginButtonArea) == background; }))
        << "the begin button is still drawn on the completion screen";
    // The background is drawn before the buttons: wait for the finish face
    // to be drawn over it.
    const std::vector<DWORD> finishBackground = CarriedBitmapPixels(InstallerPath(), BackgroundBitmapId, FinishButtonArea);
    std::vector<DWORD> finishFace;
    EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] {
        finishFace = CapturePixels(window_, FinishButtonArea);
        return finishFace != finishBackground;
    })) << "no finish face";
    EXPECT_NE(exitFace, finishFace) << "the exit face is still drawn";
    EXPECT_GT(DarkPixels(CapturePixels(window_, CompletionTextArea)), textBefore + 200) << "no completion text";
    // No folder to speak of any more.
    EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return CapturePixels(window_, StatusLine) == StatusLineShowing(L""); }))
        << "the status line still speaks of a folder";

    ClickAt(window_, FinishButton);
    ExpectExitCodeZero();
}

TEST_F(InstallerEndToEnd, HelpRequestDoesNothingAndOkOnCompletionScreenEndsTheDialog)
{
    std::string target = AddEditorFolder();
    Launch();
    SendHelpRequest();
    ExpectStillOnSelectionScreen();
    EXPECT_EQ(1u, TopLevelWindows(installer_.id()).size());

    SendMessageA(window_, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitForCompletionScreen());
    ExpectInstalledPlugin(target);
    SendHelpRequest();
    Sleep(700);
    EXPECT_TRUE(installer_.Running());
    EXPECT_EQ(ListTopOnCompletionScreen, ListTop());
    EXPECT_EQ(1u, TopLevelWindows(installer_.id()).size());

    PostMessageA(window_, WM_COMMAND, IDOK, 0);
    ExpectExitCodeZero();
}

TEST_F(InstallerEndToEnd, WebLinkOpensTheHelpPageOnBothScreens)
{
    // The recorder stands in for the browser that the system would start.
    const std::string record = scratch_ / "opened.txt";
    UrlHandlerOverride handler("https", "\"" + SiblingProgram("tarn-url-recorder.exe") + "\" \"" + record +
                                            "\" \"%1\"");
    ASSERT_TRUE(handler.installed());
    std::string target = AddEditorFolder();
    Launch();
    const std::string helpPage = "https://www.tarnwick-plugins.example/help/install.html";
    auto openedPages = [&] {
        std::string text;
        TempDir::ReadFile(record, &text);
        std::vector<std::string> lines;
        for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
            lines.push_back(text.substr(start, end - start));
        return lines;
    };

    ClickAt(window_, WebLink);
    ASSERT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return openedPages().size() == 1; })) << "nothing opened";
    EXPECT_NE(std::string::npos, openedPages()[0].find("\"" + helpPage + "\"")) << openedPages()[0];
    EXPECT_EQ(ListTopOnSelectionScreen, ListTop());

    SendMessageA(window_, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitForCompletionScreen());
    ClickAt(window_, WebLink);
    ASSERT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return openedPages().size() == 2; }))
        << "nothing opened from the completion screen";
    EXPECT_NE(std::string::npos, openedPages()[1].find("\"" + helpPage + "\"")) << openedPages()[1];
    EXPECT_TRUE(installer_.Running());

    ClickAt(window_, FinishButton);
    ExpectExitCodeZero();
}

TEST_F(InstallerEndToEnd, SecondInstanceExitsAtOnceWhileTheFirstRuns)
{
    Launch();
    ChildProcess second;
    ASSERT_TRUE(second.Start("\"" + InstallerPath() + "\" ignored arguments"));
    DWORD code = 0xFFFFFFFF;
    ASSERT_TRUE(second.Wait(ExitTimeoutMs, &code)) << "the second instance kept running";
    EXPECT_EQ(0u, code);
    EXPECT_TRUE(installer_.Running());
    EXPECT_EQ(window_, WaitForInstallerWindow(installer_.id(), 0));

    ClickAt(window_, ExitButton);
    ExpectExitCodeZero();

    // Once the first copy has ended, a new one runs normally.
    Launch();
    PostMessageA(window_, WM_COMMAND, IDCANCEL, 0);
    ExpectExitCodeZero();
}

TEST_F(InstallerEndToEnd, UntickedComponentHidesBeginButtonAndBlocksInstall)
{
    std::string target = AddEditorFolder();
    Launch();
    const RECT beginFace = {377, 273, 435, 289};
    // Hidden means the background is back where the face was.
    const std::vector<DWORD> hidden = CarriedBitmapPixels(InstallerPath(), BackgroundBitmapId, beginFace);
    ASSERT_FALSE(hidden.empty()) << "cannot read the carried background";
    // The face is drawn once the first paint has run: a button face is not
    // one flat colour (as the screen is before that paint).
    std::vector<DWORD> shown;
    ASSERT_TRUE(WaitUntil(ScreenTimeoutMs, [&] {
        shown = CapturePixels(window_, beginFace);
        return std::count(shown.begin(), shown.end(), shown[0]) != static_cast<long>(shown.size()) && shown != hidden;
    })) << "the begin button is not drawn (or the screen cannot be read)";

    ClickAt(window_, ComponentBox);
    EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return CapturePixels(window_, beginFace) == hidden; }))
        << "the begin button is still drawn";

    SendMessageA(window_, WM_COMMAND, IDOK, 0);
    ClickAt(window_, BeginButton);
    ExpectStillOnSelectionScreen();
    EXPECT_FALSE(FileExists(target)) << "the install ran with no component ticked";
    EXPECT_EQ(hidden, CapturePixels(window_, beginFace)) << "a press on the hidden begin button drew it";

    // Ticking it again brings the button back, and the install runs.
    ClickAt(window_, ComponentBox);
    EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return CapturePixels(window_, beginFace) == shown; }))
        << "the begin button did not come back";
    ClickAt(window_, BeginButton);
    ASSERT_TRUE(WaitForCompletionScreen());
    ExpectInstalledPlugin(target);
    ClickAt(window_, FinishButton);
    ExpectExitCodeZero();
}

// The install needs both the begin button shown and a ticked component. The
// begin button follows the component only when the component's posted notice
// arrives, so for a moment each condition holds without the other: right
// after the release that unticks it (nothing ticked, button still shown) and
// while the mouse is held on an unticked component (it counts as pressed,
// the button is still hidden). An install request in either moment must be
// refused.
TEST_F(InstallerEndToEnd, EachInstallConditionAloneIsNotEnough)
{
    std::string target = AddEditorFolder();
    Launch();
    const std::vector<DWORD> hidden = CarriedBitmapPixels(InstallerPath(), BackgroundBitmapId, BeginButtonArea);
    ASSERT_FALSE(hidden.empty()) << "cannot read the carried background";
    auto beginHidden = [&] { return CapturePixels(window_, BeginButtonArea) == hidden; };
    // Drawn: not one flat colour (as the screen is before the first paint) and not the background.
    auto beginDrawn = [&] {
        std::vector<DWORD> face = CapturePixels(window_, BeginButtonArea);
        return std::count(face.begin(), face.end(), face[0]) != static_cast<long>(face.size()) && face != hidden;
    };
    ASSERT_TRUE(WaitUntil(ScreenTimeoutMs, beginDrawn)) << "the begin button is not drawn";
    const LPARAM onComponent = MAKELPARAM(ComponentBox.x, ComponentBox.y);

    {
        SCOPED_TRACE("nothing ticked, begin button shown");
        // All three are queued before the installer handles the first, so
        // the request comes before the notice that the release posts.
        PausedThread paused(installer_.mainThread());
        ASSERT_TRUE(paused.paused());
        PostMessageA(window_, WM_LBUTTONDOWN, MK_LBUTTON, onComponent);
        PostMessageA(window_, WM_LBUTTONUP, 0, onComponent);
        PostMessageA(window_, WM_COMMAND, IDOK, 0);
    }
    EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, beginHidden)) << "the begin button stays after unticking";
    ExpectStillOnSelectionScreen();
    EXPECT_FALSE(FileExists(target)) << "the install ran with nothing ticked";

    {
        SCOPED_TRACE("component pressed, begin button hidden");
        PostMessageA(window_, WM_LBUTTONDOWN, MK_LBUTTON, onComponent);
        PostMessageA(window_, WM_COMMAND, IDOK, 0);
        ExpectStillOnSelectionScreen();
        EXPECT_FALSE(FileExists(target)) << "the install ran while the begin button was hidden";
        EXPECT_TRUE(beginHidden());
    }

    // The release ticks it; the button comes back and the install runs.
    PostMessageA(window_, WM_LBUTTONUP, 0, onComponent);
    EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, beginDrawn)) << "the begin button did not come back";
    ClickAt(window_, BeginButton);
    ASSERT_TRUE(WaitForCompletionScreen());
    ExpectInstalledPlugin(target);
    ClickAt(window_, FinishButton);
    ExpectExitCodeZero();
}

// With no editor found the list holds only the browse entry. The prompt
// then asks for the plug-ins folder, and Install opens the folder browser;
// the folder chosen there is the one installed into.
TEST_F(InstallerEndToEnd, WithoutEditorsInstallAsksForTheFolderAndInstallsThere)
{
    const std::wstring unique = std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount());
    DesktopFolder chosen(L"Chosen plug-ins " + unique);
    Launch();
    std::vector<std::string> entries = ComboEntries(list_);
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(BrowseEntry, entries[0]);
    EXPECT_EQ(0, ComboSelection(list_));

    // No folder browser (or any other window) opens by itself.
    Sleep(1500);
    EXPECT_EQ(1u, TopLevelWindows(installer_.id()).size());

    // The prompt is the installer's own question, in black, pixel for pixel.
    const std::wstring question = ProgramString(InstallerPath(), IDS_PROMPT_NO_EDITOR);
    ASSERT_NE(std::wstring::npos, question.find(L"No image editor")) << tarn_test::Narrow(question);
    const RECT prompt = {16, 202, 496, 226};
    const std::vector<DWORD> asked = TextOverBackground(InstallerPath(), prompt, 20, 206, question, 13, false, 0);
    const std::vector<DWORD> usual = TextOverBackground(InstallerPath(), prompt, 20, 206,
                                                        L"Select folder where setup will install files:", 13, false, 0);
    ASSERT_FALSE(asked.empty());
    ASSERT_NE(asked, usual);
    EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return CapturePixels(window_, prompt) == asked; }))
        << "the prompt does not ask for the plug-ins folder";

    // Install opens the browser; cancelled, nothing is installed and the
    // question stays.
    auto installOpensTheBrowser = [&] {
        ClickAt(window_, BeginButton);
        HWND browser = nullptr;
        EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] {
            std::vector<HWND> boxes = MessageBoxes();
            browser = boxes.empty() ? nullptr : boxes[0];
            return browser != nullptr;
        })) << "Install opened no folder browser";
        return browser;
    };
    HWND browser = installOpensTheBrowser();
    ASSERT_NE(nullptr, browser);
    PostMessageA(browser, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(WaitUntil(ExitTimeoutMs, [&] { return !IsWindow(browser); }));
    ExpectStillOnSelectionScreen();
    EXPECT_EQ(1u, ComboEntries(list_).size());
    EXPECT_EQ(asked, CapturePixels(window_, prompt));

    // Chosen in the browser, the folder is installed into at once.
    browser = installOpensTheBrowser();
    ASSERT_NE(nullptr, browser);
    ASSERT_TRUE(SelectDesktopItemInBrowser(installer_.handle(), browser, chosen.name()))
        << "the folder browser does not show the desktop folder";
    PostMessageA(browser, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitUntil(ExitTimeoutMs, [&] { return !IsWindow(browser); }));
    ASSERT_TRUE(WaitForCompletionScreen());
    ExpectInstalledPlugin(chosen.path() + L"\\");

    ClickAt(window_, FinishButton);
    ExpectExitCodeZero();
}

// Once a folder browsed to from the list stands in it, the usual prompt is back.
TEST_F(InstallerEndToEnd, WithoutEditorsABrowsedFolderBringsBackTheUsualPrompt)
{
    const std::wstring unique = std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount());
    DesktopFolder chosen(L"Listed plug-ins " + unique);
    Launch();
    const RECT prompt = {16, 202, 496, 226};
    const std::vector<DWORD> asked = TextOverBackground(
        InstallerPath(), prompt, 20, 206, ProgramString(InstallerPath(), IDS_PROMPT_NO_EDITOR), 13, false, 0);
    const std::vector<DWORD> usual = TextOverBackground(InstallerPath(), prompt, 20, 206,
                                                        L"Select folder where setup will install files:", 13, false, 0);
    ASSERT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return CapturePixels(window_, prompt) == asked; }));

    PostMessageA(window_, WM_COMMAND, MAKEWPARAM(FolderListId, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list_));
    HWND browser = nullptr;
    ASSERT_TRUE(WaitUntil(ScreenTimeoutMs, [&] {
        std::vector<HWND> boxes = MessageBoxes();
        browser = boxes.empty() ? nullptr : boxes[0];
        return browser != nullptr;
    })) << "no folder browser";
    ASSERT_TRUE(SelectDesktopItemInBrowser(installer_.handle(), browser, chosen.name()));
    PostMessageA(browser, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitUntil(ExitTimeoutMs, [&] { return !IsWindow(browser); }));
    ASSERT_EQ(2u, ComboEntries(list_).size());
    EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return CapturePixels(window_, prompt) == usual; }))
        << "the prompt still asks for a folder";
    // The status line says which build goes into the browsed folder.
    const std::vector<DWORD> buildStatus = StatusLineShowing(StatusForThisWindows());
    ASSERT_FALSE(buildStatus.empty());
    EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return CapturePixels(window_, StatusLine) == buildStatus; }))
        << "the status line does not name the build for the browsed folder";
    EXPECT_TRUE(installer_.Running());
    ClickAt(window_, ExitButton);
    ExpectExitCodeZero();
}

TEST_F(InstallerEndToEnd, BrowsedFolderIsListedAboveTheBrowseEntry)
{
    std::string target = AddEditorFolder();
    const std::wstring unique = std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount());
    DesktopFolder first(L"Browsed first " + unique);
    DesktopFolder second(L"Browsed second " + unique);
    Launch();
    // The browser starts at the desktop; OK there chooses the desktop folder.
    char desktop[MAX_PATH] = "";
    ASSERT_EQ(S_OK, SHGetFolderPathA(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, desktop));

    // The user picks the last entry: the list notifies its dialog.
    auto chooseBrowseEntry = [&] {
        int last = static_cast<int>(SendMessageW(list_, CB_GETCOUNT, 0, 0)) - 1;
        SendMessageW(list_, CB_SETCURSEL, last, 0);
        PostMessageA(window_, WM_COMMAND, MAKEWPARAM(FolderListId, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list_));
        HWND browser = nullptr;
        EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] {
            std::vector<HWND> boxes = MessageBoxes();
            browser = boxes.empty() ? nullptr : boxes[0];
            return browser != nullptr;
        })) << "no folder browser";
        return browser;
    };
    auto closeBrowser = [&](HWND browser, int button) {
        PostMessageA(browser, WM_COMMAND, button, 0);
        EXPECT_TRUE(WaitUntil(ExitTimeoutMs, [&] { return !IsWindow(browser); }));
    };

    // Each browse to another folder replaces the entry of the one before; a
    // cancelled browse keeps it and selects the first entry again.
    const struct {
        const char* name;
        const DesktopFolder* folder; // where the user goes in the browser; none: where it starts
        int button;
        std::string listed;
        int selection;
    } steps[] = {
        {"browse, OK where the browser starts", nullptr, IDOK, std::string(desktop) + "\\", 1},
        {"first browse", &first, IDOK, tarn_test::Narrow(first.path()) + "\\", 1},
        {"second browse replaces the first", &second, IDOK, tarn_test::Narrow(second.path()) + "\\", 1},
        {"cancel", nullptr, IDCANCEL, tarn_test::Narrow(second.path()) + "\\", 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        HWND browser = chooseBrowseEntry();
        ASSERT_NE(nullptr, browser);
        if (step.folder) {
            ASSERT_TRUE(SelectDesktopItemInBrowser(installer_.handle(), browser, step.folder->name()))
                << "no desktop item " << tarn_test::Narrow(step.folder->name()) << " in the folder browser";
        }
        closeBrowser(browser, step.button);
        std::vector<std::string> entries = ComboEntries(list_);
        ASSERT_EQ(3u, entries.size());
        EXPECT_TRUE(SameFolderText(target, entries[0])) << entries[0];
        EXPECT_TRUE(SameFolderText(step.listed, entries[1])) << entries[1] << " vs " << step.listed;
        EXPECT_EQ(BrowseEntry, entries[2]);
        EXPECT_EQ(step.selection, ComboSelection(list_));
    }

    // The browsed folder is where the install goes.
    SendMessageW(list_, CB_SETCURSEL, 1, 0);
    ClickAt(window_, BeginButton);
    ASSERT_TRUE(WaitForCompletionScreen());
    ExpectInstalledPlugin(tarn_test::Narrow(second.path()) + "\\");
    ClickAt(window_, FinishButton);
    ExpectExitCodeZero();
}

TEST_F(InstallerEndToEnd, MissingDialogTemplateShowsTheErrorBoxAndExitsWithZero)
{
    // A copy of the installer whose dialog template is renamed from MAIN to
    // MAIX in the resource directory (a length-prefixed UTF-16 name).
    std::string bytes;
    ASSERT_TRUE(TempDir::ReadFile(InstallerPath(), &bytes));
    const std::string name("\x04\0M\0A\0I\0N\0", 10);
    size_t at = bytes.find(name);
    ASSERT_NE(std::string::npos, at);
    ASSERT_EQ(std::string::npos, bytes.find(name, at + 1));
    bytes[at + 8] = 'X';
    const std::string copy = scratch_ / "no-dialog.exe";
    HANDLE file = CreateFileA(copy.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    ASSERT_EQ(bytes.size(), written);
    HMODULE renamed = LoadLibraryExA(copy.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(nullptr, renamed);
    EXPECT_EQ(nullptr, FindResourceA(renamed, "MAIN", MAKEINTRESOURCEA(5) /* RT_DIALOG */));
    FreeLibrary(renamed);

    ASSERT_TRUE(installer_.Start("\"" + copy + "\""));
    HWND box = nullptr;
    ASSERT_TRUE(WaitUntil(StartTimeoutMs, [&] {
        std::vector<HWND> boxes = TopLevelWindows(installer_.id(), "#32770");
        box = boxes.empty() ? nullptr : boxes[0];
        return box != nullptr;
    })) << "no error box";
    EXPECT_EQ("E", WindowText(GetDlgItem(box, 0xFFFF)));
    EXPECT_EQ(1u, TopLevelWindows(installer_.id()).size());
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    ExpectExitCodeZero();
}

TEST_F(InstallerEndToEnd, AFolderThatCanBeNeitherEnteredNorCreatedIsReported)
{
    AddEditorFolder();
    Launch();
    // Entries put into the running installer's list by this test: a folder
    // whose parent is missing, and a file standing where the folder should
    // be. Each is reported with the folder and the system's reason, and the
    // user stays on the selection screen to pick another folder.
    const std::string missingParent = scratch_ / "Missing\\Tarnwick\\";
    const std::string fileInTheWay = scratch_.WriteFile("Occupied", "not a folder") + "\\";
    const struct {
        const char* name;
        std::string text;
        DWORD reasons[2]; // Windows and Wine word a file in the way differently
    } cases[] = {{"missing parent", missingParent, {ERROR_PATH_NOT_FOUND, ERROR_PATH_NOT_FOUND}},
                 {"a file in the way", fileInTheWay, {ERROR_DIRECTORY, ERROR_INVALID_NAME}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring wide(c.text.begin(), c.text.end());
        ASSERT_EQ(0, SendMessageW(list_, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str())));
        SendMessageW(list_, CB_SETCURSEL, 0, 0);
        PostMessageA(window_, WM_COMMAND, IDOK, 0);
        HWND box = nullptr;
        ASSERT_TRUE(WaitUntil(ScreenTimeoutMs, [&] {
            std::vector<HWND> boxes = MessageBoxes();
            box = boxes.empty() ? nullptr : boxes[0];
            return box != nullptr;
        })) << "no message about the folder";
        std::string text = WindowText(GetDlgItem(box, 0xFFFF));
        std::string firstLine = text.substr(0, text.find('\r'));
        EXPECT_NE(std::string::npos, firstLine.find(c.text)) << text;
        EXPECT_TRUE(firstLine.find(SystemMessage(c.reasons[0])) != std::string::npos ||
                    firstLine.find(SystemMessage(c.reasons[1])) != std::string::npos)
            << text;
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        ASSERT_TRUE(WaitUntil(ExitTimeoutMs, [&] { return !IsWindow(box); }));
        ExpectStillOnSelectionScreen();
        SendMessageW(list_, CB_DELETESTRING, 0, 0);
    }
    EXPECT_FALSE(FileExists(scratch_ / "Missing"));
    ClickAt(window_, ExitButton);
    ExpectExitCodeZero();
}

TEST_F(InstallerEndToEnd, AFolderTextLongerThanTheBufferInstallsNothing)
{
    AddEditorFolder();
    Launch();
    // A text longer than the folder buffer must neither overrun it nor
    // install anywhere (whether it is refused or cut is checked on the guard
    // itself, in the parts test).
    const std::string tooLong = scratch_.path() + "\\" + std::string(600, 'x') + "\\";
    std::wstring wide(tooLong.begin(), tooLong.end());
    ASSERT_EQ(0, SendMessageW(list_, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str())));
    ASSERT_EQ(tooLong, ComboEntries(list_)[0]);
    SendMessageW(list_, CB_SETCURSEL, 0, 0);
    SendMessageA(window_, WM_COMMAND, IDOK, 0);
    ExpectStillOnSelectionScreen();
    EXPECT_TRUE(MessageBoxes().empty());
    ClickAt(window_, ExitButton);
    ExpectExitCodeZero();
}

TEST_F(InstallerEndToEnd, WriteFailureIsReportedAndTheUserCanTryAgain)
{
    std::string target = AddEditorFolder();
    CreateDirectoryA(target.c_str(), nullptr);
    std::string file = target + PluginFileName;
    HANDLE held = CreateFileA(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    Launch();

    ClickAt(window_, BeginButton);
    HWND box = nullptr;
    ASSERT_TRUE(WaitUntil(ScreenTimeoutMs, [&] {
        std::vector<HWND> boxes = MessageBoxes();
        box = boxes.empty() ? nullptr : boxes[0];
        return box != nullptr;
    })) << "no message about the failed write";
    EXPECT_EQ(WindowTitle, WindowText(box));
    std::string text = WindowText(GetDlgItem(box, 0xFFFF));
    EXPECT_NE(std::string::npos, text.find(PluginFileName)) << text;
    std::string listed = ComboEntries(list_)[0];
    EXPECT_NE(std::string::npos, text.find(listed)) << text;
    // A target held open by another program is reported as in use, whatever
    // the replacement itself was refused with.
    EXPECT_TRUE(text.find(SystemMessage(ERROR_SHARING_VIOLATION)) != std::string::npos) << text;
    // A plug-in held open is in use by an editor: another folder is no help.
    EXPECT_NE(std::string::npos, text.find("close the image editor")) << text;
    EXPECT_EQ(std::string::npos, text.find("another folder")) << text;
    EXPECT_EQ(ListTopOnSelectionScreen, ListTop());

    PostMessageA(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitUntil(ExitTimeoutMs, [&] { return !IsWindow(box); }));
    ExpectStillOnSelectionScreen();
    EXPECT_TRUE(MessageBoxes().empty());

    // Once the file is free, a second attempt installs it.
    CloseHandle(held);
    ClickAt(window_, BeginButton);
    ASSERT_TRUE(WaitForCompletionScreen());
    ExpectInstalledPlugin(target);
    ClickAt(window_, FinishButton);
    ExpectExitCodeZero();
}

// The names in a folder.
std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (strcmp(found.cFileName, ".") != 0 && strcmp(found.cFileName, "..") != 0)
            names.push_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

// A download that went wrong: one flipped byte in the packed files. The
// window says in one message that the installer is damaged, naming the
// plug-in and the folder; the plug-in that stood there stays as it was, no
// temporary file is left, and the user stays on the selection screen (where
// another try fails the same way).
TEST_F(InstallerEndToEnd, DamagedInstallerIsReportedAndTheOldPlugInKept)
{
    const std::string target = AddEditorFolder();
    ASSERT_TRUE(CreateDirectoryA(target.c_str(), nullptr));
    scratch_.WriteFile("Editor\\Plug-Ins\\Tarnwick\\" + std::string(PluginFileName), "old plug-in");
    const std::string damaged = DamagedInstallerBytes(tarn_test::Widen(InstallerPath()));
    ASSERT_FALSE(damaged.empty()) << "no packed files to damage";
    Launch("", scratch_.WriteFile("damaged installer.exe", damaged));

    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        ClickAt(window_, BeginButton);
        HWND box = nullptr;
        ASSERT_TRUE(WaitUntil(ScreenTimeoutMs, [&] {
            std::vector<HWND> boxes = MessageBoxes();
            box = boxes.empty() ? nullptr : boxes[0];
            return box != nullptr;
        })) << "no message about the damaged installer";
        EXPECT_EQ(WindowTitle, WindowText(box));
        const std::string text = WindowText(GetDlgItem(box, 0xFFFF));
        EXPECT_EQ(0u, text.find("This installer is damaged: its copy of \"" + std::string(PluginFileName) + "\"")) << text;
        EXPECT_NE(std::string::npos, text.find("the folder \"" + ComboEntries(list_)[0] + "\" keeps what it had")) << text;
        EXPECT_NE(std::string::npos, text.find("download the installer again")) << text;
        EXPECT_EQ(std::string::npos, text.find('\n')) << "one sentence on one line: " << text;
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        ASSERT_TRUE(WaitUntil(ExitTimeoutMs, [&] { return !IsWindow(box); }));
        ExpectStillOnSelectionScreen();

        std::string now;
        ASSERT_TRUE(TempDir::ReadFile(target + PluginFileName, &now));
        EXPECT_EQ("old plug-in", now);
        EXPECT_EQ(std::vector<std::string>({PluginFileName}), FilesIn(target)) << "a temporary file stays";
    }
    PostMessageA(window_, WM_COMMAND, IDCANCEL, 0);
    ExpectExitCodeZero();
}

// Folder names beyond ASCII, some beyond every ANSI code page, and two whose
// code page 932 form has 0x5C (a backslash) as its second byte.
struct UnicodeFolderName {
    const char* what;
    const wchar_t* name;
};
const UnicodeFolderName UnicodeFolderNames[] = {
    {"accented Latin", L"Caf\u00e9 \u00c9b\u00e8ne"},                                   // Café Ébène
    {"Cyrillic", L"\u041f\u043b\u0430\u0433\u0438\u043d\u044b"},                    // Плагины
    {"Greek", L"\u03a0\u03c1\u03cc\u03c3\u03b8\u03b5\u03c4\u03b1"},                // Πρόσθετα
    {"katakana, 0x5C second byte in code page 932", L"\u30bd\u30d5\u30c8"},             // ソフト
    {"emoji outside the Basic Multilingual Plane", L"Ed \U0001F3A8"},                    // Ed 🎨
    {"CJK, 0x5C second byte in code page 932", L"\u8868"},                                // 表
};

// Each of them registered as an editor's plug-in folder is offered exactly,
// once, and the install goes into exactly that folder. Run under code page
// 1252 and, through the CTest label "codepage", under 932.
TEST_F(InstallerEndToEnd, UnicodeFoldersAreOfferedAndInstalledExactly)
{
    ExpectRequestedCodePage();
    std::vector<std::wstring> expected;
    std::vector<std::unique_ptr<RegistryFixture>> keys;
    for (const UnicodeFolderName& folder : UnicodeFolderNames) {
        const std::wstring plugins = scratch_.MakeDir(std::wstring(folder.name) + L"\\Plug-Ins");
        keys.push_back(std::make_unique<RegistryFixture>("Software\\Tarnwick"));
        keys.back()->SetString(L"PluginFolder", plugins);
        expected.push_back(plugins + L"\\Tarnwick\\");
    }
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(UnicodeFolderNames[i].what);
        // The code-page bed's user speaks Japanese: the English texts these
        // checks read are asked for (the languages have tests of their own).
        Launch(" /LANG=en");
        std::vector<std::wstring> entries = ComboEntriesWide(list_);
        ASSERT_EQ(expected.size() + 1, entries.size()) << Listing(entries);
        EXPECT_EQ(tarn_test::Widen(BrowseEntry), entries.back());
        int found = -1, matches = 0;
        for (size_t e = 0; e < entries.size(); ++e)
            if (ListsFolder(entries[e], expected[i], UnicodeFolderNames[i].name)) {
                found = static_cast<int>(e);
                ++matches;
            }
        ASSERT_EQ(1, matches) << "offered " << matches << " times in" << Listing(entries);
        SendMessageW(list_, CB_SETCURSEL, found, 0);
        ClickAt(window_, BeginButton);
        ASSERT_TRUE(WaitForCompletionScreen()) << "no completion screen";
        EXPECT_TRUE(MessageBoxes().empty());
        ExpectInstalledPlugin(expected[i]);
        ClickAt(window_, FinishButton);
        ExpectExitCodeZero();
    }
}

// A browse to such a folder lists it exactly, and the install goes there.
TEST_F(InstallerEndToEnd, BrowsedUnicodeFolderIsListedAndInstalledExactly)
{
    ExpectRequestedCodePage();
    const std::wstring unique = std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount());
    std::vector<std::unique_ptr<DesktopFolder>> folders;
    for (const UnicodeFolderName& folder : UnicodeFolderNames)
        folders.push_back(std::make_unique<DesktopFolder>(std::wstring(folder.name) + L" " + unique));
    Launch(" /LANG=en");
    for (size_t i = 0; i < folders.size(); ++i) {
        SCOPED_TRACE(UnicodeFolderNames[i].what);
        int last = static_cast<int>(SendMessageW(list_, CB_GETCOUNT, 0, 0)) - 1;
        SendMessageW(list_, CB_SETCURSEL, last, 0);
        PostMessageA(window_, WM_COMMAND, MAKEWPARAM(FolderListId, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list_));
        HWND browser = nullptr;
        ASSERT_TRUE(WaitUntil(ScreenTimeoutMs, [&] {
            std::vector<HWND> boxes = MessageBoxes();
            browser = boxes.empty() ? nullptr : boxes[0];
            return browser != nullptr;
        })) << "no folder browser";
        ASSERT_TRUE(SelectDesktopItemInBrowser(installer_.handle(), browser, folders[i]->name()))
            << "the folder browser does not show the desktop folder";
        PostMessageA(browser, WM_COMMAND, IDOK, 0);
        ASSERT_TRUE(WaitUntil(ExitTimeoutMs, [&] { return !IsWindow(browser); }));
        std::vector<std::wstring> entries = ComboEntriesWide(list_);
        ASSERT_EQ(2u, entries.size()) << Listing(entries);
        EXPECT_TRUE(ListsFolder(entries[0], folders[i]->path() + L"\\", folders[i]->name()))
            << "not listed as the browsed folder:" << Listing(entries);
        EXPECT_EQ(0, ComboSelection(list_));
    }
    ClickAt(window_, BeginButton);
    ASSERT_TRUE(WaitForCompletionScreen()) << "no completion screen";
    ExpectInstalledPlugin(folders.back()->path() + L"\\");
    ClickAt(window_, FinishButton);
    ExpectExitCodeZero();
}

} // namespace
