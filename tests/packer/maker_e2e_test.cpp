// The installer packed from the example maker maker/corvane, run end to end:
// it shows Corvane's texts and pictures, offers folders with Corvane's folder
// name, installs Corvane's files, and its version information is Corvane's.
// The installer under test is bin/corvane-installer.exe, or the file named by
// TARN_INSTALLER_UNDER_TEST (the signing test runs a signed copy).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installer_driver.h"
#include "app/window/layout.h"
#include "tools/packer/maker_texts.h"
#include "tools/packer/payload_names.h"

namespace {

using namespace installer_test;
using tarn_test::ChildProcess;
using tarn_test::SiblingProgram;
using tarn_test::TempDir;

// Corvane's texts, as maker/corvane/profile.ini gives them.
const wchar_t kTitle[] = L"Corvane Studio : Setup";
const wchar_t kWebAddress[] = L"corvane-studio.example";
const wchar_t kLinkHelp[] = L"Open the Corvane Studio support page";
const wchar_t kComponentHelp[] = L"Tick to install the Lumetric Haze filter";
const wchar_t kBrowseTitle[] = L"Choose the plug-ins folder of your image editor";
const wchar_t kPrompt[] = L"Install Lumetric Haze into this plug-ins folder:";
const wchar_t* const kCompletion[3] = {L"Lumetric Haze is installed.", L"Start your image editor",
                                       L"again to use the filter."};
const char* const kFiles[] = {"Lumetric Haze Readme.txt", "Corvane License.txt"};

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

// The rightmost column of `area` in which the screen differs from the
// carried background, relative to the area's left edge; -1 when none does.
int RightmostChange(HWND window, const std::string& program, RECT area, DWORD onlyColour = 0xFFFFFFFF)
{
    const std::vector<DWORD> now = CapturePixels(window, area);
    const std::vector<DWORD> background = CarriedBitmapPixels(program, BackgroundBitmapId, area);
    const int width = area.right - area.left;
    int rightmost = -1;
    for (size_t i = 0; i < now.size() && i < background.size(); ++i) {
        const bool changed = onlyColour == 0xFFFFFFFF ? now[i] != background[i] : now[i] == onlyColour;
        if (changed && static_cast<int>(i % width) > rightmost)
            rightmost = static_cast<int>(i % width);
    }
    return rightmost;
}

int Measured(const std::wstring& text, int height, bool underline = false)
{
    std::wstring missing;
    return MeasureText(text, height, underline, &missing);
}

BOOL CALLBACK FindBrowseTitle(HWND child, LPARAM found)
{
    if (WideWindowText(child) == kBrowseTitle)
        *reinterpret_cast<bool*>(found) = true;
    return TRUE;
}

class MakerEndToEnd : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (installer_.Running()) {
            PostMessageA(window_, WM_COMMAND, IDCANCEL, 0);
            DWORD code = 0;
            installer_.Wait(ExitTimeoutMs, &code);
        }
    }

    // An earlier installation recorded an editor's plug-in folder under the
    // maker's own key; returns the folder.
    std::string AddEditorFolder()
    {
        std::string folder = scratch_.MakeDir("Editor\\Plug-Ins");
        registry_.SetString("PluginFolder", folder);
        return folder;
    }

    void Launch()
    {
        ASSERT_TRUE(installer_.Start("\"" + InstallerPath() + "\"")) << GetLastError();
        WaitUntil(StartTimeoutMs, [&] {
            for (HWND w : TopLevelWindows(installer_.id()))
                if (WideWindowText(w) == kTitle)
                    window_ = w;
            return window_ != nullptr;
        });
        ASSERT_NE(nullptr, window_) << "no window titled with the maker's title";
        list_ = GetDlgItem(window_, FolderListId);
        ASSERT_NE(nullptr, list_);
    }

    ScratchFolder scratch_;
    RegistryFixture registry_{"Software\\Corvane Studio"};
    ChildProcess installer_;
    HWND window_ = nullptr;
    HWND list_ = nullptr;
};

