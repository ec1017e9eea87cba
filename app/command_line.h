#pragma once
// The installer's command line, in the forms administrators know from the
// established installer builders:
//   /S           no window: install unattended and report by exit code
//   /LOG=file    write a UTF-8 log of the run; the file name may be quoted,
//                as "/LOG=C:\My Logs\x.log" or /LOG="C:\My Logs\x.log"
//   /MACHINE=t   the machine type of the folder's image editor (x86, x64 or
//                arm64, any case) instead of the installer's own judgement;
//                the elevated copy gets the window run's judgement this way
//   /D=folder    the target folder; last, it takes the rest of the line as it
//                stands, spaces included, never quoted
//   /FORCE       replace a newer version of a plug-in file in the folder
//   /LANG=tag    the language of the texts instead of the user's, as
//                Windows names languages: /LANG=de, /LANG=pt-BR
//   /?           show the usage
//   /LOGHANDLE=pid:handle  (the elevated copy only) write the log through
//                the handle of that process, which must be this one's
//                parent: an elevated copy never opens a path the user's
//                process chose
// Switch names are matched in any case. Quotes group text with spaces into
// one argument and are dropped; a backslash has no special meaning, so
// "C:\Logs\" stays as written.
#include <windows.h>

#include "discovery/path_text.h"

// Room for the /LOG= file name, terminator included.
constexpr int LogPathSize = 400;
// Room for the first argument that was not understood, shown in the message.
constexpr int BadArgumentSize = 80;
// Room for the /LANG= tag, terminator included (as long as Windows' own).
constexpr int LanguageTagSize = LOCALE_NAME_MAX_LENGTH;

struct CommandLine {
    int silent;    // /S was given
    int usage;     // /? was given
    int force;     // /FORCE was given
    int bad;       // something was not understood; badArgument names it
    // /D= as given, without a backslash added; empty when not given. Always
    // a drive path "X:\..." or a network path "\\server\share...".
    wchar_t folder[kFolderTextSize];
    wchar_t logFile[LogPathSize]; // empty when not given
    wchar_t language[LanguageTagSize]; // /LANG= as given; empty when not given
    WORD machine; // /MACHINE= as an IMAGE_FILE_MACHINE_* value; 0 when not given
    // /LOGHANDLE=: the process whose handle to write the log through, and
    // that handle's value; both 0 when not given.
    unsigned long logProcess;
    unsigned long logHandle;
    wchar_t badArgument[BadArgumentSize]; // cut to fit; for the message only
    // /REMOVE-UNINSTALLER=<handle>: the uninstaller's copy that deletes the
    // uninstaller whose process the inherited handle is; 0 when not given.
    unsigned long removeUninstaller;
};

// Parses a whole command line as GetCommandLineW gives it, program name
// first. Fills every field of *out. Returns false when something was not
// understood (out->bad is then 1): an unknown argument, /D= or /LOG= without
// a value, a /D= folder that is no drive or network path (the \\?\ and
// \\.\ forms are neither), names a device (CON, NUL, COM1, ... in any
// component, with or without an extension), holds a quote or leaves no room
// for its backslash (more than kFolderTextSize - 2 characters), a /LOG= name
// longer than LogPathSize - 1, a /LOGHANDLE= that is not two numbers, a
// /LANG= that is no tag (letters, digits and '-' only, starting with a
// letter, at most LanguageTagSize - 1 of them), a /MACHINE= type other than
// x86, x64 and arm64, or an open quote. A tag of a language the installer
// has no texts in is no error: the texts then follow the usual choice
// without it.
bool ParseCommandLine(const wchar_t* commandLine, CommandLine* out);

// The usage text shown for /? and for a command line that was not
// understood (the arguments and the exit codes) is the program text
// IDS_USAGE (program_texts.h).
