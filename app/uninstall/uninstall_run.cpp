/*
 * Runs the uninstaller from start to end. RunUninstaller tries the instance lock, then removes
 * either unattended with a log or through the window, and releases the lock before returning the
 * exit code. The unattended path first checks the command line. It then names the registry entry
 * and gives RemoveRecordedInstall an observer whose LogNote turns each RemovalNote into one log
 * line through DescribeRemovalNote. ExitCodeForRemoval maps the outcome to the exit code. Only the
 * Removed exit code leads to RemoveThisUninstaller. A copy started with the remove-uninstaller
 * argument only finishes that removal and never touches the lock.
 */
#include "app/uninstall/uninstall_run.h"

#include "app/exit_codes.h"
#include "app/install_messages.h"
#include "app/install_recording.h"
#include "app/program_texts.h"
#include "app/rights/elevation.h"
#include "app/single_instance.h"
#include "app/text_builder.h"
#include "app/uninstall/uninstall_dialog.h"
#include "app/window/installer_dialog.h"
#include "record/self_removal.h"

namespace {

// Size in characters of every line buffer built here, passed with each buffer to TextBuilder.
constexpr int kLineSize = 1400;

// Turns the RecordDamage value carried in a Damaged note's code into its text. Any value outside
// the five named kinds gets the file-value text, so every code still yields a line.
UINT DamageText(DWORD damage)
{
    switch (static_cast<RecordDamage>(damage)) {
    case RecordDamage::NoRecord:
        return IDS_DAMAGE_NO_RECORD;
    case RecordDamage::Format:
        return IDS_DAMAGE_FORMAT;
    case RecordDamage::FolderValue:
        return IDS_DAMAGE_FOLDER;
    case RecordDamage::CreatedValue:
        return IDS_DAMAGE_CREATED;
    case RecordDamage::FileName:
        return IDS_DAMAGE_FILE_NAME;
    default:
        return IDS_DAMAGE_FILE_VALUE;
    }
}

// A failure line: the prefix, the text, the system's reason and its code.
void FailureLine(UINT id, const wchar_t* item, DWORD error, wchar_t* out, int size)
{
    wchar_t reason[512];
    SystemReason(error, reason, sizeof reason / sizeof reason[0]);
    wchar_t code[40];
    // The code text has 40 characters of room, with the error as the format's only argument.
    wsprintfW(code, ProgramText(IDS_LOG_SYSTEM_ERROR), error);
    (TextBuilder(out, size) << LogFailurePrefix).Compose(ProgramText(id), item) << L" " << reason << code;
}

// The argument the uninstaller does not take: one not understood, or one
// of the installer's own.
const wchar_t* NotTheUninstallersArgument(const CommandLine& commandLine)
{
    // The callers reach this only when bad, folder, force or logProcess is set, and it tests in
    // that order. A bad argument is named as given, then /FORCE, then /D= when a folder was given,
    // and otherwise /LOGHANDLE=.
    if (commandLine.bad)
        return commandLine.badArgument;
    if (commandLine.force)
        return L"/FORCE";
    return commandLine.folder[0] ? L"/D=" : L"/LOGHANDLE=";
}

// The observer's callback. Context is the InstallLog passed with the observer below, so each note
// becomes one log line.
void LogNote(void* context, RemovalNote note, const wchar_t* item, const wchar_t* detail, DWORD code)
{
    wchar_t line[kLineSize];
    DescribeRemovalNote(note, item, detail, code, line, kLineSize);
    static_cast<InstallLog*>(context)->Line(line);
}

int RunUnattendedRemoval(InstallScope scope, const CommandLine& commandLine, bool anotherRunning, InstallLog* log)
{
    wchar_t line[kLineSize];
    // Installer-only or unknown arguments end the run before the record is read, with
    // BadCommandLine. For example, /FORCE gives a failure line naming /FORCE.
    if (commandLine.bad || commandLine.folder[0] || commandLine.force || commandLine.logProcess) {
        (TextBuilder(line, kLineSize) << LogFailurePrefix)
            .Compose(ProgramText(IDS_LOG_BAD_ARGUMENT), NotTheUninstallersArgument(commandLine));
        log->Line(line);
        return exit_codes::BadCommandLine;
    }
    // Under /S no usage box is shown. The request is logged as a failure with the same exit code
    // as a bad argument.
    if (commandLine.usage) {
        (TextBuilder(line, kLineSize) << LogFailurePrefix) << ProgramText(IDS_LOG_USAGE_SILENT);
        log->Line(line);
        return exit_codes::BadCommandLine;
    }
    // The lock was tried by RunUninstaller before this call. When another copy holds it, nothing
    // is removed.
    if (anotherRunning) {
        (TextBuilder(line, kLineSize) << LogFailurePrefix) << ProgramText(IDS_LOG_ANOTHER_COPY);
        log->Line(line);
        return exit_codes::AlreadyRunning;
    }
    wchar_t key[400];
    // The entry's full registry path, used only in the log lines below.
    EntryKeyText(scope, key, 400);
    TextBuilder(line, kLineSize)
        .Compose(ProgramText(IDS_LOG_PRODUCT), InstallerProduct.name, InstallerProduct.version, key);
    log->Line(line);

    const RemovalObserver observer = {LogNote, log};
    RemovalOutcome outcome;
    // ScopeRoot gives the registry root for the scope. The outcome filled here decides both the
    // entry line and the exit code.
    RemoveRecordedInstall(ScopeRoot(scope), InstallerProduct.entryKey, observer, &outcome);
    if (!outcome.found) {
        (TextBuilder(line, kLineSize) << LogFailurePrefix)
            .Compose(ProgramText(IDS_LOG_NOT_INSTALLED), InstallerProduct.name, key);
        log->Line(line);
        return exit_codes::NotInstalled;
    }
    // Three cases: the entry was removed, removing it failed with a system error, or it was kept
    // without an error.
    if (outcome.removed) {
        TextBuilder(line, kLineSize).Compose(ProgramText(IDS_LOG_ENTRY_REMOVED), key);
    } else if (outcome.entryError != ERROR_SUCCESS) {
        FailureLine(IDS_LOG_ENTRY_FAILED, key, outcome.entryError, line, kLineSize);
    } else {
        TextBuilder(line, kLineSize).Compose(ProgramText(IDS_LOG_ENTRY_KEPT), key);
    }
    log->Line(line);
    return ExitCodeForRemoval(outcome);
}

} // namespace

