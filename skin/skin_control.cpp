/*
 * Keeps the skin's controls: each registers itself in its context's control list when constructed,
 * and draws either into the context's current DC or into a window DC taken for the moment. The
 * help text is split at '@' into two parts that ShowStatus puts on the status line, while the
 * resting text stands for neither. A button loads its normal and pressed images and follows the
 * mouse through pressState: a press inside, then a release, posts its command as SkinNotify. Most
 * drawing is composed on the context's memoryDc over the tiled background and then copied to the
 * screen.
 */
#include "skin/skin_control.h"

#include <new>

#include "skin/gdi_guards.h"

namespace {

// Splits a help text: what comes before it is status mode 1, what comes after is mode 2.
constexpr wchar_t StatusSeparator = L'@';

// The mouse position of a message: x in the low, y in the high 16 bits,
// both unsigned.
int MouseX(LPARAM lParam) { return static_cast<int>(static_cast<uint32_t>(lParam) & 0xFFFF); }
// Being unsigned, a negative coordinate (as under mouse capture) reads as 65535 or near it and so
// lies outside any bounds.
int MouseY(LPARAM lParam) { return static_cast<int>(static_cast<uint32_t>(lParam) >> 16); }

} // namespace

void skin_detail::CopyText(wchar_t* buffer, int capacity, const wchar_t* text)
{
    int n = 0;
    if (text)
        for (; n < capacity - 1 && text[n]; ++n)
            buffer[n] = text[n];
    // When the cut would keep a high surrogate whose low one follows in text, it is dropped:
    // capacity 4 with "ab" and a pair copies a, b, high (n 3), then n goes back to 2 and gives
    // "ab". As capacity is at least 2, buffer[n - 1] exists here.
    if (n == capacity - 1 && IS_HIGH_SURROGATE(buffer[n - 1]) && IS_LOW_SURROGATE(text[n]))
        --n;
    buffer[n] = L'\0';
}

// Controls sit in the list in the order they are constructed.
SkinControl::SkinControl(SkinContext& context, const wchar_t* helpText)
    : enabled(1), visible(1), erased(0), statusMode(0), command(0), context(&context), statusFont(nullptr)
{
    // A full list would be overrun: such a control is never drawn, routed or
    // destroyed by the surface.
    if (context.controlCount >= 0 && context.controlCount < SkinControlSlots)
        context.controls[context.controlCount++] = this;
    skin_detail::CopyText(this->helpText, helpText);
}

int SkinControl::Reserved1() { return 0; }
int SkinControl::GetValue() { return 0; }
int SkinControl::Reserved2() { return 0; }
int SkinControl::Reserved3() { return 0; }
void SkinControl::SetValue(int32_t) {}
SkinControl::~SkinControl() = default;
RECT SkinControl::Area() { return RECT(); }
void SkinControl::Activate() {}

void SkinControl::Show(int32_t on)
{
    if (on) {
        erased = 0;
        visible = 1;
        enabled = 1;
    } else {
        // Hiding also disables the control and takes the focus from it.
        visible = 0;
        enabled = 0;
        if (context->focus == this)
            SetSkinFocus(*context, nullptr, RECT());
    }
    Redraw();
}

// A hidden control is drawn once, which tiles the background over it, and then marked erased so
// that later redraws skip it until Show(1).
void SkinControl::Redraw()
{
    if (erased)
        return;
    if (context->currentDc) {
        Draw(context->currentDc);
    } else {
        // The window DC is released when dc goes out of scope, after Draw.
        skin_detail::WindowDc dc(context->window);
        SelectObject(dc.get(), NormalFont);
        SetBkMode(dc.get(), TRANSPARENT);
        Draw(dc.get());
    }
    if (!visible)
        erased = 1;
}

void SkinControl::ShowStatus(int mode)
{
    // An unchanged mode returns at once, so mouse moves inside one button do not redraw the status
    // line; a control without help text never touches it.
    if (mode == statusMode || helpText[0] == L'\0')
        return;
    SkinContext& c = *context;

    wchar_t text[200];
    // Without a help text to show, the status line goes back to its resting text.
    skin_detail::CopyText(text, RestingStatusText);
    const wchar_t* separator = nullptr;
    for (const wchar_t* p = helpText; *p; ++p) {
        if (*p == StatusSeparator) {
            separator = p;
            break;
        }
    }
    // With "Install@Copies files", mode 1 shows "Install" and mode 2 "Copies files"; any other
    // mode keeps the resting text.
    if (mode == 1) {
        const int length = separator ? static_cast<int>(separator - helpText) : lstrlenW(helpText);
        lstrcpynW(text, helpText, length + 1);
    } else if (mode == 2) {
        skin_detail::CopyText(text, separator ? separator + 1 : L"");
    }
    // The help text in its own font, the resting text in the resting font.
    skin_detail::DrawStatusLine(c, c.currentDc, text, mode == 1 || mode == 2 ? statusFont : RestingStatusFont);
    statusMode = mode;
}

