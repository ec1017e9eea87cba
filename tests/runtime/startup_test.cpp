// The installer's own entry point and allocation functions, seen from outside:
// a probe built like the installer is started with a table of command lines.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds the probe's path from the running test's own file name, keeping everything up to and
// including the last backslash or slash. For example, "C:\b\tests.exe" gives
// "C:\b\tarn-small-probe.exe", so the probe must sit beside the test executable.
std::wstring ProbePath()
{
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self, length);
    return path.substr(0, path.find_last_of(L"\\/") + 1) + L"tarn-small-probe.exe";
}

struct ProbeRun {
    // Keeps this value if the pipe or the process cannot be created, so such a run fails the
    // exit-code check of 42 as well.
    DWORD exitCode = 0xDEADBEEF;
    std::wstring output;
};

// Runs the probe with the whole command line given (its name included) and
// collects its output; the wait is bounded and a hung probe is killed.
ProbeRun RunProbe(const std::wstring& commandLine)
{
    ProbeRun run;
    // The pipe handles are created inheritable so that the write end can be handed to the probe as
    // its standard output and error.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        ADD_FAILURE() << "CreatePipe failed, system error " << GetLastError();
        return run;
    }
    // Only the write end may reach the child, so the read end is made non-inheritable again.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write into its command-line buffer, so it gets a writable copy instead of
    // the caller's string.
    std::wstring line = commandLine;
    const std::wstring probe = ProbePath();
    // The executable is named separately, so the command line's first token need not name a real
    // file; even an unclosed quote is passed through untouched.
    const BOOL started = CreateProcessW(probe.c_str(), &line[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                        nullptr, &startup, &process);
    // The parent's copy of the write end must be closed here, or ReadFile would never see the pipe
    // end when the probe exits and the loop below would block.
    CloseHandle(writeEnd);
    if (!started) {
        ADD_FAILURE() << "cannot start the probe, system error " << GetLastError();
        CloseHandle(readEnd);
        return run;
    }
    std::string bytes;
    char buffer[512];
    DWORD got = 0;
    // Reading stops when ReadFile fails on the broken pipe or returns zero bytes, which happens
    // after the probe has closed its handles.
    while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    CloseHandle(readEnd);
    if (WaitForSingleObject(process.hProcess, 20000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 99);
        ADD_FAILURE() << "the probe did not end within 20 s";
    }
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Turns the probe's UTF-8 bytes back into UTF-16; empty output gives a length of 0 and an
    // empty string.
    const int length = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    run.output.assign(length, L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), &run.output[0], length);
    return run;
}

TEST(SmallRuntime, EntryHandsTheCommandTailToWinMainAndExitsWithItsResult)
{
    // The expected tail skips the program token, whether quoted or not, and the spaces and tabs
    // after it, but keeps any trailing spaces. A quote that never closes swallows the whole line
    // and leaves an empty tail. The last case checks that Cyrillic, CJK and a surrogate pair
    // survive the trip through UTF-8.
    struct Case {
        const wchar_t* commandLine;
        const wchar_t* tail;
    } cases[] = {
        {L"probe.exe", L""},
        {L"\"probe.exe\"", L""},
        {L"probe.exe /S", L"/S"},
        {L"probe.exe   \t /S  /D=C:\\a b ", L"/S  /D=C:\\a b "},
        {L"\"C:\\a folder\\probe.exe\" /D=C:\\x y", L"/D=C:\\x y"},
        {L"\"C:\\a folder\\probe.exe\"/S", L"/S"},
        {L"\"C:\\unclosed probe.exe /S", L""},
        {L"probe.exe C:\\\x041F\x043B\x0430\x0433\x0438\x043D\x044B\\\x8868 \xD83C\xDFA8",
         L"C:\\\x041F\x043B\x0430\x0433\x0438\x043D\x044B\\\x8868 \xD83C\xDFA8"},
    };
    for (const Case& c : cases) {
        // The trace gives only the length, because the command lines hold characters that would
        // not print cleanly.
        SCOPED_TRACE(testing::Message() << "command line of " << wcslen(c.commandLine) << " units");
        const ProbeRun run = RunProbe(c.commandLine);
        // Two static constructors ran, and HeapSize of the 100-byte block from new reports exactly
        // 100.
        EXPECT_EQ(std::wstring(L"constructors=2 heap=100 tail=[") + c.tail + L"]", run.output);
        EXPECT_EQ(42u, run.exitCode) << "the exit code is wWinMain's result";
    }
}

} // namespace
