#include "translations/string_table.h"

#include "translations/packed_texts.h"

bool FindTableText(HMODULE module, UINT id, LANGID language, const wchar_t** text, int* length)
{
    // A string table block holds 16 texts, each a count and that many units.
    // The packed blocks first: they are of exactly that language, where the
    // system would hand out another language's plain block for one it lacks.
    DWORD size = 0;
    const WORD* entry = reinterpret_cast<const WORD*>(FindPackedBlock(module, language, id / 16 + 1, &size));
    if (!entry) {
        HRSRC found = FindResourceExW(module, MAKEINTRESOURCEW(6), MAKEINTRESOURCEW(id / 16 + 1), language);
        HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
        entry = loaded ? static_cast<const WORD*>(LockResource(loaded)) : nullptr;
        size = entry ? SizeofResource(module, found) : 0;
    }
    if (!entry)
        return false;
    const WORD* const end = entry + size / sizeof(WORD);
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
