#include "app/dll_search.h"

#include <windows.h>

DllSearch RestrictDllSearchPath()
{
    // Looked up at run time: the call is missing before Windows 7 with KB2533623.
    using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    FARPROC found = kernel ? GetProcAddress(kernel, "SetDefaultDllDirectories") : nullptr;
    if (found) {
        auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(reinterpret_cast<void (*)()>(found));
        if (setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32))
            return DllSearch::SystemFolderOnly;
    }
    return SetDllDirectoryW(L"") ? DllSearch::NoCurrentFolder : DllSearch::Unchanged;
}
