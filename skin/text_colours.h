#pragma once
// The colour of every text the skin and its window's owner draw, by the
// text's role. The one place that chooses a text's colour: drawing code asks
// TextColour and never picks a colour itself, so that a different choice
// (a maker's colours, the system's colours) changes every text at once.
#include <windows.h>

enum class TextRole : int {
    Link,        // the web link's caption
    VisitedLink, // the same once it has been pressed
    Prompt,      // the window owner's text over the folder list
    Caption,     // a selector's caption beside its frame
    Completion,  // the window owner's lines on the completion screen
    Status,      // the status line
};
constexpr int TextRoleCount = 6;

// Link blue, visited purple, everything else black until the owner sets it.
COLORREF TextColour(TextRole role);
void SetTextColour(TextRole role, COLORREF colour);
