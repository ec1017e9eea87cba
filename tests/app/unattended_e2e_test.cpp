// End-to-end runs of the real installer.exe from the command line: the
// unattended run (/S) with its exit codes and log, the window run's answer to
// arguments, and the window run's way to administrator rights for a folder
// that refuses the user.
#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "installer_driver.h"
#include "system_text.h"

namespace {

using tarn_test::SystemText;
using tarn_test::SystemTextWide;
using tarn_test::Utf8;

using namespace installer_test;
using tarn_test::SiblingProgram;
using tarn_test::TempDir;
using tarn_test::Widen;

constexpr DWORD RunTimeoutMs = 20000;

std::wstring Program(const char* name) { return Widen(SiblingProgram(name)); }

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class UnattendedInstall : public ::testing::Test {
protected:
    void TearDown() override
    {
        CancelLeftoverRun(installer_, window_);
    }

    // Runs the installer with the arguments to its end; returns its exit code
    // (0xDEAD when it had to be killed).
    DWORD RunInstaller(const std::wstring& arguments, const std::wstring& program = L"")
    {
        WideChild child;
        const std::wstring path = program.empty() ? Program("installer.exe") : program;
        EXPECT_TRUE(child.Start(L"\"" + path + L"\" " + arguments)) << GetLastError();
        DWORD code = 0xDEAD;
        EXPECT_TRUE(child.Wait(RunTimeoutMs, &code)) << "the installer did not end";
        EXPECT_FALSE(child.showedWindow()) << "the unattended run showed a window";
        return code;
    }

    std::string Log()
    {
        std::string text;
        TempDir::ReadFile(log_, &text);
        return text;
    }

    // The folders of these tests say nothing of their editors: they get the
    // build for the machine type of this Windows.
    void ExpectCarriedPlugin(const std::wstring& folder)
    {
        std::string installed;
        const std::string expected = DemoBuild(ThisWindowsMachine());
        ASSERT_FALSE(expected.empty());
        ASSERT_TRUE(TempDir::ReadFile(folder + Widen(PluginFileName), &installed)) << Utf8(folder);
        EXPECT_TRUE(expected == installed) << "installed bytes differ from the carried plug-in";
    }

    // An editor whose plug-in folder the maker's key names; listed with
    // "Tarnwick\" appended.
    std::string AddEditorFolder(RegistryFixture& registry, const char* name)
    {
        std::string folder = scratch_.MakeDir(std::string(name) + "\\Plug-Ins");
        registry.SetString("PluginFolder", folder);
        return folder + "\\Tarnwick\\";
    }

    void LaunchWindow(bool limitedToken = false)
    {
        ASSERT_TRUE(installer_.Start(L"\"" + Program("installer.exe") + L"\"", limitedToken)) << GetLastError();
        window_ = WaitForInstallerWindow(installer_.id(), StartTimeoutMs);
        ASSERT_NE(nullptr, window_) << "no installer window";
        list_ = GetDlgItem(window_, FolderListId);
    }

    int ListTop() { return ClientRectOf(window_, list_).top; }

    // The one message box of the installer, once it shows.
    HWND WaitForMessageBox(DWORD processId)
    {
        HWND box = nullptr;
        WaitUntil(ScreenTimeoutMs, [&] {
            for (HWND w : TopLevelWindows(processId, "#32770"))
                if (w != window_)
                    box = w;
            return box != nullptr;
        });
        return box;
    }

    void Answer(HWND box, int button)
    {
        PostMessageA(box, WM_COMMAND, button, 0);
        EXPECT_TRUE(WaitUntil(ExitTimeoutMs, [&] { return !IsWindow(box); })) << "the message box stays";
    }

    void CloseWindowRun(DWORD expectedCode = 0)
    {
        PostMessageA(window_, WM_COMMAND, IDCANCEL, 0);
        DWORD code = 0xFFFFFFFF;
        ASSERT_TRUE(installer_.Wait(ExitTimeoutMs, &code));
        EXPECT_EQ(expectedCode, code);
    }

    ScratchFolder scratch_;
    const std::wstring log_ = scratch_ / std::wstring(L"install log.txt");
    WideChild installer_;
    HWND window_ = nullptr;
    HWND list_ = nullptr;
};

TEST_F(UnattendedInstall, IntoTheGivenFolderWithSpacesAndNonAsciiName)
{
    // The last level does not exist yet and is created; the one above exists.
    const std::wstring parent = scratch_.MakeDir(std::wstring(L"Program Files  Ünï 表\\Ed 😀"));
    const std::wstring folder = parent + L"\\Plug Ins Плагины";
    EXPECT_EQ(0u, RunInstaller(L"/S /LOG=\"" + log_ + L"\" /D=" + folder));
    ExpectCarriedPlugin(folder + L"\\");
    // As given: no maker folder appended.
    EXPECT_FALSE(Exists(folder + L"\\Tarnwick"));

    const std::string log = Log();
    const std::string target = Utf8(folder + L"\\");
    EXPECT_TRUE(Contains(log, "\r\nChosen: " + target + " (given with /D=)\r\n")) << log;
    EXPECT_TRUE(Contains(log, "\r\nWritten: " + std::string(PluginFileName) + " to " + target + PluginFileName + "\r\n"))
        << log;
    EXPECT_TRUE(Contains(log, "\r\nExit code 0: installed\r\n")) << log;
    EXPECT_FALSE(Contains(log, "Found: ")) << "discovery ran although the folder was given";
    EXPECT_FALSE(Contains(log, "Failed: ")) << log;
}

TEST_F(UnattendedInstall, IntoTheFirstFolderTheListWouldOffer)
{
    RegistryFixture first("Software\\Tarnwick");
    AddEditorFolder(first, "EditorA");
    Sleep(50); // the fixtures' key names hold the time
    RegistryFixture second("Software\\Tarnwick");
    AddEditorFolder(second, "EditorB");

    // What the window run offers, in its order.
    LaunchWindow();
    std::vector<std::string> entries = ComboEntries(list_);
    ASSERT_EQ(3u, entries.size());
    CloseWindowRun();

    EXPECT_EQ(0u, RunInstaller(L"/S /LOG=\"" + log_ + L"\""));
    ExpectCarriedPlugin(Widen(entries[0]));
    EXPECT_FALSE(Exists(Widen(entries[1]))) << "installed into the second folder too";

    const std::string log = Log();
    const std::string editor = std::string(ThisWindowsMachine() == IMAGE_FILE_MACHINE_AMD64 ? "64-bit (x64)"
                                                                                            : "32-bit (x86)") +
                               ", nothing else known: the machine type of this Windows";
    EXPECT_TRUE(Contains(log, "\r\nFound: " + entries[0] + " (editor: " + editor + ")\r\nFound: " + entries[1] +
                                  " (editor: " + editor + ")\r\n"))
        << log;
    EXPECT_TRUE(Contains(log, "\r\nChosen: " + entries[0] +
                                  " (the first folder found whose editor loads a build carried)\r\nEditor: " + editor +
                                  "\r\n"))
        << log;
    EXPECT_TRUE(Contains(log, "\r\nExit code 0: installed\r\n")) << log;
}

TEST_F(UnattendedInstall, WithoutAFolderEndsWithNoTargetFolder)
{
    EXPECT_EQ(3u, RunInstaller(L"/S /LOG=\"" + log_ + L"\""));
    const std::string log = Log();
    EXPECT_TRUE(Contains(log, "\r\nFailed: no folder to install into")) << log;
    EXPECT_TRUE(Contains(log, "\r\nExit code 3: no target folder\r\n")) << log;
    EXPECT_FALSE(Contains(log, "Written: ")) << log;

    // A given folder that can be neither entered nor created: a file stands there.
    const std::wstring blocker = scratch_.WriteFile(std::wstring(L"not a folder"), "x");
    EXPECT_EQ(3u, RunInstaller(L"/S /LOG=\"" + log_ + L"\" /D=" + blocker + L"\\Sub"));
    EXPECT_TRUE(Contains(Log(), "\r\nFailed: the folder " + Utf8(blocker) + "\\Sub\\ could be neither entered nor created: "))
        << Log();
}

TEST_F(UnattendedInstall, LockedTargetKeepsTheOldFile)
{
    const std::wstring folder = scratch_.wpath();
    const std::wstring file = folder + L"\\" + Widen(PluginFileName);
    scratch_.WriteFile(Widen(PluginFileName), "old plug-in");
    // An image editor that has the plug-in open.
    HANDLE held = CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    const DWORD code = RunInstaller(L"/S /LOG=\"" + log_ + L"\" /D=" + folder);
    CloseHandle(held);

    EXPECT_EQ(1603u, code);
    std::string bytes;
    ASSERT_TRUE(TempDir::ReadFile(file, &bytes));
    EXPECT_EQ("old plug-in", bytes);
    const std::string log = Log();
    EXPECT_TRUE(Contains(log, "\r\nFailed: the file \"" + std::string(PluginFileName) + "\" could not be written to " +
                                  Utf8(file) + ": " + SystemText(ERROR_SHARING_VIOLATION) + " (system error 32)\r\n"))
        << log;
    EXPECT_TRUE(Contains(log, "\r\nExit code 1603: a file could not be written\r\n")) << log;
}

// One flipped byte in the packed files: the run ends with 1603, the log says
// that the installer is damaged, and the plug-in that stood there is kept.
TEST_F(UnattendedInstall, DamagedInstallerEndsWith1603AndKeepsTheOldFile)
{
    const std::wstring folder = scratch_.MakeDir(std::wstring(L"Plug-Ins"));
    const std::wstring file = folder + L"\\" + Widen(PluginFileName);
    scratch_.WriteFile(L"Plug-Ins\\" + Widen(PluginFileName), "old plug-in");
    const std::string damaged = DamagedInstallerBytes(Program("installer.exe"));
    ASSERT_FALSE(damaged.empty()) << "no packed files to damage";
    const std::wstring program = scratch_.WriteFile(std::wstring(L"damaged installer.exe"), damaged);

    EXPECT_EQ(1603u, RunInstaller(L"/S /LOG=\"" + log_ + L"\" /D=" + folder, program));
    std::string bytes;
    ASSERT_TRUE(TempDir::ReadFile(file, &bytes));
    EXPECT_EQ("old plug-in", bytes);
    const std::string log = Log();
    EXPECT_TRUE(Contains(log, "\r\nFailed: the installer is damaged: its copy of \"" + std::string(PluginFileName) +
                                  "\" does not unpack to the bytes that were packed, so " + Utf8(file) +
                                  " was left as it was: " + SystemText(ERROR_CRC) + " (system error 23)\r\n"))
        << log;
    EXPECT_TRUE(Contains(log, "\r\nExit code 1603: a file could not be written\r\n")) << log;
    EXPECT_FALSE(Contains(log, "Written: ")) << log;
}

// One flipped byte in the packed texts, which hold every text but the one
// that says so: the unattended run writes that sentence as the log's one
// line and ends with 1603; the window run shows it under the maker's title
// and ends with 1603 too. Neither writes anything.
TEST_F(UnattendedInstall, DamagedTextsAreReportedInEnglishAndNothingIsWritten)
{
    const std::string damaged = DamagedTextsBytes(Program("installer.exe"));
    ASSERT_FALSE(damaged.empty()) << "no packed texts to damage";
    const std::wstring program = scratch_.WriteFile(std::wstring(L"damaged installer.exe"), damaged);
    const std::string sentence =
        "This program is damaged: its texts cannot be read, so it did nothing; please download the installer again.";
    const std::wstring folder = scratch_.wslash() + L"New";

    for (const wchar_t* language : {L"", L" /LANG=de"}) {
        SCOPED_TRACE(Utf8(language));
        EXPECT_EQ(1603u, RunInstaller(L"/S /LOG=\"" + log_ + L"\" /D=" + folder + language, program));
        EXPECT_EQ("Failed: " + sentence + "\r\n", Log());
        EXPECT_FALSE(Exists(folder));
    }

    WideChild window;
    ASSERT_TRUE(window.Start(L"\"" + program + L"\" /D=" + folder)) << GetLastError();
    HWND box = WaitForMessageBox(window.id());
    ASSERT_NE(nullptr, box) << "no message about the damaged texts";
    EXPECT_EQ(WindowTitle, WindowText(box));
    EXPECT_EQ(sentence, WindowText(GetDlgItem(box, 0xFFFF)));
    Answer(box, IDOK);
    DWORD code = 0;
    ASSERT_TRUE(window.Wait(ExitTimeoutMs, &code));
    EXPECT_EQ(1603u, code);
    EXPECT_FALSE(Exists(folder));

    // The intact installer says nothing of the kind.
    EXPECT_EQ(0u, RunInstaller(L"/S /LOG=\"" + log_ + L"\" /D=" + folder));
    EXPECT_FALSE(Contains(Log(), "damaged")) << Log();
}

// An installer made before the files were packed (the stub with one
// uncompressed type-3000 resource per file) still installs them. It carries
// the 32-bit build only, which 32-bit editors load: the folder's editor is
// named as one, whatever the test bed's Windows is.
TEST_F(UnattendedInstall, OldFormatInstallerStillInstalls)
{
    std::string plugin;
    ASSERT_TRUE(TempDir::ReadFile(SiblingProgram("SwirlenGlimoraDemo.8bf"), &plugin));
    const std::string readme = "Swirlen Glimora: read me first.\r\n";
    const std::wstring program = scratch_ / std::wstring(L"old installer.exe");
    ASSERT_TRUE(MakeOldFormatInstaller(Program("installer-stub.exe"), program,
                                       {{L"SWIRLEN__GLIMORA__DEMO.8BF", plugin}, {L"README.TXT", readme}}));
    const std::wstring folder = scratch_.wslash() + L"Old";
    EXPECT_EQ(0u, RunInstaller(L"/S /LOG=\"" + log_ + L"\" /MACHINE=x86 /D=" + folder, program)) << Log();
    std::string installed;
    ASSERT_TRUE(TempDir::ReadFile(folder + L"\\" + Widen(PluginFileName), &installed));
    EXPECT_TRUE(plugin == installed) << "installed bytes differ from the carried plug-in";
    // The second file under the name the installer's conversion gives it.
    std::wstring readmeName = L"README.TXT";
    PayloadFileName(&readmeName[0]);
    readmeName.resize(lstrlenW(readmeName.c_str()));
    ASSERT_TRUE(TempDir::ReadFile(folder + L"\\" + readmeName, &installed)) << Utf8(readmeName);
    EXPECT_EQ(readme, installed);
    EXPECT_TRUE(Contains(Log(), "\r\nExit code 0: installed\r\n")) << Log();
}

TEST_F(UnattendedInstall, AnotherInstallerRunning)
{
    LaunchWindow();
    const std::wstring folder = scratch_.wslash() + L"New";
    EXPECT_EQ(1618u, RunInstaller(L"/S /LOG=\"" + log_ + L"\" /D=" + folder));
    EXPECT_FALSE(Exists(folder));
    const std::string log = Log();
    EXPECT_TRUE(Contains(log, "\r\nFailed: another copy of the installer is already running\r\n")) << log;
    EXPECT_TRUE(Contains(log, "\r\nExit code 1618: another installer is already running\r\n")) << log;
    EXPECT_TRUE(installer_.Running());
    CloseWindowRun();
}

TEST_F(UnattendedInstall, BadCommandLine)
{
    const std::wstring folder = scratch_.wslash() + L"New";
    const struct {
        const char* name;
        std::wstring arguments;
        std::string named;
    } cases[] = {
        {"unknown argument", L"/S /LOG=\"" + log_ + L"\" /quiet /D=" + folder, "the argument \"/quiet\""},
        {"quoted folder", L"/S /LOG=\"" + log_ + L"\" /D=\"" + folder + L"\"", "the argument \"/D=\""},
        {"usage request", L"/S /LOG=\"" + log_ + L"\" /? /D=" + folder, "/? shows the usage"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(1639u, RunInstaller(c.arguments));
        EXPECT_FALSE(Exists(folder));
        const std::string log = Log();
        EXPECT_TRUE(Contains(log, "\r\nFailed: " + c.named)) << log;
        EXPECT_TRUE(Contains(log, "\r\nExit code 1639: bad command line\r\n")) << log;
    }
}

// A log that cannot be created is left out: the install itself goes on.
TEST_F(UnattendedInstall, LogThatCannotBeCreatedIsLeftOut)
{
    const std::wstring folder = scratch_.wslash() + L"Target";
    const std::wstring log = scratch_.wslash() + L"missing\\x.log";
    EXPECT_EQ(0u, RunInstaller(L"/S /LOG=\"" + log + L"\" /D=" + folder));
    ExpectCarriedPlugin(folder + L"\\");
    EXPECT_FALSE(Exists(scratch_.wslash() + L"missing"));
}

// Only the last level of a given folder is created: a mistyped folder
// higher up is not made into a tree of new folders.
TEST_F(UnattendedInstall, OnlyTheLastLevelOfTheFolderIsCreated)
{
    const std::wstring missing = scratch_.wslash() + L"Missing";
    EXPECT_EQ(3u, RunInstaller(L"/S /LOG=\"" + log_ + L"\" /D=" + missing + L"\\Sub"));
    EXPECT_FALSE(Exists(missing));
    EXPECT_TRUE(Contains(Log(), "\r\nFailed: the folder " + Utf8(missing) + "\\Sub\\ could be neither entered nor created: " +
                                    SystemText(ERROR_PATH_NOT_FOUND)))
        << Log();
}

// Folders that the system would take past its own path rules, or that name
// a device: refused as a bad command line, and nothing is created.
TEST_F(UnattendedInstall, FoldersInRawFormsOrNamingDevicesAreRefused)
{
    const std::wstring base = scratch_.wpath();
    scratch_.MakeDir(std::wstring(L"q9"));
    const struct {
        const char* name;
        std::wstring folder;
    } cases[] = {
        {"\\\\?\\ form with a trailing dot", L"\\\\?\\" + base + L"\\q9."},
        {"\\\\.\\ form", L"\\\\.\\" + base + L"\\dot"},
        {"device as the last level", base + L"\\CON"},
        {"device in small letters", base + L"\\nul"},
        {"device in the middle", base + L"\\Com1\\x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(1639u, RunInstaller(L"/S /LOG=\"" + log_ + L"\" /D=" + c.folder));
        EXPECT_TRUE(Contains(Log(), "\r\nFailed: the argument \"/D=")) << Log();
    }
    // Nothing was made: a device name cannot be asked about by path, so the
    // folder is listed.
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((base + L"\\*").c_str(), &found);
    ASSERT_NE(INVALID_HANDLE_VALUE, search);
    do {
        if (lstrcmpW(found.cFileName, L".") && lstrcmpW(found.cFileName, L".."))
            names.push_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::wstring>{L"install log.txt", L"q9"}), names);
    EXPECT_FALSE(Exists(base + L"\\q9\\" + Widen(PluginFileName)));
}

