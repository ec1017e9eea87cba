/*
 * Reads the machine field of a PE image, from bytes in memory or from a file on disk, and maps it
 * to names and back. Both readers check for "MZ", take the 32-bit offset stored at 0x3C, check for
 * "PE\0\0" there, and read the next two bytes little-endian. A three-row table links each known
 * machine to a keyword and a display name. Values outside the table give null or 0.
 */
#include "machine/pe_machine.h"

namespace {

// Where the DOS header keeps the offset of the PE signature.
constexpr size_t kNewHeaderOffset = 0x3C;
constexpr size_t kDosHeaderSize = 0x40;
// The signature "PE\0\0" and the file header's first field, the machine.
constexpr size_t kSignatureAndMachine = 6;

// The top byte is widened before its shift, so moving it into bit 31 happens in unsigned
// arithmetic.
DWORD Get32(const BYTE* at) { return at[0] | at[1] << 8 | at[2] << 16 | static_cast<DWORD>(at[3]) << 24; }

bool IsDosHeader(const BYTE* bytes) { return bytes[0] == 'M' && bytes[1] == 'Z'; }

WORD MachineAfterSignature(const BYTE* at)
{
    if (at[0] != 'P' || at[1] != 'E' || at[2] != 0 || at[3] != 0)
        return 0;
    return static_cast<WORD>(at[4] | at[5] << 8);
}

struct KnownMachine {
    WORD machine;
    const wchar_t* keyword;
    const wchar_t* display;
};

const KnownMachine kKnownMachines[] = {
    {IMAGE_FILE_MACHINE_I386, L"x86", L"32-bit (x86)"},
    {IMAGE_FILE_MACHINE_AMD64, L"x64", L"64-bit (x64)"},
    {IMAGE_FILE_MACHINE_ARM64, L"arm64", L"ARM64"},
};

const KnownMachine* Known(WORD machine)
{
    for (const KnownMachine& known : kKnownMachines)
        if (known.machine == machine)
            return &known;
    return nullptr;
}

wchar_t AsciiLower(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

} // namespace

WORD ProgramMachine(const void* data, size_t size)
{
    const BYTE* bytes = static_cast<const BYTE*>(data);
    if (!bytes || size < kDosHeaderSize || !IsDosHeader(bytes))
        return 0;
    const DWORD at = Get32(bytes + kNewHeaderOffset);
    // Size is at least 0x40 here, so the subtraction cannot wrap. For example, with size 0x100 an
    // offset of 0xFA passes and the machine is read from bytes 0xFA to 0xFF.
    if (at > size - kSignatureAndMachine)
        return 0;
    return MachineAfterSignature(bytes + at);
}

WORD ProgramFileMachine(const wchar_t* path)
{
    // Others may go on using the program while its header is read.
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    BYTE dos[kDosHeaderSize];
    BYTE signature[kSignatureAndMachine];
    DWORD got = 0;
    WORD machine = 0;
    if (ReadFile(file, dos, sizeof dos, &got, nullptr) && got == sizeof dos && IsDosHeader(dos)) {
        OVERLAPPED at = {};
        // The offset goes through OVERLAPPED, so the read starts there without a seek. A file that
        // ends within six bytes of it gives got below 6 and machine 0.
        at.Offset = Get32(dos + kNewHeaderOffset);
        if (ReadFile(file, signature, sizeof signature, &got, &at) && got == sizeof signature)
            machine = MachineAfterSignature(signature);
    }
    // Reached on every path once the file is open, so the handle never outlives the call.
    CloseHandle(file);
    return machine;
}

const wchar_t* MachineKeyword(WORD machine)
{
    const KnownMachine* known = Known(machine);
    return known ? known->keyword : nullptr;
}

const wchar_t* MachineDisplayName(WORD machine)
{
    const KnownMachine* known = Known(machine);
    return known ? known->display : nullptr;
}

WORD MachineFromKeyword(const wchar_t* keyword)
{
    for (const KnownMachine& known : kKnownMachines) {
        int i = 0;
        // Only the input is lowered, so matching depends on the table's keywords being lowercase.
        while (known.keyword[i] && AsciiLower(keyword[i]) == known.keyword[i])
            ++i;
        // Both strings must end together, so "x64x" or "x6" matches nothing.
        if (!known.keyword[i] && !keyword[i])
            return known.machine;
    }
    return 0;
}
