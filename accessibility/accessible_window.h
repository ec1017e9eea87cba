#pragma once
// A window whose controls are not windows of their own (they are drawn on
// it) made readable for screen readers through Active Accessibility: its
// client area answers WM_GETOBJECT with one object, and every control, text
// and line on it is a simple element of that object, numbered from 1. The
// owner describes the elements whenever asked, so a reader always hears the
// state of the moment.
#include <windows.h>

// What a screen reader may learn about one element.
struct AccessibleElement {
    long role;                   // ROLE_SYSTEM_...
    long state;                  // STATE_SYSTEM_... flags
    const wchar_t* name;         // null or "": none
    const wchar_t* value;
    const wchar_t* description;
    const wchar_t* defaultAction;
    RECT area;                   // in client coordinates of the window (device pixels)
};

// The owner's answers, as a constant table of its functions (a table needs
// no start-up code and no initialised data in the program).
struct AccessibleContent {
    int elementCount;
    // Fills out for element 1..elementCount; the texts stay valid until the
    // next call.
    void (*describe)(HWND window, long element, AccessibleElement* out);
    // What a click on the element does; false when it has no action now.
    bool (*doDefaultAction)(HWND window, long element);
    // Gives the element the keyboard focus; false when it cannot take it.
    bool (*takeFocus)(HWND window, long element);
    // The element with the keyboard focus: 0 when the window itself has it,
    // -1 when the focus is outside the window.
    long (*focusedElement)(HWND window);
};

// The answer to WM_GETOBJECT: for the client area the object that presents
// content; 0 for any other object, which the caller leaves to the system.
LRESULT AnswerGetObject(HWND window, WPARAM wParam, LPARAM lParam, const AccessibleContent& content);

// For WM_DESTROY: the object stops answering (readers that still hold it get
// "disconnected") and asks content nothing more.
void DetachAccessibleObject();
