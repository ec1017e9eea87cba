#include "app/unattended/unattended_install.h"

#include "app/exit_codes.h"
#include "app/install_recording.h"
#include "app/program_texts.h"
#include "app/rights/elevation.h"
#include "app/target_folder.h"
#include "app/text_builder.h"
#include "app/window/installer_dialog.h"
#include "discovery/discovery.h"
#include "discovery/folder_lists.h"
#include "payload/packed_payload.h"

namespace {

// One failure line: the prefix, then the text with the id, %1 replaced by the
// given text.
void LogFailureLine(InstallLog* log, UINT id, const wchar_t* insert = nullptr)
{
    wchar_t text[kFolderTextSize + 160];
    (TextBuilder(text, sizeof text / sizeof text[0]) << LogFailurePrefix).Compose(LogText(id), insert);
    log->Line(text);
}

// A newer plug-in file in the folder: kept and logged, or replaced with /FORCE.
struct NewerFileAnswer {
    InstallLog* log;
    bool force;
};

bool AnswerNewerFile(void* context, const wchar_t* file, const wchar_t* installed, const wchar_t* carried)
{
    const NewerFileAnswer* answer = static_cast<const NewerFileAnswer*>(context);
    wchar_t text[kFolderTextSize + 200];
    TextBuilder(text, sizeof text / sizeof text[0])
        .Compose(LogText(answer->force ? IDS_LOG_REPLACED_NEWER : IDS_LOG_KEPT_NEWER), file, installed, carried);
    answer->log->Line(text);
    return answer->force;
}

int RunInstall(HMODULE module, const CommandLine& commandLine, bool anotherInstallerRunning, const wchar_t* folder,
               const EditorMachine& editor, InstallLog* log)
{
    if (commandLine.bad) {
        LogFailureLine(log, IDS_LOG_BAD_ARGUMENT, commandLine.badArgument);
        return exit_codes::BadCommandLine;
    }
    if (commandLine.usage) {
        LogFailureLine(log, IDS_LOG_USAGE_SILENT);
        return exit_codes::BadCommandLine;
    }
    if (anotherInstallerRunning) {
        LogFailureLine(log, IDS_LOG_ANOTHER_COPY);
        return exit_codes::AlreadyRunning;
    }
    if (!commandLine.folder[0])
        LogFoundFolders(log, commandLine.machine);
    if (!folder[0]) {
        LogFailureLine(log, IDS_LOG_NO_FOLDER);
        return exit_codes::NoTargetFolder;
    }
    const bool fits = CarriesBuildForMachine(editor.machine);
    wchar_t chosen[kFolderTextSize + 80];
    TextBuilder(chosen, sizeof chosen / sizeof chosen[0])
        .Compose(LogText(commandLine.folder[0] ? IDS_LOG_CHOSEN_GIVEN
                             : fits                ? IDS_LOG_CHOSEN_FOUND
                                                   : IDS_LOG_CHOSEN_NONE_FITS),
                 folder);
    log->Line(chosen);

    wchar_t text[kFolderTextSize + 400];
    wchar_t described[kMachinePathSize + 100];
    DescribeEditorMachine(editor, described, sizeof described / sizeof described[0]);
    TextBuilder(text, sizeof text / sizeof text[0]).Compose(LogText(IDS_LOG_EDITOR), described);
    log->Line(text);
    // Nothing at all is done for an editor that could load none of it.
    if (!fits) {
        DescribeNoBuild(folder, editor.machine, true, text, sizeof text / sizeof text[0]);
        log->Line(LogFailurePrefix, text);
        return exit_codes::NoBuildForMachine;
    }

    bool created = false;
    const DWORD folderError = EnterOrCreateFolder(folder, &created);
    if (folderError != ERROR_SUCCESS) {
        TextBuilder(text, sizeof text / sizeof text[0]).Compose(LogText(IDS_LOG_FOLDER_FAILED), folder);
        log->Failure(text, folderError);
        return exit_codes::NoTargetFolder;
    }

    InstallOutcome outcome = {};
    const InstallObserver logging = {InstallLog::ItemDone, log, nullptr};
    NewerFileAnswer answer = {log, commandLine.force != 0};
    InstallRecording recording(folder, created, &logging, AnswerNewerFile, &answer);
    InstallPayloads(module, folder, editor.machine, &outcome, recording.observer());
    wchar_t what[kFolderTextSize];
    const DWORD recordError = recording.Finish(module, Profile.makerFolder, Profile.helpPage, what, kFolderTextSize);
    if (recordError != ERROR_SUCCESS) {
        TextBuilder(text, sizeof text / sizeof text[0]).Compose(LogText(IDS_LOG_RECORD_FAILED), what);
        log->Failure(text, recordError);
    }
    const int exitCode = ExitCodeForOutcome(outcome);
    // Without its record the install cannot be removed from Windows' list.
    return exitCode == exit_codes::Installed && recordError != ERROR_SUCCESS ? exit_codes::PresetNotStored
                                                                              : exitCode;
}

} // namespace

