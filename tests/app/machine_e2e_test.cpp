// End to end: every folder gets the build of the plug-in that its editor
// loads, judged by the editor's program, the registry view, the folder's
// place or the machine type of the running Windows; a folder whose editor
// loads none of the builds carried gets nothing and one sentence, or exit
// code 1633 without a window. The real installers run in the test bed's
// prefix, with fixtures in its real registry and folders.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installer_driver.h"
#include "program_header.h"
#include "registry_sandbox.h"
#include "system_text.h"

namespace {

using namespace installer_test;
using tarn_test::ChildProcess;
using tarn_test::ProgramHeader;
using tarn_test::RealRegistryKeys;
using tarn_test::SiblingProgram;
using tarn_test::TempDir;
using tarn_test::Utf8;
using tarn_test::Widen;

constexpr WORD X86 = IMAGE_FILE_MACHINE_I386;
constexpr WORD X64 = IMAGE_FILE_MACHINE_AMD64;
constexpr WORD Arm64 = IMAGE_FILE_MACHINE_ARM64;
constexpr DWORD RunTimeoutMs = 20000;

const wchar_t kAppPaths[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\fireworks.exe";

std::wstring Program(const char* name) { return Widen(SiblingProgram(name)); }

bool RunsUnderWow64() { return ThisWindowsMachine() == X64; }

std::string ReadAll(const std::wstring& path)
{
    std::string bytes;
    TempDir::ReadFile(path, &bytes);
    return bytes;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string Lower(std::string text)
{
    CharLowerBuffA(&text[0], static_cast<DWORD>(text.size()));
    return text;
}

// One fixture for every case: scratch folders, registry keys removed at the
// end, and one installer run at a time, window or unattended.
class MachineEndToEnd : public ::testing::Test {
protected:
    void TearDown() override
    {
        CancelLeftoverRun(installer_, window_);
    }

    // An editor's folder <name>\Plug-Ins, with its program <name>\editor.exe
    // made of `programBytes` (none when empty). Returns the plug-ins folder.
    std::wstring Editor(const std::wstring& name, const std::string& programBytes = std::string())
    {
        const std::wstring folder = scratch_.MakeDir(name + L"\\Plug-Ins");
        if (!programBytes.empty())
            scratch_.WriteFile(name + L"\\editor.exe", programBytes);
        return folder;
    }
    std::wstring EditorProgram(const std::wstring& name) { return scratch_ / (name + L"\\editor.exe"); }

    // An editor registered through App Paths (where Wine keeps one key for
    // both views), as its setup registers it.
    void RegisterAppPath(const std::wstring& program)
    {
        ASSERT_FALSE(RealRegistryKeys::Exists(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, kAppPaths))
            << "App Paths\\fireworks.exe is left over from elsewhere";
        ASSERT_TRUE(registry_.SetString(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, kAppPaths, L"", program));
    }

    // A folder the maker's own key names, which says nothing of its editor.
    void RegisterMakerFolder(const std::wstring& folder)
    {
        static int count = 0;
        wchar_t key[80];
        wsprintfW(key, L"Software\\Tarnwick\\E2E-%lu-%d", GetCurrentProcessId(), ++count);
        ASSERT_TRUE(registry_.SetString(HKEY_CURRENT_USER, 0, key, L"PluginFolder", folder));
    }

    void Launch(const std::wstring& program, bool limitedToken)
    {
        ASSERT_TRUE(installer_.Start(L"\"" + program + L"\"", limitedToken)) << GetLastError();
        window_ = WaitForInstallerWindow(installer_.id(), StartTimeoutMs);
        ASSERT_NE(nullptr, window_) << "no installer window";
        list_ = GetDlgItem(window_, FolderListId);
        ASSERT_NE(nullptr, list_);
    }

    // The folders the list offers, the browse entry left out.
    std::vector<std::wstring> Offered()
    {
        std::vector<std::wstring> entries = ComboEntriesWide(list_);
        if (!entries.empty())
            entries.pop_back();
        return entries;
    }

    // Picks an entry as a user does: the selection, then the notification.
    void Select(int index)
    {
        SendMessageW(list_, CB_SETCURSEL, index, 0);
        SendMessageW(window_, WM_COMMAND, MAKEWPARAM(FolderListId, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list_));
    }

    void ExpectStatus(const std::wstring& text)
    {
        const std::vector<DWORD> expected = StatusLineShowing(text);
        ASSERT_FALSE(expected.empty()) << "the stub's background cannot be read";
        EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return CapturePixels(window_, StatusLine) == expected; }))
            << "the status line does not read \"" << Utf8(text) << "\"";
    }