SkinButton::SkinButton(SkinContext& context, const RECT& position, uint32_t normalId, uint32_t pressedId,
                       int32_t command, const wchar_t* helpText, const wchar_t* caption, const RECT* captionRect)
    : SkinControl(context, helpText), normalImage(nullptr), pressedImage(nullptr), pressState(0), imageX(0),
      imageY(0), bounds(), captionRect(), direct(0), pressOffset(0)
{
    skin_detail::CopyText(this->caption, caption);
    // captionRect comes as left, top, width, height relative to position: position (10,20) with
    // {5,2,40,12} gives {15,22,55,34}.
    if (captionRect)
        this->captionRect = {position.left + captionRect->left, position.top + captionRect->top,
                             position.left + captionRect->left + captionRect->right,
                             position.top + captionRect->top + captionRect->bottom};
    bounds = position;
    if (normalId)
        normalImage = new (std::nothrow) SkinImage(context.instance, context.currentDc, normalId);
    if (pressedId)
        pressedImage = new (std::nothrow) SkinImage(context.instance, context.currentDc, pressedId);
    imageX = position.left;
    imageY = position.top;
    // With a normal image the button's size is the image's, not position's.
    if (normalImage) {
        bounds.right = imageX + normalImage->width;
        bounds.bottom = imageY + normalImage->height;
    }
    // Equal ids, zero included, mean one image for both states: pressed, it is drawn one pixel
    // lower and to the right, and the bounds grow by one to hold it.
    if (normalId == pressedId) {
        bounds.right += 1;
        bounds.bottom += 1;
        pressOffset = 1;
    }
    pressState = 0;
    this->command = command;
}

RECT SkinButton::Area() { return bounds; }

void SkinButton::Activate()
{
    if (command != 0)
        PostMessageW(context->window, SkinNotify, static_cast<WPARAM>(command), 0);
}

SkinButton::~SkinButton()
{
    if (pressedImage) {
        pressedImage->Release();
        delete pressedImage;
    }
    if (normalImage) {
        normalImage->Release();
        delete normalImage;
    }
}

int SkinButton::OnMouse(HWND window, UINT message, WPARAM, LPARAM lParam)
{
    const int x = MouseX(lParam);
    const int y = MouseY(lParam);
    // Edges are excluded: only points strictly inside count.
    const bool on = bounds.left < x && x < bounds.right && bounds.top < y && y < bounds.bottom;
    switch (message & 0xFFFF) {
    case WM_MOUSEMOVE:
        if (on) {
            ShowStatus(1);
        } else {
            if (pressState == 1) {
                DrawPressed(0);
                pressState = 0;
            }
            ShowStatus(0);
        }
        return 0;
    case WM_LBUTTONDOWN:
        if (on) {
            DrawPressed(1);
            pressState = 1;
        }
        return 0;
    case WM_LBUTTONUP:
        // A release counts only after a press inside that the pointer has not left; it posts the
        // command and returns 1, the other cases 0.
        if (pressState == 1) {
            DrawPressed(0);
            if (command != 0)
                PostMessageW(window, SkinNotify, static_cast<WPARAM>(command), 0);
            pressState = 3;
            return 1;
        }
        pressState = 0;
        return 0;
    default:
        return 0;
    }
}

// A caption is drawn only into its own rectangle; without one it has no place.
bool SkinButton::HasCaption() const
{
    return caption[0] != L'\0' && captionRect.right > captionRect.left && captionRect.bottom > captionRect.top;
}

void SkinButton::Draw(HDC dc)
{
    SkinContext& c = *context;
    if (!visible) {
        if (c.background)
            c.background->Tile(dc, bounds.left, bounds.top, bounds.right, bounds.bottom);
    } else if (normalImage) {
        // A direct button draws straight onto dc, without the background tiled under it.
        if (direct) {
            normalImage->DrawFromCentreOnWindow(dc, imageX, imageY, 0, 0);
        } else {
            if (c.background)
                c.background->Tile(c.memoryDc, bounds.left, bounds.top, bounds.right, bounds.bottom);
            normalImage->DrawFromCentre(c.memoryDc, imageX, imageY, 0, 0);
            BlitRect(dc, c.memoryDc, bounds);
        }
    }
    if (HasCaption()) {
        if (c.background)
            c.background->Tile(c.memoryDc, captionRect.left, captionRect.top, captionRect.right, captionRect.bottom);
        PrepareText(c.memoryDc, TextRole::Caption);
        TextAt(c.memoryDc, captionRect.left, captionRect.top, caption);
        BlitRect(dc, c.memoryDc, captionRect);
    }
}

void SkinButton::DrawPressed(int32_t pressed)
{
    // Without both images a press draws nothing.
    if (!normalImage || !pressedImage)
        return;
    SkinContext& c = *context;
    if (c.background)
        c.background->Tile(c.memoryDc, bounds.left, bounds.top, bounds.right, bounds.bottom);
    if (pressed)
        pressedImage->DrawFromCentre(c.memoryDc, imageX, imageY, pressOffset, pressOffset);
    else
        normalImage->DrawFromCentre(c.memoryDc, imageX, imageY, 0, 0);
    // Goes to currentDc, not to a DC passed in, so that DC must be set when the mouse is handled.
    BlitRect(c.currentDc, c.memoryDc, bounds);
    if (HasCaption()) {
        if (c.background)
            c.background->Tile(c.memoryDc, captionRect.left, captionRect.top, captionRect.right, captionRect.bottom);
        PrepareText(c.memoryDc, TextRole::Caption);
        TextAt(c.memoryDc, captionRect.left, captionRect.top, caption);
        BlitRect(c.currentDc, c.memoryDc, captionRect);
    }
}
