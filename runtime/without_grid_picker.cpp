// Linked into the installer in place of skin/selector_picker.cpp: the
// installer has no grid selector, so the picker popup, its window procedure
// and its drawing would be a kilobyte of code it never runs. Should a grid
// selector ever be pressed in a program built this way, it ends at once with
// a message that says why, instead of silently choosing nothing.
#include <windows.h>

#include "skin/skin_selector.h"

int SelectorPicker::Run(SkinSelector&, HWND)
{
    FatalAppExitW(0, L"Internal error: no grid picker in this program.");
    return 0;
}