// A log that would be one of the installed files is refused before it
// empties the earlier plug-in.
TEST_F(UnattendedInstall, LogThatIsAnInstalledFileIsRefused)
{
    const std::wstring folder = scratch_.wslash();
    const std::wstring plugin = folder + Widen(PluginFileName);
    scratch_.WriteFile(Widen(PluginFileName), "old plug-in");
    const std::wstring secondName = scratch_ / std::wstring(L"second name.log");
    ASSERT_TRUE(CreateHardLinkW(secondName.c_str(), plugin.c_str(), nullptr));
    const std::wstring fresh = scratch_.wslash() + L"Fresh\\";
    const struct {
        const char* name;
        std::wstring log;
        std::wstring folder;
    } cases[] = {
        {"the plug-in's path", plugin, folder},
        {"the plug-in's path in other letters", folder + L"SWIRLENglimoraDEMO.8BF", folder},
        {"another name of the plug-in", secondName, folder},
        {"the plug-in's place, no plug-in yet", fresh + Widen(PluginFileName), fresh},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(1639u, RunInstaller(L"/S /LOG=\"" + c.log + L"\" /D=" + c.folder));
        std::string bytes;
        ASSERT_TRUE(TempDir::ReadFile(plugin, &bytes));
        EXPECT_EQ("old plug-in", bytes);
        EXPECT_FALSE(Exists(fresh + Widen(PluginFileName)));
    }
}

