// A stand-in plug-in with version information, built in several versions,
// so that installs over a newer or an older plug-in can be tested.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}

extern "C" __declspec(dllexport) int PluginVersionMajor()
{
    return PLUGIN_VERSION_MAJOR;
}
