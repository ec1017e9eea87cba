#pragma once
// Small owners for GDI resources that must be given back exactly once.
#include <windows.h>

namespace skin_detail {

// A window DC from GetDC, given back with ReleaseDC when the owner ends.
class WindowDc {
public:
    explicit WindowDc(HWND window) : window_(window), dc_(GetDC(window)) {}
    ~WindowDc()
    {
        if (dc_)
            ReleaseDC(window_, dc_);
    }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
    HDC get() const { return dc_; }

private:
    HWND window_;
    HDC dc_;
};

// Selects a GDI object into a DC and selects the previous one back at the end.
class SelectGuard {
public:
    SelectGuard(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
    ~SelectGuard()
    {
        if (previous_)
            SelectObject(dc_, previous_);
    }
    SelectGuard(const SelectGuard&) = delete;
    SelectGuard& operator=(const SelectGuard&) = delete;

private:
    HDC dc_;
    HGDIOBJ previous_;
};

// Copies text into a buffer of capacity units (at least 2), cutting it to
// fit; null gives "". A cut never keeps the first half of a surrogate pair
// without its second, which would draw as a box.
void CopyText(wchar_t* buffer, int capacity, const wchar_t* text);

template <size_t N>
void CopyText(wchar_t (&buffer)[N], const wchar_t* text)
{
    static_assert(N >= 2, "a text buffer holds at least one character");
    CopyText(buffer, static_cast<int>(N), text);
}

} // namespace skin_detail
