#pragma once
// Plug-in folders derived from the command that starts an editor, and from
// the settings file that one editor keeps next to its program.
#include <windows.h>

// Reads the REG_SZ value `valueName` ("" for the default value) of the key
// `keyPath` below `root` into `buffer` (256 characters are offered to the
// platform). The buffer is emptied for any other type. Returns the platform's
// result of the read; a string that does not fit gives ERROR_MORE_DATA. When
// the key cannot be opened, returns that error and leaves the buffer alone.
// Sizes count UTF-16 units; `view` is 0 or KEY_WOW64_64KEY.
LONG ReadStringValue(HKEY root, const wchar_t* keyPath, const wchar_t* valueName, wchar_t* buffer,
                     REGSAM view = 0);

// Reads the default value of <keyPath>\<subKeyPath> as a command line and
// returns `result` (kFolderTextSize characters) holding the folder of its
// program, e.g. D:\Apps\Editor\ for "D:\Apps\Editor\editor.exe" "%1".
// Returns nullptr, with `result` untouched, when no drive path comes out.
wchar_t* ReadCommandFolder(HKEY root, const wchar_t* keyPath, const wchar_t* subKeyPath, wchar_t* result,
                           REGSAM view = 0);

// Looks in the settings file for the first stored path (byte 0x80, length
// byte, "X:\...", zero byte) whose length byte matches and hands it to
// AddCandidate. The file holds its paths in the system's ANSI code page: it is
// scanned as bytes and only the path found is converted. Any file content is
// safe; a missing file adds nothing.
void ScanPainterSettings(const wchar_t* settingsPath);
