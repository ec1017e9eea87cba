#include "app/single_instance.h"

#include <windows.h>

#include "app/text_builder.h"
#include "profile/maker_profile.h"

namespace {

// Closed by ReleaseInstanceLock, otherwise by the end of the process.
HANDLE InstanceMutex;
// Maker folder (63) and component key (39) with their separators fit;
// empty for the default name. Left zero so that it takes no room in the file.
wchar_t LockName[160];

// The built-in text, narrow ASCII, equals the text.
bool IsBuiltIn(const wchar_t* text, ProfileText which)
{
    const char* builtIn = kProfileTextSlots[static_cast<int>(which)].builtIn;
    for (; *builtIn; ++builtIn, ++text)
        if (*text != static_cast<unsigned char>(*builtIn))
            return false;
    return *text == L'\0';
}

} // namespace

void NameInstanceLock(const wchar_t* makerFolder, const wchar_t* componentKey)
{
    if (IsBuiltIn(makerFolder, ProfileText::MakerFolder) && IsBuiltIn(componentKey, ProfileText::ComponentKey)) {
        LockName[0] = L'\0';
        return;
    }
    TextBuilder name(LockName, sizeof LockName / sizeof LockName[0]);
    name << L"Tarnwick installer|" << makerFolder << L"|" << componentKey;
    // A backslash would name a namespace of the object manager.
    for (wchar_t* c = LockName; *c; ++c)
        if (*c == L'\\')
            *c = L'/';
}

const wchar_t* InstanceLockName() { return LockName[0] ? LockName : L" "; }

bool TakeInstanceLock()
{
    SetLastError(0);
    HANDLE mutex = CreateMutexW(nullptr, TRUE, InstanceLockName());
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
