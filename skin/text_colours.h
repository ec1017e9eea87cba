#pragma once
// The colour of every text the skin and its window's owner draw, and of the
// keyboard focus mark, by role. The one place that chooses a text's colour:
// drawing code asks TextColour (or PrepareText) and never picks a colour
// itself, so that a different choice changes every text at once. Windows'
// high-contrast mode comes first: while it is on, every role takes a system
// colour and a text gets the system's window colour behind it, so that it
// stays readable on any art (the art itself stays). Otherwise the owner's
// colours (a maker's, for the texts on their pictures) hold, or the skin's own.
#include <windows.h>

enum class TextRole : int {
    Link,        // the web link's caption
    VisitedLink, // the same once it has been pressed
    Prompt,      // the window owner's text over the folder list
    Caption,     // a selector's caption beside its frame
    Completion,  // the window owner's lines on the completion screen
    Status,      // the status line
    FocusMark,   // the dots of the keyboard focus mark...
    FocusHalo,   // ...and the dots between them
};
// The roles before FocusMark are texts, whose colour the owner may set.
constexpr int TextRoleCount = 6;

// True while Windows' high-contrast mode is on, with the system colour for
// the role.
bool HighContrastColour(TextRole role, COLORREF* colour);

// The colour of a role: the high-contrast colour while that mode is on, else
// the owner's, else the skin's own (link blue, visited purple, a white halo,
// black for the rest).
COLORREF TextColour(TextRole role);
// The owner's colour for a text role (the focus mark's roles keep the skin's).
void SetTextColour(TextRole role, COLORREF colour);

// Makes dc write texts of the role: in its colour, with nothing behind the
// letters, or in high contrast with the system's window colour behind them.
void PrepareText(HDC dc, TextRole role);
