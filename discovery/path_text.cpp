/*
 * In-place helpers for UTF-16 folder texts held in kFolderTextSize buffers. JoinPath checks the
 * final length before it calls EnsureTrailingBackslash and AppendText, so neither of them can fail
 * partway through a join. StripLeadingNonLetters and LowerCaseCopy move text with MoveText.
 * WalkUpToExistingFolder leaves the process's current directory changed as a side effect.
 */
#include "discovery/path_text.h"

#include <windows.h>

namespace {

bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// A lone surrogate unit is no letter either.
bool IsLetter(wchar_t c)
{
    if (IsHighSurrogate(c) || IsLowSurrogate(c))
        return false;
    return IsCharAlphaW(c) != FALSE;
}

bool IsAsciiUpper(wchar_t c) { return c >= L'A' && c <= L'Z'; }
bool IsAsciiLower(wchar_t c) { return c >= L'a' && c <= L'z'; }

} // namespace

void TitleCasePath(wchar_t* text)
{
    // Only ASCII letters change case: a folder name in any other script is
    // offered exactly as found, and on disk case does not tell folders apart.
    bool previousIsLetter = false;
    for (int i = 0; text[i] != L'\0'; ++i) {
        const wchar_t c = text[i];
        // Reading text[i + 1] stays within the string, because c is not the terminator.
        if (IsHighSurrogate(c) && IsLowSurrogate(text[i + 1])) {
            // One character outside the Basic Multilingual Plane: kept whole.
            ++i;
            previousIsLetter = false;
            continue;
        }
        // A letter after a digit or space starts a word: "x 7a" becomes "X 7A".
        const bool startsWord = i == 0 || !previousIsLetter;
        if (startsWord && IsAsciiLower(c))
            text[i] = static_cast<wchar_t>(c - L'a' + L'A');
        else if (!startsWord && IsAsciiUpper(c))
            text[i] = static_cast<wchar_t>(c - L'A' + L'a');
        // The flag comes from the original character, so a non-ASCII letter also stops the next
        // ASCII letter from being capitalised: "éa" stays "éa".
        previousIsLetter = IsLetter(c);
    }
}

wchar_t* EnsureTrailingBackslash(wchar_t* text)
{
    const int length = lstrlenW(text);
    if (length > 0 && text[length - 1] == L'\\')
        return text;
    // A text of 398 characters grows to 399; a text of 399 is refused.
    if (length + 1 > kFolderTextSize - 1)
        return nullptr;
    text[length] = L'\\';
    text[length + 1] = L'\0';
    return text;
}

wchar_t* StripLeadingNonLetters(wchar_t* text)
{
    if (IsLetter(text[0]))
        return text;
    // Bounds the search in texts that come from outside.
    if (lstrlenW(text) > 390)
        text[390] = L'\0';
    if (text[0] == L'\0')
        return text;
    // The search starts at 1 because text[0] is already known to be no letter.
    int first = 1;
    while (text[first] != L'\0' && !IsLetter(text[first]))
        ++first;
    // The +1 moves the terminator along with the text.
    MoveText(text, text + first, lstrlenW(text + first) + 1);
    return text;
}

wchar_t* CutAfterLast(wchar_t* text, wchar_t c)
{
    const int length = lstrlenW(text);
    // A `c` at index 0 or at the very end is skipped: "D:\App\" becomes "D:\", and
    // "D:\App\app.exe" becomes "D:\App\".
    for (int i = length - 2; i >= 1; --i) {
        if (text[i] == c) {
            text[i + 1] = L'\0';
            break;
        }
    }
    return text;
}

wchar_t* JoinPath(wchar_t* text, const wchar_t* name, const wchar_t* folder)
{
    const wchar_t* base = folder ? folder : text;
    const int baseLength = lstrlenW(base);
    // This mirrors EnsureTrailingBackslash, so the total is exact and the calls below cannot fail.
    const bool needsBackslash = baseLength == 0 || base[baseLength - 1] != L'\\';
    const int total = baseLength + (needsBackslash ? 1 : 0) + lstrlenW(name);
    if (total > kFolderTextSize - 1)
        return nullptr;
    if (folder)
        lstrcpyW(text, folder);
    EnsureTrailingBackslash(text);
    AppendText(text, name);
    return text;
}

int WalkUpToExistingFolder(wchar_t* text)
{
    int length = lstrlenW(text);
    // The trailing backslash is dropped first so that the loop trims the last component's
    // characters.
    if (length > 0 && text[length - 1] == L'\\')
        text[--length] = L'\0';
    for (;;) {
        // Never a drive root, never above the parent folder.
        if (length <= 3)
            return 0;
        if (SetCurrentDirectoryW(text))
            return 1;
        // The parent is tried with its trailing backslash ("C:\Ed\"); if that fails, the text
        // stays in that form.
        if (text[length - 1] == L'\\')
            return 0;
        text[--length] = L'\0';
    }
}

bool StartsWithDriveRoot(const wchar_t* text)
{
    return (IsAsciiUpper(text[0]) || IsAsciiLower(text[0])) && text[1] == L':' && text[2] == L'\\';
}

void LowerCaseCopy(const wchar_t* text, wchar_t* out, int capacity)
{
    int length = lstrlenW(text);
    if (length > capacity - 1)
        length = capacity - 1;
    MoveText(out, text, length);
    out[length] = L'\0';
    if (length > 0)
        CharLowerBuffW(out, static_cast<DWORD>(length));
}

void MoveText(wchar_t* to, const wchar_t* from, int count)
{
    // Copying front to back when moving toward lower addresses keeps overlapping source units
    // intact.
    if (to < from) {
        for (int i = 0; i < count; ++i)
            to[i] = from[i];
    } else if (to > from) {
        for (int i = count; i > 0; --i)
            to[i - 1] = from[i - 1];
    }
}

bool StartsWithText(const wchar_t* text, const wchar_t* start)
{
    // A shorter `text` stops at its terminator, which differs from any character of `start`.
    for (; *start != L'\0'; ++text, ++start)
        if (*text != *start)
            return false;
    return true;
}

void AppendText(wchar_t* to, const wchar_t* tail) { lstrcpyW(to + lstrlenW(to), tail); }