// With administrator rights (Wine's processes have them) the log is written
// only into a plain file with one name: a second name of another file, which
// a standard user could have laid there, is left alone and the install goes on.
TEST_F(UnattendedInstall, ElevatedRunLogsOnlyIntoAPlainFile)
{
    const std::wstring victim = scratch_.WriteFile(std::wstring(L"system.dll"), "a file of the system's");
    const std::wstring planted = scratch_ / std::wstring(L"planted.log");
    ASSERT_TRUE(CreateHardLinkW(planted.c_str(), victim.c_str(), nullptr));
    const std::wstring folder = scratch_.wslash() + L"Target";
    EXPECT_EQ(0u, RunInstaller(L"/S /LOG=\"" + planted + L"\" /D=" + folder));
    ExpectCarriedPlugin(folder + L"\\");
    std::string bytes;
    ASSERT_TRUE(TempDir::ReadFile(victim, &bytes));
    EXPECT_EQ("a file of the system's", bytes);
}

// The elevated copy's log handle is taken only from the process that
// started the copy: a handle of any other process could be one of an
// administrator's files.
TEST_F(UnattendedInstall, LogHandleIsTakenOnlyFromTheParent)
{
    const struct {
        const char* name;
        bool fromParent;
    } cases[] = {{"this test, the parent", true}, {"another process", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = scratch_.WriteFile(std::wstring(L"handed.log"), "");
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        HANDLE handed = file;
        DWORD owner = GetCurrentProcessId();
        // Another process that holds a handle of the same file (an installer
        // showing its usage, which takes no lock): only the check of whose
        // handle it is keeps the copy out of it.
        WideChild other;
        HWND box = nullptr;
        if (!c.fromParent) {
            ASSERT_TRUE(other.Start(L"\"" + Program("installer.exe") + L"\" /?"));
            box = WaitForMessageBox(other.id());
            ASSERT_NE(nullptr, box);
            HANDLE process = OpenProcess(PROCESS_DUP_HANDLE, FALSE, other.id());
            ASSERT_NE(nullptr, process);
            ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), file, process, &handed, 0, FALSE, DUPLICATE_SAME_ACCESS));
            CloseHandle(process);
            owner = other.id();
        }
        const std::wstring folder = scratch_.wslash() + L"Target";
        EXPECT_EQ(0u, RunInstaller(L"/S /LOGHANDLE=" + std::to_wstring(owner) + L":" +
                                   std::to_wstring(reinterpret_cast<ULONG_PTR>(handed)) + L" /D=" + folder));
        CloseHandle(file);
        if (box) {
            Answer(box, IDOK);
            DWORD code = 0;
            other.Wait(ExitTimeoutMs, &code);
        }
        ExpectCarriedPlugin(folder + L"\\");
        std::string bytes;
        ASSERT_TRUE(TempDir::ReadFile(path, &bytes));
        EXPECT_EQ(c.fromParent, Contains(bytes, "\r\nExit code 0: installed\r\n")) << bytes;
    }
}