TEST_F(MakerEndToEnd, ShowsTheMakersTextsAndInstallsItsFiles)
{
    const std::string editor = AddEditorFolder();
    const std::string target = editor + "\\Corvane Studio\\";
    Launch();

    std::vector<std::string> entries = ComboEntries(list_);
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ(0, lstrcmpiA(target.c_str(), entries[0].c_str())) << entries[0] << " vs " << target;

    // Texts drawn on the window end where the maker's text in the
    // installer's font ends (the built-in texts are of other widths). The
    // last character's ink may stop a few pixels short of its advance.
    const std::string program = InstallerPath();
    ASSERT_GT(std::abs(Measured(kWebAddress, 13, true) - Measured(L"www.tarnwick-plugins.example", 13, true)), 2);
    EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] {
        return std::abs(RightmostChange(window_, program, {300, 20, 500, 36}) + 1 - Measured(kWebAddress, 13, true)) <= 1;
    })) << "link caption ends at " << RightmostChange(window_, program, {300, 20, 500, 36}) + 1 << ", expected "
        << Measured(kWebAddress, 13, true);
    EXPECT_NEAR(Measured(kPrompt, 13), RightmostChange(window_, program, {20, 206, 500, 220}) + 1, 2);

    // Status texts: white on the status line while the mouse is over the link
    // and over the component.
    const struct {
        const char* name;
        POINT at;
        const wchar_t* text;
    } hovers[] = {{"link", WebLink, kLinkHelp}, {"component", ComponentBox, kComponentHelp}};
    for (const auto& hover : hovers) {
        SCOPED_TRACE(hover.name);
        MoveMouseTo(window_, {250, 120});
        MoveMouseTo(window_, hover.at);
        const int expected = Measured(hover.text, 13);
        int seen = -1;
        EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] {
            seen = RightmostChange(window_, program, StatusLine, 0xFFFFFF) + 1;
            return std::abs(seen - expected) <= 2;
        })) << "status text ends at " << seen << ", expected " << expected;
    }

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
    const RECT face = {0, 0, 60, 19};
    std::vector<DWORD> expectedFace = CarriedBitmapPixels(program, 219, face);
    const std::vector<DWORD> behind = CarriedBitmapPixels(program, BackgroundBitmapId, BeginButtonArea);
    ASSERT_EQ(60u * 19u, expectedFace.size());
    ASSERT_EQ(expectedFace.size(), behind.size());
    for (size_t i = 0; i < expectedFace.size(); ++i)
        if (expectedFace[i] == 0xFFFFFF)
            expectedFace[i] = behind[i];
    EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return CapturePixels(window_, BeginButtonArea) == expectedFace; }))
        << "the begin button is not the maker's picture";

    ClickAt(window_, BeginButton);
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
        ASSERT_TRUE(CarriedPayload(program, resource.c_str(), &carriedBytes)) << resource;
        ASSERT_TRUE(TempDir::ReadFile(target + file, &installed)) << target + file;
        EXPECT_TRUE(carriedBytes == installed) << "installed bytes differ from the carried file";
    }
    for (int line = 0; line < 3; ++line) {
        SCOPED_TRACE(line);
        const int y = CompletionTextY[line];
        const int expected = Measured(kCompletion[line], 16);
        const wchar_t* const builtIn[3] = {L"   Installation completed. Please", L"restart your image editor to",
                                           L"activate the plug-ins installed."};
        ASSERT_GT(std::abs(expected - Measured(builtIn[line], 16)), 8);
        int seen = -1;
        EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] {
            seen = RightmostChange(window_, program, {274, y, 500, y + 16}) + 1;
            return seen <= expected && seen >= expected - 4;
        })) << "completion line ends at " << seen << ", expected " << expected << " or up to 4 pixels less";
    }
    ClickAt(window_, FinishButton);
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

} // namespace