    int ListTop() { return ClientRectOf(window_, list_).top; }

    bool WaitForCompletionScreen()
    {
        return WaitUntil(ScreenTimeoutMs, [&] { return ListTop() == ListTopOnCompletionScreen; });
    }

    HWND WaitForMessageBox()
    {
        HWND box = nullptr;
        WaitUntil(ScreenTimeoutMs, [&] {
            for (HWND w : TopLevelWindows(installer_.id(), "#32770"))
                if (w != window_)
                    box = w;
            return box != nullptr;
        });
        return box;
    }

    void Answer(HWND box)
    {
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(WaitUntil(ExitTimeoutMs, [&] { return !IsWindow(box); })) << "the message box stays";
    }

    void Finish()
    {
        ClickAt(window_, FinishButton);
        DWORD code = 0xFFFFFFFF;
        ASSERT_TRUE(installer_.Wait(ExitTimeoutMs, &code)) << "the installer did not end";
        EXPECT_EQ(0u, code);
    }

    // Installs through the window into the selected folder and expects the
    // build for `machine` there, byte for byte.
    void InstallAndExpectBuild(const std::wstring& listed, WORD machine)
    {
        ClickAt(window_, BeginButton);
        ASSERT_TRUE(WaitForCompletionScreen()) << "no completion screen";
        const std::string installed = ReadAll(listed + Widen(PluginFileName));
        ASSERT_FALSE(installed.empty()) << Utf8(listed) << ": nothing installed";
        if (machine == Arm64) {
            EXPECT_TRUE(Contains(installed, "A made-up build for machine type 0xAA64")) << "not the ARM64 build";
        } else {
            EXPECT_TRUE(installed == DemoBuild(machine)) << "not the build for this editor, byte for byte";
        }
        Finish();
    }

    // An unattended run to its end; its exit code (0xDEAD when killed).
    DWORD RunUnattended(const std::wstring& program, const std::wstring& arguments, bool limitedToken = false)
    {
        WideChild child;
        EXPECT_TRUE(child.Start(L"\"" + program + L"\" /S /LOG=\"" + log_ + L"\" " + arguments, limitedToken));
        DWORD code = 0xDEAD;
        EXPECT_TRUE(child.Wait(RunTimeoutMs, &code)) << "the installer did not end";
        EXPECT_FALSE(child.showedWindow()) << "the unattended run showed a window";
        return code;
    }

    std::string Log() { return ReadAll(log_); }

    // folder-list.exe's lines, as the installer would judge the folders.
    std::vector<std::string> FolderListLines(bool limitedToken)
    {
        ChildProcess tool;
        EXPECT_TRUE(tool.Start("\"" + SiblingProgram("folder-list.exe") + "\"", true, nullptr, limitedToken));
        DWORD code = 0xDEAD;
        EXPECT_TRUE(tool.Wait(RunTimeoutMs, &code));
        EXPECT_EQ(0u, code);
        std::vector<std::string> lines;
        const std::string& out = tool.output();
        for (size_t start = 0; start < out.size();) {
            const size_t end = out.find('\n', start);
            lines.push_back(out.substr(start, end - start));
            start = end == std::string::npos ? out.size() : end + 1;
        }
        return lines;
    }

    ScratchFolder scratch_;
    RealRegistryKeys registry_;
    const std::wstring log_ = scratch_ / std::wstring(L"install log.txt");
    WideChild installer_;
    HWND window_ = nullptr;
    HWND list_ = nullptr;
};

