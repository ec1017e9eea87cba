// Administrator rights only where the folder needs them: when the window run
// offers them, the parameters of the elevated copy, how the copy is started
// and waited for, and what the user is told afterwards. Wine has no UAC: its
// "runas" starts the program with the caller's own token, so these tests
// observe the copy's arguments, its effects and its exit code, not a prompt.
#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/rights/elevation.h"
#include "app/exit_codes.h"
#include "app/single_instance.h"
#include "machine/pe_machine.h"
#include "child_process.h"
#include "temp_dir.h"
#include "system_text.h"

namespace {

using tarn_test::SystemText;
using tarn_test::SystemTextWide;
using tarn_test::Utf8;

using tarn_test::TempDir;

std::wstring InstallerPath() { return tarn_test::Widen(tarn_test::SiblingProgram("installer.exe")); }

std::wstring OwnPath()
{
    wchar_t self[1024];
    DWORD n = GetModuleFileNameW(nullptr, self, 1024);
    return std::wstring(self, n);
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

TEST(Elevation, OfferedOnlyForMissingRightsWithoutThem)
{
    const struct {
        unsigned long error;
        bool elevated;
        bool offered;
    } cases[] = {
        {ERROR_ACCESS_DENIED, false, true},      {ERROR_ACCESS_DENIED, true, false},
        {ERROR_SHARING_VIOLATION, false, false}, {ERROR_PATH_NOT_FOUND, false, false},
        {ERROR_SUCCESS, false, false},           {ERROR_WRITE_PROTECT, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "error " << c.error << (c.elevated ? ", elevated" : ""));
        EXPECT_EQ(c.offered, ShouldOfferElevation(c.error, c.elevated));
    }
}

// The copy's parameters read back through the installer's own command line
// rules give exactly the folder, this process's log handle and the machine
// type the window run judged the folder's editor to be.
TEST(Elevation, ParametersNameExactlyTheFolderTheLogHandleAndTheMachine)
{
    const std::wstring folders[] = {L"C:\\Program Files\\Editor\\Plug-Ins\\Tarnwick\\", L"D:\\Плагины  表\\😀 x",
                                    L"\\\\server\\share\\Plug-ins\\"};
    const struct {
        WORD machine;
        const wchar_t* switchText;
    } machines[] = {
        {IMAGE_FILE_MACHINE_I386, L"/MACHINE=x86 "},
        {IMAGE_FILE_MACHINE_AMD64, L"/MACHINE=x64 "},
        {IMAGE_FILE_MACHINE_ARM64, L"/MACHINE=arm64 "},
        // A machine without a name leaves the copy to judge for itself.
        {0x01C4, L""},
    };
    const HANDLE log = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(0x1F4));
    for (const std::wstring& folder : folders) {
        for (const auto& m : machines) {
            SCOPED_TRACE(Utf8(folder) + " " + Utf8(m.switchText));
            wchar_t parameters[1024];
            wmemset(parameters, 0xCCCC, 1024);
            ASSERT_TRUE(ElevatedParameters(folder.c_str(), 4321, log, m.machine, parameters, 1024));
            EXPECT_EQ(Utf8(L"/S /LOGHANDLE=4321:500 " + std::wstring(m.switchText) + L"/D=" + folder),
                      Utf8(parameters));
            CommandLine parsed;
            ASSERT_TRUE(ParseCommandLine((L"\"" + InstallerPath() + L"\" " + parameters).c_str(), &parsed));
            EXPECT_EQ(1, parsed.silent);
            EXPECT_EQ(Utf8(folder), Utf8(parsed.folder));
            EXPECT_EQ(4321u, parsed.logProcess);
            EXPECT_EQ(500u, parsed.logHandle);
            EXPECT_EQ(L'\0', parsed.logFile[0]) << "the copy is given a path";
            EXPECT_EQ(m.switchText[0] ? m.machine : 0, parsed.machine);
        }
    }
    // Too long for the buffer: nothing is cut, nothing is returned.
    wchar_t small[40];
    wmemset(small, 0xCCCC, 40);
    EXPECT_FALSE(ElevatedParameters(folders[0].c_str(), 4321, log, IMAGE_FILE_MACHINE_I386, small, 40));
    EXPECT_EQ(L'\0', small[0]);
}

// A DACL that lets everyone read and list the folder, and only
// administrators add to it.
bool RefuseStandardUsers(const std::wstring& folder)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;BA)(A;;FRFX;;;WD)", SDDL_REVISION_1,
                                                              &descriptor, nullptr))
        return false;
    const BOOL set = SetFileSecurityW(folder.c_str(), DACL_SECURITY_INFORMATION, descriptor);
    LocalFree(descriptor);
    return set != FALSE;
}

