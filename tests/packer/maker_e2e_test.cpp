// Installers made by the packer, run end to end. The example maker
// maker/corvane, with its own dark 420 x 250 background: the installer shows
// Corvane's texts in Corvane's colours where Corvane placed them, offers
// folders with Corvane's folder name, installs Corvane's files, and its
// version information is Corvane's. And a maker folder fresh from packer new,
// with the demo plug-in put in: its installer's screens are the shipped
// installer's, pixel for pixel.
// The Corvane installer under test is bin/corvane-installer.exe, or the file
// named by TARN_INSTALLER_UNDER_TEST (the signing test runs a signed copy).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/window/layout.h"
#include "installer_driver.h"
#include "tools/packer/payload_names.h"

namespace {

using namespace installer_test;
using tarn_test::ChildProcess;
using tarn_test::SiblingProgram;
using tarn_test::TempDir;

// Corvane's texts, colours and place, as maker/corvane/profile.ini gives them.
const wchar_t kTitle[] = L"Corvane Studio : Setup";
const wchar_t kWebAddress[] = L"corvane.example";
const wchar_t kLinkHelp[] = L"Open the Corvane Studio support page";
const wchar_t kCaption[] = L"Lumetric Haze";
const wchar_t kComponentHelp[] = L"Tick to install the Lumetric Haze filter";
const wchar_t kBrowseTitle[] = L"Choose the plug-ins folder of your image editor";
const wchar_t kPrompt[] = L"Install Lumetric Haze into this plug-ins folder:";
const wchar_t* const kCompletion[3] = {L"Lumetric Haze is installed.", L"Start your image editor",
                                       L"again to use the filter."};
const POINT kCompletionPlace = {40, 96};
const COLORREF kLink = RGB(0x9F, 0xE3, 0xE8);
const COLORREF kVisitedLink = RGB(0xE0, 0xB8, 0xF0);
const COLORREF kWhite = RGB(0xFF, 0xFF, 0xFF);
const COLORREF kCompletionColour = RGB(0xD8, 0xEE, 0xEF);
const char* const kFiles[] = {"Lumetric Haze Readme.txt", "Corvane License.txt"};
const char kHelpPage[] = "https://corvane-studio.example/support/setup.html";

// Corvane's window takes its background's size.
constexpr int kWidth = 420;
constexpr int kHeight = 250;

std::string InstallerPath()
{
    char given[MAX_PATH] = "";
    if (GetEnvironmentVariableA("TARN_INSTALLER_UNDER_TEST", given, MAX_PATH) > 0)
        return given;
    return SiblingProgram("corvane-installer.exe");
}

std::wstring WideWindowText(HWND window)
{
    wchar_t text[512] = L"";
    GetWindowTextW(window, text, 512);
    return text;
}

BOOL CALLBACK FindBrowseTitle(HWND child, LPARAM found)
{
    if (WideWindowText(child) == kBrowseTitle)
        *reinterpret_cast<bool*>(found) = true;
    return TRUE;
}

// The middle of a button of the installer's layout.
POINT Middle(POINT corner) { return {corner.x + 30, corner.y + 9}; }

class MakerEndToEnd : public ::testing::Test {
protected:
    void TearDown() override
    {
        CancelLeftoverRun(installer_, window_);
    }

    // An earlier installation recorded an editor's plug-in folder under the
    // maker's own key; returns the folder.
    std::string AddEditorFolder(RegistryFixture& registry)
    {
        std::string folder = scratch_.MakeDir("Editor\\Plug-Ins");
        registry.SetString("PluginFolder", folder);
        return folder;
    }

    void Launch(const std::string& program, const wchar_t* title)
    {
        window_ = nullptr;
        ASSERT_TRUE(installer_.Start("\"" + program + "\"")) << GetLastError();
        WaitUntil(StartTimeoutMs, [&] {
            for (HWND w : TopLevelWindows(installer_.id()))
                if (WideWindowText(w) == title && !GetUpdateRect(w, nullptr, FALSE))
                    window_ = w;
            return window_ != nullptr;
        });
        ASSERT_NE(nullptr, window_) << "no window titled with the maker's title";
        list_ = GetDlgItem(window_, FolderListId);
        ASSERT_NE(nullptr, list_);
    }