int ExitCodeForOutcome(const InstallOutcome& outcome)
{
    if (outcome.file.systemError == kNewerVersionKept)
        return exit_codes::NewerVersionInstalled;
    if (outcome.file.systemError != ERROR_SUCCESS || outcome.file.item[0])
        return exit_codes::FileNotWritten;
    if (outcome.preset.systemError != ERROR_SUCCESS || outcome.preset.item[0])
        return exit_codes::PresetNotStored;
    return exit_codes::Installed;
}

const wchar_t* ExitCodeMeaning(int exitCode, const wchar_t* (*text)(UINT))
{
    UINT id = IDS_EXIT_UNKNOWN;
    switch (exitCode) {
    case exit_codes::Installed:
        id = IDS_EXIT_INSTALLED;
        break;
    case exit_codes::NoTargetFolder:
        id = IDS_EXIT_NO_TARGET_FOLDER;
        break;
    case exit_codes::PresetNotStored:
        id = IDS_EXIT_PRESET_NOT_STORED;
        break;
    case exit_codes::FileNotWritten:
        id = IDS_EXIT_FILE_NOT_WRITTEN;
        break;
    case exit_codes::AlreadyRunning:
        id = IDS_EXIT_ALREADY_RUNNING;
        break;
    case exit_codes::NoBuildForMachine:
        id = IDS_EXIT_NO_BUILD;
        break;
    case exit_codes::BadCommandLine:
        id = IDS_EXIT_BAD_COMMAND_LINE;
        break;
    case exit_codes::NewerVersionInstalled:
        id = IDS_EXIT_NEWER_VERSION;
        break;
    }
    return text(id);
}

namespace {

void JudgeOrTake(const wchar_t* folder, const CandidateFolder* entry, WORD givenMachine, EditorMachine* out)
{
    if (givenMachine) {
        out->machine = givenMachine;
        out->evidence = MachineEvidence::Given;
        out->detail[0] = L'\0';
        return;
    }
    JudgeFolderMachine(folder, entry, out);
}

} // namespace

bool ChooseUnattendedFolder(const wchar_t* givenFolder, WORD givenMachine, wchar_t* out, EditorMachine* editor)
{
    out[0] = L'\0';
    if (givenFolder[0]) {
        // The command line refuses folders that leave no room for the backslash.
        lstrcpynW(out, givenFolder, kFolderTextSize);
        const int length = lstrlenW(out);
        if (out[length - 1] != L'\\' && length + 1 < kFolderTextSize) {
            out[length] = L'\\';
            out[length + 1] = L'\0';
        }
        JudgeOrTake(out, nullptr, givenMachine, editor);
        return true;
    }
    wchar_t pathBuffer[kFolderTextSize];
    DiscoverHostFolders(pathBuffer);
    bool fits = false;
    EditorMachine judged;
    // As the folder list fills itself: table order, texts that do not fit left out.
    for (const CandidateFolder& entry : CandidateList) {
        if (!entry.path[0])
            break;
        if (!CandidateListText(entry, pathBuffer))
            continue;
        JudgeOrTake(pathBuffer, &entry, givenMachine, &judged);
        // The first folder whose editor loads a build carried, else the
        // first one, which is then refused with the reason.
        const bool thisFits = CarriesBuildForMachine(judged.machine);
        if (!out[0] || (thisFits && !fits)) {
            lstrcpyW(out, pathBuffer);
            *editor = judged;
            fits = thisFits;
        }
    }
    return out[0] != L'\0';
}

void LogFoundFolders(InstallLog* log, WORD givenMachine)
{
    wchar_t pathBuffer[kFolderTextSize];
    EditorMachine judged;
    for (const CandidateFolder& entry : CandidateList) {
        if (!entry.path[0])
            break;
        if (!CandidateListText(entry, pathBuffer))
            continue;
        JudgeOrTake(pathBuffer, &entry, givenMachine, &judged);
        wchar_t described[kMachinePathSize + 100];
        DescribeEditorMachine(judged, described, sizeof described / sizeof described[0]);
        wchar_t found[kFolderTextSize + kMachinePathSize + 120];
        TextBuilder(found, sizeof found / sizeof found[0]).Compose(LogText(IDS_LOG_FOUND), pathBuffer, described);
        log->Line(found);
    }
}

