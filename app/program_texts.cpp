#include "app/program_texts.h"

const wchar_t* ProgramText(UINT id)
{
    const wchar_t* text = nullptr;
    // With no buffer, LoadStringW hands out the table's own read-only copy
    // and its length; the texts carry their terminator within that length.
    const int length = LoadStringW(GetModuleHandleW(nullptr), id, reinterpret_cast<LPWSTR>(&text), 0);
    if (length <= 0 || !text || text[length - 1] != L'\0')
        return L"";
    return text;
}
