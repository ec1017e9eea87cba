// packer <stub.exe> <maker folder> <output.exe>
// packer new <folder>
// packer --help
// Makes an installer from the built stub and a maker folder, or a maker
// folder to start from. Exit code 0 when done, 1 when a check failed (one
// line for each problem, naming the item and the reason; nothing is written),
// 2 for a wrong command line.
#include <windows.h>

#include <exception>
#include <new>
#include <string>

#include "tools/packer/new_maker.h"
#include "tools/packer/pack.h"
#include "tools/packer/pack_failure.h"

namespace {

// A console gets the text as it is; a pipe or file (a build log, Wine's
// output) gets UTF-8.
void WriteLine(DWORD which, const std::wstring& text)
{
    // GetConsoleMode succeeds only for a console handle, so it decides between writing wide
    // characters to the console and writing UTF-8 bytes to a pipe or file. Only "\n" is added to
    // the line.
    HANDLE out = GetStdHandle(which);
    const std::wstring line = text + L"\n";
    DWORD mode, written;
    if (GetConsoleMode(out, &mode)) {
        WriteConsoleW(out, line.c_str(), static_cast<DWORD>(line.size()), &written, nullptr);
        return;
    }
    // The first call only measures the UTF-8 length and the second fills the buffer. The line is
    // never empty because it always ends in "\n".
    int size = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), &utf8[0], size, nullptr, nullptr);
    WriteFile(out, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

// This line is written to standard error and the program exits with 2.
const wchar_t kUsage[] = L"usage: packer <stub.exe> <maker folder> <output.exe> | packer new <folder> | packer --help";

const wchar_t kHelp[] =
    L"packer: makes an installer for your plug-in from the installer stub and a maker folder.\n"
    L"\n"
    L"Commands:\n"
    L"  packer new <folder>\n"
    L"      Makes a maker folder to start from: profile.ini with every key explained, the\n"
    L"      installer's own pictures in art\\, an empty files\\ for your plug-in and a README.txt.\n"
    L"      The folder must not exist yet (or be empty).\n"
    L"  packer <stub.exe> <maker folder> <output.exe>\n"
    L"      Checks the maker folder and writes the installer. Every problem found is listed,\n"
    L"      one line each, naming the file or profile line and the reason; then nothing is\n"
    L"      written and an earlier output file stays as it was.\n"
    L"  packer --help   (also -h, /?)\n"
    L"      Shows this text.\n"
    L"\n"
    L"A maker folder holds:\n"
    L"  profile.ini  the installer's texts, their colours, where the completion lines stand,\n"
    L"               and the installer file's version information\n"
    L"  files\\       every file to install, under the name it gets; at least one file's name\n"
    L"               holds the profile's component_key. A program file (.8bf, .dll) there is\n"
    L"               for the machine type its header names; builds for each machine type go\n"
    L"               into files\\x86\\, files\\x64\\ and files\\arm64\\ (no other sub-folders),\n"
    L"               and each editor's folder gets the build it loads\n"
    L"  art\\         optional pictures, BMP or PNG (the installer's own for those left out):\n"
    L"               background (the window, 311 x 169 to 1024 x 768), install (at most\n"
    L"               61 x 20), cancel (62 x 20), finish (64 x 20), remove (the uninstaller's\n"
    L"               button, 61 x 20), checkbox (four square\n"
    L"               frames side by side, at most 20 high), and installer.ico (16 x 16 and\n"
    L"               32 x 32); pure white pixels of buttons let the background show through\n"
    L"  art\\2x\\      optional: any of those five pictures at exactly twice the size, for\n"
    L"               displays at 200 % and above\n"
    L"  MAKER-KIT.md, beside the packer, explains every rule.\n"
    L"\n"
    L"Under Wine (Linux), Wine's own messages stay out of the way with\n"
    L"  WINEDEBUG=-all wine packer.exe ...\n"
    L"\n"
    L"Exit codes:\n"
    L"  0  done: the installer was written, or the maker folder made\n"
    L"  1  a check failed: each problem is listed; nothing was written\n"
    L"  2  wrong command line";

// The comparison ignores case, so "--HELP" and "/H" count too. Help is shown only when it is the
// sole argument.
bool IsHelp(const wchar_t* argument)
{
    for (const wchar_t* help : {L"--help", L"-h", L"/?", L"-?", L"/h", L"help"})
        if (lstrcmpiW(argument, help) == 0)
            return true;
    return false;
}

// Each problem becomes one standard-error line starting "packer: ". The exit code is 0 only when
// the list is empty.
int Report(const std::vector<PackFailure>& problems)
{
    for (const PackFailure& problem : problems)
        WriteLine(STD_ERROR_HANDLE, L"packer: " + problem.Line());
    return problems.empty() ? 0 : 1;
}

// Each byte becomes the UTF-16 unit of the same value, so byte 0xE9 becomes U+00E9. A multi-byte
// UTF-8 sequence therefore becomes several characters.
std::wstring Widen(const char* text)
{
    std::wstring wide;
    for (; *text; ++text)
        wide += static_cast<wchar_t>(static_cast<unsigned char>(*text));
    return wide;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    // Whatever goes wrong ends as one line and exit code 1, with the partial
    // output removed on the way out.
    try {
        // Progress lines go to standard output; problems go to standard error through Report and
        // the catch clauses.
        auto toOutput = [](const std::wstring& line) { WriteLine(STD_OUTPUT_HANDLE, L"packer: " + line); };
        if (argc == 2 && IsHelp(argv[1])) {
            WriteLine(STD_OUTPUT_HANDLE, kHelp);
            return 0;
        }
        // The "new" command is tested before the argument-count check, and its name is matched
        // without regard to case.
        if (argc == 3 && lstrcmpiW(argv[1], L"new") == 0)
            return Report(MakeMakerFolder(argv[2], toOutput));
        if (argc != 4) {
            WriteLine(STD_ERROR_HANDLE, kUsage);
            return 2;
        }
        // Any other three-argument call is read as stub, maker folder and output, in that order.
        return Report(PackInstaller(argv[1], argv[2], argv[3], toOutput));
    } catch (const PackFailure& failure) {
        WriteLine(STD_ERROR_HANDLE, L"packer: " + failure.Line());
    } catch (const std::bad_alloc&) {
        WriteLine(STD_ERROR_HANDLE, L"packer: stopped: out of memory; nothing was written");
    } catch (const std::exception& e) {
        WriteLine(STD_ERROR_HANDLE, L"packer: stopped: " + Widen(e.what()) + L"; nothing was written");
    } catch (...) {
        WriteLine(STD_ERROR_HANDLE, L"packer: stopped by an unexpected error; nothing was written");
    }
    // This line is reached only after one of the catch clauses.
    return 1;
}
