#pragma once
// The installer's one window: a modal dialog with a selection screen (folder
// list, component, begin and exit buttons) and a completion screen (finish
// button). All of its state is process-wide and exists once.
#include <windows.h>

#include "app/window/layout.h"
#include "profile/maker_profile.h"
#include "skin/skin_control.h"
#include "skin/skin_surface.h"

// Dialog items of the template "MAIN".
constexpr int FolderListId = 1033;
constexpr int HiddenButtonId = 1034;

// Slots of the ControlTable.
constexpr int ControlTableSize = 20;
constexpr int ExitSlot = 0;
constexpr int BeginSlot = 1;
constexpr int FinishSlot = 2;
constexpr int WebLinkSlot = 3;
constexpr int CornerSlot = 4;
constexpr int FirstComponentSlot = 5;
constexpr int LastComponentSlot = 18;

// Commands that the controls post with SkinNotify.
constexpr WPARAM ExitCommand = 2;         // exit and finish buttons
constexpr WPARAM HelpCommand = 215;       // sent by the dialog itself on WM_HELP; does nothing
constexpr WPARAM BeginCommand = 219;      // begin button
constexpr WPARAM WebLinkCommand = 1029;   // web link
constexpr WPARAM ComponentCommand = 2000; // component selector, after each completed change

// Set by the entry before the dialog runs.
extern HINSTANCE ModuleInstance;
// The maker's texts, read from the module by the entry before anything else.
extern MakerProfile Profile;
extern SkinContext InstallerSkin;
extern SkinSurface* Surface;

// Non-owning: the controls belong to InstallerSkin's control list.
extern SkinControl* ControlTable[ControlTableSize];
extern int installDone;         // 1 on the completion screen
extern int candidateCount;      // discovered folders in the folder list
extern int browsedEntryPresent; // 1 while a browsed folder stands at index candidateCount
extern wchar_t PathBuffer[400];    // shared work buffer of discovery, list filling and the browser
extern wchar_t InstallFolder[400]; // the folder of the last install run
extern InstallerLayout Layout;     // from the background's size, at 100 %

// The text over the folder list: the maker's prompt, or while the list holds
// only the browse entry (no editor found, no folder browsed to) the
// program's own request for the plug-in folder.
const wchar_t* ShownPrompt();

INT_PTR CALLBACK InstallerDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

