#pragma once
// The texts the installer shows when an install run cannot do what the user
// asked. Each names the item, the place and the system's reason on its first
// line, then says what the user can do. Every text is written into a caller's
// buffer of `size` characters, always terminated and never overrun.
#include <windows.h>

// The system's text for an error code, without its line break; a code the
// system has no text for gives "System error <code>.".
void SystemReason(unsigned long systemError, wchar_t* out, int size);

// A carried file could not be written into the folder. A file held open by
// another program (ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION) is most
// likely the plug-in in a running image editor: the text asks to close the
// editor and press the begin button again; a read-only earlier file (access
// denied, and the file in the folder has the attribute) is named as such; a
// damaged installer (kDamagedPayload) gets one sentence that says so and asks
// for a new download; any other reason asks for another folder.
void DescribeInstallFailure(const wchar_t* item, const wchar_t* folder, unsigned long systemError, wchar_t* out,
                            int size);

// The chosen folder could be neither entered nor created.
void DescribeFolderFailure(const wchar_t* folder, unsigned long systemError, wchar_t* out, int size);

// A preset collection could not be stored in the registry. No other folder
// can help with that: the text says that the plug-in files were installed.
void DescribePresetFailure(const wchar_t* item, const wchar_t* key, unsigned long systemError, wchar_t* out,
                           int size);