    // The screen shows exactly `text` drawn over the background in `area`.
    void ExpectText(const char* what, RECT area, POINT at, const std::wstring& text, int height, bool underline,
                    COLORREF colour)
    {
        SCOPED_TRACE(what);
        const std::vector<DWORD> expected =
            TextOverBackground(InstallerPath(), area, at.x, at.y, text, height, underline, colour);
        ASSERT_FALSE(expected.empty());
        // Drawn in that colour, not in black or the background's.
        const DWORD rgb = GetRValue(colour) << 16 | GetGValue(colour) << 8 | GetBValue(colour);
        ASSERT_GT(std::count(expected.begin(), expected.end(), rgb), 20);
        EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return CapturePixels(window_, area) == expected; }))
            << "the window does not show the text in the maker's colour at the maker's place";
    }

    ScratchFolder scratch_;
    ChildProcess installer_;
    HWND window_ = nullptr;
    HWND list_ = nullptr;
};

TEST_F(MakerEndToEnd, ShowsTheMakersTextsInItsColoursAndInstallsItsFiles)
{
    RegistryFixture registry("Software\\Corvane Studio");
    // The recorder stands in for the browser that the system would start.
    const std::string record = scratch_ / "opened.txt";
    UrlHandlerOverride handler("https", "\"" + SiblingProgram("tarn-url-recorder.exe") + "\" \"" + record +
                                            "\" \"%1\"");
    ASSERT_TRUE(handler.installed());
    const std::string editor = AddEditorFolder(registry);
    const std::string target = editor + "\\Corvane Studio\\";
    Launch(InstallerPath(), kTitle);
    const InstallerLayout layout = ComputeLayout(kWidth, kHeight);
    ASSERT_EQ(kWidth, ClientSize(window_).cx);
    ASSERT_EQ(kHeight, ClientSize(window_).cy);

    std::vector<std::string> entries = ComboEntries(list_);
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ(0, lstrcmpiA(target.c_str(), entries[0].c_str())) << entries[0] << " vs " << target;

    // Each text in its colour, pixel for pixel.
    ExpectText("link", {300, 20, kWidth, 36}, WebLinkPosition, kWebAddress, 13, true, kLink);
    ExpectText("prompt", {16, layout.selectionText.y - 2, kWidth - 4, layout.selectionText.y + 16},
               layout.selectionText, kPrompt, 13, false, kWhite);
    ExpectText("caption", {310, 45, kWidth - 4, 60}, {310, 45}, kCaption, 13, false, kWhite);
    // Status texts while the mouse is over the link and over the component.
    const RECT status = {layout.statusRect.left, layout.statusRect.top, layout.statusRect.right, kHeight};
    const struct {
        const char* name;
        POINT at;
        const wchar_t* text;
    } hovers[] = {{"link's status", WebLink, kLinkHelp}, {"component's status", ComponentBox, kComponentHelp}};
    for (const auto& hover : hovers) {
        MoveMouseTo(window_, {250, 120});
        MoveMouseTo(window_, hover.at);
        ExpectText(hover.name, status, {status.left, status.top}, hover.text, 13, false, kWhite);
    }
    MoveMouseTo(window_, {250, 120});

    // A click on the link opens the help page; the link is drawn as visited.
    ClickAt(window_, WebLink);
    ASSERT_TRUE(WaitUntil(ScreenTimeoutMs, [&] {
        std::string opened;
        return TempDir::ReadFile(record, &opened) && opened.find(kHelpPage) != std::string::npos;
    })) << "the help page was not opened";
    InvalidateRect(window_, nullptr, TRUE);
    ExpectText("visited link", {300, 20, kWidth, 36}, WebLinkPosition, kWebAddress, 13, true, kVisitedLink);

    // The folder browser carries the maker's title.
    int last = static_cast<int>(SendMessageW(list_, CB_GETCOUNT, 0, 0)) - 1;
    SendMessageW(list_, CB_SETCURSEL, last, 0);
    PostMessageA(window_, WM_COMMAND, MAKEWPARAM(FolderListId, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list_));
    HWND browser = nullptr;
    ASSERT_TRUE(WaitUntil(ScreenTimeoutMs, [&] {
        for (HWND w : TopLevelWindows(installer_.id(), "#32770"))
            if (w != window_)
                browser = w;
        return browser != nullptr;
    })) << "no folder browser";
    bool titled = false;
    EnumChildWindows(browser, FindBrowseTitle, reinterpret_cast<LPARAM>(&titled));
    EXPECT_TRUE(titled) << "the folder browser does not show the maker's title";
    PostMessageA(browser, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(WaitUntil(ExitTimeoutMs, [&] { return !IsWindow(browser); }));
    ASSERT_EQ(0, ComboSelection(list_));

    // The maker's begin button face is drawn where the begin button stands;
    // its pure white pixels let the background show.
    const RECT faceArea = {layout.beginButton.x, layout.beginButton.y, layout.beginButton.x + 60,
                           layout.beginButton.y + 19};
    std::vector<DWORD> expectedFace = CarriedBitmapPixels(InstallerPath(), 219, {0, 0, 60, 19});
    const std::vector<DWORD> behind = CarriedBitmapPixels(InstallerPath(), BackgroundBitmapId, faceArea);
    ASSERT_EQ(60u * 19u, expectedFace.size());
    ASSERT_EQ(expectedFace.size(), behind.size());
    for (size_t i = 0; i < expectedFace.size(); ++i)
        if (expectedFace[i] == 0xFFFFFF)
            expectedFace[i] = behind[i];
    EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return CapturePixels(window_, faceArea) == expectedFace; }))
        << "the begin button is not the maker's picture";

    ClickAt(window_, Middle(layout.beginButton));
    ASSERT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return ClientRectOf(window_, list_).top == 1000; }))
        << "no completion screen";
    // Its filter, in the build for the machine type of this Windows (nothing
    // else is known of this folder's editor).
    std::string filter;
    ASSERT_TRUE(TempDir::ReadFile(target + "Lumetric Haze.8bf", &filter));
    EXPECT_TRUE(filter == DemoBuild(ThisWindowsMachine())) << "not the build for this Windows";
    for (const char* file : kFiles) {
        SCOPED_TRACE(file);
        std::string carriedBytes, installed;
        std::wstring why;
        const std::string resource = tarn_test::Narrow(ResourceNameFor(tarn_test::Widen(file), &why));
        ASSERT_TRUE(CarriedPayload(InstallerPath(), resource.c_str(), &carriedBytes)) << resource;
        ASSERT_TRUE(TempDir::ReadFile(target + file, &installed)) << target + file;
        EXPECT_TRUE(carriedBytes == installed) << "installed bytes differ from the carried file";
    }
    for (int line = 0; line < 3; ++line) {
        const int y = kCompletionPlace.y + CompletionLineSpacing * line;
        ExpectText(("completion line " + std::to_string(line + 1)).c_str(), {kCompletionPlace.x, y, kWidth - 4, y + 16},
                   {kCompletionPlace.x, y}, kCompletion[line], 16, false, kCompletionColour);
    }
    ClickAt(window_, Middle(layout.finishButton));
    DWORD code = 0xFFFFFFFF;
    ASSERT_TRUE(installer_.Wait(ExitTimeoutMs, &code));
    EXPECT_EQ(0u, code);
}

