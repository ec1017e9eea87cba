/*
 * Shows one frame of a strip image, or one cell of a grid, chosen by value, and steps the value
 * with the mouse or Activate. Frames are composed in the context's back buffer (memoryDc) and
 * blitted to the given DC, and the caption is written onto that DC afterwards. A cycling selector
 * acts as a check box: a press moves it to an odd, pressed value, and the release moves it on to
 * the next even value and posts the command. Passive selectors only store a value.
 */
#include "skin/skin_selector.h"

#include <new>

#include "skin/gdi_guards.h"
#include "skin/text_colours.h"

namespace {

// Side of the frame of a selector whose strip image could not be made.
constexpr int StriplessFrame = 26;

int MouseX(LPARAM lParam) { return static_cast<int>(static_cast<uint32_t>(lParam) & 0xFFFF); }
int MouseY(LPARAM lParam) { return static_cast<int>(static_cast<uint32_t>(lParam) >> 16); }

void Notify(HWND window, int32_t command)
{
    if (command != 0)
        PostMessageW(window, SkinNotify, static_cast<WPARAM>(command), 0);
}

} // namespace

SkinSelector::SkinSelector(SkinContext& context, const RECT& position, uint32_t stripId, uint32_t captionOffset,
                           const wchar_t* caption, int32_t minimum, int32_t maximumArgument, const wchar_t* helpText,
                           int32_t command, uint32_t style, const wchar_t* key)
    : SkinControl(context, helpText), value(0), bounds(), eraseRect(), style(style), strip(nullptr), minimum(0),
      maximum(0), key(), cycling(0), captionDx(0), captionDy(0), caption()
{
    skin_detail::CopyText(this->key, key);
    // A passive selector keeps only its key: it has no strip and no bounds, and its value is 0.
    if (style & StylePassive)
        return;
    bounds = position;
    strip = new (std::nothrow) SkinImage(context.instance, context.currentDc, stripId);
    // Here position.right and .bottom are read as a width and a height, while the frame size below
    // comes from the strip.
    eraseRect = {position.left, position.top, position.left + position.right, position.top + position.bottom};
    int w = StriplessFrame;
    int h = StriplessFrame;
    // A strip frame is square, with the strip height on each side, or twice as wide with
    // StyleDoubleWidth; a grid keeps the 26-pixel frame and applies only that doubling.
    if (strip && !(style & StyleGrid)) {
        h = strip->height;
        w = (style & StyleDoubleWidth) ? 2 * strip->height : strip->height;
    } else if (strip && (style & StyleDoubleWidth)) {
        w = 2 * strip->height;
    }
    bounds.right = position.left + w;
    bounds.bottom = position.top + h;
    this->minimum = minimum;
    this->command = command;
    // A maximum of 0 or below makes a cycling selector whose maximum is the negation: -3 gives
    // maximum 3.
    if (maximumArgument > 0) {
        maximum = maximumArgument;
        cycling = 0;
    } else {
        maximum = -maximumArgument;
        cycling = 1;
    }
    value = minimum;
    // Both halves are biased by 0x8000, so 0x80058003 gives captionDx 5 and captionDy 3; the
    // caption is drawn captionDy above the top.
    captionDy = static_cast<int32_t>(captionOffset & 0xFFFF) - 0x8000;
    captionDx = static_cast<int32_t>(captionOffset >> 16) - 0x8000;
    skin_detail::CopyText(this->caption, caption);
}

SkinSelector::~SkinSelector()
{
    if (strip) {
        strip->Release();
        delete strip;
    }
}

RECT SkinSelector::Area() { return bounds; }

void SkinSelector::Activate()
{
    if (style & (StylePassive | StyleGrid))
        return;
    // A check box steps from its resting value (even) to the next one.
    value = cycling ? (value & ~1) + 2 : value + 1;
    Wrap();
    Redraw();
    Notify(context->window, command);
}

// A value past maximum returns to minimum, and a value below 0 goes to maximum: with 0..3, 4
// becomes 0 and -1 becomes 3.
void SkinSelector::Wrap()
{
    if (value > maximum)
        value = minimum;
    if (value < 0)
        value = maximum;
}

// Counted from minimum; SetValue takes a value the same way and clamps it, so SetValue(5) with
// range 2..4 stores 4.
int SkinSelector::GetValue()
{
    return (style & StylePassive) ? value : value - minimum;
}

void SkinSelector::SetValue(int32_t v)
{
    if (style & StylePassive) {
        value = v;
        return;
    }
    value = v + minimum;
    if (value < minimum)
        value = minimum;
    if (value > maximum)
        value = maximum;
}

