#include "skin/text_colours.h"

namespace {

COLORREF Colours[TextRoleCount] = {RGB(0, 0, 255), RGB(128, 0, 128), 0, 0, 0, 0};

} // namespace

COLORREF TextColour(TextRole role) { return Colours[static_cast<int>(role)]; }

void SetTextColour(TextRole role, COLORREF colour) { Colours[static_cast<int>(role)] = colour & 0xFFFFFF; }
