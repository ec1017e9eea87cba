#pragma once
// The installer's own texts, kept in its string table rather than in its
// code: wide text costs the program file nothing there, and translating or
// rewording a message means editing program_texts.rc only.
#include <windows.h>

#include "app/program_text_ids.h"

// The text with that id, terminated, from the program's own module; it lives
// as long as the program. An id the module lacks, or a text stored without
// its terminating zero, gives "" rather than reading past the table.
const wchar_t* ProgramText(UINT id);