// A 64-bit editor registered through App Paths. Its program's header is read
// only by a process without administrator rights: a standard user's run. No
// 64-bit program runs on 32-bit Windows: there the folder gets the 32-bit
// build.
TEST_F(MachineEndToEnd, SixtyFourBitEditorGetsTheSixtyFourBitBuild)
{
    const std::wstring folder = Editor(L"Editor64", ReadAll(Program("x64\\tarn-tiny-editor.exe")));
    RegisterAppPath(EditorProgram(L"Editor64"));
    Launch(Program("installer.exe"), true);

    const std::vector<std::wstring> offered = Offered();
    ASSERT_EQ(1u, offered.size());
    EXPECT_EQ(0, lstrcmpiW((folder + L"\\Tarnwick\\").c_str(), offered[0].c_str())) << Utf8(offered[0]);
    ExpectStatus(RunsUnderWow64() ? L"64-bit editor: the 64-bit plug-in will be installed"
                                  : L"32-bit editor: the 32-bit plug-in will be installed");

    // folder-list says the same, and why; then the browse entry and the
    // language, which here is English.
    const std::vector<std::string> lines = FolderListLines(true);
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ("Language: English (en)", lines[2]);
    EXPECT_EQ(Utf8(offered[0]) + (RunsUnderWow64() ? "\tx64\tprogram " + Utf8(EditorProgram(L"Editor64"))
                                                   : std::string("\tx86\tthis Windows' own machine type")),
              lines[0]);

    InstallAndExpectBuild(offered[0], ThisWindowsMachine());
}

// A 32-bit editor whose keys are in the 32-bit view (the only view of
// 32-bit Windows): the registry view tells, also with administrator rights,
// which read no program.
TEST_F(MachineEndToEnd, ThirtyTwoBitEditorGetsTheThirtyTwoBitBuild)
{
    const std::wstring folder = Editor(L"Editor32", ReadAll(Program("tarn-tiny-editor.exe")));
    wchar_t key[96];
    wsprintfW(key, L"Software\\Adobe\\Photoshop\\E2E-%lu", GetCurrentProcessId());
    ASSERT_TRUE(registry_.SetString(HKEY_LOCAL_MACHINE, RunsUnderWow64() ? KEY_WOW64_32KEY : 0, key, L"PluginPath",
                                    folder));
    Launch(Program("installer.exe"), false);
    const std::vector<std::wstring> offered = Offered();
    ASSERT_EQ(1u, offered.size());
    ExpectStatus(L"32-bit editor: the 32-bit plug-in will be installed");
    InstallAndExpectBuild(offered[0], X86);

    // The log names the evidence: the view on 64-bit Windows, the only
    // machine type of 32-bit Windows; a standard user's run reads the program.
    DeleteFileW((offered[0] + Widen(PluginFileName)).c_str());
    EXPECT_EQ(0u, RunUnattended(Program("installer.exe"), L""));
    EXPECT_TRUE(Contains(Log(), "\r\nFound: " + Utf8(offered[0]) + " (editor: 32-bit (x86), " +
                                    (RunsUnderWow64() ? "registered in the registry's 32-bit view"
                                                      : "nothing else known: the machine type of this Windows") +
                                    ")\r\n"))
        << Log();
    // (The folder, and so the program found above it, in discovery's spelling.)
    EXPECT_EQ(0u, RunUnattended(Program("installer.exe"), L"", true));
    EXPECT_TRUE(Contains(Lower(Log()), Lower("\r\nEditor: 32-bit (x86), by its program " +
                                             Utf8(EditorProgram(L"Editor32")) + "\r\n")))
        << Log();
    EXPECT_TRUE(ReadAll(offered[0] + Widen(PluginFileName)) == DemoBuild(X86));
}

// Under the program files folder of 32-bit programs (on 32-bit Windows the
// only one): nothing else is known of the editor.
TEST_F(MachineEndToEnd, FolderUnderTheThirtyTwoBitProgramFilesFolderGetsTheThirtyTwoBitBuild)
{
    wchar_t programFiles[MAX_PATH] = L"";
    ASSERT_EQ(S_OK, SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, 0, programFiles));
    wchar_t name[64];
    wsprintfW(name, L"\\Tarn E2E Editor %lu", GetCurrentProcessId());
    const std::wstring editor = std::wstring(programFiles) + name;
    ASSERT_TRUE(CreateDirectoryW(editor.c_str(), nullptr)) << GetLastError();
    ASSERT_TRUE(CreateDirectoryW((editor + L"\\Plug-Ins").c_str(), nullptr));
    RegisterMakerFolder(editor + L"\\Plug-Ins");

    const DWORD code = RunUnattended(Program("installer.exe"), L"");
    const std::wstring installed = editor + L"\\Plug-Ins\\Tarnwick\\" + Widen(PluginFileName);
    const std::string build = ReadAll(installed);
    TempDir::RemoveTree(editor);
    EXPECT_EQ(0u, code);
    EXPECT_TRUE(build == DemoBuild(X86)) << "not the 32-bit build";
    EXPECT_TRUE(Contains(Log(), "\r\nEditor: 32-bit (x86), the folder lies in " + Utf8(programFiles) + "\r\n"))
        << Log();
}

