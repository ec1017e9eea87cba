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
    wchar_t statusText[200];  // what the status line shows now ("" for nothing)
    // The keyboard focus: the control that has it, or null (none, or a child
    // window of the owner's), and what its mark surrounds (empty: no mark).
    SkinControl* focus;
    RECT focusArea;
    int32_t focusShown;       // 1 once the keyboard is in use: the mark is drawn and the status line follows the focus
};

// Moves the keyboard focus to control (null for none or for a child window),
// whose mark surrounds area (empty for none). While focusShown, the old mark
// gives way to the background and the new one is drawn around the area, and
// the status line shows the focused control's help text as under the mouse.
void SetSkinFocus(SkinContext& context, SkinControl* control, const RECT& area);
// The focus mark onto dc, while it is shown: a dotted ring one pixel outside
// the focus area.
void DrawFocusMark(const SkinContext& context, HDC dc);

class SkinSurface {
public:
    // Binds the surface to the context and empties the context's control list.
    SkinSurface(SkinContext& context, HINSTANCE instance);
    SkinSurface(const SkinSurface&) = delete;
    SkinSurface& operator=(const SkinSurface&) = delete;

    // Binds the window: fonts and hand cursor (once per process), status
    // rectangle (empty when statusRect is null), back buffer, background.
    void Attach(HWND window, uint32_t backgroundId, uint32_t cursorId, const RECT* statusRect);
    // A font of the faces, cell height (in device pixels), underline flag and
    // character set. `faces` may name several faces separated by ';': the
    // first one the system has for that character set is taken, and where it
    // has none the first, which the system then replaces by its own choice
    // for the character set. At most 31 characters of a face are used.
    static HFONT MakeFont(const wchar_t* faces, int height, int underline, BYTE charset = ANSI_CHARSET);
    // Replaces NormalFont with a font of the faces, height at 100 % and
    // character set, made at the current SkinDpi (the memory DC keeps the
    // font it has).
    static void ReplaceNormalFont(const wchar_t* faces, int height, BYTE charset = ANSI_CHARSET);
    // After a change of SkinDpi, with the window already at its new size:
    // the shared bitmaps, the fonts and the back buffer again at the new DPI.
    void Rescale();
    // Makes the back buffer and its memory DC at the window's size, or the
    // background's at the current SkinDpi where that is larger.
    void CreateBackBuffer(HWND window);
    // Frees the background, the back buffer and every registered control.
    void Destroy();

    // Waits 50 ms, begins painting and returns the window DC that all
    // painting goes to until FinishPaint.
    HDC StartPaint();
    // The background over the paint rectangle, then every visible control.
    void PaintAll();
    // The window owner's own text, in NormalFont (or the given font) and the
    // colour of its role; nothing outside a paint cycle.
    void PaintText(int x, int y, const wchar_t* text, TextRole role, HFONT font = nullptr);
    void FinishPaint();
    // Offers a mouse message to the enabled controls in order until one
    // consumes it; 1 when one did. The controls get the position at 100 %.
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
    // The memory DC's font after a Rescale (Attach gives it NormalFont).
    HFONT backFont = nullptr;
};

// What the skin's fonts are made in: faces as MakeFont takes them, and a
// character set. Set before the first Attach; null faces: "MS Sans Serif".
extern const wchar_t* SkinFontFaces;
extern BYTE SkinFontCharset;

// Process-wide, made by the first Attach and never freed.
extern HFONT NormalFont;          // 13 pixels high (at 100 %); the completion screen replaces it
extern HFONT UnderlineFont;       // the same, underlined; the hyperlink draws with it
extern HCURSOR HandCursor;        // shown over the hyperlink
extern wchar_t RestingStatusText[200]; // see SkinSurface::SetRestingStatus
// Where the owner keeps the resting text's font when it is in another
// language than the skin's (the program's own beside the maker's), so that a
// font made again at another DPI is the one used; null, or a null font there:
// the back buffer's.
extern const HFONT* RestingStatusFont;

namespace skin_detail {
// Draws the status line with `text` (may be empty) through the back buffer
// onto `dc`, in `*font` where that is given.
void DrawStatusLine(SkinContext& context, HDC dc, const wchar_t* text, const HFONT* font = nullptr);
} // namespace skin_detail
