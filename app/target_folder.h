#pragma once
// The folder an install run writes into.
#include <windows.h>

// Enters the folder or, when that fails, creates it; creation makes only its
// last level, as the install has always done. Returns ERROR_SUCCESS or the
// system's reason: the failed entry's when something that is not a folder
// stands in its place (creation would only say "already exists").
// *created, when given, tells whether this call made the folder.
DWORD EnterOrCreateFolder(const wchar_t* folder, bool* created = nullptr);
