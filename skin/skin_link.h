#pragma once
// A one-line underlined text link, in the link's colour and in the visited
// link's once pressed (TextColour); hand cursor while the mouse is over it; a
// left press posts SkinNotify with its command.
#include <windows.h>

#include <cstdint>

#include "skin/skin_control.h"

class SkinLink : public SkinControl {
public:
    // Only position.left and .top are used: the top-left corner of the text.
    SkinLink(SkinContext& context, const RECT& position, const wchar_t* caption, int32_t command, const wchar_t* helpText);

    int OnMouse(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    // Writes the text straight onto dc and measures it into bounds.
    void Draw(HDC dc) override;
    RECT Area() override;
    // As a left press: visited, and the command posted.
    void Activate() override;

    int32_t visited;   // 1 from the first left press
    RECT bounds;       // text corner and, after a Draw, its measured extent (edges inclusive)
    wchar_t caption[60];
};
