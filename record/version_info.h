#pragma once
// Version resources (VS_VERSIONINFO): the FileVersion of a program file,
// read straight from its bytes, and the texts of the program's own.
#include <windows.h>

// The file version of the program file (EXE or DLL, 32 or 64 bit) open in
// `file` (read access): the four numbers of its version resource's fixed
// part, the first in the high 16 bits. False when the file has no version
// resource, or is no program file whose resources can be read.
bool ReadFileVersion(HANDLE file, ULONGLONG* version);

// The file version in the fixed part of a VS_VERSIONINFO block; false when
// the block has none.
bool FixedFileVersion(const BYTE* block, DWORD size, ULONGLONG* version);

// The text of `key` (e.g. L"ProductName") in the first string table of a
// VS_VERSIONINFO block, into out (size characters, always terminated; empty
// when missing). False when the block has no such text.
bool VersionText(const BYTE* block, DWORD size, const wchar_t* key, wchar_t* out, int outSize);

// "1.2.0.0": the four numbers of a file version, into out (at least 24 characters).
void FormatVersion(ULONGLONG version, wchar_t* out);
