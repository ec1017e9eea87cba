// The installer's entry point in place of the C runtime's start-up code. The
// installer uses no C runtime state that needs setting up (no stdio streams,
// no environment, no thread-local data, no floating point, no exit-time
// destructors), so the start-up only runs the static constructors, hands the
// command tail to wWinMain as the C runtime would, and ends the process with
// its result. The library functions it does call (memcpy, strlen, ...) are
// plain imports of msvcrt.dll, which sets itself up when loaded.
#include <windows.h>

// Filled by the linker: a -1, the constructors of every object file, a null.
extern "C" void (*__CTOR_LIST__[])();

namespace {

// In the order the C runtime uses: the last registered runs first.
void RunStaticConstructors()
{
    int count = 0;
    while (__CTOR_LIST__[count + 1])
        ++count;
    for (int i = count; i >= 1; --i)
        __CTOR_LIST__[i]();
}

// The command line after the program's name and the blanks that follow it;
// a quoted name ends at its closing quote, an unquoted one at a blank.
wchar_t* CommandTail(wchar_t* line)
{
    if (*line == L'"') {
        ++line;
        while (*line && *line != L'"')
            ++line;
        if (*line == L'"')
            ++line;
    } else {
        while (*line > L' ')
            ++line;
    }
    while (*line && *line <= L' ')
        ++line;
    return line;
}

int ShowCommand()
{
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    return (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : SW_SHOWDEFAULT;
}

} // namespace

extern "C" void InstallerStart()
{
    RunStaticConstructors();
    const int result = wWinMain(GetModuleHandleW(nullptr), nullptr, CommandTail(GetCommandLineW()), ShowCommand());
    ExitProcess(static_cast<UINT>(result));
}
