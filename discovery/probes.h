#pragma once
// Plug-in folders derived from the command that starts an editor, and from
// the settings file that one editor keeps next to its program.
#include <windows.h>

#include "discovery/folder_lists.h"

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
// With `program` (kFolderTextSize characters), the program's own path goes
// there too (CommandProgram), or an empty text.
wchar_t* ReadCommandFolder(HKEY root, const wchar_t* keyPath, const wchar_t* subKeyPath, wchar_t* result,
                           REGSAM view = 0, wchar_t* program = nullptr);

// The program that a command line starts, into `program` (kFolderTextSize
// characters): the text in its first pair of quotes, or else up to the first
// ".exe" that ends the text or is followed by a blank, or else the whole
// text. "D:\Apps\Editor\editor.exe" "%1" -> D:\Apps\Editor\editor.exe.
// Returns false, with `program` empty, when that is no drive path.
bool CommandProgram(const wchar_t* command, wchar_t* program);

// Looks in the settings file for the first stored path (byte 0x80, length
// byte, "X:\...", zero byte) whose length byte matches and hands it to
// AddCandidate. The file holds its paths in the system's ANSI code page: it is
// scanned as bytes and only the path found is converted. Any file content is
// safe; a missing file adds nothing. `evidence` goes with the folder.
void ScanPainterSettings(const wchar_t* settingsPath, const FolderEvidence* evidence = nullptr);