bool RefuseEveryone(const std::wstring& folder)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(D;;0x2;;;WD)(A;;FA;;;WD)", SDDL_REVISION_1,
                                                              &descriptor, nullptr))
        return false;
    const BOOL set = SetFileSecurityW(folder.c_str(), DACL_SECURITY_INFORMATION, descriptor);
    LocalFree(descriptor);
    return set != FALSE;
}

// Only a folder whose permissions refuse this process's token counts: a
// write refused for another reason is not one that rights could mend.
TEST(Elevation, FolderRefusesOnlyByItsPermissions)
{
    TempDir scratch;
    const std::wstring open = scratch.MakeDir(std::wstring(L"open"));
    const std::wstring closed = scratch.MakeDir(std::wstring(L"closed to everyone"));
    const std::wstring administrators = scratch.MakeDir(std::wstring(L"administrators only"));
    const std::wstring readOnlyFile = scratch.MakeDir(std::wstring(L"with a read-only file"));
    ASSERT_TRUE(RefuseEveryone(closed));
    ASSERT_TRUE(RefuseStandardUsers(administrators));
    scratch.WriteFile(std::wstring(L"with a read-only file\\SwirlenGlimoraDemo.8bf"), "old");
    ASSERT_TRUE(SetFileAttributesW((readOnlyFile + L"\\SwirlenGlimoraDemo.8bf").c_str(), FILE_ATTRIBUTE_READONLY));
    const struct {
        const char* name;
        std::wstring folder;
        bool refuses;
    } cases[] = {
        {"open folder", open + L"\\", false},
        {"folder that refuses everyone the creation of files", closed + L"\\", true},
        // This test runs with Wine's administrator token.
        {"folder open to administrators", administrators + L"\\", false},
        {"folder with a read-only earlier file", readOnlyFile + L"\\", false},
        {"folder whose permissions cannot be read", scratch.wslash() + L"missing\\", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.refuses, FolderRefusesUser(c.folder.c_str()));
    }
}

// Folders not on a mapped drive reach the elevated copy as they are.
TEST(Elevation, LocalFoldersAreGivenToTheCopyAsTheyAre)
{
    for (const std::wstring folder : {L"C:\\Program Files\\Ed 表\\", L"\\\\server\\share\\x\\"}) {
        SCOPED_TRACE(Utf8(folder));
        wchar_t out[400];
        wmemset(out, 0xCCCC, 400);
        EXPECT_TRUE(FolderForElevatedCopy(folder.c_str(), out, 400));
        EXPECT_EQ(Utf8(folder), Utf8(out));
    }
    wchar_t small[8];
    EXPECT_FALSE(FolderForElevatedCopy(L"C:\\Program Files\\", small, 8));
}

// Stands in for the shell: records what it is asked to start, then starts the
// real installer.exe in place of this test program (which is what "this
// program" is in-process).
struct LaunchRecord {
    int calls = 0;
    std::wstring program;
    std::wstring parameters;
    bool lockFreeDuringLaunch = false;
    DWORD refuseWith = ERROR_SUCCESS; // a launch the user refused
    bool suspended = false;           // started suspended, resumed by the window
    HANDLE thread = nullptr;
    HANDLE process = nullptr;         // a second handle of the suspended copy
};
LaunchRecord Launches;

HANDLE RecordingLauncher(HWND, const wchar_t* program, const wchar_t* parameters, DWORD* error)
{
    ++Launches.calls;
    Launches.program = program;
    Launches.parameters = parameters;
    // The copy must be able to take the single-instance lock.
    Launches.lockFreeDuringLaunch = TakeInstanceLock();
    if (Launches.lockFreeDuringLaunch)
        ReleaseInstanceLock();
    if (Launches.refuseWith != ERROR_SUCCESS) {
        *error = Launches.refuseWith;
        return nullptr;
    }
    if (!Launches.suspended)
        return LaunchWithShellRunas(nullptr, InstallerPath().c_str(), parameters, error);
    std::wstring line = L"\"" + InstallerPath() + L"\" " + parameters;
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &si, &pi)) {
        *error = GetLastError();
        return nullptr;
    }
    Launches.thread = pi.hThread;
    DuplicateHandle(GetCurrentProcess(), pi.hProcess, GetCurrentProcess(), &Launches.process, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    return pi.hProcess;
}

