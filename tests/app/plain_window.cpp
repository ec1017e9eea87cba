// A window program that leaves the DLL search as it is: the control case of
// the planted-DLL test, showing that a planted DLL would be picked up.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    HWND window = CreateWindowExA(0, "BUTTON", "plain", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                  nullptr, nullptr);
    ShowWindow(window, SW_SHOW);
    DestroyWindow(window);
    return 0;
}
