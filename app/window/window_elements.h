#pragma once
// The parts of the skinned window that the keyboard and screen readers
// reach, for the installer's window and the uninstaller's alike (the same
// dialog, the same ControlTable slots, one of them per process). The skinned
// controls are no windows, so the window keeps their keyboard focus itself
// (the skin marks it) and describes them, its texts and its status line to
// screen readers as the elements of its client area. The window's size at
// the monitor's DPI, and the start of its set-up, are kept here too.
#include <windows.h>

// The installer's elements, in the order of the window.
enum WindowElement : long {
    PromptElement = 1,  // the text above the folder list
    FolderListElement,
    ComponentElement,   // the component's check box
    WebLinkElement,
    InstallElement,     // the begin button: Install, or the uninstaller's Remove
    CancelElement,
    FinishElement,
    CompletionElement,  // the completion lines, as one text
    StatusElement,      // the status line
    WindowElementCount = StatusElement,
};

// What differs between the two windows; each dialog points WindowWords at
// its own when it sets itself up (WM_INITDIALOG).
struct ElementWords {
    // The elements that screen readers see, numbered from 1 in this order.
    const WindowElement* elements;
    int count;
    UINT beginName;                 // program text: the begin button's name
    const wchar_t* (*prompt)();     // the text over the folder list now
    // Line 0, 1 or 2 of the three that stand where the completion lines do;
    // *shown tells whether the screen shows them now.
    const wchar_t* (*completionLine)(int line, bool* shown);
};
extern const ElementWords* WindowWords;

// A screen reader's number of the element (0 when this window has none).
long ChildOf(long element);
// Tells screen readers of an event of the element (NotifyWinEvent).
void AnnounceElement(HWND window, DWORD event, long element);

// Tab (previous false) and Shift+Tab: the focus goes to the next element of
// the folder list, check box, link, begin button, Cancel (link and Finish on
// the completion screen) that the screen shows, and is marked from now on.
void MoveKeyboardFocus(HWND window, bool previous);
// Space, or Enter where EnterActivatesFocus: what a click on the control
// with the focus does.
void ActivateFocused();
// True while a button or the link has the focus: Enter is then theirs, as
// for a focused push button, and not the window's begin button.
bool EnterActivatesFocus();
// After the install or removal: the focus on the Finish button, marked only
// if the keyboard is in use, and screen readers told that the window changed.
void FocusFinishButton(HWND window);
// The folder list's notifications that both windows answer alike: the
// focus mark follows the list, a choice with the mouse leaves it, screen
// readers hear of a new choice.
void OnFolderListNotification(HWND window, int code);

// The start of both windows' WM_INITDIALOG: WindowWords pointed at words,
// the skin attached at the window's DPI with the maker's text colours, the
// program's fonts and the layout from the background's size; then
// makeControls, while the controls' bitmaps can still be made against the
// window's DC. False when the background or makeControls failed; the dialog
// then ends with -1.
bool StartSkinnedWindow(HWND window, const ElementWords& words, bool (*makeControls)(HWND window));
// Its end, once the window has its content: the title, the folder list in
// its place, and the client area exactly the background's size at the
// window's DPI, in the middle of its monitor.
void FinishSkinnedWindow(HWND window, const wchar_t* title);

// Runs a window of the skin, the dialog "main" with that procedure, to its
// end: the packed pictures as the skin's source, COM on the thread for the
// shell's folder browser and screen readers, the surface made before and
// destroyed after. A dialog ends only with 0; anything else means that it
// could not be created or set up, and a bare "E" box says so. Without a
// surface it is not started at all.
void RunSkinnedDialog(HINSTANCE instance, DLGPROC procedure);

// The window's DPI: its monitor's (Windows 10 and later), else the system's.
int WindowDpi(HWND window, HDC dc);
// The folder list where the screen has it (below the window, out of sight,
// on the completion screen), at the current DPI.
void PlaceFolderList(HWND window);
// Makes the client area exactly the background's size at the current DPI,
// its top-left corner at (left, top) or, with centre, in the middle of the
// monitor's work area.
void FitWindow(HWND window, int left, int top, bool centre);

// The messages of the keyboard, of screen readers and of the display that
// both windows answer alike (Tab, Space and Enter, the focus, WM_GETOBJECT,
// a change of the system colours or of the DPI, the window's end). True when
// the message is handled here; *result is then the dialog procedure's answer.
bool HandleAccessMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, INT_PTR* result);
// A dialog procedure's answer to a message whose result is not its return value.
INT_PTR Handled(HWND window, LRESULT result);