constexpr UINT ResumeChild = WM_APP + 7;
bool OwnerWasDisabled = false;
int InputSeen = 0; // mouse and keyboard messages that reached the owner

// The owner window: resumes the suspended copy when its message arrives,
// which happens only if messages are handled during the wait.
LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == ResumeChild) {
        OwnerWasDisabled = !IsWindowEnabled(window);
        ResumeThread(Launches.thread);
        return 0;
    }
    if (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP || message == WM_KEYDOWN || message == WM_KEYUP ||
        message == WM_CHAR || message == WM_SYSKEYDOWN)
        ++InputSeen;
    return DefWindowProcW(window, message, wParam, lParam);
}

class ElevatedRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Launches = LaunchRecord();
        OwnerWasDisabled = false;
        InputSeen = 0;
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = OwnerProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"ElevatedRunOwner";
        RegisterClassW(&windowClass);
        owner_ = CreateWindowW(L"ElevatedRunOwner", L"owner", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(nullptr, owner_);
        // The window run holds the lock while it asks for the copy.
        ASSERT_TRUE(TakeInstanceLock());
    }
    void TearDown() override
    {
        ReleaseInstanceLock();
        if (Launches.thread)
            CloseHandle(Launches.thread);
        if (Launches.process) {
            TerminateProcess(Launches.process, 0xDEAD);
            CloseHandle(Launches.process);
        }
        DestroyWindow(owner_);
    }

    // The lock is held again after the run: a second take is refused.
    void ExpectLockHeldAgain() { EXPECT_FALSE(TakeInstanceLock()) << "the lock was not taken back"; }

    ElevatedRun Run(const std::wstring& folder, DWORD timeoutMs = 30000, WORD machine = IMAGE_FILE_MACHINE_I386)
    {
        ElevatedRun run;
        memset(&run, 0xCC, sizeof run);
        RunElevatedInstall(owner_, folder.c_str(), machine, RecordingLauncher, timeoutMs, &run);
        return run;
    }

    TempDir scratch_;
    HWND owner_ = nullptr;
};

TEST_F(ElevatedRunTest, ShellRunasStartsThisProgramForExactlyThatFolder)
{
    // Spaces, a non-ASCII name and a last level that does not exist yet.
    const std::wstring folder = scratch_.MakeDir(std::wstring(L"Editor  Ünï 表\\Plug-Ins")) + L"\\Tarnwick\\";
    // The copy installs the build for the machine type the window judged,
    // whatever it would judge the folder by itself.
    ElevatedRun run = Run(folder, 30000, IMAGE_FILE_MACHINE_AMD64);

    ASSERT_EQ(1, Launches.calls);
    EXPECT_EQ(Utf8(OwnPath()), Utf8(Launches.program));
    EXPECT_TRUE(Launches.lockFreeDuringLaunch);
    CommandLine parsed;
    ASSERT_TRUE(ParseCommandLine((L"x " + Launches.parameters).c_str(), &parsed)) << Utf8(Launches.parameters);
    EXPECT_EQ(1, parsed.silent);
    EXPECT_EQ(Utf8(folder), Utf8(parsed.folder));

    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), run.launchError);
    EXPECT_EQ(static_cast<DWORD>(exit_codes::Installed), run.exitCode);
    EXPECT_TRUE(Exists(folder + L"SwirlenGlimoraDemo.8bf"));
    EXPECT_EQ(parsed.machine, ProgramFileMachine((folder + L"SwirlenGlimoraDemo.8bf").c_str()))
        << "not the build the window asked for";
    EXPECT_TRUE(ElevatedRunInstalledFiles(run));
    // Nothing to tell, and no log left behind.
    EXPECT_EQ(L'\0', run.logFile[0]);
    EXPECT_FALSE(Exists(parsed.logFile));
    wchar_t message[1400];
    EXPECT_FALSE(DescribeElevatedRun(run, folder.c_str(), message, 1400));
    ExpectLockHeldAgain();
}