TEST_F(UnattendedInstall, WindowRunShowsTheUsage)
{
    const struct {
        const char* name;
        std::wstring arguments;
        std::string first;
        DWORD code;
    } cases[] = {
        {"unknown argument", L"/quiet", "The argument \"/quiet\" was not understood.", 1639},
        {"usage request", L"/?", "Usage: ", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WideChild run;
        ASSERT_TRUE(run.Start(L"\"" + Program("installer.exe") + L"\" " + c.arguments));
        HWND box = WaitForMessageBox(run.id());
        ASSERT_NE(nullptr, box) << "no message";
        EXPECT_EQ(WindowTitle, WindowText(box));
        const std::string text = WindowText(GetDlgItem(box, 0xFFFF));
        EXPECT_EQ(0u, text.find(c.first)) << text;
        EXPECT_TRUE(Contains(text, "/D=folder")) << text;
        EXPECT_TRUE(Contains(text, "1618\tanother installer is already running")) << text;
        EXPECT_EQ(1u, TopLevelWindows(run.id()).size()) << "the installer window opened as well";
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        DWORD code = 0xFFFFFFFF;
        ASSERT_TRUE(run.Wait(ExitTimeoutMs, &code));
        EXPECT_EQ(c.code, code);
    }
}

// A real refusal: Wine shows the host's /sys as Z:\sys, where not even its
// root user may create a folder, and reports "access denied" for it. The
// copy meets the same refusal, and its result is reported.
TEST_F(UnattendedInstall, FolderThatCannotBeCreatedAsksAndReportsTheCopy)
{
    const std::string kernel = "Z:\\sys\\kernel";
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(kernel.c_str())) << "Wine shows no Z:\\sys\\kernel";
    RegistryFixture registry("Software\\Tarnwick");
    registry.SetString("PluginFolder", kernel);
    LaunchWindow(true);
    const std::string listed = ComboEntries(list_)[0];
    ASSERT_EQ(0, lstrcmpiA((kernel + "\\Tarnwick\\").c_str(), listed.c_str())) << listed;

    ClickAt(window_, BeginButton);
    HWND box = WaitForMessageBox(installer_.id());
    ASSERT_NE(nullptr, box) << "no question";
    std::string text = WindowText(GetDlgItem(box, 0xFFFF));
    EXPECT_EQ(0u, text.find("The folder \"" + listed + "\" needs administrator rights")) << text;
    Answer(box, IDYES);
    box = WaitForMessageBox(installer_.id());
    ASSERT_NE(nullptr, box) << "no message about the elevated copy";
    text = WindowText(GetDlgItem(box, 0xFFFF));
    EXPECT_EQ(0u, text.find("The installation with administrator rights into the folder \"" + listed +
                            "\" did not succeed (exit code 3, no target folder): the folder " + listed +
                            " could be neither entered nor created: " + SystemText(ERROR_ACCESS_DENIED)))
        << text;
    Answer(box, IDOK);
    EXPECT_EQ(ListTopOnSelectionScreen, ListTop());
    CloseWindowRun();
}