// Machine scope names HKEY_LOCAL_MACHINE and every other scope HKEY_CURRENT_USER. The text is only
// composed here, not opened.
void EntryKeyText(InstallScope scope, wchar_t* out, int size)
{
    TextBuilder text(out, size);
    text << (scope == InstallScope::Machine ? L"HKEY_LOCAL_MACHINE\\" : L"HKEY_CURRENT_USER\\") << kUninstallKey
         << L"\\" << InstallerProduct.entryKey;
}

// The order of the tests sets the priority. For example, damaged 1 and kept 3 gives DamagedRecord,
// while damaged 0, kept 0 and a removed entry gives Removed.
int ExitCodeForRemoval(const RemovalOutcome& outcome)
{
    if (!outcome.found)
        return exit_codes::NotInstalled;
    if (outcome.damaged > 0)
        return exit_codes::DamagedRecord;
    if (outcome.kept > 0 || !outcome.removed)
        return exit_codes::NotAllRemoved;
    return exit_codes::Removed;
}

// Codes that are not listed, such as -1 from a window that could not be made, get the unknown
// text.
const wchar_t* RemovalExitMeaning(int exitCode)
{
    UINT id = IDS_EXIT_UNKNOWN;
    switch (exitCode) {
    case exit_codes::Removed:
        id = IDS_EXIT_REMOVED;
        break;
    case exit_codes::RemovalCancelled:
        id = IDS_EXIT_REMOVAL_CANCELLED;
        break;
    case exit_codes::NotAllRemoved:
        id = IDS_EXIT_NOT_ALL_REMOVED;
        break;
    case exit_codes::NotInstalled:
        id = IDS_EXIT_NOT_INSTALLED;
        break;
    case exit_codes::DamagedRecord:
        id = IDS_EXIT_DAMAGED_RECORD;
        break;
    case exit_codes::AlreadyRunning:
        id = IDS_EXIT_ALREADY_RUNNING;
        break;
    case exit_codes::BadCommandLine:
        id = IDS_EXIT_BAD_COMMAND_LINE;
        break;
    }
    return ProgramText(id);
}

void DescribeRemovalNote(RemovalNote note, const wchar_t* item, const wchar_t* detail, DWORD code, wchar_t* out,
                         int size)
{
    TextBuilder text(out, size);
    switch (note) {
    case RemovalNote::FileRemoved:
        text.Compose(ProgramText(IDS_LOG_REMOVED), item);
        break;
    case RemovalNote::FileMissing:
        text.Compose(ProgramText(IDS_LOG_ALREADY_GONE), item);
        break;
    case RemovalNote::FileChanged:
        text.Compose(ProgramText(IDS_LOG_KEPT_CHANGED), item);
        break;
    case RemovalNote::FileInUse:
        // The text is chosen by whether detail is empty, and detail is passed either way.
        text.Compose(ProgramText(detail[0] ? IDS_LOG_KEPT_IN_USE : IDS_LOG_KEPT_IN_USE_UNNAMED), item, detail);
        break;
    case RemovalNote::FileNotRemoved:
        // FailureLine builds its own TextBuilder over the same out and size, so this note's line
        // comes from it alone.
        FailureLine(IDS_LOG_NOT_REMOVED, item, code, out, size);
        break;
    case RemovalNote::FolderRemoved:
        text.Compose(ProgramText(IDS_LOG_FOLDER_REMOVED), item);
        break;
    case RemovalNote::FolderKept:
        // A folder that still holds something is an ordinary kept line. Any other error becomes a
        // failure line with the system's reason and code.
        if (code == ERROR_DIR_NOT_EMPTY)
            text.Compose(ProgramText(IDS_LOG_FOLDER_KEPT), item);
        else
            FailureLine(IDS_LOG_FOLDER_NOT_REMOVED, item, code, out, size);
        break;
    case RemovalNote::FolderMissing:
        text.Compose(ProgramText(IDS_LOG_FOLDER_GONE), item);
        break;
    case RemovalNote::Damaged:
        // For this note, code carries the RecordDamage value, which DamageText turns into words.
        text.Compose(ProgramText(IDS_LOG_DAMAGED_RECORD), item, detail, ProgramText(DamageText(code)));
        break;
    case RemovalNote::PresetsStay:
        text.Compose(ProgramText(IDS_LOG_PRESETS_STAY), item);
        break;
    }
}

