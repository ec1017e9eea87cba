// The installer's entry: one running copy at a time, one skinned surface, one
// modal dialog, then teardown in a fixed order. The exit code is always 0.
#include <windows.h>
#include <objbase.h>

#include <new>

#include "app/dll_search.h"
#include "app/installer_dialog.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int)
{
    RestrictDllSearchPath();

    // The name is one space. A second copy leaves at once and silently; the
    // handle is never closed by hand, the process's end closes it.
    SetLastError(0);
    HANDLE mutex = CreateMutexW(nullptr, TRUE, L" ");
    if (GetLastError() == ERROR_ALREADY_EXISTS)
        return 0;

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
    if (mutex)
        ReleaseMutex(mutex);
    return 0;
}
