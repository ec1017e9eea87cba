// folder-list: prints the folders the installer would offer on this machine,
// one per line and in the installer's order, then the browse entry in the
// language the installer would choose here, and last that language, on a
// line of its own in English ("Language: Deutsch (de)"), for whoever reads it
// at the support desk. Support staff ask customers to run it, so it prints
// nothing else. The text is UTF-8, so that folder names in any script come
// out as they are.
#include "discovery/discovery.h"
#include "discovery/folder_lists.h"
#include "profile/maker_profile.h"
#include "translations/language_choice.h"
#include "translations/program_text_ids.h"
#include "translations/string_table.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <stdio.h>

namespace {

void PrintLine(const wchar_t* text)
{
    char utf8[kFolderTextSize * 4 + 2];
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8 - 1, nullptr, nullptr);
    if (bytes <= 0)
        return;
    // The converted text ends with its zero: a line end takes its place.
    utf8[bytes - 1] = '\n';
    fwrite(utf8, 1, bytes, stdout);
}

} // namespace

int main()
{
    // LF line ends, whatever console or pipe receives them.
    _setmode(_fileno(stdout), _O_BINARY);

    wchar_t pathBuffer[kFolderTextSize] = L"";
    DiscoverHostFolders(pathBuffer);

    wchar_t text[kFolderTextSize];
    for (const CandidateFolder& entry : CandidateList) {
        if (entry.path[0] == L'\0')
            break;
        if (CandidateListText(entry, text))
            PrintLine(text);
    }
    // The installer's own choice among its tables; a maker's sections are not
    // known here, so its default language is taken as English.
    LanguageChoice language;
    const HMODULE module = GetModuleHandleW(nullptr);
    ChooseLanguage(module, nullptr, kProfileStringBase + kProfileLanguageSlot, &language);
    const wchar_t* browse = TerminatedTableText(module, IDS_BROWSE_ENTRY, language.programTable);
    PrintLine(browse ? browse : L"******** BROWSE ********");
    wchar_t line[LOCALE_NAME_MAX_LENGTH + 160] = L"Language: ";
    DescribeLanguage(language.tag, line + 10, sizeof line / sizeof line[0] - 10);
    PrintLine(line);
    fflush(stdout);
    return 0;
}
