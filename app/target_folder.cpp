#include "app/target_folder.h"

DWORD EnterOrCreateFolder(const wchar_t* folder)
{
    if (SetCurrentDirectoryW(folder))
        return ERROR_SUCCESS;
    const DWORD enterError = GetLastError();
    if (CreateDirectoryW(folder, nullptr))
        return ERROR_SUCCESS;
    const DWORD createError = GetLastError();
    return createError == ERROR_ALREADY_EXISTS ? enterError : createError;
}
