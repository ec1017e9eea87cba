#pragma once
// Reads one text of a module's string table in one given resource language,
// straight from the table's read-only copy: the installer picks the language
// itself rather than leaving it to LoadString, which follows the thread's
// language and would mix the tables of several.
#include <windows.h>

// The text with that id in the block of that language: a pointer into the
// module's copy and its length in UTF-16 units (the installer's own texts
// count their terminating zero in it). False, and nothing written, for a
// block the module lacks, an empty text, or a block shorter than its counts
// say.
bool FindTableText(HMODULE module, UINT id, LANGID language, const wchar_t** text, int* length);

// The same text, terminated, or null: also null for a text stored without
// its terminating zero, which must not be handed out as a string.
const wchar_t* TerminatedTableText(HMODULE module, UINT id, LANGID language);