// The same refusal for an installer that already has administrator rights:
// a copy would meet it too, so there is no question, only the reason.
TEST_F(UnattendedInstall, FolderThatCannotBeCreatedIsReportedToAnAdministratorWithoutTheQuestion)
{
    const std::string kernel = "Z:\\sys\\kernel";
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(kernel.c_str())) << "Wine shows no Z:\\sys\\kernel";
    RegistryFixture registry("Software\\Tarnwick");
    registry.SetString("PluginFolder", kernel);
    LaunchWindow(false);
    const std::string listed = ComboEntries(list_)[0];
    ClickAt(window_, BeginButton);
    HWND box = WaitForMessageBox(installer_.id());
    ASSERT_NE(nullptr, box) << "no message";
    const std::string text = WindowText(GetDlgItem(box, 0xFFFF));
    EXPECT_EQ(0u, text.find("The folder \"" + listed + "\" could be neither entered nor created: " +
                            SystemText(ERROR_ACCESS_DENIED)))
        << text;
    EXPECT_FALSE(Contains(text, "administrator rights")) << text;
    Answer(box, IDOK);
    EXPECT_EQ(1u, TopLevelWindows(installer_.id()).size()) << "a second message followed";
    CloseWindowRun();
}

// The copy of the installer built with a preset collection among its files.
class UnattendedPresets : public UnattendedInstall {
protected:
    void SetUp() override
    {
        HKEY existing = nullptr;
        ASSERT_NE(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Tarnwick", 0, KEY_READ, &existing))
            << "HKEY_CURRENT_USER\\Software\\Tarnwick is left over from another test";
        ours_ = true;
        // The presets go under HKEY_LOCAL_MACHINE as well.
        machineKeyExisted_ =
            RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Tarnwick", 0, KEY_READ, &existing) == ERROR_SUCCESS;
        if (existing)
            RegCloseKey(existing);
    }
    void TearDown() override
    {
        UnattendedInstall::TearDown();
        if (!ours_)
            return;
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Tarnwick");
        RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Tarnwick");
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\Tarnwick\\Scrivane");
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"Software\\Tarnwick\\Scrivane");
        if (!machineKeyExisted_)
            RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"Software\\Tarnwick");
    }
    std::wstring PresetInstaller() { return Program("tarn-installer-presets.exe"); }
    bool ours_ = false;
    bool machineKeyExisted_ = false;
};

