/*
 * Draws a text link straight onto the paint DC and sizes it from that drawing. The constructor
 * gives bounds no width or height at the text corner, and each Draw widens them to the measured
 * text, which OnMouse hit-tests with inclusive edges. A press or Activate marks the link visited,
 * so the next Draw uses the visited colour, and then posts the command.
 */
#include "skin/skin_link.h"

#include "skin/gdi_guards.h"
#include "skin/text_colours.h"

SkinLink::SkinLink(SkinContext& context, const RECT& position, const wchar_t* caption, int32_t command,
                   const wchar_t* helpText)
    : SkinControl(context, helpText), visited(0), bounds{position.left, position.top, position.left, position.top}
{
    skin_detail::CopyText(this->caption, caption);
    this->command = command;
}

int SkinLink::OnMouse(HWND window, UINT message, WPARAM, LPARAM lParam)
{
    const int x = static_cast<int>(static_cast<uint32_t>(lParam) & 0xFFFF);
    const int y = static_cast<int>(static_cast<uint32_t>(lParam) >> 16);
    // Until the first Draw, bounds is a single point, so only the corner itself counts as on the
    // link.
    const bool on = bounds.left <= x && x <= bounds.right && bounds.top <= y && y <= bounds.bottom;
    const UINT code = message & 0xFFFF;
    if (!on) {
        if (code == WM_MOUSEMOVE)
            ShowStatus(0);
        return 0;
    }
    if (code == WM_MOUSEMOVE) {
        ShowStatus(1);
        SetCursor(HandCursor);
        return 1;
    }
    if (code == WM_LBUTTONDOWN) {
        visited = 1;
        if (command != 0)
            PostMessageW(window, SkinNotify, static_cast<WPARAM>(command), 0);
        return 1;
    }
    return 0;
}

RECT SkinLink::Area() { return bounds; }

void SkinLink::Activate()
{
    visited = 1;
    if (command != 0)
        PostMessageW(context->window, SkinNotify, static_cast<WPARAM>(command), 0);
}

void SkinLink::Draw(HDC dc)
{
    skin_detail::SelectGuard font(dc, UnderlineFont);
    PrepareText(dc, visited ? TextRole::VisitedLink : TextRole::Link);
    TextAt(dc, bounds.left, bounds.top, caption);
    // Texts drawn later on the same DC without a colour of their own expect black.
    SetTextColor(dc, 0);
    // Measured in device pixels, kept at 100 % as every position is.
    SIZE extent = {};
    GetTextExtentPoint32W(dc, caption, lstrlenW(caption), &extent);
    // Rounded up so that the 100 % box covers every device pixel of the text: 31 pixels at 144 dpi
    // give 21.
    bounds.right = bounds.left + SkinUnscaleUp(extent.cx);
    bounds.bottom = bounds.top + SkinUnscaleUp(extent.cy);
}
