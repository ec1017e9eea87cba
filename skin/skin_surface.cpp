#include "skin/skin_surface.h"

#include <cstdlib>
#include <new>

#include "skin/gdi_guards.h"
#include "skin/skin_control.h"
#include "skin/skin_image.h"

const wchar_t* SkinFontFaces;
BYTE SkinFontCharset;
HFONT NormalFont = nullptr;
HFONT UnderlineFont = nullptr;
HCURSOR HandCursor = nullptr;
wchar_t RestingStatusText[200];
const HFONT* RestingStatusFont;

namespace skin_detail {

void DrawStatusLine(SkinContext& c, HDC dc, const wchar_t* text, const HFONT* font)
{
    const RECT& r = c.statusRect;
    if (c.background)
        c.background->Tile(c.memoryDc, r.left, r.top, r.right, r.bottom);
    PrepareText(c.memoryDc, TextRole::Status);
    if (text[0]) {
        const HGDIOBJ previous = font && *font ? SelectObject(c.memoryDc, *font) : nullptr;
        TextAt(c.memoryDc, r.left, r.top, text);
        if (previous)
            SelectObject(c.memoryDc, previous);
    }
    // What screen readers hear the status line say.
    CopyText(c.statusText, text);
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

constexpr wchar_t SkinFace[] = L"MS Sans Serif";
constexpr int SkinFontHeight = 13;
// What NormalFont was made from, so that a change of DPI makes it again;
// null and 0 until replaced, for the skin's own faces and height.
const wchar_t* normalFace;
int normalHeight;
BYTE normalCharset;

// The ring one pixel outside area, dotted in the mark's two colours so that
// it shows on light and dark art alike; with erase, the background's pixels
// instead. Each pixel at 100 % is a block of device pixels.
void PaintFocusRing(const SkinContext& c, HDC dc, const RECT& area, bool erase)
{
    if (area.right <= area.left || area.bottom <= area.top)
        return;
    const SkinImage* background = c.background;
    if (erase && (!background || !background->memoryDc))
        return;
    const RECT ring = {area.left - 1, area.top - 1, area.right + 1, area.bottom + 1};
    const COLORREF colours[2] = {TextColour(TextRole::FocusMark), TextColour(TextRole::FocusHalo)};
    for (int y = ring.top; y < ring.bottom; ++y) {
        // Inner rows have only their two ends on the ring.
        const int step = y == ring.top || y == ring.bottom - 1 ? 1 : ring.right - ring.left - 1;
        for (int x = ring.left; x < ring.right; x += step)
            for (int dy = SkinScale(y); dy < SkinScale(y + 1); ++dy)
                for (int dx = SkinScale(x); dx < SkinScale(x + 1); ++dx)
                    SetPixelV(dc, dx, dy,
                              erase ? GetPixel(background->memoryDc, dx % SkinScale(background->width),
                                               dy % SkinScale(background->height))
                                    : colours[(x + y) & 1]);
    }
}

// A window DC as the skin paints on it: the normal font, text drawn over
// whatever is there.
void PrepareDc(HDC dc)
{
    SelectObject(dc, NormalFont);
    SetBkMode(dc, TRANSPARENT);
}

BOOL CALLBACK OnFace(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found)
{
    *reinterpret_cast<bool*>(found) = true;
    return FALSE;
}

bool FaceInstalled(const LOGFONTW& font)
{
    LOGFONTW wanted = {};
    wanted.lfCharSet = font.lfCharSet;
    lstrcpyW(wanted.lfFaceName, font.lfFaceName);
    bool found = false;
    skin_detail::WindowDc screen(nullptr);
    EnumFontFamiliesExW(screen.get(), &wanted, OnFace, reinterpret_cast<LPARAM>(&found), 0);
    return found;
}

// The face from `from` up to the next ';' or the end, cut to fit.
const wchar_t* TakeFace(const wchar_t* from, wchar_t (&face)[LF_FACESIZE])
{
    int n = 0;
    for (; *from && *from != L';'; ++from)
        if (n < LF_FACESIZE - 1)
            face[n++] = *from;
    face[n] = L'\0';
    return *from ? from + 1 : nullptr;
}

} // namespace

void SetSkinFocus(SkinContext& context, SkinControl* control, const RECT& area)
{
    // Outside a paint cycle or routing, the status line and the marks go
    // straight onto the window.
    const HDC outer = context.currentDc;
    if (!outer)
        context.currentDc = GetDC(context.window);
    if (context.focusShown) {
        PaintFocusRing(context, context.currentDc, context.focusArea, true);
        if (context.focus)
            context.focus->ShowStatus(0);
    }
    context.focus = control;
    context.focusArea = area;
    if (context.focusShown) {
        PaintFocusRing(context, context.currentDc, area, false);
        if (control)
            control->ShowStatus(1);
    }
    if (!outer) {
        ReleaseDC(context.window, context.currentDc);
        context.currentDc = nullptr;
    }
}

void DrawFocusMark(const SkinContext& context, HDC dc)
{
    if (context.focusShown)
        PaintFocusRing(context, dc, context.focusArea, false);
}

SkinSurface::SkinSurface(SkinContext& context, HINSTANCE instance)
    : context(context), paint(), windowRect(), backBitmap(nullptr)
{
    context.instance = instance;
    context.controlCount = 0;
    context.background = nullptr;
    context.currentDc = nullptr;
    context.memoryDc = nullptr;
    context.statusText[0] = L'\0';
    context.focus = nullptr;
    context.focusArea = RECT();
    context.focusShown = 0;
}

void SkinSurface::Attach(HWND window, uint32_t backgroundId, uint32_t cursorId, const RECT* statusRect)
{
    context.window = window;
    const wchar_t* faces = SkinFontFaces ? SkinFontFaces : L"MS Sans Serif";
    if (!NormalFont)
        NormalFont = MakeFont(faces, SkinScale(SkinFontHeight), 0, SkinFontCharset);
    if (!UnderlineFont)
        UnderlineFont = MakeFont(faces, SkinScale(SkinFontHeight), 1, SkinFontCharset);
    if (!HandCursor)
        HandCursor = LoadCursorW(context.instance, MAKEINTRESOURCEW(cursorId & 0xFFFF));
    if (statusRect)
        context.statusRect = *statusRect;
    else
        context.statusRect = RECT();
    if (context.currentDc) {
        context.background = new (std::nothrow) SkinImage(context.instance, context.currentDc, backgroundId);
    } else {
        skin_detail::WindowDc dc(window);
        context.background = new (std::nothrow) SkinImage(context.instance, dc.get(), backgroundId);
    }
    // After the background: the buffer must hold all of it.
    CreateBackBuffer(window);
}

HFONT SkinSurface::MakeFont(const wchar_t* faces, int height, int underline, BYTE charset)
{
    LOGFONTW font = {};
    font.lfHeight = height;
    font.lfUnderline = static_cast<BYTE>(underline);
    font.lfCharSet = charset;
    const wchar_t* next = TakeFace(faces, font.lfFaceName);
    // One face needs no look-up: it is taken whether the system has it or not.
    if (next) {
        wchar_t first[LF_FACESIZE];
        lstrcpyW(first, font.lfFaceName);
        while (!FaceInstalled(font)) {
            if (!next) {
                lstrcpyW(font.lfFaceName, first);
                break;
            }
            next = TakeFace(next, font.lfFaceName);
        }
    }
    return CreateFontIndirectW(&font);
}

void SkinSurface::ReplaceNormalFont(const wchar_t* faces, int height, BYTE charset)
{
    if (NormalFont)
        DeleteObject(NormalFont);
    normalFace = faces;
    normalHeight = height;
    normalCharset = charset;
    NormalFont = MakeFont(faces, SkinScale(height), 0, charset);
}

void SkinSurface::Rescale()
{
    SkinImage::RescaleShared(context.instance);
    const wchar_t* faces = SkinFontFaces ? SkinFontFaces : SkinFace;
    if (normalFace)
        ReplaceNormalFont(normalFace, normalHeight, normalCharset);
    else
        ReplaceNormalFont(faces, SkinFontHeight, SkinFontCharset);
    if (UnderlineFont)
        DeleteObject(UnderlineFont);
    UnderlineFont = MakeFont(faces, SkinScale(SkinFontHeight), 1, SkinFontCharset);
    if (context.memoryDc)
        DeleteDC(context.memoryDc);
    if (backBitmap)
        DeleteObject(backBitmap);
    if (backFont)
        DeleteObject(backFont);
    CreateBackBuffer(context.window);
    // The memory DC writes the status line in the skin's own 13 pixels, as
    // it did before, whatever NormalFont has become meanwhile.
    backFont = MakeFont(faces, SkinScale(SkinFontHeight), 0, SkinFontCharset);
    SelectObject(context.memoryDc, backFont);
}

void SkinSurface::CreateBackBuffer(HWND window)
{
    GetWindowRect(window, &windowRect);
    windowRect.left = 0;
    windowRect.top = 0;
    ScreenToClient(window, reinterpret_cast<POINT*>(&windowRect.right));
    // The window may still be smaller than the background it is about to
    // take the size of (a dialog template made for a smaller picture, or a
    // high DPI): every control composes in this buffer, so it covers the
    // whole background at the current DPI.
    if (const SkinImage* background = context.background) {
        const int width = SkinScale(background->width);
        const int height = SkinScale(background->height);
        if (windowRect.right < width)
            windowRect.right = width;
        if (windowRect.bottom < height)
            windowRect.bottom = height;
    }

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
    if (backFont) {
        DeleteObject(backFont);
        backFont = nullptr;
    }
    context.focus = nullptr;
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
    // The paint rectangle is in device pixels; at 100 % the tiles cover at
    // least all of it.
    const RECT& r = paint.rcPaint;
    if (context.background)
        context.background->Tile(context.currentDc, SkinUnscale(r.left), SkinUnscale(r.top), SkinUnscaleUp(r.right),
                                 SkinUnscaleUp(r.bottom));
    for (int i = 0; i < context.controlCount; ++i) {
        SkinControl* control = context.controls[i];
        if (control && control->visible)
            control->Draw(context.currentDc);
    }
    // The background has just covered the status line.
    if (RestingStatusText[0] && !ControlShowsStatus(context))
        skin_detail::DrawStatusLine(context, context.currentDc, RestingStatusText, RestingStatusFont);
    DrawFocusMark(context, context.currentDc);
}

void SkinSurface::SetRestingStatus(const wchar_t* text)
{
    skin_detail::CopyText(RestingStatusText, text);
    if (!context.memoryDc || ControlShowsStatus(context))
        return;
    if (context.currentDc) {
        skin_detail::DrawStatusLine(context, context.currentDc, RestingStatusText, RestingStatusFont);
    } else {
        skin_detail::WindowDc dc(context.window);
        skin_detail::DrawStatusLine(context, dc.get(), RestingStatusText, RestingStatusFont);
    }
}

void SkinSurface::PaintText(int x, int y, const wchar_t* text, TextRole role, HFONT font)
{
    if (!context.currentDc)
        return;
    PrepareText(context.currentDc, role);
    const HGDIOBJ previous = font ? SelectObject(context.currentDc, font) : nullptr;
    TextAt(context.currentDc, x, y, text);
    if (previous)
        SelectObject(context.currentDc, previous);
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

    // The controls hit-test at 100 %.
    const uint32_t position = static_cast<uint32_t>(lParam);
    lParam = static_cast<LPARAM>(static_cast<uint32_t>(SkinUnscale(position & 0xFFFF)) |
                                 static_cast<uint32_t>(SkinUnscale(position >> 16)) << 16);
    int consumed = 0;
    for (int i = 0; i < context.controlCount && !consumed; ++i) {
        SkinControl* control = context.controls[i];
        if (control && control->enabled)
            consumed = control->OnMouse(window, message, wParam, lParam) ? 1 : 0;
    }
    context.currentDc = outerDc;
    return consumed;
}