TEST_F(UnattendedPresets, PresetsAreStoredWithTheFiles)
{
    EXPECT_EQ(0u, RunInstaller(L"/S /LOG=\"" + log_ + L"\" /D=" + scratch_.wpath(), PresetInstaller()));
    EXPECT_TRUE(Exists(scratch_.wslash() + Widen(PluginFileName)));
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Tarnwick\\Scrivane", 0, KEY_READ, &key));
    DWORD values = 0;
    RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                     nullptr);
    RegCloseKey(key);
    EXPECT_EQ(12u, values);
    EXPECT_TRUE(Contains(Log(), "\r\nStored: PresetsSketchesbin in HKEY_CURRENT_USER\\Software\\Tarnwick\\Scrivane\r\n"))
        << Log();
}

TEST_F(UnattendedPresets, PresetThatCannotBeStored)
{
    // Below a volatile key the registry refuses to keep a lasting one.
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Tarnwick", 0, nullptr,
                                             REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    RegCloseKey(key);
    EXPECT_EQ(1013u, RunInstaller(L"/S /LOG=\"" + log_ + L"\" /D=" + scratch_.wpath(), PresetInstaller()));
    // The files are installed all the same.
    EXPECT_TRUE(Exists(scratch_.wslash() + Widen(PluginFileName)));
    const std::string log = Log();
    EXPECT_TRUE(Contains(log, "\r\nFailed: the preset \"PresetsSketchesbin\" could not be stored in "
                              "HKEY_CURRENT_USER\\Software\\Tarnwick\\Scrivane: " +
                                  SystemText(ERROR_CHILD_MUST_BE_VOLATILE) + " (system error 1021)\r\n"))
        << log;
    EXPECT_TRUE(Contains(log, "\r\nExit code 1013: a preset could not be stored\r\n")) << log;
}

