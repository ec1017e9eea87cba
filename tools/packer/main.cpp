// packer <stub.exe> <maker folder> <output.exe>
// Makes an installer from the built stub and a maker folder. Exit code 0 when
// the installer was written, 1 when a check failed (one line says which item
// and why; nothing is written), 2 for a wrong command line.
#include <windows.h>

#include <string>

#include "tools/packer/pack.h"
#include "tools/packer/pack_failure.h"

namespace {

// A console gets the text as it is; a pipe or file (a build log, Wine's
// output) gets UTF-8.
void WriteLine(DWORD which, const std::wstring& text)
{
    HANDLE out = GetStdHandle(which);
    const std::wstring line = text + L"\n";
    DWORD mode, written;
    if (GetConsoleMode(out, &mode)) {
        WriteConsoleW(out, line.c_str(), static_cast<DWORD>(line.size()), &written, nullptr);
        return;
    }
    int size = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), &utf8[0], size, nullptr, nullptr);
    WriteFile(out, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 4) {
        WriteLine(STD_ERROR_HANDLE, L"usage: packer <stub.exe> <maker folder> <output.exe>");
        return 2;
    }
    try {
        PackInstaller(argv[1], argv[2], argv[3], [](const std::wstring& line) { WriteLine(STD_OUTPUT_HANDLE, L"packer: " + line); });
    } catch (const PackFailure& failure) {
        WriteLine(STD_ERROR_HANDLE, L"packer: " + failure.Line());
        return 1;
    }
    return 0;
}
