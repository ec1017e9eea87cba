#include "skin/text_colours.h"

namespace {

const COLORREF Defaults[TextRoleCount] = {RGB(0, 0, 255), RGB(128, 0, 128), 0, 0, 0, 0};
// Set colours carry this bit above the colour. The table starts out zero, so
// that it costs the installer no initialised data of its own.
constexpr COLORREF SetBit = 0x1000000;
COLORREF Colours[TextRoleCount];

} // namespace

COLORREF TextColour(TextRole role)
{
    const COLORREF colour = Colours[static_cast<int>(role)];
    return colour & SetBit ? colour & 0xFFFFFF : Defaults[static_cast<int>(role)];
}

void SetTextColour(TextRole role, COLORREF colour) { Colours[static_cast<int>(role)] = (colour & 0xFFFFFF) | SetBit; }
