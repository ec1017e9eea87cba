/*
 * Chooses the languages in which a program's own texts and a maker's texts are shown, and the font
 * faces and character set for each. ListTextLanguages lists the languages a string-table block is
 * held in, each with the language tag written at a given text id. FindTextLanguage and
 * TableForLanguage match tags against such a list. ChooseLanguage combines two lists, one of
 * program tables and one of maker sections, into a LanguageChoice.
 */
#include "translations/language_choice.h"

#include "translations/packed_texts.h"
#include "translations/program_text_ids.h"
#include "translations/string_table.h"

namespace {

// Context shared by both enumerations: the module, the tag text to read and the list being filled.
struct Listing {
    HMODULE module;
    UINT tagId;
    TextLanguages* out;
};

// A language is listed only when its block holds a text at tagId; once kMaxTextLanguages are
// listed, further ones are dropped.
void AddLanguage(LANGID language, void* context)
{
    Listing* listing = static_cast<Listing*>(context);
    TextLanguages& languages = *listing->out;
    const wchar_t* tag = TerminatedTableText(listing->module, listing->tagId, language);
    if (tag && languages.count < kMaxTextLanguages)
        languages.list[languages.count++] = {language, tag};
}

BOOL CALLBACK OnLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR context)
{
    AddLanguage(language, reinterpret_cast<void*>(context));
    // Returning TRUE keeps the enumeration going over every language.
    return TRUE;
}

bool SameTag(const wchar_t* a, const wchar_t* b)
{
    // Ordinal and case-insensitive, so "EN-us" matches "en-US"; a null tag never matches.
    return a && b && CompareStringOrdinal(a, -1, b, -1, TRUE) == CSTR_EQUAL;
}

const wchar_t* FacesOf(HMODULE module, LANGID table)
{
    const wchar_t* faces = TerminatedTableText(module, IDS_FONT_FACES, table);
    // A table without its own face list borrows the reference language's; the result may still be
    // null.
    return faces ? faces : TerminatedTableText(module, IDS_FONT_FACES, kReferenceLanguage);
}

} // namespace

void ListTextLanguages(HMODULE module, UINT tagId, TextLanguages* out)
{
    out->count = 0;
    Listing listing = {module, tagId, out};
    // Type 6 is the string table, and texts are stored 16 to a block, block n + 1 holding ids 16n
    // to 16n + 15; tagId 35 is therefore in block 3.
    EnumResourceLanguagesW(module, MAKEINTRESOURCEW(6), MAKEINTRESOURCEW(tagId / 16 + 1), OnLanguage,
                           reinterpret_cast<LONG_PTR>(&listing));
    // The packed texts' languages are added to the same list after the resource languages.
    EnumPackedLanguages(module, tagId / 16 + 1, AddLanguage, &listing);
}

const TextLanguage* FindTextLanguage(const TextLanguages& languages, const wchar_t* tag)
{
    for (int i = 0; i < languages.count; ++i)
        if (SameTag(languages.list[i].tag, tag))
            return &languages.list[i];
    return nullptr;
}

bool ParentLanguage(const wchar_t* tag, wchar_t* out)
{
    // Cleared first, so the parent is empty on failure; `out` must hold kLanguageTagSize
    // characters. The count includes the terminator, so only a non-empty parent gives true.
    out[0] = L'\0';
    return tag && tag[0] && GetLocaleInfoEx(tag, LOCALE_SPARENT, out, kLanguageTagSize) > 1;
}

LANGID TableForLanguage(const TextLanguages& tables, const wchar_t* tag, const wchar_t* makerDefault)
{
    wchar_t parent[kLanguageTagSize];
    ParentLanguage(tag, parent);
    // Tries the exact tag, then its parent, then the maker's default; when none has a table, the
    // reference language is used.
    const wchar_t* const order[] = {tag, parent, makerDefault};
    for (const wchar_t* candidate : order)
        if (const TextLanguage* table = FindTextLanguage(tables, candidate))
            return table->resourceLanguage;
    return kReferenceLanguage;
}

BYTE CharsetOfLanguage(const wchar_t* tag)
{
    DWORD codePage = 0;
    CHARSETINFO info;
    // With LOCALE_RETURN_NUMBER the DWORD is written into a two-character buffer;
    // TranslateCharsetInfo takes the code page as the pointer's value, and CP_ACP or an unknown
    // tag falls back to DEFAULT_CHARSET.
    if (GetLocaleInfoEx(tag, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER, reinterpret_cast<LPWSTR>(&codePage),
                        sizeof codePage / sizeof(wchar_t)) &&
        codePage != CP_ACP &&
        TranslateCharsetInfo(reinterpret_cast<DWORD*>(static_cast<ULONG_PTR>(codePage)), &info, TCI_SRCCODEPAGE))
        return static_cast<BYTE>(info.ciCharset);
    return DEFAULT_CHARSET;
}

