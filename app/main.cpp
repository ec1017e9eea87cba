// The installer's entry: reads the command line, keeps to one running copy
// at a time, then either installs unattended (/S) or runs the window: one
// skinned surface, one modal dialog, then teardown in a fixed order. The
// window run's exit code is 0, as it has always been, unless its command
// line was not understood.
#include <windows.h>
#include <objbase.h>

#include <new>

#include "app/command_line.h"
#include "app/dll_search.h"
#include "app/exit_codes.h"
#include "app/install_recording.h"
#include "app/packed_pictures.h"
#include "app/window/installer_dialog.h"
#include "app/program_texts.h"
#include "app/single_instance.h"
#include "app/text_builder.h"
#include "app/unattended/unattended_install.h"
#include "app/uninstall/uninstall_run.h"
#include "discovery/folder_lists.h"
#include "record/uninstaller_file.h"
#include "skin/skin_image.h"

namespace {

// The window run's answer to arguments it does not know: what it did not
// understand, and the usage.
void ShowBadCommandLine(const CommandLine& commandLine)
{
    wchar_t text[BadArgumentSize + 2048];
    TextBuilder(text, sizeof text / sizeof text[0])
        .Compose(ProgramText(IDS_BAD_ARGUMENT), commandLine.badArgument, ProgramText(IDS_USAGE));
    MessageBoxW(nullptr, text, Profile.windowTitle, MB_OK | MB_ICONERROR);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int)
{
    RestrictDllSearchPath();

    ModuleInstance = instance;
    // The maker's texts, and the maker's folder for discovery's lists: the
    // usage box and the unattended run need them as much as the window.
    LoadMakerProfile(instance, &Profile);
    SetMakerFolderName(Profile.makerFolder);
    NameInstanceLock(Profile.makerFolder, Profile.componentKey);
    LoadProduct(instance, Profile.makerFolder, &InstallerProduct);

    CommandLine commandLine;
    ParseCommandLine(GetCommandLineW(), &commandLine);
    // The uninstaller is this program made without the carried files and
    // marked as such.
    InstallScope scope;
    if (IsUninstaller(instance, &scope))
        return RunUninstaller(instance, scope, commandLine);
    // Only an uninstaller's copy removes an uninstaller.
    if (commandLine.removeUninstaller && !commandLine.bad) {
        commandLine.bad = 1;
        lstrcpyW(commandLine.badArgument, L"/REMOVE-UNINSTALLER=");
    }
    // The usage is for a person; an unattended run never shows a window and
    // answers /? with the bad-command-line code instead.
    if (commandLine.usage && !commandLine.silent) {
        MessageBoxW(nullptr, ProgramText(IDS_USAGE), Profile.windowTitle, MB_OK | MB_ICONINFORMATION);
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

    // The packer keeps the pictures packed; the skin asks for them first.
    SkinBitmapSource = LoadPackedPicture;

    // The shell's folder browser expects COM on the calling thread.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    Surface = new (std::nothrow) SkinSurface(InstallerSkin, instance);

    // The dialog ends only with 0; anything else means that it could not be
    // created or set up. Without a surface it is not started at all.
    INT_PTR result = Surface ? DialogBoxParamW(instance, L"main", nullptr, InstallerDialogProc, 0) : -1;
    if (result != 0)
        MessageBoxW(nullptr, L"E", nullptr, MB_OK);

    if (Surface) {
        Surface->Destroy();
        delete Surface;
        Surface = nullptr;
    }
    if (SUCCEEDED(com))
        CoUninitialize();
    ReleaseInstanceLock();
    return exit_codes::Installed;
}
