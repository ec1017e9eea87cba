#include "skin/text_colours.h"

#include "skin/skin_surface.h"

namespace {

// The system colour of each role in high contrast, in TextRole's order.
constexpr unsigned char HighContrastIndex[] = {
    COLOR_WINDOWTEXT, COLOR_WINDOWTEXT, COLOR_WINDOWTEXT, COLOR_HOTLIGHT,
    COLOR_HOTLIGHT,   COLOR_WINDOWTEXT, COLOR_HIGHLIGHT,  COLOR_HIGHLIGHTTEXT,
};
static_assert(sizeof HighContrastIndex == static_cast<int>(TextRole::FocusHalo) + 1, "one colour per role");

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
    switch (role) {
    case TextRole::Link:
        return 0xFF0000;
    case TextRole::VisitedLink:
        return 0x800080;
    case TextRole::Status:
        return StatusTextColour;
    case TextRole::FocusHalo:
        return 0xFFFFFF;
    default:
        return 0;
    }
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
