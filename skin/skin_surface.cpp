#include "skin/skin_surface.h"

#include <cstdlib>
#include <new>

#include "skin/gdi_guards.h"
#include "skin/skin_control.h"
#include "skin/skin_image.h"

HFONT NormalFont = nullptr;
HFONT UnderlineFont = nullptr;
HCURSOR HandCursor = nullptr;
wchar_t RestingStatusText[200];

namespace skin_detail {

void DrawStatusLine(SkinContext& c, HDC dc, const wchar_t* text)
{
    const RECT& r = c.statusRect;
    if (c.background)
        c.background->Tile(c.memoryDc, r.left, r.top, r.right, r.bottom);
    SetTextColor(c.memoryDc, TextColour(TextRole::Status));
    if (text[0])
        TextAt(c.memoryDc, r.left, r.top, text);
    BlitRect(dc, c.memoryDc, r);
}

} // namespace skin_detail

namespace {

// Whether a control shows its help text on the status line. A disabled
// control's last help text is stale: no mouse message reaches it to take it
// back.
bool ControlShowsStatus(const SkinContext& context)
{
    for (int i = 0; i < context.controlCount; ++i)
        if (context.controls[i] && context.controls[i]->enabled && context.controls[i]->statusMode != 0)
            return true;
    return false;
}

// A window DC as the skin paints on it: the normal font, text drawn over
// whatever is there.
void PrepareDc(HDC dc)
{
    SelectObject(dc, NormalFont);
    SetBkMode(dc, TRANSPARENT);
}

} // namespace

SkinSurface::SkinSurface(SkinContext& context, HINSTANCE instance)
    : context(context), paint(), windowRect(), backBitmap(nullptr)
{
    context.instance = instance;
    context.controlCount = 0;
    context.background = nullptr;
    context.currentDc = nullptr;
    context.memoryDc = nullptr;
}

void SkinSurface::Attach(HWND window, uint32_t backgroundId, uint32_t cursorId, const RECT* statusRect)
{
    context.window = window;
    if (!NormalFont)
        NormalFont = MakeFont(L"MS Sans Serif", 13, 0);
    if (!UnderlineFont)
        UnderlineFont = MakeFont(L"MS Sans Serif", 13, 1);
    if (!HandCursor)
        HandCursor = LoadCursorW(context.instance, MAKEINTRESOURCEW(cursorId & 0xFFFF));
    if (statusRect)
        context.statusRect = *statusRect;
    else
        context.statusRect = RECT();
    CreateBackBuffer(window);
    if (context.currentDc) {
        context.background = new (std::nothrow) SkinImage(context.instance, context.currentDc, backgroundId);
    } else {
        skin_detail::WindowDc dc(window);
        context.background = new (std::nothrow) SkinImage(context.instance, dc.get(), backgroundId);
    }
}

HFONT SkinSurface::MakeFont(const wchar_t* face, int height, int underline)
{
    LOGFONTW font = {};
    font.lfHeight = height;
    font.lfUnderline = static_cast<BYTE>(underline);
    skin_detail::CopyText(font.lfFaceName, face);
    return CreateFontIndirectW(&font);
}

void SkinSurface::CreateBackBuffer(HWND window)
{
    GetWindowRect(window, &windowRect);
    windowRect.left = 0;
    windowRect.top = 0;
    ScreenToClient(window, reinterpret_cast<POINT*>(&windowRect.right));

    skin_detail::WindowDc windowDc(window);
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof header;
    header.biWidth = windowRect.right;
    header.biHeight = -windowRect.bottom; // top-down
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    backBitmap = CreateDIBitmap(windowDc.get(), &header, 0, nullptr, reinterpret_cast<const BITMAPINFO*>(&header),
                                DIB_RGB_COLORS);
    context.memoryDc = CreateCompatibleDC(windowDc.get());
    SelectObject(context.memoryDc, backBitmap);
    if (NormalFont)
        SelectObject(context.memoryDc, NormalFont);
    SetBkMode(context.memoryDc, TRANSPARENT);
}

void SkinSurface::Destroy()
{
    if (context.background) {
        context.background->Release();
        delete context.background;
        context.background = nullptr;
    }
    // The DC goes first, so the back bitmap is no longer selected when deleted.
    if (context.memoryDc) {
        DeleteDC(context.memoryDc);
        context.memoryDc = nullptr;
    }
    if (backBitmap) {
        DeleteObject(backBitmap);
        backBitmap = nullptr;
    }
    for (int i = 0; i < context.controlCount; ++i) {
        delete context.controls[i];
        context.controls[i] = nullptr;
    }
}

HDC SkinSurface::StartPaint()
{
    Sleep(50);
    BeginPaint(context.window, &paint);
    // A paint cycle may run inside a routing whose control runs a modal loop;
    // the routing's DC is kept aside and comes back with FinishPaint.
    interruptedDc = context.currentDc;
    context.currentDc = GetDC(context.window);
    PrepareDc(context.currentDc);
    return context.currentDc;
}

void SkinSurface::PaintAll()
{
    if (context.background)
        context.background->Tile(context.currentDc, paint.rcPaint.left, paint.rcPaint.top, paint.rcPaint.right,
                                 paint.rcPaint.bottom);
    for (int i = 0; i < context.controlCount; ++i) {
        SkinControl* control = context.controls[i];
        if (control && control->visible)
            control->Draw(context.currentDc);
    }
    // The background has just covered the status line.
    if (RestingStatusText[0] && !ControlShowsStatus(context))
        skin_detail::DrawStatusLine(context, context.currentDc, RestingStatusText);
}

void SkinSurface::SetRestingStatus(const wchar_t* text)
{
    skin_detail::CopyText(RestingStatusText, text);
    if (!context.memoryDc || ControlShowsStatus(context))
        return;
    if (context.currentDc) {
        skin_detail::DrawStatusLine(context, context.currentDc, RestingStatusText);
    } else {
        skin_detail::WindowDc dc(context.window);
        skin_detail::DrawStatusLine(context, dc.get(), RestingStatusText);
    }
}

void SkinSurface::PaintText(int x, int y, const wchar_t* text, TextRole role)
{
    if (!context.currentDc)
        return;
    SetTextColor(context.currentDc, TextColour(role));
    TextOutW(context.currentDc, x, y, text, lstrlenW(text));
}

void SkinSurface::FinishPaint()
{
    ReleaseDC(context.window, context.currentDc);
    context.currentDc = interruptedDc;
    interruptedDc = nullptr;
    EndPaint(context.window, &paint);
}

int SkinSurface::RouteMouse(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const UINT code = message & 0xFFFF;
    if (code < WM_MOUSEMOVE || code > WM_MBUTTONDBLCLK || context.controlCount <= 0)
        return 0;

    // Whatever DC was current (a routing further out, in a modal loop of one
    // of its controls) is current again when this routing ends.
    const HDC outerDc = context.currentDc;
    skin_detail::WindowDc dc(window);
    PrepareDc(dc.get());
    context.currentDc = dc.get();

    int consumed = 0;
    for (int i = 0; i < context.controlCount && !consumed; ++i) {
        SkinControl* control = context.controls[i];
        if (control && control->enabled)
            consumed = control->OnMouse(window, message, wParam, lParam) ? 1 : 0;
    }
    context.currentDc = outerDc;
    return consumed;
}
