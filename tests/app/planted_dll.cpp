// A DLL that a test plants where a program must not load it from. When it is
// loaded anyway it adds its file name as a line to a marker file, named by
// TARN_PLANT_MARKER.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        char marker[MAX_PATH];
        DWORD length = GetEnvironmentVariableA("TARN_PLANT_MARKER", marker, sizeof marker);
        if (length > 0 && length < sizeof marker) {
            // One line per planted copy that was loaded: the name it was
            // planted under.
            HANDLE file = CreateFileA(marker, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file != INVALID_HANDLE_VALUE) {
                char path[MAX_PATH];
                const DWORD pathLength = GetModuleFileNameA(self, path, sizeof path);
                const char* name = path;
                for (DWORD i = 0; i < pathLength; ++i)
                    if (path[i] == '\\')
                        name = path + i + 1;
                DWORD written = 0;
                if (pathLength > 0 && pathLength < sizeof path) {
                    WriteFile(file, name, static_cast<DWORD>(path + pathLength - name), &written, nullptr);
                    WriteFile(file, "\r\n", 2, &written, nullptr);
                }
                CloseHandle(file);
            }
        }
    }
    return TRUE;
}
