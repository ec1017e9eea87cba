#pragma once
// The base of every custom-drawn control, and the bitmap push button.
#include <windows.h>

#include <cstdint>

#include "skin/skin_image.h"
#include "skin/skin_surface.h"

// A control registers itself on its window's SkinContext when constructed and
// belongs to the context's list from then on: only SkinSurface::Destroy
// deletes it. It is drawn by the paint cycle, offered mouse messages by the
// routing, and reports clicks by posting SkinNotify with its command.
class SkinControl {
public:
    // helpText may be null (no status-line text); it may hold one '@' that
    // separates the status text (mode 1) from a second text (mode 2). Longer
    // texts than the buffer holds (in UTF-16 units) are cut.
    SkinControl(SkinContext& context, const wchar_t* helpText);
    SkinControl(const SkinControl&) = delete;
    SkinControl& operator=(const SkinControl&) = delete;

    // Non-zero when the control consumes the message.
    virtual int OnMouse(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual void Draw(HDC dc) = 0;
    virtual int Reserved1();
    virtual int GetValue();
    virtual int Reserved2();
    virtual int Reserved3();
    virtual void SetValue(int32_t value);
    virtual ~SkinControl();
    // Where the control is (at 100 %, right and bottom exclusive): what its
    // focus mark surrounds and where a screen reader finds it. Empty here.
    virtual RECT Area();
    // What a click on the control does, for the keyboard and screen readers.
    // Nothing here.
    virtual void Activate();

    // Shows and enables (on != 0) or hides and disables (0), then redraws.
    // A hidden control loses the keyboard focus.
    void Show(int32_t on);
    // Draws the control outside the paint cycle; a hidden control is erased once.
    void Redraw();
    // Status line: mode 1 the help text before '@', 2 the text after it, 0 none.
    void ShowStatus(int mode);

    wchar_t helpText[80];
    int32_t enabled;     // offered mouse messages when non-zero
    int32_t visible;     // drawn by the paint cycle when non-zero
    int32_t erased;      // 1 once a hidden control has been redrawn
    int32_t statusMode;  // the mode ShowStatus last showed
    int32_t command;     // posted with SkinNotify; 0 posts nothing
    SkinContext* context;
};

// A bitmap button: pressed look while the left button is held on it, a
// SkinNotify on release after a press on it.
class SkinButton : public SkinControl {
public:
    // position: top-left corner (its right and bottom serve only without a
    // normal image). A bitmap id of 0 means no image. Equal normal and pressed
    // ids show the pressed look shifted by one pixel right and down.
    // captionRect: (dx, dy, width, height) relative to the position, or null.
    SkinButton(SkinContext& context, const RECT& position, uint32_t normalId, uint32_t pressedId, int32_t command,
               const wchar_t* helpText, const wchar_t* caption, const RECT* captionRect);

    int OnMouse(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    void Draw(HDC dc) override;
    ~SkinButton() override;
    RECT Area() override;
    // Posts the command, as a click does.
    void Activate() override;

    // Puts the pressed (non-zero) or normal look on the window through the
    // back buffer and the context's currentDc.
    void DrawPressed(int32_t pressed);

    SkinImage* normalImage;   // owned, or null
    SkinImage* pressedImage;  // owned, or null
    int32_t pressState;       // 0 idle, 1 pressed, 3 clicked (behaves as idle)
    int32_t imageX;
    int32_t imageY;
    RECT bounds;              // hit-tested (strictly inside), erased and blitted
    wchar_t caption[60];
    RECT captionRect;
    int32_t direct;           // 1: Draw writes pixels straight onto the given DC
    int32_t pressOffset;      // 1 when normal and pressed ids are equal

private:
    bool HasCaption() const;
};
