#include "skin/skin_selector.h"

#include <new>

#include "skin/gdi_guards.h"

namespace {

// Side of a grid cell in the strip, and of a grid selector's frame.
constexpr int CellSize = 26;
// Side of the frame of a selector whose strip image could not be made.
constexpr int StriplessFrame = 26;

// The picker's window: a bordered popup made from a dialog template without
// items, position or size (WM_INITDIALOG places it). The header is followed
// by three zero words (no menu, default class, no title) and padding to 28.
// A dialog template must start on a DWORD boundary; DLGTEMPLATE alone is
// packed to 2.
struct alignas(4) PickerTemplate {
    DLGTEMPLATE header;
    WORD menu;
    WORD windowClass;
    WORD title;
    WORD padding[2];
};
static_assert(sizeof(PickerTemplate) == 28, "the picker's template is 28 bytes");

constexpr DWORD PickerStyle = WS_POPUP | WS_BORDER | DS_MODALFRAME; // 0x80800080

int MouseX(LPARAM lParam) { return static_cast<int>(static_cast<uint32_t>(lParam) & 0xFFFF); }
int MouseY(LPARAM lParam) { return static_cast<int>(static_cast<uint32_t>(lParam) >> 16); }

void Notify(HWND window, int32_t command)
{
    if (command != 0)
        PostMessageW(window, SkinNotify, static_cast<WPARAM>(command), 0);
}

void PaintPicker(HWND picker)
{
    PAINTSTRUCT paint;
    BeginPaint(picker, &paint);
    HDC dc = GetDC(picker);
    SelectObject(dc, NormalFont);
    SetBkMode(dc, TRANSPARENT);

    SkinContext* context = SelectorPicker::pickerContext;
    SkinSelector* selector = SelectorPicker::pickerSelector;
    if (context && context->background)
        context->background->Tile(dc, paint.rcPaint.left, paint.rcPaint.top, paint.rcPaint.right,
                                  paint.rcPaint.bottom);
    if (selector) {
        for (int32_t i = 0; i <= selector->maximum; ++i) {
            const int c = i % 4;
            const int r = i / 4;
            if (selector->strip) {
                if (selector->style & StyleTransposed)
                    selector->strip->CopyBlockTransposed(dc, 44 * c + 18, 36 * r + 10, 44 * c + 44, 36 * r + 36,
                                                         CellSize * c, CellSize * r);
                else
                    selector->strip->CopyBlock(dc, 44 * c + 18, 36 * r + 10, 44 * c + 44, 36 * r + 36,
                                               CellSize * c, CellSize * r);
            }
            wchar_t number[16];
            wsprintfW(number, L"%0.2i", i + 1);
            TextOutW(dc, 44 * c + 4, 36 * r + 12, number, 2);
        }
    }
    ReleaseDC(picker, dc);
    EndPaint(picker, &paint);
}

} // namespace

SkinSelector* SelectorPicker::pickerSelector = nullptr;
SkinContext* SelectorPicker::pickerContext = nullptr;
int32_t SelectorPicker::pickerWidth = 0;
int32_t SelectorPicker::pickerHeight = 0;
uint32_t SelectorPicker::pickerClick = 0;

