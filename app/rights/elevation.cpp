/*
 * Decides when administrator rights could help with a refused write, and carries out the elevated
 * run. ShouldOfferElevation, ProcessIsElevated and FolderRefusesUser answer whether rights could
 * help. FolderForElevatedCopy turns the folder into one an elevated copy can reach.
 * RunElevatedInstall then creates a temporary log, builds the copy's parameters with
 * ElevatedParameters, lets go of the single-instance lock, starts the copy through the given
 * launcher and pumps messages while it waits, then takes the lock back. ElevatedRunInstalledFiles
 * and DescribeElevatedRun read the resulting ElevatedRun, whose log survives only a timeout or an
 * exit code other than Installed.
 */
#include "app/rights/elevation.h"

#include <shellapi.h>
#include <winnetwk.h>

#include <new>

#include "app/exit_codes.h"
#include "app/unattended/install_log.h"
#include "app/install_messages.h"
#include "app/program_texts.h"
#include "app/single_instance.h"
#include "app/text_builder.h"
#include "system_dlls/system_library.h"
#include "app/unattended/unattended_install.h"
#include "machine/pe_machine.h"

namespace {

// Mouse, keyboard and non-client mouse messages count as input, but only when aimed at the owner
// or one of its children; thread messages with no window always pass.
bool IsInputFor(HWND owner, const MSG& message)
{
    const UINT m = message.message;
    const bool input = (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) || (m >= WM_KEYFIRST && m <= WM_KEYLAST) ||
                       (m >= WM_NCMOUSEMOVE && m <= WM_NCXBUTTONDBLCLK);
    return input && message.hwnd && (message.hwnd == owner || IsChild(owner, message.hwnd));
}

// Waits for the process while the window's messages are handled; false on timeout.
bool WaitKeepingWindowAlive(HWND owner, HANDLE process, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    bool quit = false;
    WPARAM quitCode = 0;
    bool ended = false;
    for (;;) {
        // Unsigned subtraction keeps elapsed right even when the tick count wraps around after
        // about 49.7 days.
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= timeoutMs)
            break;
        // Wakes when the process ends (WAIT_OBJECT_0) or when a message arrives (WAIT_OBJECT_0 +
        // 1), with the remaining time shrinking each pass: with 300000 ms allowed and 120000
        // elapsed, it waits at most 180000.
        const DWORD wait = MsgWaitForMultipleObjects(1, &process, FALSE, timeoutMs - elapsed, QS_ALLINPUT);
        if (wait == WAIT_OBJECT_0) {
            ended = true;
            break;
        }
        // WAIT_TIMEOUT or WAIT_FAILED ends the wait with ended still false.
        if (wait != WAIT_OBJECT_0 + 1)
            break;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            // WM_QUIT is only remembered, so the wait goes on until the process ends or time runs
            // out.
            if (message.message == WM_QUIT) {
                quit = true;
                quitCode = message.wParam;
                continue;
            }
            // The window is disabled, but posted input still arrives: a click
            // on the begin button would start the install run once more.
            if (IsInputFor(owner, message))
                continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    // A quit request belongs to the loop that runs the window; hand it back.
    if (quit)
        PostQuitMessage(static_cast<int>(quitCode));
    return ended;
}

} // namespace

bool ShouldOfferElevation(unsigned long systemError, bool processElevated)
{
    // Only ERROR_ACCESS_DENIED counts: ERROR_SHARING_VIOLATION gives false, and so does any error
    // once the process is elevated.
    return systemError == ERROR_ACCESS_DENIED && !processElevated;
}

bool ProcessIsElevated()
{
    HANDLE token = nullptr;
    // A token that cannot be opened or queried counts as not elevated.
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    TOKEN_ELEVATION elevation = {};
    DWORD size = 0;
    const BOOL known = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size);
    CloseHandle(token);
    return known && elevation.TokenIsElevated != 0;
}

bool FolderRefusesUser(const wchar_t* folder)
{
    DWORD needed = 0;
    constexpr SECURITY_INFORMATION Parts = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
                                           DACL_SECURITY_INFORMATION;
    // This first call only learns the descriptor's size and is expected to fail; a size of zero
    // leaves descriptor null, so allowed stays FALSE and the folder counts as refusing.
    GetFileSecurityW(folder, Parts, nullptr, 0, &needed);
    BYTE* descriptor = needed ? new (std::nothrow) BYTE[needed] : nullptr;
    HANDLE token = nullptr;
    HANDLE impersonation = nullptr;
    BOOL allowed = FALSE;
    // AccessCheck needs an impersonation token, so the primary process token is duplicated at
    // SecurityImpersonation level.
    if (descriptor && GetFileSecurityW(folder, Parts, descriptor, needed, &needed) &&
        OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &token) &&
        DuplicateToken(token, SecurityImpersonation, &impersonation)) {
        // Read only, though the declaration asks for a writable one.
        static const GENERIC_MAPPING mapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                                                FILE_ALL_ACCESS};
        PRIVILEGE_SET privileges;
        DWORD privilegesSize = sizeof privileges;
        DWORD granted = 0;
        // FILE_ADD_FILE is the right to create a file in a directory, and a failed check counts as
        // a refusal.
        if (!AccessCheck(descriptor, impersonation, FILE_ADD_FILE, const_cast<GENERIC_MAPPING*>(&mapping), &privileges, &privilegesSize, &granted,
                         &allowed))
            allowed = FALSE;
    }
    if (impersonation)
        CloseHandle(impersonation);
    if (token)
        CloseHandle(token);
    delete[] descriptor;
    // Since allowed starts FALSE, any step that failed along the way yields true.
    return !allowed;
}

