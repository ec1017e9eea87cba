#pragma once
// A control that holds a small whole number and shows it as one frame of a
// bitmap strip with a caption beside it: a check box (cycling mode), a
// stepping selector, or a grid of cells that opens the SelectorPicker popup.
#include <windows.h>

#include <cstdint>

#include "skin/skin_control.h"

// Frames and cells are copied with rows and columns exchanged.
constexpr uint32_t StyleTransposed = 0x1;
// The strip is a grid of 26 x 26 cells, four per row; a left press opens the
// picker, a right press posts command + 1.
constexpr uint32_t StyleGrid = 0x2;
// Side of a grid cell in the strip, and of a grid selector's frame.
constexpr int GridCellSize = 26;
// Frames are twice as wide as the strip is high.
constexpr uint32_t StyleDoubleWidth = 0x4;
// The frame is drawn over the background with its white pixels left out.
constexpr uint32_t StyleOverBackground = 0x8;
// Only holds a value: no strip, never drawn, ignores the mouse.
constexpr uint32_t StylePassive = 0x10;

class SkinSelector : public SkinControl {
public:
    // position: (left, top, erase width, erase height). captionOffset packs
    // captionDx + 0x8000 in the high and captionDy + 0x8000 in the low 16 bits.
    // maximumArgument > 0 is the maximum; 0 or below means cycling (check-box)
    // mode with maximum = -maximumArgument. helpText and key may be null.
    SkinSelector(SkinContext& context, const RECT& position, uint32_t stripId, uint32_t captionOffset,
                 const wchar_t* caption, int32_t minimum, int32_t maximumArgument, const wchar_t* helpText,
                 int32_t command, uint32_t style, const wchar_t* key);

    int OnMouse(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    void Draw(HDC dc) override;
    // value - minimum; value itself when passive.
    int GetValue() override;
    // value = v + minimum, kept within minimum .. maximum; value = v when passive.
    void SetValue(int32_t v) override;
    ~SkinSelector() override;
    RECT Area() override;
    // A completed click: a check box toggles, a stepping selector steps up;
    // redrawn and notified. A grid or passive selector does nothing.
    void Activate() override;

    int32_t value;      // also the number of the frame or cell drawn
    RECT bounds;        // the frame: hit-tested (edges inclusive) and blitted
    RECT eraseRect;     // frame and caption, restored when hidden
    uint32_t style;
    SkinImage* strip;   // owned, or null
    int32_t minimum;
    int32_t maximum;
    wchar_t key[40];       // the component key the owner reads
    int32_t cycling;    // 1: press steps to an odd state, release completes the step
    int32_t captionDx;  // caption x = bounds.left + captionDx
    int32_t captionDy;  // caption y = bounds.top - captionDy
    wchar_t caption[40];

    // After every step: above the maximum wraps to the minimum, below 0 to the maximum.
    void Wrap();
};

// The popup value picker of a grid selector: a small modal window made from
// an in-memory dialog template that shows every value as a numbered cell.
// One picker can be open at a time, so its state is process-wide.
// (selector_picker.cpp; a program without grid selectors may link a
// replacement of Run instead, see runtime/CMakeLists.txt.)
class SelectorPicker {
public:
    // Opens the picker beside the selector and runs its modal loop. On a
    // chosen cell: sets the value, wraps, redraws with the context's
    // currentDc, notifies; returns 1. Returns 0 when nothing was chosen.
    static int Run(SkinSelector& selector, HWND window);
    // The value of the cell under a picker click (x low, y high 16 bits),
    // lowered to maximum.
    static int32_t CellValue(uint32_t click, int32_t maximum);
    // The picker window's height for a selector's maximum.
    static int32_t HeightFor(int32_t maximum);
    static INT_PTR CALLBACK Procedure(HWND picker, UINT message, WPARAM wParam, LPARAM lParam);

    static SkinSelector* pickerSelector;
    static SkinContext* pickerContext;
    static int32_t pickerWidth;
    static int32_t pickerHeight;
    static uint32_t pickerClick;  // the release position in the picker; 0 = nothing chosen
};
