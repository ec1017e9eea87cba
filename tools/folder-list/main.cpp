// folder-list: prints the folders the installer would offer on this machine,
// one per line and in the installer's order, then the browse entry in the
// language the installer would choose here, and last that language, on a
// line of its own in English ("Language: Deutsch (de)"), for whoever reads it
// at the support desk. Support staff ask customers to run it, so it prints
// nothing else. Each folder's line also says, after a tab, the machine type
// its image editor runs as (x86, x64 or arm64: the build the installer puts
// there) and, after another tab, the evidence that was judged by, as the
// installer judges it. The text is UTF-8, so that folder names in any script
// come out as they are.
#include "app/rights/elevation.h"
#include "discovery/discovery.h"
#include "discovery/folder_lists.h"
#include "machine/editor_machine.h"
#include "machine/pe_machine.h"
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
    char utf8[(kFolderTextSize + kMachinePathSize + 80) * 4 + 2];
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8 - 1, nullptr, nullptr);
    if (bytes <= 0)
        return;
    // The converted text ends with its zero: a line end takes its place.
    utf8[bytes - 1] = '\n';
    fwrite(utf8, 1, bytes, stdout);
}

void AppendEvidence(const EditorMachine& editor, wchar_t* line)
{
    switch (editor.evidence) {
    case MachineEvidence::Program:
        lstrcatW(line, L"program ");
        lstrcatW(line, editor.detail);
        break;
    case MachineEvidence::RegistryView:
        lstrcatW(line, editor.view == KEY_WOW64_64KEY ? L"registry 64-bit view" : L"registry 32-bit view");
        break;
    case MachineEvidence::FolderPlace:
        lstrcatW(line, L"under ");
        lstrcatW(line, editor.detail);
        break;
    default:
        lstrcatW(line, L"this Windows' own machine type");
        break;
    }
}

} // namespace

int main()
{
    // LF line ends, whatever console or pipe receives them.
    _setmode(_fileno(stdout), _O_BINARY);

    wchar_t pathBuffer[kFolderTextSize] = L"";
    DiscoverHostFolders(pathBuffer);

    HostMachine host;
    ReadHostMachine(&host);
    // As the installer: a process with administrator rights opens no editor's
    // program, which a standard user may have written.
    const bool mayOpenPrograms = !ProcessIsElevated();

    wchar_t text[kFolderTextSize];
    static wchar_t line[kFolderTextSize + kMachinePathSize + 80];
    for (const CandidateFolder& entry : CandidateList) {
        if (entry.path[0] == L'\0')
            break;
        if (!CandidateListText(entry, text))
            continue;
        EditorMachine editor;
        JudgeEditorMachine(text, entry.program, entry.registryView, host, mayOpenPrograms, &editor);
        wchar_t number[16];
        const wchar_t* machine = MachineKeyword(editor.machine);
        if (!machine) {
            wsprintfW(number, L"0x%04X", editor.machine);
            machine = number;
        }
        lstrcpyW(line, text);
        lstrcatW(line, L"\t");
        lstrcatW(line, machine);
        lstrcatW(line, L"\t");
        AppendEvidence(editor, line);
        PrintLine(line);
    }
    // The installer's own choice among its tables; a maker's sections are not
    // known here, so its default language is taken as English.
    LanguageChoice language;
    const HMODULE module = GetModuleHandleW(nullptr);
    ChooseLanguage(module, nullptr, kProfileStringBase + kProfileLanguageSlot, &language);
    const wchar_t* browse = TerminatedTableText(module, IDS_BROWSE_ENTRY, language.programTable);
    PrintLine(browse ? browse : L"******** BROWSE ********");
    wchar_t named[LOCALE_NAME_MAX_LENGTH + 160] = L"Language: ";
    DescribeLanguage(language.tag, named + 10, sizeof named / sizeof named[0] - 10);
    PrintLine(named);
    fflush(stdout);
    return 0;
}
