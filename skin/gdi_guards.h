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

// Copies text into a fixed buffer, cutting it to fit; null gives "".
template <size_t N>
void CopyText(char (&buffer)[N], const char* text)
{
    if (text)
        lstrcpynA(buffer, text, static_cast<int>(N));
    else
        buffer[0] = '\0';
}

} // namespace skin_detail
