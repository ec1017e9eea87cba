#include "system_dlls/system_library.h"

FARPROC SystemFunction(const wchar_t* dll, const char* function)
{
    wchar_t path[MAX_PATH + 32];
    const UINT length = GetSystemDirectoryW(path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH || lstrlenW(dll) > 30)
        return nullptr;
    path[length] = L'\\';
    lstrcpyW(path + length + 1, dll);
    // Loaded once and kept: every later call finds it loaded.
    HMODULE module = LoadLibraryW(path);
    return module ? GetProcAddress(module, function) : nullptr;
}
