#include "compression/crc32.h"

#include <windows.h>

namespace {

// ntdll's CRC-32 (Windows XP and later, and Wine), which the headers do not
// declare. Looked up in the ntdll that every process has mapped, rather than
// imported: one import descriptor less in the installer.
typedef DWORD(WINAPI* ComputeCrc32)(DWORD initial, const BYTE* bytes, INT size);

ComputeCrc32 SystemCrc32()
{
    static ComputeCrc32 compute;
    if (!compute)
        compute = reinterpret_cast<ComputeCrc32>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlComputeCrc32")));
    return compute;
}

} // namespace

uint32_t Crc32(uint32_t crc, const void* bytes, size_t size)
{
    const ComputeCrc32 compute = SystemCrc32();
    const BYTE* at = static_cast<const BYTE*>(bytes);
    // The system takes a signed length: large spans go in parts.
    while (size > 0) {
        const INT part = size > 0x40000000 ? 0x40000000 : static_cast<INT>(size);
        crc = compute(crc, at, part);
        at += part;
        size -= static_cast<size_t>(part);
    }
    return crc;
}