TextFont FontForLanguage(HMODULE module, const TextLanguages& tables, const wchar_t* tag, const wchar_t* makerDefault)
{
    return {FacesOf(module, TableForLanguage(tables, tag, makerDefault)), CharsetOfLanguage(tag)};
}

void ChooseLanguage(HMODULE module, const wchar_t* requested, UINT makerTagId, LanguageChoice* out)
{
    TextLanguages tables, sections;
    ListTextLanguages(module, IDS_LANGUAGE_TAG, &tables);
    ListTextLanguages(module, makerTagId, &sections);
    // The maker's default language is the tag text in the neutral block, or "en" when there is
    // none.
    const wchar_t* makerDefault = TerminatedTableText(module, makerTagId, LANG_NEUTRAL);
    lstrcpynW(out->makerDefault, makerDefault ? makerDefault : L"en", kLanguageTagSize);

    wchar_t wanted[kLanguageTagSize] = L"";
    // Without a request, the user's UI language is tried.
    if (requested)
        lstrcpynW(wanted, requested, kLanguageTagSize);
    else
        LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), wanted, kLanguageTagSize, 0);
    wchar_t parent[kLanguageTagSize];
    ParentLanguage(wanted, parent);

    // The first language that a table or a section is written in; the
    // default section is written in the maker's default language.
    const wchar_t* chosen = out->makerDefault;
    const TextLanguage* section = nullptr;
    const wchar_t* const order[] = {wanted, parent};
    // `section` is set again on each pass, so when neither candidate matches it ends up null and
    // the default section is used.
    for (const wchar_t* candidate : order) {
        const TextLanguage* table = FindTextLanguage(tables, candidate);
        section = FindTextLanguage(sections, candidate);
        // The neutral block is the default section, not one of a language.
        if (section && section->resourceLanguage == LANG_NEUTRAL)
            section = nullptr;
        if (table || section) {
            // A program table's tag wins over a section's. Example: wanted "de-AT", a "de" table
            // and no German section; the exact tag finds nothing, the parent "de" finds the table,
            // and the maker's texts stay in the default section.
            chosen = table ? table->tag : section->tag;
            break;
        }
    }
    lstrcpynW(out->tag, chosen, kLanguageTagSize);
    // When `chosen` came from a section without a table, this goes on to its parent, the maker's
    // default and finally the reference language.
    out->programTable = TableForLanguage(tables, out->tag, out->makerDefault);
    out->makerSection = section ? section->resourceLanguage : static_cast<LANGID>(LANG_NEUTRAL);

    // Finds the table's tag to derive its character set; the reference language, when it is not
    // listed, is taken as "en".
    const TextLanguage* programTable = nullptr;
    for (int i = 0; i < tables.count; ++i)
        if (tables.list[i].resourceLanguage == out->programTable)
            programTable = &tables.list[i];
    out->programFont = {FacesOf(module, out->programTable),
                        CharsetOfLanguage(programTable ? programTable->tag : L"en")};
    // The maker's font follows the chosen section's tag, or the maker's default when the default
    // section is used.
    out->makerFont = FontForLanguage(module, tables, section ? section->tag : out->makerDefault, out->makerDefault);
}

void DescribeLanguage(const wchar_t* tag, wchar_t* out, int size)
{
    // Nothing is written when there is no room even for the terminator.
    if (size <= 0)
        return;
    wchar_t name[128];
    const int length = GetLocaleInfoEx(tag, LOCALE_SNATIVEDISPLAYNAME, name, sizeof name / sizeof name[0]);
    out[0] = L'\0';
    int used = 0;
    auto append = [&](const wchar_t* text) {
        // Stops one short of `size`, so the text may be cut but is always terminated.
        for (; *text && used + 1 < size; ++text)
            out[used++] = *text;
        out[used] = L'\0';
    };
    // A count above 1 means a non-empty native name, written as "name (tag)"; otherwise the tag
    // alone is written.
    if (length > 1) {
        append(name);
        append(L" (");
        append(tag);
        append(L")");
    } else {
        append(tag);
    }
}