TEST_F(ElevatedRunTest, FailedCopyIsReportedFromItsExitCodeAndLog)
{
    const std::wstring folder = scratch_.wslash();
    // A folder standing where the plug-in file goes: the write is refused.
    scratch_.MakeDir(std::wstring(L"SwirlenGlimoraDemo.8bf"));
    ElevatedRun run = Run(folder);

    ASSERT_EQ(1, Launches.calls);
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), run.launchError);
    EXPECT_EQ(static_cast<DWORD>(exit_codes::FileNotWritten), run.exitCode);
    EXPECT_FALSE(ElevatedRunInstalledFiles(run));
    ASSERT_NE(L'\0', run.logFile[0]);
    EXPECT_TRUE(Exists(run.logFile)) << "the log of a failed run is kept";

    wchar_t message[1400];
    wmemset(message, 0xCCCC, 1400);
    ASSERT_TRUE(DescribeElevatedRun(run, folder.c_str(), message, 1400));
    const std::wstring text = message;
    for (const std::wstring& part : {folder, std::wstring(L"exit code 1603"), std::wstring(L"SwirlenGlimoraDemo.8bf"),
                                     SystemTextWide(ERROR_ACCESS_DENIED), std::wstring(run.logFile)}) {
        SCOPED_TRACE(Utf8(part));
        EXPECT_NE(std::wstring::npos, text.find(part)) << Utf8(text);
    }
    DeleteFileW(run.logFile);
    ExpectLockHeldAgain();
}

TEST_F(ElevatedRunTest, RefusedRightsChangeNothingAndSayNothing)
{
    Launches.refuseWith = ERROR_CANCELLED;
    const std::wstring folder = scratch_.wslash() + L"New\\";
    ElevatedRun run = Run(folder);
    ASSERT_EQ(1, Launches.calls);
    EXPECT_EQ(static_cast<DWORD>(ERROR_CANCELLED), run.launchError);
    EXPECT_FALSE(ElevatedRunInstalledFiles(run));
    EXPECT_EQ(L'\0', run.logFile[0]);
    CommandLine parsed;
    ASSERT_TRUE(ParseCommandLine((L"x " + Launches.parameters).c_str(), &parsed));
    EXPECT_FALSE(Exists(parsed.logFile)) << "the unused temporary log is left behind";
    EXPECT_FALSE(Exists(folder));
    wchar_t message[1400];
    EXPECT_FALSE(DescribeElevatedRun(run, folder.c_str(), message, 1400));
    ExpectLockHeldAgain();
}

TEST_F(ElevatedRunTest, WindowKeepsHandlingMessagesAndIsDisabledWhileTheCopyRuns)
{
    Launches.suspended = true;
    const std::wstring folder = scratch_.wslash();
    // Handled only by a wait that dispatches messages; otherwise the copy
    // never runs and the wait times out.
    PostMessageW(owner_, ResumeChild, 0, 0);
    ElevatedRun run = Run(folder, 15000);
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), run.launchError);
    EXPECT_EQ(static_cast<DWORD>(exit_codes::Installed), run.exitCode);
    EXPECT_TRUE(OwnerWasDisabled);
    EXPECT_TRUE(IsWindowEnabled(owner_));
    EXPECT_TRUE(Exists(folder + L"SwirlenGlimoraDemo.8bf"));
}

// The window is disabled while the copy runs, yet input posted to it still
// arrives: a click on the begin button, or Enter or Space on a control with
// the keyboard focus (the window's own or its folder list's, a child
// window), would start a second install run.
TEST_F(ElevatedRunTest, InputToTheWindowIsDroppedWhileTheCopyRuns)
{
    Launches.suspended = true;
    HWND list = CreateWindowW(L"ElevatedRunOwner", L"list", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, owner_, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(nullptr, list);
    const std::wstring folder = scratch_.wslash();
    const struct {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    } input[] = {
        {WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5)},
        {WM_LBUTTONUP, 0, MAKELPARAM(5, 5)},
        {WM_KEYDOWN, VK_RETURN, 1},
        {WM_KEYUP, VK_RETURN, static_cast<LPARAM>(0xC0000001)},
        {WM_KEYDOWN, VK_SPACE, 1},
        {WM_CHAR, L' ', 1},
        {WM_SYSKEYDOWN, VK_DOWN, 0x20000001}, // Alt+Down opens the list
    };
    for (HWND target : {owner_, list})
        for (const auto& i : input)
            PostMessageW(target, i.message, i.wParam, i.lParam);
    PostMessageW(owner_, ResumeChild, 0, 0);
    ElevatedRun run = Run(folder, 15000);
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), run.launchError);
    EXPECT_TRUE(OwnerWasDisabled);
    EXPECT_EQ(0, InputSeen) << "input reached the window during the wait";
    // Afterwards the window and its child take input again.
    PostMessageW(owner_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    PostMessageW(list, WM_KEYDOWN, VK_SPACE, 1);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
    EXPECT_EQ(2, InputSeen);
    DestroyWindow(list);
}

