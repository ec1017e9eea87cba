// The installer's entry: reads the command line, keeps to one running copy
// at a time, then either installs unattended (/S) or runs the window: one
// skinned surface, one modal dialog, then teardown in a fixed order. The
// window run's exit code is 0, as it has always been, unless its command
// line was not understood.
#include <windows.h>

#include "app/command_line.h"
#include "app/dll_search.h"
#include "app/exit_codes.h"
#include "app/install_recording.h"
#include "app/window/installer_dialog.h"
#include "app/window/window_elements.h"
#include "app/program_texts.h"
#include "app/rights/elevation.h"
#include "app/single_instance.h"
#include "app/text_builder.h"
#include "app/unattended/install_log.h"
#include "app/unattended/unattended_install.h"
#include "app/uninstall/uninstall_run.h"
#include "discovery/folder_lists.h"
#include "record/uninstaller_file.h"
#include "skin/skin_image.h"
#include "translations/packed_texts.h"

namespace {

constexpr int UsageSize = 3072;

// The window run's answer to arguments it does not know: what it did not
// understand, and the usage.
void ShowBadCommandLine(const CommandLine& commandLine)
{
    wchar_t usage[UsageSize];
    ComposeUsage(IDS_USAGE, usage, UsageSize);
    wchar_t text[BadArgumentSize + UsageSize + 256];
    TextBuilder(text, sizeof text / sizeof text[0]).Compose(ProgramText(IDS_BAD_ARGUMENT), commandLine.badArgument, usage);
    MessageBoxW(nullptr, text, Profile.windowTitle, MB_OK | MB_ICONERROR);
}

// Every text but this one, and the maker's default ones, travels packed;
// with those unreadable a run could show and log only empty lines. It says
// so in English, in a message box or as the one line of the log, and does
// nothing else.
int ReportDamagedTexts(const CommandLine& commandLine, int exitCode)
{
    const wchar_t* text = ProgramText(IDS_TEXTS_DAMAGED);
    if (!commandLine.silent) {
        MessageBoxW(nullptr, text, Profile.windowTitle, MB_OK | MB_ICONERROR);
        return exitCode;
    }
    InstallLog log;
    if (commandLine.logProcess)
        log.OpenFromParent(commandLine.logProcess, commandLine.logHandle);
    else if (commandLine.logFile[0] && ProcessIsElevated())
        log.OpenPlainFile(commandLine.logFile);
    else if (commandLine.logFile[0])
        log.Open(commandLine.logFile);
    log.Line(LogFailurePrefix, text);
    return exitCode;
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int)
{
    RestrictDllSearchPath();

    ModuleInstance = instance;
    CommandLine commandLine;
    ParseCommandLine(GetCommandLineW(), &commandLine);
    // The language first: it decides which of the maker's texts are read,
    // for the installer and the uninstaller alike.
    UseLanguage(instance, commandLine.language[0] ? commandLine.language : nullptr);
    // The maker's texts, and the maker's folder for discovery's lists: the
    // usage box and the unattended run need them as much as the window.
    LoadMakerProfile(instance, Language.makerSection, &Profile);
    SetMakerFolderName(Profile.makerFolder);
    NameInstanceLock(Profile.makerFolder, Profile.componentKey);
    LoadProduct(instance, Profile.makerFolder, &InstallerProduct);
    // The skin draws the maker's texts; the program's own on the window get
    // their font from the dialog where their language differs.
    SkinFontFaces = Language.makerFont.faces;
    SkinFontCharset = Language.makerFont.charset;

    // The uninstaller is this program made without the carried files and
    // marked as such.
    InstallScope scope;
    const bool uninstaller = IsUninstaller(instance, &scope);
    if (PackedTextsDamaged(instance))
        return ReportDamagedTexts(commandLine,
                                  uninstaller ? exit_codes::NotAllRemoved : exit_codes::FileNotWritten);
    if (uninstaller)
        return RunUninstaller(instance, scope, commandLine);
    // Only an uninstaller's copy removes an uninstaller.
    if (commandLine.removeUninstaller && !commandLine.bad) {
        commandLine.bad = 1;
        lstrcpyW(commandLine.badArgument, L"/REMOVE-UNINSTALLER=");
    }
    // The usage is for a person; an unattended run never shows a window and
    // answers /? with the bad-command-line code instead.
    if (commandLine.usage && !commandLine.silent) {
        wchar_t usage[UsageSize];
        ComposeUsage(IDS_USAGE, usage, UsageSize);
        MessageBoxW(nullptr, usage, Profile.windowTitle, MB_OK | MB_ICONINFORMATION);
        return exit_codes::Installed;
    }

    const bool onlyCopy = TakeInstanceLock();
    if (commandLine.silent)
        return RunUnattendedInstall(instance, commandLine, !onlyCopy);
    // A second window copy leaves at once and silently, as it always has.
    if (!onlyCopy)
        return exit_codes::Installed;
    if (commandLine.bad) {
        ShowBadCommandLine(commandLine);
        return exit_codes::BadCommandLine;
    }

    RunSkinnedDialog(instance, InstallerDialogProc);
    ReleaseInstanceLock();
    return exit_codes::Installed;
}
