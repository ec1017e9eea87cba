// Swirlen Glimora Demo: the stand-in plug-in that the installer carries. It
// does nothing but describe itself, which is enough to show that the file
// that arrives in the plug-in folder is an intact, loadable module.
#include <windows.h>

namespace {
const char kDescription[] = "Swirlen Glimora Demo 1.0 - Tarnwick demonstration filter";
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}

// Copies the plug-in's description into `text` (at most `capacity` bytes,
// always terminated) and returns the length of the whole description.
extern "C" __declspec(dllexport) int DescribeSwirlenPlugin(char* text, int capacity)
{
    if (text && capacity > 0)
        lstrcpynA(text, kDescription, capacity);
    return lstrlenA(kDescription);
}
