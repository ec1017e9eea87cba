#include "app/program_texts.h"

#include "app/command_line.h"
#include "app/text_builder.h"
#include "profile/maker_profile.h"
#include "translations/string_table.h"

LanguageChoice Language;

void UseLanguage(HMODULE module, const wchar_t* requested)
{
    ChooseLanguage(module, requested, kProfileStringBase + kProfileLanguageSlot, &Language);
}

const wchar_t* LogText(UINT id)
{
    const wchar_t* text = TerminatedTableText(GetModuleHandleW(nullptr), id, kReferenceLanguage);
    return text ? text : L"";
}

const wchar_t* ProgramText(UINT id)
{
    // Zero until a language is chosen: no table is looked up for it, so that
    // the system's own choice among the tables never comes into play.
    const wchar_t* text =
        Language.programTable ? TerminatedTableText(GetModuleHandleW(nullptr), id, Language.programTable) : nullptr;
    return text ? text : LogText(id);
}

void ComposeUsage(UINT usageId, wchar_t* out, int size)
{
    wchar_t language[LanguageTagSize + 128];
    DescribeLanguage(Language.tag, language, sizeof language / sizeof language[0]);
    TextBuilder(out, size).Compose(ProgramText(usageId), language);
}
