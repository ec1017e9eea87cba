#include "app/single_instance.h"

#include <windows.h>

namespace {

// Closed by ReleaseInstanceLock, otherwise by the end of the process.
HANDLE InstanceMutex;

} // namespace

bool TakeInstanceLock()
{
    SetLastError(0);
    HANDLE mutex = CreateMutexW(nullptr, TRUE, L" ");
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        if (mutex)
            CloseHandle(mutex);
        return false;
    }
    // Without a mutex (no rights to create one) the copy runs, as it always has.
    InstanceMutex = mutex;
    return true;
}

void ReleaseInstanceLock()
{
    if (!InstanceMutex)
        return;
    ReleaseMutex(InstanceMutex);
    CloseHandle(InstanceMutex);
    InstanceMutex = nullptr;
}
