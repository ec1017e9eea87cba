/*
 * Enters a single-threaded COM apartment when made, if CoInitializeEx can be found and succeeds,
 * and leaves it when destroyed only in that case. FreeShellMemory looks up CoTaskMemFree on each
 * call.
 */
#include "app/com_apartment.h"

#include <objbase.h>

#include "system_dlls/system_library.h"

ComApartment::ComApartment()
{
    const auto enter = SystemCall<decltype(&CoInitializeEx)>(L"ole32.dll", "CoInitializeEx");
    entered_ = enter && SUCCEEDED(enter(nullptr, COINIT_APARTMENTTHREADED));
}

ComApartment::~ComApartment()
{
    if (!entered_)
        return;
    if (const auto leave = SystemCall<decltype(&CoUninitialize)>(L"ole32.dll", "CoUninitialize"))
        leave();
}

void FreeShellMemory(void* block)
{
    if (!block)
        return;
    if (const auto free = SystemCall<decltype(&CoTaskMemFree)>(L"ole32.dll", "CoTaskMemFree"))
        free(block);
}