void RemoveThisUninstaller(HINSTANCE instance, InstallLog* log)
{
    wchar_t path[MAX_PATH];
    // An empty path still lets the line below be written.
    if (!GetModuleFileNameW(instance, path, MAX_PATH))
        path[0] = L'\0';
    DWORD error = ERROR_SUCCESS;
    // RemoveUninstaller is told whether the process is elevated. It reports Failed, ByCopy or, in
    // any other case, removal at restart.
    const SelfRemoval how = RemoveUninstaller(instance, ProcessIsElevated(), &error);
    // The removal is arranged even without a log; the window path passes null.
    if (!log)
        return;
    wchar_t line[kLineSize];
    if (how == SelfRemoval::Failed)
        FailureLine(IDS_LOG_SELF_FAILED, path, error, line, kLineSize);
    else
        TextBuilder(line, kLineSize)
            .Compose(ProgramText(how == SelfRemoval::ByCopy ? IDS_LOG_SELF_BY_COPY : IDS_LOG_SELF_AT_RESTART), path);
    log->Line(line);
}

int RunUninstaller(HINSTANCE instance, InstallScope scope, const CommandLine& commandLine)
{
    // The copy that deletes an uninstaller that has ended: no lock, no window.
    if (commandLine.removeUninstaller) {
        // The handle arrives as a number on the command line and is cast back to a HANDLE.
        FinishUninstallerRemoval(reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(commandLine.removeUninstaller)));
        return exit_codes::Removed;
    }
    // Usage without /S shows a box and returns before the lock is tried, with the Removed code.
    if (commandLine.usage && !commandLine.silent) {
        MessageBoxW(nullptr, ProgramText(IDS_UNINSTALL_USAGE), Profile.windowTitle, MB_OK | MB_ICONINFORMATION);
        return exit_codes::Removed;
    }
    // One installer or uninstaller at a time: they change the same files.
    const bool anotherRunning = !TakeInstanceLock();
    int exitCode;
    if (commandLine.silent) {
        InstallLog log;
        // With administrator rights the path may have been laid out by a
        // standard user, to point the log at a file of the system's.
        if (commandLine.logFile[0] && ProcessIsElevated())
            log.OpenPlainFile(commandLine.logFile);
        else if (commandLine.logFile[0])
            log.Open(commandLine.logFile);
        SYSTEMTIME now;
        GetLocalTime(&now);
        wchar_t text[96];
        // The start line records the local time, and the command line follows it on the same log
        // line.
        wsprintfW(text, ProgramText(IDS_LOG_REMOVAL_START), now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
        log.Line(text, GetCommandLineW());
        exitCode = RunUnattendedRemoval(scope, commandLine, anotherRunning, &log);
        wsprintfW(text, ProgramText(IDS_LOG_EXIT), exitCode);
        log.Line(text, RemovalExitMeaning(exitCode));
        // Only a complete removal removes the uninstaller, so a run that leaves anything can be
        // repeated.
        if (exitCode == exit_codes::Removed)
            RemoveThisUninstaller(instance, &log);
    } else if (anotherRunning) {
        // The window path reports a second copy only through the exit code; no box is shown.
        exitCode = exit_codes::AlreadyRunning;
    } else if (commandLine.bad || commandLine.folder[0] || commandLine.force || commandLine.logProcess) {
        wchar_t text[BadArgumentSize + 2048];
        TextBuilder(text, sizeof text / sizeof text[0])
            .Compose(ProgramText(IDS_BAD_ARGUMENT), NotTheUninstallersArgument(commandLine),
                     ProgramText(IDS_UNINSTALL_USAGE));
        MessageBoxW(nullptr, text, Profile.windowTitle, MB_OK | MB_ICONERROR);
        exitCode = exit_codes::BadCommandLine;
    } else {
        // The window reports its own messages; its exit code follows the same rule for
        // self-removal.
        exitCode = RunUninstallWindow(instance, scope);
        if (exitCode == exit_codes::Removed)
            RemoveThisUninstaller(instance, nullptr);
    }
    // Reached on every path after the lock was tried, including when taking it failed.
    ReleaseInstanceLock();
    return exitCode;
}
