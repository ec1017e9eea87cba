#pragma once
// The installer's own texts, kept in its string tables, one per language
// (translations/), rather than in its code: wide text costs the program file
// nothing there, and a language is a table of its own. The window's texts,
// messages and usage follow the language chosen for the run; the log stays
// English, because administrators and support read it.
#include <windows.h>

#include "translations/language_choice.h"
#include "translations/program_text_ids.h"

// The language of this run, chosen by UseLanguage; English until then.
extern LanguageChoice Language;

// Chooses the language of the run's texts (`requested`: the /LANG= tag, or
// null for the user's), among the module's tables and the maker's sections.
void UseLanguage(HMODULE module, const wchar_t* requested);

// The text with that id, terminated, from the program's own module, in the
// chosen language, or in English where its table lacks the id; it lives as
// long as the program. An id that neither has, or a text stored without its
// terminating zero, gives "" rather than reading past the table.
const wchar_t* ProgramText(UINT id);
// The same in English whatever the language: the log's lines.
const wchar_t* LogText(UINT id);

// A usage text (IDS_USAGE, IDS_UNINSTALL_USAGE) in the chosen language,
// ending with the name of that language, into out (size characters).
void ComposeUsage(UINT usageId, wchar_t* out, int size);