TEST_F(MakerEndToEnd, VersionInformationIsTheMakers)
{
    const std::wstring file = tarn_test::Widen(InstallerPath());
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(file.c_str(), &handle);
    ASSERT_GT(size, 0u);
    std::vector<char> data(size);
    ASSERT_TRUE(GetFileVersionInfoW(file.c_str(), 0, size, data.data()));
    const struct {
        const wchar_t* name;
        const wchar_t* value;
    } values[] = {{L"CompanyName", L"Corvane Studio"},
                  {L"ProductName", L"Lumetric Haze"},
                  {L"FileDescription", L"Lumetric Haze filter setup"},
                  {L"FileVersion", L"2.3.0.7"},
                  {L"LegalCopyright", L"\u00a9 2026 Corvane Studio"}};
    for (const auto& v : values) {
        SCOPED_TRACE(tarn_test::Narrow(v.name));
        wchar_t* text = nullptr;
        UINT length = 0;
        ASSERT_TRUE(VerQueryValueW(data.data(), (std::wstring(L"\\StringFileInfo\\040904B0\\") + v.name).c_str(),
                                   reinterpret_cast<void**>(&text), &length));
        EXPECT_STREQ(v.value, text);
    }
}

// The whole client area once it stops changing.
std::vector<DWORD> SettledScreen(HWND window)
{
    const SIZE size = ClientSize(window);
    const RECT all = {0, 0, size.cx, size.cy};
    std::vector<DWORD> previous, now;
    WaitUntil(ScreenTimeoutMs, [&] {
        previous = now;
        Sleep(150);
        now = CapturePixels(window, all);
        return !previous.empty() && now == previous;
    });
    return now;
}

