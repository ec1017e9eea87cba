#pragma once
// The machine type a program file (a PE image: .exe, .dll, .8bf) was built
// for, read from its header. The installer reads it from editors' programs
// and from the files it carries; the packer from the maker's files.
#include <windows.h>

#include <cstddef>

// The IMAGE_FILE_MACHINE_* value of a program file whose first `size` bytes
// are given: 0x014C x86, 0x8664 x64, 0xAA64 ARM64. 0 when the bytes are no
// program file: no "MZ", no "PE\0\0" where the DOS header points, or cut
// short before the machine field.
WORD ProgramMachine(const void* bytes, size_t size);

// The same for a file on disk, of which only the two headers are read (the
// DOS header, then the six bytes where it points). 0 when the file cannot be
// read or is no program file.
WORD ProgramFileMachine(const wchar_t* path);

// The names of the machine types that builds are carried for: "x86", "x64",
// "arm64" (the maker's sub-folders and the /MACHINE= values), and for people
// "32-bit (x86)", "64-bit (x64)", "ARM64". Null for any other machine.
const wchar_t* MachineKeyword(WORD machine);
const wchar_t* MachineDisplayName(WORD machine);

// The machine a keyword names, in any case of its ASCII letters; 0 for none.
WORD MachineFromKeyword(const wchar_t* keyword);
