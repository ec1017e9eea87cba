#pragma once
// SHA-256 of a file's bytes with Windows' own hashing (CNG).
#include <windows.h>

constexpr int kSha256Size = 32;

// Reads the whole file through `file` (opened with read access) from its
// first byte, wherever its file pointer stands, and gives the number of
// bytes read and their SHA-256. Returns ERROR_SUCCESS or the reason.
DWORD HashFile(HANDLE file, ULONGLONG* size, BYTE digest[kSha256Size]);