void SkinSelector::Draw(HDC dc)
{
    if (style & StylePassive)
        return;
    SkinContext& c = *context;
    if (!visible) {
        if (c.background)
            c.background->Tile(dc, eraseRect.left, eraseRect.top, eraseRect.right, eraseRect.bottom);
        return;
    }
    if (!strip) {
        // Without its strip the selector still shows its value, as a number.
        if (c.background)
            c.background->Tile(dc, bounds.left, bounds.top, bounds.right, bounds.bottom);
        wchar_t number[16];
        // At least two digits, so 7 shows as 07.
        wsprintfW(number, L"%0.2i", value);
        PrepareText(dc, TextRole::Caption);
        TextAt(dc, bounds.left + captionDx, bounds.top - captionDy, number);
        return;
    }
    if (style & StyleGrid) {
        // Cells run four to a row: value 6 is column 2, row 1, read from (2 × GridCellSize,
        // GridCellSize).
        const int col = value % 4;
        const int row = value / 4;
        if (style & StyleTransposed)
            strip->CopyBlockTransposed(c.memoryDc, bounds.left, bounds.top, bounds.right, bounds.bottom,
                                       GridCellSize * col, GridCellSize * row);
        else
            strip->CopyBlock(c.memoryDc, bounds.left, bounds.top, bounds.right, bounds.bottom, GridCellSize * col,
                             GridCellSize * row);
        BlitRect(dc, c.memoryDc, bounds);
        return;
    }
    const int h = strip->height;
    // Frame value covers columns value × h up to value × h + h, so with h 20, value 3 reads
    // columns 60 to 79; at double width each frame covers 2h columns.
    int first = value * h;
    int end = first + h;
    if (style & StyleDoubleWidth) {
        first = 2 * value * h;
        end = first + 2 * h;
    }
    // A frame outside the strip would read pixels the strip does not have.
    if (first < 0 || end > strip->width)
        return;
    if (style & StyleTransposed) {
        strip->CopyColumnsTransposed(c.memoryDc, first, bounds.left, end, bounds.top);
    } else if (style & StyleOverBackground) {
        // The background goes under the frame first, so the white pixels that the copy leaves out
        // show the background instead of the previous frame.
        if (c.background)
            c.background->Tile(c.memoryDc, bounds.left, bounds.top, bounds.right, bounds.bottom);
        strip->CopyColumnsSkipWhite(c.memoryDc, first, bounds.left, end, bounds.top);
    } else {
        strip->CopyColumns(c.memoryDc, first, bounds.left, end, bounds.top);
    }
    BlitRect(dc, c.memoryDc, bounds);
    PrepareText(dc, TextRole::Caption);
    TextAt(dc, bounds.left + captionDx, bounds.top - captionDy, caption);
}

int SkinSelector::OnMouse(HWND window, UINT message, WPARAM, LPARAM lParam)
{
    if (style & StylePassive)
        return 0;
    const int x = MouseX(lParam);
    const int y = MouseY(lParam);
    const bool on = bounds.left <= x && x <= bounds.right && bounds.top <= y && y <= bounds.bottom;
    const UINT code = message & 0xFFFF;
    if (!on) {
        if (code == WM_MOUSEMOVE)
            ShowStatus(0);
        // Leaving while a check box is pressed (odd) drops it back to its resting value without
        // posting anything.
        if (cycling == 1 && (value & 1)) {
            value -= 1;
            Draw(context->currentDc);
        }
        return 0;
    }
    const bool grid = (style & StyleGrid) != 0;
    switch (code) {
    case WM_MOUSEMOVE:
        ShowStatus(1);
        return 0;
    case WM_LBUTTONDOWN:
        if (grid)
            return SelectorPicker::Run(*this, window);
        value += 1;
        Wrap();
        Draw(context->currentDc);
        // A cycling selector now holds an odd, pressed value and posts only on release.
        if (!cycling)
            Notify(window, command);
        return 1;
    case WM_RBUTTONDOWN:
        if (grid) {
            // A selector without a command posts nothing, not command + 1.
            if (command != 0)
                PostMessageW(window, SkinNotify, static_cast<WPARAM>(command + 1), 0);
            return 0;
        }
        value -= 1;
        Wrap();
        Draw(context->currentDc);
        if (!cycling)
            Notify(window, command);
        return 1;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        // On release of a pressed check box, left moves on to the next even value and right goes
        // back to the previous one: a left press on 0 gives 1, and the release gives 2 and posts.
        if (!grid && cycling == 1 && (value & 1)) {
            value += (code == WM_LBUTTONUP) ? 1 : -1;
            Wrap();
            Draw(context->currentDc);
            Notify(window, command);
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}