SkinSelector::SkinSelector(SkinContext& context, const RECT& position, uint32_t stripId, uint32_t captionOffset,
                           const wchar_t* caption, int32_t minimum, int32_t maximumArgument, const wchar_t* helpText,
                           int32_t command, uint32_t style, const wchar_t* key)
    : SkinControl(context, helpText), value(0), bounds(), eraseRect(), style(style), strip(nullptr), minimum(0),
      maximum(0), key(), cycling(0), captionDx(0), captionDy(0), caption()
{
    skin_detail::CopyText(this->key, key);
    if (style & StylePassive)
        return;
    bounds = position;
    strip = new (std::nothrow) SkinImage(context.instance, context.currentDc, stripId);
    eraseRect = {position.left, position.top, position.left + position.right, position.top + position.bottom};
    int w = StriplessFrame;
    int h = StriplessFrame;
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
    if (maximumArgument > 0) {
        maximum = maximumArgument;
        cycling = 0;
    } else {
        maximum = -maximumArgument;
        cycling = 1;
    }
    value = minimum;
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

void SkinSelector::Wrap()
{
    if (value > maximum)
        value = minimum;
    if (value < 0)
        value = maximum;
}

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
        wsprintfW(number, L"%0.2i", value);
        TextAt(dc, bounds.left + captionDx, bounds.top - captionDy, number);
        return;
    }
    if (style & StyleGrid) {
        const int col = value % 4;
        const int row = value / 4;
        if (style & StyleTransposed)
            strip->CopyBlockTransposed(c.memoryDc, bounds.left, bounds.top, bounds.right, bounds.bottom,
                                       CellSize * col, CellSize * row);
        else
            strip->CopyBlock(c.memoryDc, bounds.left, bounds.top, bounds.right, bounds.bottom, CellSize * col,
                             CellSize * row);
        BlitRect(dc, c.memoryDc, bounds);
        return;
    }
    const int h = strip->height;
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
        if (c.background)
            c.background->Tile(c.memoryDc, bounds.left, bounds.top, bounds.right, bounds.bottom);
        strip->CopyColumnsSkipWhite(c.memoryDc, first, bounds.left, end, bounds.top);
    } else {
        strip->CopyColumns(c.memoryDc, first, bounds.left, end, bounds.top);
    }
    BlitRect(dc, c.memoryDc, bounds);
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

int32_t SelectorPicker::HeightFor(int32_t maximum)
{
    return (maximum / 4) * 36 + 50;
}

int32_t SelectorPicker::CellValue(uint32_t click, int32_t maximum)
{
    const int x = static_cast<int>(click & 0xFFFF);
    const int y = static_cast<int>(click >> 16);
    const int column = (x - 9) / 44;
    const int row = (y - 5) / 36;
    const int32_t chosen = column + 4 * row;
    return chosen > maximum ? maximum : chosen;
}

int SelectorPicker::Run(SkinSelector& selector, HWND window)
{
    pickerSelector = &selector;
    pickerContext = selector.context;
    PickerTemplate dialog = {};
    dialog.header.style = PickerStyle;

    RECT client;
    GetClientRect(window, &client);
    POINT origin = {client.left, client.top};
    ClientToScreen(window, &origin);

    pickerWidth = 198;
    pickerHeight = HeightFor(selector.maximum);
    const int ax = selector.bounds.left + origin.x - 1;
    const int ay = selector.bounds.top >= pickerHeight ? selector.bounds.top + origin.y - 1
                                                       : selector.bounds.bottom + origin.y + pickerHeight;
    const LPARAM anchor = static_cast<LPARAM>(((static_cast<uint32_t>(ay) & 0xFFFF) << 16) |
                                              (static_cast<uint32_t>(ax) & 0xFFFF));
    // Cleared here as well as by the picker itself, so that a picker that
    // could not be created chooses nothing instead of the last opening's cell.
    pickerClick = 0;
    DialogBoxIndirectParamW(selector.context->instance, &dialog.header, window, Procedure, anchor);

    if (pickerClick == 0)
        return 0;
    selector.value = CellValue(pickerClick, selector.maximum);
    selector.Wrap();
    selector.Draw(selector.context->currentDc);
    Notify(window, selector.command);
    return 1;
}

INT_PTR CALLBACK SelectorPicker::Procedure(HWND picker, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        // The anchor's halves are signed, so a picker on a screen left of or
        // above the primary one opens beside its selector.
        const int ax = static_cast<int16_t>(static_cast<uint32_t>(lParam) & 0xFFFF);
        const int ay = static_cast<int16_t>(static_cast<uint32_t>(lParam) >> 16);
        SetWindowPos(picker, HWND_TOP, ax - pickerWidth, ay - pickerHeight, pickerWidth, pickerHeight, 0);
        pickerClick = 0;
        return 0;
    }
    case WM_PAINT:
        PaintPicker(picker);
        return 0;
    case WM_LBUTTONUP:
        pickerClick = static_cast<uint32_t>(lParam);
        SendMessageW(picker, WM_COMMAND, IDCANCEL, 0);
        return 0;
    case WM_RBUTTONDOWN:
        SendMessageW(picker, WM_COMMAND, IDCANCEL, 0);
        return 0;
    case WM_COMMAND:
        if ((wParam & 0xFFFF) == IDCANCEL) {
            EndDialog(picker, static_cast<INT_PTR>(wParam));
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}