// A copy that never finishes: the wait ends, the user is told, and the log,
// which the copy may still be writing, is kept and named.
TEST_F(ElevatedRunTest, CopyThatNeverFinishesIsReportedWithItsLog)
{
    Launches.suspended = true; // and never resumed
    const std::wstring folder = scratch_.wslash();
    ElevatedRun run = Run(folder, 300);
    ASSERT_EQ(1, Launches.calls);
    EXPECT_EQ(static_cast<DWORD>(ERROR_TIMEOUT), run.launchError);
    EXPECT_FALSE(ElevatedRunInstalledFiles(run));
    ASSERT_NE(L'\0', run.logFile[0]);
    EXPECT_TRUE(Exists(run.logFile)) << "the log of an unfinished copy is deleted";
    wchar_t message[1400];
    wmemset(message, 0xCCCC, 1400);
    ASSERT_TRUE(DescribeElevatedRun(run, folder.c_str(), message, 1400));
    const std::wstring text = message;
    EXPECT_NE(std::wstring::npos, text.find(L"has not finished")) << Utf8(text);
    EXPECT_NE(std::wstring::npos, text.find(run.logFile)) << Utf8(text);
    ExpectLockHeldAgain();
    TerminateProcess(Launches.process, 0xDEAD);
    WaitForSingleObject(Launches.process, 5000);
    DeleteFileW(run.logFile);
}

TEST(ElevatedRunText, EachResultSaysWhatHappened)
{
    TempDir scratch;
    const std::wstring log = scratch / std::wstring(L"run.log");
    // A log as the copy writes it: UTF-8, failures on lines of their own.
    const std::string logText = "Unattended install\r\nFailed: first failure\r\n"
                                "Failed: the file \"Ä.8bf\" could not be written to C:\\表\\Ä.8bf: Denied. (system "
                                "error 5)\r\nExit code 1603: a file could not be written\r\n";
    scratch.WriteFile(std::wstring(L"run.log"), logText);
    const std::wstring folder = L"C:\\Editor\\Plug-Ins\\";
    const struct {
        const char* name;
        DWORD launchError;
        DWORD exitCode;
        bool withLog;
        bool said;
        bool installed;
        std::vector<std::wstring> parts;
    } cases[] = {
        {"installed", ERROR_SUCCESS, 0, false, false, true, {}},
        {"refused", ERROR_CANCELLED, 0, false, false, false, {}},
        {"file failed", ERROR_SUCCESS, 1603, true, true, false,
         {folder, L"exit code 1603", L"the file \"Ä.8bf\" could not be written to C:\\表\\Ä.8bf: Denied. (system error 5)",
          log}},
        {"preset failed", ERROR_SUCCESS, 1013, true, true, true, {L"exit code 1013", L"The plug-in files were installed"}},
        {"another copy", ERROR_SUCCESS, 1618, false, true, false, {L"exit code 1618", L"already running"}},
        {"no build", ERROR_SUCCESS, 1633, false, true, false,
         {L"exit code 1633", L"no build for the editor's machine type"}},
        {"not started", ERROR_FILE_NOT_FOUND, 0, false, true, false,
         {L"could not be started", SystemTextWide(ERROR_FILE_NOT_FOUND)}},
        {"still running", ERROR_TIMEOUT, 0, true, true, false, {L"has not finished", log}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ElevatedRun run = {};
        run.launchError = c.launchError;
        run.exitCode = c.exitCode;
        lstrcpyW(run.logFile, c.withLog ? log.c_str() : L"");
        wchar_t message[1400];
        wmemset(message, 0xCCCC, 1400);
        EXPECT_EQ(c.said, DescribeElevatedRun(run, folder.c_str(), message, 1400));
        EXPECT_EQ(c.installed, ElevatedRunInstalledFiles(run));
        if (!c.said) {
            EXPECT_EQ(L'\0', message[0]);
        }
        for (const std::wstring& part : c.parts)
            EXPECT_NE(std::wstring::npos, std::wstring(message).find(part)) << Utf8(part) << "\n" << Utf8(message);
    }
}

TEST(ElevatedRunText, QuestionNamesTheFolder)
{
    wchar_t text[600];
    wmemset(text, 0xCCCC, 600);
    DescribeRightsNeeded(L"C:\\Program Files\\Ed 表\\Tarnwick\\", text, 600);
    const std::wstring question = text;
    EXPECT_NE(std::wstring::npos, question.find(L"\"C:\\Program Files\\Ed 表\\Tarnwick\\\"")) << Utf8(question);
    EXPECT_NE(std::wstring::npos, question.find(L"administrator rights")) << Utf8(question);
}

} // namespace
