#include "discovery/path_text.h"

#include <windows.h>

#include <string.h>

namespace {

bool IsLetter(char c)
{
    return IsCharAlphaA(c) != FALSE;
}

// CharUpperA converts a single character when it is passed in the low word.
char UpperChar(char c)
{
    return static_cast<char>(reinterpret_cast<UINT_PTR>(
        CharUpperA(reinterpret_cast<LPSTR>(static_cast<UINT_PTR>(static_cast<unsigned char>(c))))));
}

} // namespace

void TitleCasePath(char* text)
{
    _strlwr(text);
    if (text[0] == '\0')
        return;
    text[0] = UpperChar(text[0]);
    const int length = lstrlenA(text);
    for (int i = 0; i < length - 1; ++i) {
        // Signed comparison on purpose: bytes of 0x80 and above are never touched.
        const signed char next = static_cast<signed char>(text[i + 1]);
        if (!IsLetter(text[i]) && next >= 'A' && next <= 'z')
            text[i + 1] = UpperChar(text[i + 1]);
    }
}

char* EnsureTrailingBackslash(char* text)
{
    const int length = lstrlenA(text);
    if (length > 0 && text[length - 1] == '\\')
        return text;
    if (length + 1 > kFolderTextSize - 1)
        return nullptr;
    text[length] = '\\';
    text[length + 1] = '\0';
    return text;
}

char* StripLeadingNonLetters(char* text)
{
    if (IsLetter(text[0]))
        return text;
    // Bounds the search in texts that come from outside.
    if (lstrlenA(text) > 390)
        text[390] = '\0';
    if (text[0] == '\0')
        return text;
    int first = 1;
    while (text[first] != '\0' && !IsLetter(text[first]))
        ++first;
    memmove(text, text + first, lstrlenA(text + first) + 1);
    return text;
}

char* CutAfterLast(char* text, char c)
{
    const int length = lstrlenA(text);
    for (int i = length - 2; i >= 1; --i) {
        if (text[i] == c) {
            text[i + 1] = '\0';
            break;
        }
    }
    return text;
}

char* JoinPath(char* text, const char* name, const char* folder)
{
    const char* base = folder ? folder : text;
    const int baseLength = lstrlenA(base);
    const bool needsBackslash = baseLength == 0 || base[baseLength - 1] != '\\';
    const int total = baseLength + (needsBackslash ? 1 : 0) + lstrlenA(name);
    if (total > kFolderTextSize - 1)
        return nullptr;
    if (folder)
        lstrcpyA(text, folder);
    EnsureTrailingBackslash(text);
    lstrcatA(text, name);
    return text;
}

int WalkUpToExistingFolder(char* text)
{
    int length = lstrlenA(text);
    if (length > 0 && text[length - 1] == '\\')
        text[--length] = '\0';
    for (;;) {
        // Never a drive root, never above the parent folder.
        if (length <= 3)
            return 0;
        if (SetCurrentDirectoryA(text))
            return 1;
        if (text[length - 1] == '\\')
            return 0;
        text[--length] = '\0';
    }
}
