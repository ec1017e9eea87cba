// Loads a module that carries a packed payload and, unless told "load-only",
// installs it into a folder; then prints the process's peak working set. The
// packed install test compares the figure with that of the same program that
// only loads the module.
//   packed_probe <module> <folder without its last backslash> install|load-only
#include "discovery/folder_lists.h"
#include "payload/packed_payload.h"

#include <windows.h>
#include <psapi.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 4)
        return 2;
    HMODULE module = LoadLibraryW(argv[1]);
    if (!module)
        return 3;
    InitFolderTables();
    InstallOutcome outcome = {};
    // The folder comes without its last backslash: before a closing quote
    // it would escape the quote.
    wchar_t folder[MAX_PATH];
    wsprintfW(folder, L"%ls\\", argv[2]);
    PayloadRun run = {folder, &outcome, nullptr, 0};
    bool ok = true;
    if (lstrcmpW(argv[3], L"install") == 0)
        ok = InstallPackedPayload(module, &run, 0) && outcome.file.systemError == 0;
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    std::printf("peak %lu error %lu\n", static_cast<unsigned long>(counters.PeakWorkingSetSize),
                static_cast<unsigned long>(outcome.file.systemError));
    return ok ? 0 : 1;
}
