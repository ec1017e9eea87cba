#include "skin/text_colours.h"

namespace {

constexpr int RoleCount = static_cast<int>(TextRole::FocusHalo) + 1;

// The system colour of each role in high contrast, in TextRole's order.
constexpr unsigned char HighContrastIndex[RoleCount] = {
    COLOR_HOTLIGHT,   COLOR_HOTLIGHT,   COLOR_WINDOWTEXT, COLOR_WINDOWTEXT,
    COLOR_WINDOWTEXT, COLOR_WINDOWTEXT, COLOR_HIGHLIGHT,  COLOR_HIGHLIGHTTEXT,
};
const COLORREF Defaults[RoleCount] = {RGB(0, 0, 255), RGB(128, 0, 128), 0, 0, 0, 0, 0, RGB(255, 255, 255)};
// Set colours carry this bit above the colour. The table starts out zero, so
// that it costs the installer no initialised data of its own.
constexpr COLORREF SetBit = 0x1000000;
COLORREF Colours[TextRoleCount];

bool HighContrastOn()
{
    HIGHCONTRASTW state = {};
    state.cbSize = sizeof state;
    return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof state, &state, 0) &&
           (state.dwFlags & HCF_HIGHCONTRASTON);
}

} // namespace

bool HighContrastColour(TextRole role, COLORREF* colour)
{
    if (!HighContrastOn())
        return false;
    *colour = GetSysColor(HighContrastIndex[static_cast<int>(role)]);
    return true;
}

COLORREF TextColour(TextRole role)
{
    COLORREF colour;
    if (HighContrastColour(role, &colour))
        return colour;
    const int i = static_cast<int>(role);
    colour = i < TextRoleCount ? Colours[i] : 0;
    return colour & SetBit ? colour & 0xFFFFFF : Defaults[i];
}

void SetTextColour(TextRole role, COLORREF colour)
{
    const int i = static_cast<int>(role);
    if (i < TextRoleCount)
        Colours[i] = (colour & 0xFFFFFF) | SetBit;
}

void PrepareText(HDC dc, TextRole role)
{
    SetTextColor(dc, TextColour(role));
    if (HighContrastOn()) {
        SetBkMode(dc, OPAQUE);
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    } else {
        SetBkMode(dc, TRANSPARENT);
    }
}