// The window run reports a preset that cannot be stored as a registry item
// with its reason, keeps the files it wrote, and goes on to the completion
// screen: no other folder could help.
TEST_F(UnattendedPresets, WindowRunReportsAPresetThatCannotBeStoredAndCompletes)
{
    // Below a volatile key the registry refuses to keep a lasting one; the
    // same key names the editor's folder the list offers.
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Tarnwick", 0, nullptr,
                                             REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    const std::wstring editor = scratch_.MakeDir(std::wstring(L"Editor\\Plug-Ins"));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, L"PluginFolder", 0, REG_SZ, reinterpret_cast<const BYTE*>(editor.c_str()),
                                            static_cast<DWORD>((editor.size() + 1) * sizeof(wchar_t))));
    RegCloseKey(key);

    ASSERT_TRUE(installer_.Start(L"\"" + PresetInstaller() + L"\"")) << GetLastError();
    window_ = WaitForInstallerWindow(installer_.id(), StartTimeoutMs);
    ASSERT_NE(nullptr, window_) << "no installer window";
    list_ = GetDlgItem(window_, FolderListId);
    const std::string listed = ComboEntries(list_)[0];
    ASSERT_EQ(0, lstrcmpiA((tarn_test::Narrow(editor) + "\\Tarnwick\\").c_str(), listed.c_str())) << listed;

    ClickAt(window_, BeginButton);
    HWND box = WaitForMessageBox(installer_.id());
    ASSERT_NE(nullptr, box) << "no message about the preset";
    const std::string text = WindowText(GetDlgItem(box, 0xFFFF));
    EXPECT_EQ(0u, text.find("The presets \"PresetsSketchesbin\" could not be stored in the registry under "
                            "\"HKEY_CURRENT_USER\\Software\\Tarnwick\\Scrivane\": " +
                            SystemText(ERROR_CHILD_MUST_BE_VOLATILE)))
        << text;
    EXPECT_NE(std::string::npos, text.find("The plug-in files were installed.")) << text;
    EXPECT_EQ(std::string::npos, text.find("another folder")) << text;
    Answer(box, IDOK);
    EXPECT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return ListTop() == ListTopOnCompletionScreen; }))
        << "not on the completion screen";
    EXPECT_TRUE(Exists(Widen(listed) + Widen(PluginFileName)));
    CloseWindowRun();
}

// The window run of a standard user (Wine's limited token) whose folder
// refuses the write. A folder standing where the plug-in file goes makes the
// replacement fail with "access denied" under Wine, as missing rights do on
// Windows; Wine's "runas" starts the copy with the same token, so the test
// takes the obstacle away before agreeing, to see the copy succeed.
class ElevationFromTheWindow : public UnattendedInstall {
protected:
    void SetUp() override
    {
        target_ = AddEditorFolder(registry_, "Editor");
        obstacle_ = Widen(target_) + Widen(PluginFileName);
        ASSERT_TRUE(CreateDirectoryW(Widen(target_).c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW(obstacle_.c_str(), nullptr));
        // The folder's permissions refuse the creation of files, as those
        // of a folder below Program Files do for a standard user: Wine keeps
        // them and checks them in AccessCheck, though it does not enforce
        // them on its files (and its limited token passes a check that
        // only administrators may add files).
        ASSERT_TRUE(SetFolderPermissions(Widen(target_), L"D:P(D;;0x2;;;WD)(A;;FA;;;WD)"));
    }

    static bool SetFolderPermissions(const std::wstring& folder, const wchar_t* sddl)
    {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr))
            return false;
        const BOOL set = SetFileSecurityW(folder.c_str(), DACL_SECURITY_INFORMATION, descriptor);
        LocalFree(descriptor);
        return set != FALSE;
    }

    // The folder as the list offers it (in title case).
    std::string Listed()
    {
        const std::string listed = ComboEntries(list_)[0];
        EXPECT_EQ(0, lstrcmpiA(target_.c_str(), listed.c_str())) << listed;
        return listed;
    }

    HWND Begin()
    {
        ClickAt(window_, BeginButton);
        HWND box = WaitForMessageBox(installer_.id());
        EXPECT_NE(nullptr, box) << "no message after the failed write";
        return box;
    }

    RegistryFixture registry_{"Software\\Tarnwick"};
    std::string target_;
    std::wstring obstacle_;
};

