#pragma once
// COM on the window's thread, for the shell's folder browser and for screen
// readers, as long as the window runs: a single-threaded apartment entered
// when made and left when destroyed, if it was entered. ole32.dll is loaded
// only here, so that a run without a window (an unattended install) does not
// load it and all it brings with it.
#include <windows.h>

class ComApartment {
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool entered_ = false;
};

// CoTaskMemFree, for memory that the shell hands out.
void FreeShellMemory(void* block);
