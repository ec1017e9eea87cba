#include "app/command_line.h"

#include "machine/pe_machine.h"

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

wchar_t AsciiUpper(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

// True when text starts with prefix, ASCII letters in any case.
bool StartsWithSwitch(const wchar_t* text, const wchar_t* prefix)
{
    for (; *prefix; ++text, ++prefix)
        if (AsciiUpper(*text) != *prefix)
            return false;
    return true;
}

bool IsSwitch(const wchar_t* text, const wchar_t* name)
{
    return StartsWithSwitch(text, name) && text[lstrlenW(name)] == L'\0';
}

bool IsAsciiLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// A folder that does not depend on the current drive or folder: a relative
// one would land wherever the deployment tool happens to start the program.
// "\\?\" and "\\.\" are no server names: they pass the text to the system
// unchecked, so that "q9." and "q9" become two folders, and they reach devices.
bool IsFullFolder(const wchar_t* folder)
{
    if (IsAsciiLetter(folder[0]) && folder[1] == L':' && folder[2] == L'\\')
        return true;
    if (folder[0] != L'\\' || folder[1] != L'\\' || !folder[2] || folder[2] == L'\\')
        return false;
    return !((folder[2] == L'?' || folder[2] == L'.') && (folder[3] == L'\\' || folder[3] == L'\0'));
}

// True when the text of `length` characters is one of the names that Windows
// keeps for devices, whatever follows a dot and whatever blanks end it: a
// folder "CON" or "nul.x" opens the device, or cannot be opened by Explorer.
bool IsDeviceName(const wchar_t* name, int length)
{
    int stem = 0;
    while (stem < length && name[stem] != L'.')
        ++stem;
    while (stem > 0 && name[stem - 1] == L' ')
        --stem;
    static const wchar_t* const devices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"COM", L"LPT"};
    for (int i = 0; i < 6; ++i) {
        const wchar_t* device = devices[i];
        if (stem < 3 || !StartsWithSwitch(name, device))
            continue;
        // COM and LPT take a digit 1 to 9.
        if (i < 4 ? stem == 3 : stem == 4 && name[3] >= L'1' && name[3] <= L'9')
            return true;
    }
    return false;
}

bool NamesADevice(const wchar_t* folder, int length)
{
    int start = 0;
    for (int i = 0; i <= length; ++i) {
        if (i == length || folder[i] == L'\\') {
            if (IsDeviceName(folder + start, i - start))
                return true;
            start = i + 1;
        }
    }
    return false;
}

// "pid:handle", two decimal numbers of at most nine digits, neither 0; false
// for anything else.
bool ReadLogHandle(const wchar_t* text, CommandLine* out)
{
    unsigned long numbers[2] = {0, 0};
    for (unsigned long& number : numbers) {
        int digits = 0;
        for (; *text >= L'0' && *text <= L'9'; ++text, ++digits)
            number = number * 10 + static_cast<unsigned long>(*text - L'0');
        if (digits == 0 || digits > 9 || number == 0 || *text != (&number == numbers ? L':' : L'\0'))
            return false;
        ++text;
    }
    out->logProcess = numbers[0];
    out->logHandle = numbers[1];
    return true;
}

// A language tag as Windows writes one: "de", "pt-BR", "zh-Hans".
bool IsLanguageTag(const wchar_t* text)
{
    if (!IsAsciiLetter(text[0]) || lstrlenW(text) >= LanguageTagSize)
        return false;
    for (; *text; ++text)
        if (!IsAsciiLetter(*text) && !(*text >= L'0' && *text <= L'9') && *text != L'-')
            return false;
    return true;
}

// Keeps the first argument that was not understood, as it was written.
void NoteBad(CommandLine* out, const wchar_t* argument, int length)
{
    if (!out->bad)
        lstrcpynW(out->badArgument, argument, length < BadArgumentSize ? length + 1 : BadArgumentSize);
    out->bad = 1;
}

// The rest of the line after /D=, without the blanks at its end (no folder
// name ends in a blank).
void TakeFolder(const wchar_t* rest, const wchar_t* argumentStart, CommandLine* out)
{
    int length = lstrlenW(rest);
    while (length > 0 && IsBlank(rest[length - 1]))
        --length;
    bool quoted = false;
    for (int i = 0; i < length; ++i)
        quoted = quoted || rest[i] == L'"';
    if (length == 0 || quoted || length > kFolderTextSize - 2 || !IsFullFolder(rest) || NamesADevice(rest, length)) {
        NoteBad(out, argumentStart, lstrlenW(argumentStart));
        return;
    }
    lstrcpynW(out->folder, rest, length + 1);
}

// The decimal number of a handle: digits only, not 0, at most 9 of them.
bool IsHandleNumber(const wchar_t* text)
{
    int digits = 0;
    for (; text[digits]; ++digits)
        if (text[digits] < L'0' || text[digits] > L'9' || digits == 9)
            return false;
    return digits > 0 && !(digits == 1 && text[0] == L'0');
}

} // namespace

bool ParseCommandLine(const wchar_t* line, CommandLine* out)
{
    *out = CommandLine();
    if (!line)
        return true;
    // The program name ends at its closing quote, or at the first blank.
    const wchar_t* p = line;
    if (*p == L'"') {
        ++p;
        while (*p && *p != L'"')
            ++p;
        if (*p)
            ++p;
    } else {
        while (*p && !IsBlank(*p))
            ++p;
    }

    wchar_t argument[LogPathSize + 8];
    for (;;) {
        while (IsBlank(*p))
            ++p;
        if (!*p)
            break;
        if (StartsWithSwitch(p, L"/D=")) {
            TakeFolder(p + 3, p, out);
            break;
        }
        // One argument: up to the first blank outside quotes; quotes dropped.
        const wchar_t* start = p;
        int length = 0;
        bool inQuotes = false;
        bool tooLong = false;
        for (; *p && (inQuotes || !IsBlank(*p)); ++p) {
            if (*p == L'"') {
                inQuotes = !inQuotes;
                continue;
            }
            if (length < LogPathSize + 6)
                argument[length++] = *p;
            else
                tooLong = true;
        }
        argument[length] = L'\0';
        const int written = static_cast<int>(p - start);
        if (inQuotes || tooLong) {
            NoteBad(out, start, written);
        } else if (IsSwitch(argument, L"/S")) {
            out->silent = 1;
        } else if (IsSwitch(argument, L"/?")) {
            out->usage = 1;
        } else if (IsSwitch(argument, L"/FORCE")) {
            out->force = 1;
        } else if (StartsWithSwitch(argument, L"/REMOVE-UNINSTALLER=") && IsHandleNumber(argument + 20)) {
            for (const wchar_t* digit = argument + 20; *digit; ++digit)
                out->removeUninstaller = out->removeUninstaller * 10 + static_cast<unsigned long>(*digit - L'0');
        } else if (StartsWithSwitch(argument, L"/LOG=") && argument[5] && lstrlenW(argument + 5) < LogPathSize) {
            lstrcpyW(out->logFile, argument + 5);
        } else if (StartsWithSwitch(argument, L"/LANG=") && IsLanguageTag(argument + 6)) {
            lstrcpyW(out->language, argument + 6);
        } else if (StartsWithSwitch(argument, L"/MACHINE=") && MachineFromKeyword(argument + 9)) {
            out->machine = MachineFromKeyword(argument + 9);
        } else if (StartsWithSwitch(argument, L"/LOGHANDLE=") && ReadLogHandle(argument + 11, out)) {
            // Taken; the unattended run checks whose handle it is.
        } else {
            NoteBad(out, start, written);
        }
    }
    return !out->bad;
}
