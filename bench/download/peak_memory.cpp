// Runs a command line to its end and prints the peak working set of the
// process it started, read while it runs; with "--limited" first, the process
// gets the limited token that Windows gives a standard user (Wine links one
// to its administrator token). A figure for the download benchmark.
//   peak_memory [--limited] <command line>
#include <windows.h>
#include <psapi.h>

#include <cstdio>

int wmain()
{
    // The command line after this program's own name and the option.
    const wchar_t* line = GetCommandLineW();
    bool quoted = false;
    while (*line && (quoted || (*line != L' ' && *line != L'\t'))) {
        if (*line == L'"')
            quoted = !quoted;
        ++line;
    }
    while (*line == L' ' || *line == L'\t')
        ++line;
    bool limited = false;
    if (wcsncmp(line, L"--limited ", 10) == 0) {
        limited = true;
        line += 10;
    }
    wchar_t command[2048];
    lstrcpynW(command, line, sizeof command / sizeof command[0]);

    STARTUPINFOW startup = {sizeof startup};
    PROCESS_INFORMATION process = {};
    BOOL started = FALSE;
    if (limited) {
        HANDLE own = nullptr;
        TOKEN_LINKED_TOKEN linked = {};
        DWORD size = 0;
        if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &own) &&
            GetTokenInformation(own, TokenLinkedToken, &linked, sizeof linked, &size) && linked.LinkedToken) {
            started = CreateProcessAsUserW(linked.LinkedToken, nullptr, command, nullptr, nullptr, FALSE, 0, nullptr,
                                           nullptr, &startup, &process);
            CloseHandle(linked.LinkedToken);
        }
        if (own)
            CloseHandle(own);
    } else {
        started = CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
    }
    if (!started) {
        std::printf("cannot start %ls: error %lu\n", command, GetLastError());
        return 1;
    }
    // The counters are gone once the process has ended: the last reading
    // before its end is the figure.
    SIZE_T peak = 0;
    DWORD waited;
    do {
        waited = WaitForSingleObject(process.hProcess, 5);
        PROCESS_MEMORY_COUNTERS counters = {sizeof counters};
        if (GetProcessMemoryInfo(process.hProcess, &counters, sizeof counters) && counters.PeakWorkingSetSize > peak)
            peak = counters.PeakWorkingSetSize;
    } while (waited == WAIT_TIMEOUT);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    std::printf("peak working set %.1f MiB, exit code %lu\n", peak / 1048576.0, code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
}
