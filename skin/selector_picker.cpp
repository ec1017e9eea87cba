// The popup of a grid selector, in a file of its own so that a program
// without grid selectors can link without it (the installer does).
#include "skin/skin_selector.h"

#include "skin/gdi_guards.h"

namespace {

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
                                                         GridCellSize * c, GridCellSize * r);
                else
                    selector->strip->CopyBlock(dc, 44 * c + 18, 36 * r + 10, 44 * c + 44, 36 * r + 36,
                                               GridCellSize * c, GridCellSize * r);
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
