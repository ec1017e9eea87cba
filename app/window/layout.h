#pragma once
// Where everything goes on the installer window, derived from the size of the
// background bitmap, which is also the window's client size.
#include <windows.h>

#include "profile/maker_profile.h"

struct InstallerLayout {
    int width;           // W: the background's width
    int height;          // H: the background's height
    int margin;          // M: the left margin
    int listWidth;       // L: the folder list's width
    POINT selectionText; // "Select folder ..." on the selection screen
    RECT folderList;     // left, top, right, bottom of the folder list
    RECT statusRect;     // the status line; its bottom edge lies one pixel below the window
    POINT exitButton;
    POINT beginButton;
    POINT finishButton;
};

InstallerLayout ComputeLayout(int backgroundWidth, int backgroundHeight);

// Fixed positions that do not follow the background's size.
constexpr POINT WebLinkPosition = {300, 20};
constexpr POINT CornerButtonPosition = {6, 6};
// The component selector: left, top, erase width, erase height.
constexpr RECT ComponentSelectorPosition = {290, 45, 310, 57};
// Its caption stands this far right of the check box's left edge, level with
// its top, packed as the selector takes it (dx + 0x8000 high, dy + 0x8000 low).
constexpr int ComponentCaptionDx = 20;
constexpr unsigned long ComponentCaptionOffset = static_cast<unsigned long>(0x8000 + ComponentCaptionDx) << 16 | 0x8000;
// The completion screen's three lines: where they stand unless the maker's
// profile places them, and the distance from one line's top to the next's.
constexpr int CompletionTextX = 274;
constexpr int CompletionTextY[3] = {100, 116, 132};
constexpr int CompletionLineSpacing = 16;
// On the completion screen the folder list is moved below the window, out of sight.
constexpr int HiddenFolderListY = 1000;
constexpr int HiddenFolderListWidth = 50;

static_assert(CompletionTextX == kDefaultCompletionX && CompletionTextY[0] == kDefaultCompletionY &&
                  CompletionTextY[1] == CompletionTextY[0] + CompletionLineSpacing &&
                  CompletionTextY[2] == CompletionTextY[1] + CompletionLineSpacing,
              "the built-in look places the completion lines where the layout does");