// Nothing known of the editor: the build of this Windows' own machine type.
TEST_F(MachineEndToEnd, FolderWithoutEvidenceGetsTheBuildOfThisWindows)
{
    const std::wstring folder = scratch_.MakeDir(std::wstring(L"Given Folder"));
    EXPECT_EQ(0u, RunUnattended(Program("installer.exe"), L"/D=" + folder));
    EXPECT_TRUE(ReadAll(folder + L"\\" + Widen(PluginFileName)) == DemoBuild(ThisWindowsMachine()));
    EXPECT_TRUE(Contains(Log(), std::string("\r\nEditor: ") + (RunsUnderWow64() ? "64-bit (x64)" : "32-bit (x86)") +
                                    ", nothing else known: the machine type of this Windows\r\n"))
        << Log();
}

// An ARM64 editor (a made-up program: only its header counts) gets the ARM64
// build from an installer that carries one; on 32-bit Windows, where no ARM64
// program runs, the folder gets the 32-bit build.
TEST_F(MachineEndToEnd, Arm64EditorGetsTheArm64Build)
{
    Editor(L"EditorArm", ProgramHeader(Arm64));
    RegisterAppPath(EditorProgram(L"EditorArm"));
    Launch(Program("tarn-installer-arm64.exe"), true);
    const std::vector<std::wstring> offered = Offered();
    ASSERT_EQ(1u, offered.size());
    if (!RunsUnderWow64()) {
        ExpectStatus(L"32-bit editor: the 32-bit plug-in will be installed");
        InstallAndExpectBuild(offered[0], X86);
        return;
    }
    ExpectStatus(L"ARM64 editor: the ARM64 plug-in will be installed");
    InstallAndExpectBuild(offered[0], Arm64);
}

// From an installer without an ARM64 build, the ARM64 editor's folder gets
// nothing, not even the maker's sub-folder, and one sentence; the user picks
// another folder, which gets its build.
TEST_F(MachineEndToEnd, Arm64EditorWithoutAnArm64BuildGetsNothingAndTheUserCanChooseAnotherFolder)
{
    if (!RunsUnderWow64())
        GTEST_SKIP() << "no ARM64 program runs on 32-bit Windows: its folder gets the 32-bit build "
                        "(Arm64EditorGetsTheArm64Build)";
    Editor(L"EditorArm", ProgramHeader(Arm64));
    RegisterAppPath(EditorProgram(L"EditorArm"));
    const std::wstring other = scratch_.MakeDir(std::wstring(L"Other\\Plug-Ins"));
    RegisterMakerFolder(other);
    Launch(Program("installer.exe"), true);
    const std::vector<std::wstring> offered = Offered();
    ASSERT_EQ(2u, offered.size());
    // The maker's key is searched before the editor probes.
    const std::wstring refused = offered[1];
    Select(1);
    ExpectStatus(L"ARM64 editor: this installer has no ARM64 plug-in");

    ClickAt(window_, BeginButton);
    HWND box = WaitForMessageBox();
    ASSERT_NE(nullptr, box) << "no message";
    EXPECT_EQ("The image editor of the folder \"" + Utf8(refused) +
                  "\" runs as ARM64 and loads only ARM64 plug-ins, but this installer carries the plug-in for "
                  "32-bit (x86) and 64-bit (x64) only, so nothing was written there.\r\n\r\n"
                  "Please choose another folder and try again.",
              WindowText(GetDlgItem(box, 0xFFFF)));
    Answer(box);
    EXPECT_FALSE(Exists(refused)) << "something was written for an editor that loads none of it";
    EXPECT_EQ(ListTopOnSelectionScreen, ListTop());

    Select(0);
    ExpectStatus(L"64-bit editor: the 64-bit plug-in will be installed");
    InstallAndExpectBuild(offered[0], X64);
}

