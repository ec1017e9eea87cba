/*
 * Makes the folder the current directory, creating it when entry fails, and returns the error that
 * best explains a failure.
 */
#include "app/target_folder.h"

DWORD EnterOrCreateFolder(const wchar_t* folder, bool* created)
{
    if (created)
        *created = false;
    if (SetCurrentDirectoryW(folder))
        return ERROR_SUCCESS;
    const DWORD enterError = GetLastError();
    if (CreateDirectoryW(folder, nullptr)) {
        if (created)
            *created = true;
        return ERROR_SUCCESS;
    }
    const DWORD createError = GetLastError();
    // When a file stands where the folder should be, creation only reports ERROR_ALREADY_EXISTS,
    // so the entry's error is returned instead.
    return createError == ERROR_ALREADY_EXISTS ? enterError : createError;
}
