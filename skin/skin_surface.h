#pragma once
// The skinned surface of one window: the shared SkinContext in which the
// window's controls register, the back buffer they compose in, the paint
// cycle, the mouse routing and the status line.
#include <windows.h>

#include <cstdint>

#include "skin/text_colours.h"

class SkinControl;
class SkinImage;

// Posted by a control to its window when it is clicked or its value changed:
// word parameter = the control's command number, long parameter 0.
constexpr UINT SkinNotify = WM_USER + 256;

// Number of control slots of one window.
constexpr int SkinControlSlots = 150;

// The shared record of the skinned window.
struct SkinContext {
    int32_t controlCount;     // slots 0 .. controlCount-1 of controls are used
    HINSTANCE instance;       // where bitmaps and the cursor come from
    HWND window;              // set by Attach
    HDC currentDc;            // the window DC of the running paint cycle or routing; null otherwise
    HDC memoryDc;             // holds the back buffer
    SkinImage* background;    // owned; null until Attach
    SkinControl* controls[SkinControlSlots]; // owned, in registration order
    RECT statusRect;          // where the status line is drawn
};

class SkinSurface {
public:
    // Binds the surface to the context and empties the context's control list.
    SkinSurface(SkinContext& context, HINSTANCE instance);
    SkinSurface(const SkinSurface&) = delete;
    SkinSurface& operator=(const SkinSurface&) = delete;

    // Binds the window: fonts and hand cursor (once per process), status
    // rectangle (empty when statusRect is null), back buffer, background.
    void Attach(HWND window, uint32_t backgroundId, uint32_t cursorId, const RECT* statusRect);
    // A font of the face (at most 31 characters are used), cell height and underline flag.
    static HFONT MakeFont(const wchar_t* face, int height, int underline);
    // Makes the back buffer and its memory DC at the window's size.
    void CreateBackBuffer(HWND window);
    // Frees the background, the back buffer and every registered control.
    void Destroy();

    // Waits 50 ms, begins painting and returns the window DC that all
    // painting goes to until FinishPaint.
    HDC StartPaint();
    // The background over the paint rectangle, then every visible control.
    void PaintAll();
    // The window owner's own text, in NormalFont and the role's colour;
    // nothing outside a paint cycle.
    void PaintText(int x, int y, const wchar_t* text, TextRole role);
    void FinishPaint();
    // Offers a mouse message to the enabled controls in order until one
    // consumes it; 1 when one did.
    int RouteMouse(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // The status line's text while no control shows its help text (what the
    // window's owner has to say about its state); null or empty for none.
    // Copied into RestingStatusText (cut to fit), shown at once unless a
    // control's help is showing, and again by every paint cycle.
    void SetRestingStatus(const wchar_t* text);

    SkinContext& context;
    PAINTSTRUCT paint;    // of the running paint cycle
    RECT windowRect;      // (0, 0, width, height) of the back buffer
    HBITMAP backBitmap;   // selected into context.memoryDc

private:
    // The current DC that a paint cycle interrupted (a routing whose control
    // runs a modal loop); FinishPaint puts it back.
    HDC interruptedDc = nullptr;
};

// Process-wide, made by the first Attach and never freed.
extern HFONT NormalFont;          // 13-pixel "MS Sans Serif"; the completion screen replaces it
extern HFONT UnderlineFont;       // the same, underlined; the hyperlink draws with it
extern HCURSOR HandCursor;        // shown over the hyperlink
extern wchar_t RestingStatusText[200]; // see SkinSurface::SetRestingStatus

namespace skin_detail {
// Draws the status line with `text` (may be empty) through the back buffer
// onto `dc`.
void DrawStatusLine(SkinContext& context, HDC dc, const wchar_t* text);
} // namespace skin_detail
