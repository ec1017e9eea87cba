#pragma once
// The parts of the installer window that the keyboard and screen readers
// reach. The skinned controls are no windows, so the window keeps their
// keyboard focus itself (the skin marks it) and describes them, its texts and
// its status line to screen readers as the elements of its client area.
#include <windows.h>

// Numbered as screen readers see them, in the order of the window.
enum WindowElement : long {
    PromptElement = 1,  // the text above the folder list
    FolderListElement,
    ComponentElement,   // the component's check box
    WebLinkElement,
    InstallElement,
    CancelElement,
    FinishElement,
    CompletionElement,  // the completion lines, as one text
    StatusElement,      // the status line
    WindowElementCount = StatusElement,
};

// Tab (previous false) and Shift+Tab: the focus goes to the next element of
// the folder list, check box, link, Install, Cancel (link and Finish on the
// completion screen) that the screen shows, and is marked from now on.
void MoveKeyboardFocus(HWND window, bool previous);
// Gives the element the keyboard focus; false when it cannot take it now.
bool FocusElement(HWND window, long element);
// The element with the keyboard focus; 0 for the window with none of them,
// -1 when the focus is outside the window.
long FocusedElement(HWND window);
// Space, or Enter where EnterActivatesFocus: what a click on the control
// with the focus does.
void ActivateFocused();
// True while a button or the link has the focus: Enter is then theirs, as
// for a focused push button, and not the window's Install.
bool EnterActivatesFocus();
// The folder list got (true) or lost the focus, by keyboard, mouse or system.
void OnFolderListFocus(HWND window, bool got);
// After the install: the focus on the Finish button, marked only if the
// keyboard is in use, and screen readers told that the window changed.
void FocusFinishButton(HWND window);

// The answer to WM_GETOBJECT (0: left to the system).
LRESULT AnswerInstallerGetObject(HWND window, WPARAM wParam, LPARAM lParam);
