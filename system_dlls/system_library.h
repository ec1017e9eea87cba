#pragma once
// Functions of system DLLs that the installer does not import. Some are no
// KnownDLLs: imported, they would be looked for beside the program first,
// where a planted copy would win. Others only some runs need: every DLL
// imported is loaded, with all it loads in turn, by every run (under Wine
// ole32 and oleaut32 add 2 MiB to an unattended install that never calls
// them). They are loaded by their full path in the system folder instead,
// when first needed.
#include <windows.h>

// The function, or null when the DLL or the function is missing.
FARPROC SystemFunction(const wchar_t* dll, const char* function);

// The same, typed: SystemCall<decltype(&BCryptHashData)>(L"bcrypt.dll", "BCryptHashData").
template <typename Function>
Function SystemCall(const wchar_t* dll, const char* function)
{
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(SystemFunction(dll, function)));
}