bool FolderForElevatedCopy(const wchar_t* folder, wchar_t* out, int size)
{
    const wchar_t root[] = {folder[0], L':', L'\\', L'\0'};
    // Paths without a drive letter, such as UNC paths, and drive letters that are not network
    // drives are copied unchanged. The root is only used after the colon test has passed.
    if (folder[1] != L':' || GetDriveTypeW(root) != DRIVE_REMOTE) {
        // The folder needs room for its terminator: 10 characters fit a size of 11, but not a size
        // of 10, which gives false with out empty.
        const bool fits = lstrlenW(folder) < size;
        if (size > 0)
            lstrcpynW(out, fits ? folder : L"", size);
        return fits;
    }
    // Loaded from the system folder by its full path, and only here: mpr.dll
    // is no known DLL, and an import would be looked for beside the
    // installer, in the downloads folder, before the program starts.
    using UniversalNameFn = DWORD(WINAPI*)(const wchar_t*, DWORD, void*, DWORD*);
    const UniversalNameFn universalName = SystemCall<UniversalNameFn>(L"mpr.dll", "WNetGetUniversalNameW");
    // The union gives WNetGetUniversalNameW room for the structure plus the string it writes after
    // it, 2048 bytes in all, and nameSize passes that byte count.
    union {
        UNIVERSAL_NAME_INFOW info;
        wchar_t room[1024];
    } name;
    DWORD nameSize = sizeof name;
    bool ok = universalName && universalName(folder, UNIVERSAL_NAME_INFO_LEVEL, &name, &nameSize) == NO_ERROR;
    if (ok) {
        TextBuilder text(out, size);
        // lpUniversalName points into name itself. A cut copy counts as a failure, so a shortened
        // path is never returned.
        text << name.info.lpUniversalName;
        ok = !text.cut();
    }
    if (!ok && size > 0)
        out[0] = L'\0';
    return ok;
}

bool ElevatedParameters(const wchar_t* folder, unsigned long processId, HANDLE logHandle, WORD machine, wchar_t* out,
                        int size)
{
    wchar_t numbers[32];
    // The handle is passed as its number in this process, so process 4120 with handle 0x1F4 gives
    // "4120:500".
    wsprintfW(numbers, L"%lu:%lu", processId, static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(logHandle)));
    TextBuilder text(out, size);
    text << L"/S /LOGHANDLE=" << numbers << L" ";
    if (const wchar_t* keyword = MachineKeyword(machine))
        text << L"/MACHINE=" << keyword << L" ";
    text << L"/D=" << folder;
    // Any truncation empties out, so a cut-off folder is never passed on.
    if (text.cut() && size > 0)
        out[0] = L'\0';
    return !text.cut();
}

HANDLE LaunchWithShellRunas(HWND owner, const wchar_t* program, const wchar_t* parameters, DWORD* error)
{
    SHELLEXECUTEINFOW request = {};
    request.cbSize = sizeof request;
    // NOCLOSEPROCESS asks for hProcess; FLAG_NO_UI keeps the shell from showing its own error box,
    // so a failure comes back through GetLastError.
    request.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    request.hwnd = owner;
    request.lpVerb = L"runas";
    request.lpFile = program;
    request.lpParameters = parameters;
    request.nShow = SW_HIDE;
    if (!ShellExecuteExW(&request)) {
        *error = GetLastError();
        return nullptr;
    }
    // Success without a process handle is reported as ERROR_INVALID_HANDLE, and null is returned.
    if (!request.hProcess)
        *error = ERROR_INVALID_HANDLE;
    return request.hProcess;
}

