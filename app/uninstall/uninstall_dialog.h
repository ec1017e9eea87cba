#pragma once
// The uninstaller's window: the installer's skinned window with the maker's
// pictures and texts, asking "Remove <product> from these folders?" over the
// list of the recorded folders, then a completion screen. What stays (a file
// changed since the install, one in use, a damaged part of the record) is
// named in a message before the completion screen; the presets of the
// sibling products stay, which the first screen says.
#include <windows.h>

#include "record/install_record.h"

// The picture of the button that starts the removal; an installer whose
// pictures lack it shows the begin button's.
constexpr WORD RemoveBitmapId = 221;

// Runs the window for the product's record of `scope` and returns the exit
// code (exit_codes.h): the removal's, or 1602 when the window was closed
// before it, or 1605 when nothing is recorded.
int RunUninstallWindow(HINSTANCE instance, InstallScope scope);
