#include "app/rights/elevation.h"

#include <shellapi.h>

#include "app/exit_codes.h"
#include "app/unattended/install_log.h"
#include "app/install_messages.h"
#include "app/program_texts.h"
#include "app/single_instance.h"
#include "app/text_builder.h"
#include "app/unattended/unattended_install.h"
#include "machine/pe_machine.h"

namespace {

// Waits for the process while the window's messages are handled; false on timeout.
bool WaitKeepingWindowAlive(HANDLE process, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    bool quit = false;
    WPARAM quitCode = 0;
    bool ended = false;
    for (;;) {
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= timeoutMs)
            break;
        const DWORD wait = MsgWaitForMultipleObjects(1, &process, FALSE, timeoutMs - elapsed, QS_ALLINPUT);
        if (wait == WAIT_OBJECT_0) {
            ended = true;
            break;
        }
        if (wait != WAIT_OBJECT_0 + 1)
            break;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                quit = true;
                quitCode = message.wParam;
                continue;
            }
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
    return systemError == ERROR_ACCESS_DENIED && !processElevated;
}

bool ProcessIsElevated()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    TOKEN_ELEVATION elevation = {};
    DWORD size = 0;
    const BOOL known = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size);
    CloseHandle(token);
    return known && elevation.TokenIsElevated != 0;
}

bool ElevatedParameters(const wchar_t* folder, const wchar_t* logFile, WORD machine, wchar_t* out, int size)
{
    TextBuilder text(out, size);
    text << L"/S /LOG=\"" << logFile << L"\" ";
    if (const wchar_t* keyword = MachineKeyword(machine))
        text << L"/MACHINE=" << keyword << L" ";
    text << L"/D=" << folder;
    if (text.cut() && size > 0)
        out[0] = L'\0';
    return !text.cut();
}

HANDLE LaunchWithShellRunas(HWND owner, const wchar_t* program, const wchar_t* parameters, DWORD* error)
{
    SHELLEXECUTEINFOW request = {};
    request.cbSize = sizeof request;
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
    if (!request.hProcess)
        *error = ERROR_INVALID_HANDLE;
    return request.hProcess;
}

void RunElevatedInstall(HWND owner, const wchar_t* folder, WORD machine, ElevatedLauncher launcher, DWORD timeoutMs,
                        ElevatedRun* run)
{
    run->launchError = ERROR_SUCCESS;
    run->exitCode = 0;
    run->logFile[0] = L'\0';

    wchar_t program[1024];
    const DWORD programLength = GetModuleFileNameW(nullptr, program, sizeof program / sizeof program[0]);
    wchar_t temporaryFolder[MAX_PATH];
    wchar_t parameters[2048];
    if (programLength == 0 || programLength >= sizeof program / sizeof program[0] ||
        !GetTempPathW(MAX_PATH, temporaryFolder) || !GetTempFileNameW(temporaryFolder, L"trn", 0, run->logFile)) {
        run->launchError = GetLastError() ? GetLastError() : ERROR_FILENAME_EXCED_RANGE;
        run->logFile[0] = L'\0';
        return;
    }
    if (!ElevatedParameters(folder, run->logFile, machine, parameters, sizeof parameters / sizeof parameters[0])) {
        run->launchError = ERROR_FILENAME_EXCED_RANGE;
        DeleteFileW(run->logFile);
        run->logFile[0] = L'\0';
        return;
    }

    // The copy would otherwise find this one's lock and leave with 1618.
    ReleaseInstanceLock();
    DWORD error = ERROR_SUCCESS;
    HANDLE process = launcher(owner, program, parameters, &error);
    if (process) {
        EnableWindow(owner, FALSE);
        const bool ended = WaitKeepingWindowAlive(process, timeoutMs);
        EnableWindow(owner, TRUE);
        if (!ended)
            run->launchError = ERROR_TIMEOUT;
        else if (!GetExitCodeProcess(process, &run->exitCode))
            run->launchError = GetLastError();
        CloseHandle(process);
    } else {
        run->launchError = error != ERROR_SUCCESS ? error : ERROR_GEN_FAILURE;
    }
    TakeInstanceLock();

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
        if (ReadLastLogFailure(run.logFile, detail, sizeof detail / sizeof detail[0]))
            text << L": " << detail;
        else
            text << L".";
        if (run.exitCode == exit_codes::PresetNotStored)
            text << L"\r\n\r\n" << ProgramText(IDS_FILES_INSTALLED);
    }
    if (run.logFile[0])
        text.Compose(ProgramText(IDS_ELEVATED_LOG), run.logFile);
    return true;
}

void DescribeRightsNeeded(const wchar_t* folder, wchar_t* out, int size)
{
    TextBuilder(out, size).Compose(ProgramText(IDS_RIGHTS_NEEDED), folder);
}