// A maker who starts from packer new and only adds the plug-in's builds, as
// its note says (files\x86\ and files\x64\, the shipped installer's layout),
// gets the shipped installer's screens.
TEST_F(MakerEndToEnd, PackerNewGivesTheShippedInstallersScreens)
{
    const std::string folder = scratch_ / "new-maker";
    const std::string made = scratch_ / "from-new.exe";
    {
        ChildProcess packer;
        ASSERT_TRUE(packer.Start("\"" + SiblingProgram("packer.exe") + "\" new \"" + folder + "\"", true));
        DWORD code = 0xCCCCCCCC;
        ASSERT_TRUE(packer.Wait(60000, &code));
        ASSERT_EQ(0u, code) << packer.output();
    }
    const struct {
        const char* folder;
        const char* built;
    } builds[] = {{"x86", "SwirlenGlimoraDemo.8bf"}, {"x64", "x64\\SwirlenGlimoraDemo.8bf"}};
    for (const auto& build : builds) {
        const std::string into = folder + "\\files\\" + build.folder;
        ASSERT_TRUE(CreateDirectoryA(into.c_str(), nullptr));
        ASSERT_TRUE(CopyFileA(SiblingProgram(build.built).c_str(), (into + "\\SwirlenGlimoraDemo.8bf").c_str(), TRUE));
    }
    {
        ChildProcess packer;
        ASSERT_TRUE(packer.Start("\"" + SiblingProgram("packer.exe") + "\" \"" + SiblingProgram("installer-stub.exe") +
                                     "\" \"" + folder + "\" \"" + made + "\"",
                                 true));
        DWORD code = 0xCCCCCCCC;
        ASSERT_TRUE(packer.Wait(60000, &code));
        ASSERT_EQ(0u, code) << packer.output();
    }

    RegistryFixture registry("Software\\Tarnwick");
    AddEditorFolder(registry);
    const wchar_t title[] = L"Tarnwick Plugins : Installation";
    const struct {
        const char* name;
        std::string program;
    } installers[] = {{"shipped installer", SiblingProgram("installer.exe")}, {"installer from packer new", made}};
    std::vector<DWORD> screens[2][2];
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(installers[i].name);
        Launch(installers[i].program, title);
        MoveMouseTo(window_, {250, 120});
        screens[i][0] = SettledScreen(window_);
        ClickAt(window_, BeginButton);
        ASSERT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return ClientRectOf(window_, list_).top == 1000; }))
            << "no completion screen";
        MoveMouseTo(window_, {250, 120});
        screens[i][1] = SettledScreen(window_);
        ClickAt(window_, FinishButton);
        DWORD code = 0xFFFFFFFF;
        ASSERT_TRUE(installer_.Wait(ExitTimeoutMs, &code));
        EXPECT_EQ(0u, code);
    }
    ASSERT_EQ(500u * 292u, screens[0][0].size());
    EXPECT_TRUE(screens[0][0] == screens[1][0]) << "the selection screens differ";
    EXPECT_TRUE(screens[0][1] == screens[1][1]) << "the completion screens differ";
    EXPECT_FALSE(screens[0][0] == screens[0][1]);
}

