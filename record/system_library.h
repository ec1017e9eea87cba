#pragma once
// Functions of system DLLs that Windows does not take from the system folder
// by itself (they are not among its KnownDLLs): the installer never imports
// them, because an imported DLL is looked for beside the program first, where
// a planted copy would win. They are loaded by their full path in the system
// folder instead, when first needed.
#include <windows.h>

// The function, or null when the DLL or the function is missing.
FARPROC SystemFunction(const wchar_t* dll, const char* function);

// The same, typed: SystemCall<decltype(&BCryptHashData)>(L"bcrypt.dll", "BCryptHashData").
template <typename Function>
Function SystemCall(const wchar_t* dll, const char* function)
{
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(SystemFunction(dll, function)));
}