TEST_F(ElevationFromTheWindow, StandardUserIsAskedAndTheElevatedCopyInstalls)
{
    LaunchWindow(true);
    const std::string listed = Listed();

    HWND box = Begin();
    ASSERT_NE(nullptr, box);
    std::string text = WindowText(GetDlgItem(box, 0xFFFF));
    EXPECT_EQ(0u, text.find("The folder \"" + listed + "\" needs administrator rights")) << text;
    // Declined: nothing happens, the user stays on the selection screen.
    Answer(box, IDNO);
    Sleep(500);
    EXPECT_EQ(ListTopOnSelectionScreen, ListTop());
    EXPECT_EQ(1u, TopLevelWindows(installer_.id()).size());
    EXPECT_TRUE(Exists(obstacle_)) << "something ran although the user declined";

    box = Begin();
    ASSERT_NE(nullptr, box);
    ASSERT_TRUE(RemoveDirectoryW(obstacle_.c_str()));
    Answer(box, IDYES);
    ASSERT_TRUE(WaitUntil(ScreenTimeoutMs, [&] { return ListTop() == ListTopOnCompletionScreen; }))
        << "no completion screen";
    ExpectCarriedPlugin(Widen(target_));
    Sleep(300);
    EXPECT_EQ(1u, TopLevelWindows(installer_.id()).size()) << "a message came with the completion screen";
    ClickAt(window_, FinishButton);
    DWORD code = 0xFFFFFFFF;
    ASSERT_TRUE(installer_.Wait(ExitTimeoutMs, &code));
    EXPECT_EQ(0u, code);
}

TEST_F(ElevationFromTheWindow, FailedElevatedCopyIsReported)
{
    LaunchWindow(true);
    const std::string listed = Listed();
    HWND box = Begin();
    ASSERT_NE(nullptr, box);
    Answer(box, IDYES);
    box = WaitForMessageBox(installer_.id());
    ASSERT_NE(nullptr, box) << "no message about the elevated copy";
    const std::string text = WindowText(GetDlgItem(box, 0xFFFF));
    EXPECT_EQ(0u, text.find("The installation with administrator rights into the folder \"" + listed +
                            "\" did not succeed (exit code 1603, a file could not be written): the file \"" +
                            PluginFileName + "\" could not be written to " + listed + PluginFileName + ": " +
                            SystemText(ERROR_ACCESS_DENIED)))
        << text;
    EXPECT_TRUE(Contains(text, "The log of that run: ")) << text;
    Answer(box, IDOK);
    EXPECT_EQ(ListTopOnSelectionScreen, ListTop());
    CloseWindowRun();
}

// A folder that lets the user add files: the write failed for another
// reason, which administrator rights would not mend, so none are offered.
TEST_F(ElevationFromTheWindow, FolderOpenToTheUserIsNotOfferedRights)
{
    ASSERT_TRUE(SetFolderPermissions(Widen(target_), L"D:P(A;;FA;;;WD)"));
    LaunchWindow(true);
    const std::string listed = Listed();
    HWND box = Begin();
    ASSERT_NE(nullptr, box);
    const std::string text = WindowText(GetDlgItem(box, 0xFFFF));
    EXPECT_EQ(0u, text.find("The file \"" + std::string(PluginFileName) + "\" could not be installed into the folder \"" +
                            listed + "\": " + SystemText(ERROR_ACCESS_DENIED)))
        << text;
    EXPECT_FALSE(Contains(text, "administrator rights")) << text;
    Answer(box, IDOK);
    EXPECT_EQ(1u, TopLevelWindows(installer_.id()).size()) << "a question followed";
    EXPECT_EQ(ListTopOnSelectionScreen, ListTop());
    CloseWindowRun();
}

TEST_F(ElevationFromTheWindow, AdministratorGetsTheFailureWithoutTheQuestion)
{
    // Started normally, the installer has Wine's full administrator token.
    LaunchWindow(false);
    HWND box = Begin();
    ASSERT_NE(nullptr, box);
    const std::string text = WindowText(GetDlgItem(box, 0xFFFF));
    EXPECT_FALSE(Contains(text, "administrator rights")) << text;
    EXPECT_TRUE(Contains(text, PluginFileName)) << text;
    EXPECT_TRUE(Contains(text, SystemText(ERROR_ACCESS_DENIED))) << text;
    Answer(box, IDOK);
    CloseWindowRun();
}

} // namespace
