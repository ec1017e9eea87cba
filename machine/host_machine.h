#pragma once
// The Windows the installer runs on: its own machine type and its program
// files folders, the last two kinds of evidence for an editor's machine type.
#include <windows.h>

// Room for a path the judgement works with: a folder text (399 characters)
// and a program's name within it.
constexpr int kMachinePathSize = 660;

struct HostMachine {
    // IMAGE_FILE_MACHINE_* of the running Windows: what a 64-bit program runs
    // as, not this 32-bit process (x64 Windows: x64; ARM64 Windows: ARM64).
    WORD native;
    // The program files folder of the native programs, without a trailing
    // backslash; empty when the system names none.
    wchar_t programFiles[kMachinePathSize];
    // The program files folder of 32-bit programs on 64-bit Windows; empty on
    // 32-bit Windows.
    wchar_t programFilesX86[kMachinePathSize];
};

// The machine type of the running Windows: IsWow64Process2 where the system
// has it (looked up at run time; Windows 10 1709 and later), else the
// processor that GetNativeSystemInfo names.
WORD NativeMachine();

// Fills `out` from the running system: the native machine, and both program
// files folders as the machine's 64-bit registry view names them
// (HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion, ProgramFilesDir and
// "ProgramFilesDir (x86)"). Any value the system does not give stays empty.
void ReadHostMachine(HostMachine* out);
