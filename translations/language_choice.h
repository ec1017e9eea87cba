#pragma once
// Which language the installer speaks. The program's own texts come in one
// string table per language, and the maker's texts in a default section and
// any number of language sections; each table and section names its language
// with a tag as Windows names languages ("de", "pt-BR", "zh-Hans"). The
// choice is the user's user-interface language (or the one asked for with
// /LANG=), then its neutral language ("de" for "de-AT", "zh-Hans" for
// "zh-CN"), then the maker's default language: the first of these that the
// installer has texts in. Nothing here knows any one language: what the
// languages are, and which faces draw them, the tables say.
#include <windows.h>

// The English table: the reference every other is translated from, the
// program's texts where a table lacks one, and the texts of the log.
constexpr LANGID kReferenceLanguage = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
constexpr int kLanguageTagSize = LOCALE_NAME_MAX_LENGTH;
constexpr int kMaxTextLanguages = 40;

// One language a module has texts in: the resource language of its string
// table block and the tag that block names (in the module's read-only copy).
struct TextLanguage {
    LANGID resourceLanguage;
    const wchar_t* tag;
};
struct TextLanguages {
    TextLanguage list[kMaxTextLanguages];
    int count;
};

// The blocks that hold the id `tagId`, each with the tag it gives there; a
// block that gives none is left out. Those beyond kMaxTextLanguages too.
void ListTextLanguages(HMODULE module, UINT tagId, TextLanguages* out);
// The one whose tag is `tag`, in any case; null when there is none.
const TextLanguage* FindTextLanguage(const TextLanguages& languages, const wchar_t* tag);
// The neutral language of a tag as Windows names it: "de" for "de-AT",
// "zh-Hans" for "zh-CN". False for a neutral tag and one Windows does not know.
bool ParentLanguage(const wchar_t* tag, wchar_t* out);

// What a language's texts are drawn in on the window: the faces its table
// names (';' between them) in the character set of its script.
struct TextFont {
    const wchar_t* faces;
    BYTE charset;
};

// The program's table for the texts of a language: the language's own, its
// neutral language's, the maker's default language's, or the English one.
LANGID TableForLanguage(const TextLanguages& tables, const wchar_t* tag, const wchar_t* makerDefault);
// The font of that language's texts: the faces of its table, in the
// language's own script (a maker's section in a language that has no table
// of its own is drawn in the faces of the table it falls back to).
TextFont FontForLanguage(HMODULE module, const TextLanguages& tables, const wchar_t* tag, const wchar_t* makerDefault);
// The character set of the language's ANSI code page; DEFAULT_CHARSET where
// it has none or Windows does not know the tag.
BYTE CharsetOfLanguage(const wchar_t* tag);

struct LanguageChoice {
    wchar_t tag[kLanguageTagSize]; // the language chosen
    wchar_t makerDefault[kLanguageTagSize];
    LANGID programTable;  // the program's texts: this table, the English one for a text it lacks
    LANGID makerSection;  // the maker's texts: this section, the default one for a text it lacks;
                          // LANG_NEUTRAL for the default section alone
    TextFont programFont; // of the program's texts on the window
    TextFont makerFont;   // of the maker's
};

// `requested`: the tag given with /LANG=, or null for the user's language.
// `makerTagId`: the id at which the maker's blocks name their language; the
// default (language-neutral) block names the maker's default language there,
// and without one it is English.
void ChooseLanguage(HMODULE module, const wchar_t* requested, UINT makerTagId, LanguageChoice* out);

// "Deutsch (de)": the language's name in itself, then its tag; the tag alone
// where Windows has no name for it. Always terminated, never overrun.
void DescribeLanguage(const wchar_t* tag, wchar_t* out, int size);
