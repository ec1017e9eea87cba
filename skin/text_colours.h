#pragma once
// The colours the skin draws its texts and its focus mark in, chosen by role
// in one place. Windows' high-contrast mode comes first: while it is on, every
// role takes a system colour and a text gets the system's window colour
// behind it, so that it stays readable on any art (the art itself stays).
#include <windows.h>

enum class TextRole {
    Prompt,      // the window owner's text above the folder list
    Completion,  // the owner's lines on the completion screen
    Caption,     // a selector's or a button's caption
    Link,
    VisitedLink,
    Status,      // the status line
    FocusMark,   // the dots of the keyboard focus mark...
    FocusHalo,   // ...and the dots between them
};

// True while Windows' high-contrast mode is on, with the system colour for
// the role.
bool HighContrastColour(TextRole role, COLORREF* colour);

// The colour of a role: the high-contrast colour while that mode is on, else
// the skin's own (link blue, visited purple, the status line's
// StatusTextColour, a white halo, black for the rest).
COLORREF TextColour(TextRole role);

// Makes dc write texts of the role: in its colour, with nothing behind the
// letters, or in high contrast with the system's window colour behind them.
void PrepareText(HDC dc, TextRole role);
