/*
 * Runs the silent install and reports it in the optional log. It opens the log and writes a start
 * line with the local time and the command line. It then refuses a bad argument, /? or a second
 * running copy, picks the folder, enters or creates it, and installs the payloads, logging each
 * item through InstallLog::ItemDone. It closes with an exit-code line; the code comes from the
 * first refusal, or from the outcome, where a file failure outranks a preset failure.
 */
#include "app/unattended_install.h"

#include "app/exit_codes.h"
#include "app/target_folder.h"
#include "discovery/discovery.h"
#include "discovery/folder_lists.h"

namespace {

int RunInstall(HMODULE module, const CommandLine& commandLine, bool anotherInstallerRunning, InstallLog* log)
{
    // These three checks come first and in this order, so a bad argument is reported even when
    // another copy runs, and no folder is searched until all pass.
    if (commandLine.bad) {
        log->Line(LogFailurePrefix, L"the argument \"", commandLine.badArgument,
                  L"\" was not understood; run with /? for the usage");
        return exit_codes::BadCommandLine;
    }
    if (commandLine.usage) {
        log->Line(LogFailurePrefix, L"/? shows the usage in a window, and with /S there is none");
        return exit_codes::BadCommandLine;
    }
    if (anotherInstallerRunning) {
        log->Line(LogFailurePrefix, L"another copy of the installer is already running");
        return exit_codes::AlreadyRunning;
    }
    wchar_t folder[kFolderTextSize];
    // Without /D= this logs a "Found:" line for each discovered folder before returning.
    if (!ChooseUnattendedFolder(commandLine.folder, log, folder)) {
        log->Line(LogFailurePrefix, L"no folder to install into: no image editor's plug-in folder was found and "
                                    L"none was given with /D=");
        return exit_codes::NoTargetFolder;
    }
    log->Line(L"Chosen: ", folder, commandLine.folder[0] ? L" (given with /D=)" : L" (the first folder found)");

    const DWORD folderError = EnterOrCreateFolder(folder);
    if (folderError != ERROR_SUCCESS) {
        wchar_t text[kFolderTextSize + 64];
        wsprintfW(text, L"the folder %ls could be neither entered nor created:", folder);
        log->Failure(text, folderError);
        return exit_codes::NoTargetFolder;
    }

    InstallOutcome outcome = {};
    // The log is the observer's context, so each item written or failed becomes one line as it
    // happens.
    const InstallObserver observer = {InstallLog::ItemDone, log};
    InstallPayloads(module, folder, &outcome, &observer);
    return ExitCodeForOutcome(outcome);
}

} // namespace

int ExitCodeForOutcome(const InstallOutcome& outcome)
{
    // A named item counts as failed even when systemError is ERROR_SUCCESS; files are checked
    // first, so a failed file decides the code when a preset failed too.
    if (outcome.file.systemError != ERROR_SUCCESS || outcome.file.item[0])
        return exit_codes::FileNotWritten;
    if (outcome.preset.systemError != ERROR_SUCCESS || outcome.preset.item[0])
        return exit_codes::PresetNotStored;
    return exit_codes::Installed;
}

const wchar_t* ExitCodeMeaning(int exitCode)
{
    switch (exitCode) {
    case exit_codes::Installed:
        return L"installed";
    case exit_codes::NoTargetFolder:
        return L"no target folder";
    case exit_codes::PresetNotStored:
        return L"a preset could not be stored";
    case exit_codes::FileNotWritten:
        return L"a file could not be written";
    case exit_codes::AlreadyRunning:
        return L"another installer is already running";
    case exit_codes::BadCommandLine:
        return L"bad command line";
    // Any code not listed above lands here.
    default:
        return L"unknown";
    }
}

bool ChooseUnattendedFolder(const wchar_t* givenFolder, InstallLog* log, wchar_t* out)
{
    out[0] = L'\0';
    if (givenFolder[0]) {
        // The command line refuses folders that leave no room for the backslash.
        lstrcpynW(out, givenFolder, kFolderTextSize);
        const int length = lstrlenW(out);
        // Example: "C:\Plug" (7 characters) becomes "C:\Plug\"; one already ending in a backslash
        // is kept. The length is at least 1 here, since givenFolder[0] is non-zero.
        if (out[length - 1] != L'\\' && length + 1 < kFolderTextSize) {
            out[length] = L'\\';
            out[length + 1] = L'\0';
        }
        return true;
    }
    wchar_t pathBuffer[kFolderTextSize];
    DiscoverHostFolders(pathBuffer);
    // As the folder list fills itself: table order, texts that do not fit left out.
    for (const CandidateFolder& entry : CandidateList) {
        if (!entry.path[0])
            break;
        if (!CandidateListText(entry, pathBuffer))
            continue;
        log->Line(L"Found: ", pathBuffer);
        // Every folder is logged, but only the first one listed is chosen.
        if (!out[0])
            lstrcpyW(out, pathBuffer);
    }
    return out[0] != L'\0';
}

int RunUnattendedInstall(HMODULE module, const CommandLine& commandLine, bool anotherInstallerRunning)
{
    InstallLog log;
    // Without /LOG=, or when Open fails, the log stays closed and every Line call is dropped while
    // the install still runs.
    if (commandLine.logFile[0])
        log.Open(commandLine.logFile);
    SYSTEMTIME now;
    GetLocalTime(&now);
    wchar_t text[96];
    wsprintfW(text, L"Unattended install, %04u-%02u-%02u %02u:%02u:%02u, command line: ", now.wYear, now.wMonth,
              now.wDay, now.wHour, now.wMinute, now.wSecond);
    log.Line(text, GetCommandLineW());

    const int exitCode = RunInstall(module, commandLine, anotherInstallerRunning, &log);
    wsprintfW(text, L"Exit code %d: ", exitCode);
    // The exit line is written whichever step produced the code.
    log.Line(text, ExitCodeMeaning(exitCode));
    return exitCode;
}
