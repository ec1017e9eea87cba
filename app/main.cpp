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
#include "app/installer_dialog.h"
#include "app/maker_info.h"
#include "app/single_instance.h"
#include "app/unattended_install.h"

namespace {

// The window run's answer to arguments it does not know: what it did not
// understand, and the usage.
void ShowBadCommandLine(const CommandLine& commandLine)
{
    wchar_t text[BadArgumentSize + 2048];
    wsprintfW(text, L"The argument \"%ls\" was not understood.\r\n\r\n", commandLine.badArgument);
    lstrcatW(text, UsageText);
    MessageBoxW(nullptr, text, maker::WindowTitle, MB_OK | MB_ICONERROR);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int)
{
    RestrictDllSearchPath();

    CommandLine commandLine;
    ParseCommandLine(GetCommandLineW(), &commandLine);
    // The usage is for a person; an unattended run never shows a window and
    // answers /? with the bad-command-line code instead.
    if (commandLine.usage && !commandLine.silent) {
        MessageBoxW(nullptr, UsageText, maker::WindowTitle, MB_OK | MB_ICONINFORMATION);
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

    // The shell's folder browser expects COM on the calling thread.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    ModuleInstance = instance;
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
