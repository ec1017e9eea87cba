#include "translations/string_table.h"

bool FindTableText(HMODULE module, UINT id, LANGID language, const wchar_t** text, int* length)
{
    // A string table block holds 16 texts, each a count and that many units.
    HRSRC found = FindResourceExW(module, MAKEINTRESOURCEW(6), MAKEINTRESOURCEW(id / 16 + 1), language);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const WORD* entry = loaded ? static_cast<const WORD*>(LockResource(loaded)) : nullptr;
    if (!entry)
        return false;
    const WORD* const end = entry + SizeofResource(module, found) / sizeof(WORD);
    for (UINT skip = id % 16;; --skip) {
        if (entry >= end || *entry > end - entry - 1)
            return false;
        if (skip == 0)
            break;
        entry += 1 + *entry;
    }
    if (*entry == 0)
        return false;
    *text = reinterpret_cast<const wchar_t*>(entry + 1);
    *length = *entry;
    return true;
}

const wchar_t* TerminatedTableText(HMODULE module, UINT id, LANGID language)
{
    const wchar_t* text = nullptr;
    int length = 0;
    if (!FindTableText(module, id, language, &text, &length) || text[length - 1] != L'\0')
        return nullptr;
    return text;
}