void RunElevatedInstall(HWND owner, const wchar_t* folder, WORD machine, ElevatedLauncher launcher, DWORD timeoutMs,
                        ElevatedRun* run)
{
    // Every field is reset first, so an early return leaves no stale exit code or log path.
    run->launchError = ERROR_SUCCESS;
    run->exitCode = 0;
    run->logFile[0] = L'\0';

    wchar_t program[1024];
    const DWORD programLength = GetModuleFileNameW(nullptr, program, sizeof program / sizeof program[0]);
    wchar_t temporaryFolder[MAX_PATH];
    wchar_t parameters[2048];
    // GetModuleFileNameW returns the buffer's size when it cuts the name, hence the >= test.
    // GetTempFileNameW with 0 creates the empty file that the OPEN_EXISTING below expects.
    if (programLength == 0 || programLength >= sizeof program / sizeof program[0] ||
        !GetTempPathW(MAX_PATH, temporaryFolder) || !GetTempFileNameW(temporaryFolder, L"trn", 0, run->logFile)) {
        // When no system reason is set, ERROR_FILENAME_EXCED_RANGE is used instead.
        run->launchError = GetLastError() ? GetLastError() : ERROR_FILENAME_EXCED_RANGE;
        run->logFile[0] = L'\0';
        return;
    }
    // Opened here, with the user's own rights, and handed over as a handle.
    HANDLE log = CreateFileW(run->logFile, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    // A failure here deletes the temporary file, so no empty log is left behind.
    if (log == INVALID_HANDLE_VALUE ||
        !ElevatedParameters(folder, GetCurrentProcessId(), log, machine, parameters,
                            sizeof parameters / sizeof parameters[0])) {
        run->launchError = log == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_FILENAME_EXCED_RANGE;
        if (log != INVALID_HANDLE_VALUE)
            CloseHandle(log);
        DeleteFileW(run->logFile);
        run->logFile[0] = L'\0';
        return;
    }

    // The copy would otherwise find this one's lock and leave with 1618.
    ReleaseInstanceLock();
    DWORD error = ERROR_SUCCESS;
    HANDLE process = launcher(owner, program, parameters, &error);
    if (process) {
        // The owner is enabled again whatever the wait's outcome.
        EnableWindow(owner, FALSE);
        const bool ended = WaitKeepingWindowAlive(owner, process, timeoutMs);
        EnableWindow(owner, TRUE);
        // After a timeout the copy may still be running: its handle is closed, but the process is
        // not ended.
        if (!ended)
            run->launchError = ERROR_TIMEOUT;
        else if (!GetExitCodeProcess(process, &run->exitCode))
            run->launchError = GetLastError();
        CloseHandle(process);
    } else {
        // A launcher that fails without a reason yields ERROR_GEN_FAILURE, so launchError is never
        // ERROR_SUCCESS on this path.
        run->launchError = error != ERROR_SUCCESS ? error : ERROR_GEN_FAILURE;
    }
    TakeInstanceLock();
    // The log handle stays open until after the wait, because the copy duplicates it from this
    // process by its number.
    CloseHandle(log);

    // A log is kept only where it has something to tell.
    if (run->launchError != ERROR_SUCCESS && run->launchError != ERROR_TIMEOUT) {
        DeleteFileW(run->logFile);
        run->logFile[0] = L'\0';
    } else if (run->launchError == ERROR_SUCCESS && run->exitCode == exit_codes::Installed) {
        DeleteFileW(run->logFile);
        run->logFile[0] = L'\0';
    }
}

bool ElevatedRunInstalledFiles(const ElevatedRun& run)
{
    return run.launchError == ERROR_SUCCESS &&
           (run.exitCode == exit_codes::Installed || run.exitCode == exit_codes::PresetNotStored);
}

bool DescribeElevatedRun(const ElevatedRun& run, const wchar_t* folder, wchar_t* out, int size)
{
    TextBuilder text(out, size);
    // Nothing is said when the user refused the rights or everything was installed; out stays
    // empty from the constructor.
    if (run.launchError == ERROR_CANCELLED ||
        (run.launchError == ERROR_SUCCESS && run.exitCode == exit_codes::Installed))
        return false;
    wchar_t detail[1200];
    if (run.launchError == ERROR_TIMEOUT) {
        text.Compose(ProgramText(IDS_ELEVATED_TIMEOUT), folder);
    } else if (run.launchError != ERROR_SUCCESS) {
        SystemReason(run.launchError, detail, sizeof detail / sizeof detail[0]);
        text.Compose(ProgramText(IDS_ELEVATED_NOT_STARTED), folder, detail);
    } else {
        wchar_t code[24];
        wsprintfW(code, L"%lu", run.exitCode);
        text.Compose(ProgramText(IDS_ELEVATED_FAILED), folder, code, ExitCodeMeaning(static_cast<int>(run.exitCode)));
        // The text of the log's last "Failed: " line follows the code and its meaning; without
        // one, the sentence just ends.
        if (ReadLastLogFailure(run.logFile, detail, sizeof detail / sizeof detail[0]))
            text << L": " << detail;
        else
            text << L".";
        // With PresetNotStored the files are in place, so that is said after the failure.
        if (run.exitCode == exit_codes::PresetNotStored)
            text << L"\r\n\r\n" << ProgramText(IDS_FILES_INSTALLED);
    }
    // Compose appends, so the log's path follows whichever message was built above.
    if (run.logFile[0])
        text.Compose(ProgramText(IDS_ELEVATED_LOG), run.logFile);
    return true;
}

void DescribeRightsNeeded(const wchar_t* folder, wchar_t* out, int size)
{
    TextBuilder(out, size).Compose(ProgramText(IDS_RIGHTS_NEEDED), folder);
}
