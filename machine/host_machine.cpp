#include "machine/host_machine.h"

namespace {

using IsWow64Process2Function = BOOL(WINAPI*)(HANDLE process, USHORT* processMachine, USHORT* nativeMachine);

// A REG_SZ folder value with its trailing backslashes removed; empty when
// the value is missing, of another type or does not fit.
void ReadFolderValue(HKEY key, const wchar_t* name, wchar_t* out)
{
    out[0] = L'\0';
    DWORD type = REG_NONE;
    DWORD size = (kMachinePathSize - 1) * sizeof(wchar_t);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(out), &size) != ERROR_SUCCESS ||
        type != REG_SZ) {
        out[0] = L'\0';
        return;
    }
    // The stored string may lack its zero; there is room for one.
    int length = static_cast<int>(size / sizeof(wchar_t));
    out[length] = L'\0';
    length = lstrlenW(out);
    while (length > 0 && out[length - 1] == L'\\')
        out[--length] = L'\0';
}

} // namespace

WORD NativeMachine()
{
    const FARPROC found = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "IsWow64Process2");
    const IsWow64Process2Function isWow64Process2 =
        reinterpret_cast<IsWow64Process2Function>(reinterpret_cast<void (*)()>(found));
    USHORT process = 0;
    USHORT native = 0;
    if (isWow64Process2 && isWow64Process2(GetCurrentProcess(), &process, &native) && native)
        return native;
    SYSTEM_INFO system;
    GetNativeSystemInfo(&system);
    switch (system.wProcessorArchitecture) {
    case PROCESSOR_ARCHITECTURE_AMD64:
        return IMAGE_FILE_MACHINE_AMD64;
    case PROCESSOR_ARCHITECTURE_ARM64:
        return IMAGE_FILE_MACHINE_ARM64;
    default:
        return IMAGE_FILE_MACHINE_I386;
    }
}

void ReadHostMachine(HostMachine* out)
{
    out->native = NativeMachine();
    out->programFiles[0] = L'\0';
    out->programFilesX86[0] = L'\0';
    HKEY key = nullptr;
    // The 64-bit view holds the native folder under ProgramFilesDir; the view
    // of this 32-bit process would give the 32-bit one there.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", 0,
                      KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return;
    ReadFolderValue(key, L"ProgramFilesDir", out->programFiles);
    if (out->native != IMAGE_FILE_MACHINE_I386)
        ReadFolderValue(key, L"ProgramFilesDir (x86)", out->programFilesX86);
    RegCloseKey(key);
}