// Without /D=, the first folder whose editor loads a build carried; when no
// editor does, the first folder, refused.
TEST_F(MachineEndToEnd, UnattendedRunChoosesTheFirstFolderWhoseEditorLoadsABuild)
{
    if (!RunsUnderWow64())
        GTEST_SKIP() << "no ARM64 program runs on 32-bit Windows: its folder gets the 32-bit build "
                        "(Arm64EditorGetsTheArm64Build)";
    const std::wstring arm = Editor(L"EditorArm", ProgramHeader(Arm64));
    RegisterMakerFolder(arm);
    EXPECT_EQ(1633u, RunUnattended(Program("installer.exe"), L"", true));
    std::string log = Lower(Log());
    const std::string armListed = Lower(Utf8(arm) + "\\tarnwick\\");
    EXPECT_TRUE(Contains(log, "\r\nfound: " + armListed + " (editor: arm64, by its program " +
                                  Lower(Utf8(EditorProgram(L"EditorArm"))) + ")\r\n"))
        << log;
    EXPECT_TRUE(Contains(log, "\r\nchosen: " + armListed +
                                  " (the first folder found; no editor found loads a build carried)\r\n"))
        << log;
    EXPECT_FALSE(Exists(arm + L"\\Tarnwick"));

    const std::wstring other = scratch_.MakeDir(std::wstring(L"Other\\Plug-Ins"));
    RegisterMakerFolder(other);
    EXPECT_EQ(0u, RunUnattended(Program("installer.exe"), L"", true));
    log = Lower(Log());
    EXPECT_TRUE(Contains(log, "\r\nchosen: " + Lower(Utf8(other)) +
                                  "\\tarnwick\\ (the first folder found whose editor loads a build carried)\r\n"))
        << log;
    EXPECT_FALSE(Exists(arm + L"\\Tarnwick"));
    EXPECT_TRUE(ReadAll(other + L"\\Tarnwick\\" + Widen(PluginFileName)) == DemoBuild(X64));
}

// An installer in the uncompressed form carries one build, the 32-bit one:
// a 64-bit editor's folder gets nothing, in the window and without it. On
// 32-bit Windows the same folder gets that build.
TEST_F(MachineEndToEnd, OnlyAThirtyTwoBitBuildCarriedRefusesASixtyFourBitEditor)
{
    const std::wstring folder = scratch_.MakeDir(std::wstring(L"Editor\\Plug-Ins"));
    const std::wstring target = folder + L"\\Tarnwick\\";
    const std::wstring plugin = target + Widen(PluginFileName);
    if (!RunsUnderWow64()) {
        EXPECT_EQ(0u, RunUnattended(Program("tarn-installer-uncompressed.exe"), L"/D=" + target));
        EXPECT_TRUE(ReadAll(plugin) == DemoBuild(X86));
        return;
    }
    EXPECT_EQ(1633u, RunUnattended(Program("tarn-installer-uncompressed.exe"), L"/D=" + target));
    EXPECT_FALSE(Exists(target)) << "the folder was created for an editor that loads nothing carried";
    const std::string log = Log();
    EXPECT_TRUE(Contains(log, "\r\nFailed: the image editor of the folder " + Utf8(target) +
                                  " runs as 64-bit (x64) and loads only 64-bit (x64) plug-ins, but this installer "
                                  "carries the plug-in for 32-bit (x86) only, so nothing was written there\r\n"))
        << log;
    EXPECT_TRUE(Contains(log, "\r\nExit code 1633: no build for the editor's machine type\r\n")) << log;

    // The window says it in one sentence and writes nothing either.
    RegisterMakerFolder(folder);
    Launch(Program("tarn-installer-uncompressed.exe"), false);
    ExpectStatus(L"64-bit editor: this installer has no 64-bit plug-in");
    ClickAt(window_, BeginButton);
    HWND box = WaitForMessageBox();
    ASSERT_NE(nullptr, box) << "no message";
    EXPECT_EQ(0u, WindowText(GetDlgItem(box, 0xFFFF))
                      .find("The image editor of the folder \"" + Utf8(Offered()[0]) +
                            "\" runs as 64-bit (x64) and loads only 64-bit (x64) plug-ins, but this installer "
                            "carries the plug-in for 32-bit (x86) only, so nothing was written there."))
        << WindowText(GetDlgItem(box, 0xFFFF));
    Answer(box);
    EXPECT_FALSE(Exists(target));
    EXPECT_EQ(ListTopOnSelectionScreen, ListTop());
}

} // namespace