namespace {

struct TargetSearch {
    const wchar_t* logFile;
    const wchar_t* folder;
    bool found;
};

// Opened for nothing but its identity, beside whoever has it open.
HANDLE OpenForIdentity(const wchar_t* path)
{
    return CreateFileW(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The same file: the same full path in any case, or, for files that exist,
// the same file on the same volume (a short name, a second hard link).
bool SameFile(const wchar_t* a, const wchar_t* b)
{
    wchar_t fullA[kTargetPathSize + 16], fullB[kTargetPathSize + 16];
    const DWORD lengthA = GetFullPathNameW(a, kTargetPathSize + 16, fullA, nullptr);
    const DWORD lengthB = GetFullPathNameW(b, kTargetPathSize + 16, fullB, nullptr);
    if (lengthA && lengthB && lengthA < kTargetPathSize + 16 && lengthB < kTargetPathSize + 16 &&
        CompareStringOrdinal(fullA, -1, fullB, -1, TRUE) == CSTR_EQUAL)
        return true;
    HANDLE fileA = OpenForIdentity(a);
    HANDLE fileB = OpenForIdentity(b);
    BY_HANDLE_FILE_INFORMATION infoA, infoB;
    const bool same = fileA != INVALID_HANDLE_VALUE && fileB != INVALID_HANDLE_VALUE &&
                      GetFileInformationByHandle(fileA, &infoA) && GetFileInformationByHandle(fileB, &infoB) &&
                      infoA.dwVolumeSerialNumber == infoB.dwVolumeSerialNumber &&
                      infoA.nFileIndexHigh == infoB.nFileIndexHigh && infoA.nFileIndexLow == infoB.nFileIndexLow;
    if (fileA != INVALID_HANDLE_VALUE)
        CloseHandle(fileA);
    if (fileB != INVALID_HANDLE_VALUE)
        CloseHandle(fileB);
    return same;
}

// Whether `fileName` (as installed) lands on the log file: files only,
// since presets go to the registry.
bool LogLandsOn(void* context, const wchar_t* fileName)
{
    TargetSearch* search = static_cast<TargetSearch*>(context);
    PresetKind kind;
    if (FindPresetKind(fileName, &kind))
        return true;
    wchar_t target[kTargetPathSize];
    TextBuilder text(target, kTargetPathSize);
    text << search->folder << fileName;
    if (!text.cut() && SameFile(search->logFile, target))
        search->found = true;
    return !search->found;
}

BOOL CALLBACK CompareWithCarriedFile(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR context)
{
    // Numbered resources carry no file.
    if (IS_INTRESOURCE(name) || lstrlenW(name) >= 260)
        return TRUE;
    wchar_t fileName[260];
    lstrcpyW(fileName, name);
    return LogLandsOn(reinterpret_cast<void*>(context), PayloadFileName(fileName));
}

} // namespace

bool LogIsAnInstalledFile(HMODULE module, const wchar_t* logFile, const wchar_t* folder)
{
    TargetSearch search = {logFile, folder, false};
    // Files carried packed, and those of an installer made the old way.
    ForEachPackedName(module, LogLandsOn, &search);
    if (!search.found)
        EnumResourceNamesW(module, MAKEINTRESOURCEW(kPayloadResourceType), CompareWithCarriedFile,
                           reinterpret_cast<LONG_PTR>(&search));
    return search.found;
}

int RunUnattendedInstall(HMODULE module, const CommandLine& commandLine, bool anotherInstallerRunning)
{
    // The folder is known before the log is opened, so that a log that would
    // be one of the installed files is refused before it empties one.
    // Discovery runs only for a run that will install.
    wchar_t folder[kFolderTextSize];
    folder[0] = L'\0';
    EditorMachine editor = {};
    if (commandLine.folder[0] || (!commandLine.bad && !commandLine.usage && !anotherInstallerRunning)) {
        PrepareBuildChoice(module);
        ChooseUnattendedFolder(commandLine.folder, commandLine.machine, folder, &editor);
    }

    InstallLog log;
    bool logRefused = false;
    if (commandLine.logProcess) {
        log.OpenFromParent(commandLine.logProcess, commandLine.logHandle);
    } else if (commandLine.logFile[0]) {
        logRefused = folder[0] && LogIsAnInstalledFile(module, commandLine.logFile, folder);
        // With administrator rights the path may have been laid out by a
        // standard user, to point the log at a file of the system's.
        if (!logRefused && ProcessIsElevated())
            log.OpenPlainFile(commandLine.logFile);
        else if (!logRefused)
            log.Open(commandLine.logFile);
    }
    SYSTEMTIME now;
    GetLocalTime(&now);
    wchar_t text[96];
    wsprintfW(text, LogText(IDS_LOG_START), now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
              now.wSecond);
    log.Line(text, GetCommandLineW());

    const int exitCode =
        logRefused ? exit_codes::BadCommandLine : RunInstall(module, commandLine, anotherInstallerRunning, folder, editor, &log);
    wsprintfW(text, LogText(IDS_LOG_EXIT), exitCode);
    log.Line(text, ExitCodeMeaning(exitCode, LogText));
    return exitCode;
}