// The largest background the packer takes, 1024 x 768, is far larger than
// the window's dialog template: the window and everything drawn on it cover
// all of it, the bottom row's buttons included, and Install installs.
TEST_F(MakerEndToEnd, TheLargestBackgroundShowsItsButtonsAndInstalls)
{
    constexpr int W = 1024, H = 768;
    const std::string made = scratch_ / "large.exe";
    ASSERT_TRUE(PackWithLargeBackground(scratch_, "large-maker", W, H, made));

    RegistryFixture registry("Software\\Tarnwick");
    const std::string target = AddEditorFolder(registry) + "\\Tarnwick\\";
    Launch(made, L"Tarnwick Plugins : Installation");
    ASSERT_EQ(W, ClientSize(window_).cx);
    ASSERT_EQ(H, ClientSize(window_).cy);
    const InstallerLayout layout = ComputeLayout(W, H);

    // Each button's face over the background, white letting it show.
    auto face = [&](int id, POINT at, int width, int height) {
        std::vector<DWORD> pixels = CarriedBitmapPixels(made, id, {0, 0, width, height});
        const std::vector<DWORD> behind =
            CarriedBitmapPixels(made, BackgroundBitmapId, {at.x, at.y, at.x + width, at.y + height});
        EXPECT_EQ(static_cast<size_t>(width * height), pixels.size());
        EXPECT_EQ(pixels.size(), behind.size());
        for (size_t i = 0; i < pixels.size() && i < behind.size(); ++i)
            if (pixels[i] == 0xFFFFFF)
                pixels[i] = behind[i];
        return pixels;
    };
    const struct {
        const char* name;
        int id;
        POINT at;
        int width;
    } buttons[] = {{"Install", 219, layout.beginButton, 60}, {"Cancel", 203, layout.exitButton, 58}};
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.name);
        const std::vector<DWORD> expected = face(b.id, b.at, b.width, 19);
        const RECT area = {b.at.x, b.at.y, b.at.x + b.width, b.at.y + 19};
        EXPECT_NE(expected, CarriedBitmapPixels(made, BackgroundBitmapId, area));
        EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return CapturePixels(window_, area) == expected; }))
            << "the button is not drawn on the bottom row";
    }

    ClickAt(window_, Middle(layout.beginButton));
    ASSERT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return ClientRectOf(window_, list_).top == 1000; }))
        << "no completion screen";
    // The editor's folder says nothing of it: the build for this Windows.
    std::string installed;
    const std::string carried = DemoBuild(ThisWindowsMachine());
    ASSERT_FALSE(carried.empty());
    ASSERT_TRUE(TempDir::ReadFile(target + "SwirlenGlimoraDemo.8bf", &installed)) << target;
    EXPECT_TRUE(carried == installed);
    const RECT finish = {layout.finishButton.x, layout.finishButton.y, layout.finishButton.x + 60,
                         layout.finishButton.y + 19};
    const std::vector<DWORD> finishFace = face(220, layout.finishButton, 60, 19);
    EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return CapturePixels(window_, finish) == finishFace; }))
        << "the finish button is not drawn";
    ClickAt(window_, Middle(layout.finishButton));
    DWORD code = 0xFFFFFFFF;
    ASSERT_TRUE(installer_.Wait(ExitTimeoutMs, &code));
    EXPECT_EQ(0u, code);
}

} // namespace
