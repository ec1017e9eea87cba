#pragma once
// Plug-in folders derived from the command that starts an editor, and from
// the settings file that one editor keeps next to its program.
#include <windows.h>

// Reads the REG_SZ value `valueName` ("" for the default value) of the key
// `keyPath` below `root` into `buffer` (256 bytes are offered to the
// platform). The buffer is emptied for any other type. Returns the platform's
// result of the read; a string that does not fit gives ERROR_MORE_DATA. When
// the key cannot be opened, returns that error and leaves the buffer alone.
LONG ReadStringValue(HKEY root, const char* keyPath, const char* valueName, char* buffer);

// Reads the default value of <keyPath>\<subKeyPath> as a command line and
// returns `result` (kFolderTextSize characters) holding the folder of its
// program, e.g. D:\Apps\Editor\ for "D:\Apps\Editor\editor.exe" "%1".
// Returns nullptr, with `result` untouched, when no drive path comes out.
char* ReadCommandFolder(HKEY root, const char* keyPath, const char* subKeyPath, char* result);

// Looks in the settings file for the first stored path (byte 0x80, length
// byte, "X:\...", zero byte) whose length byte matches and hands it to
// AddCandidate. Any file content is safe; a missing file adds nothing.
void ScanPainterSettings(const char* settingsPath);
