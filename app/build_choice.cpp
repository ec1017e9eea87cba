/*
 * Holds the host machine, the builds the module carries and whether editors' programs may be
 * opened, all read once by PrepareBuildChoice, which must run before the other functions use them.
 * Folder judgements pass these values on to JudgeEditorMachine. The text functions turn machine
 * types and evidence into status, message and log lines through program texts and TextBuilder, in
 * the chosen language or in the log's English.
 */
#include "app/build_choice.h"

#include "app/program_texts.h"
#include "app/rights/elevation.h"
#include "app/text_builder.h"
#include "payload/payload.h"

namespace {

// Filled by PrepareBuildChoice; every function below reads these values.
HostMachine Host;
CarriedMachines Carried;
bool MayOpenPrograms;

// The program texts of a machine: its long and its short name.
bool MachineTextIds(WORD machine, UINT* name, UINT* shortName)
{
    switch (machine) {
    case IMAGE_FILE_MACHINE_I386:
        *name = IDS_MACHINE_X86;
        *shortName = IDS_MACHINE_X86_SHORT;
        return true;
    case IMAGE_FILE_MACHINE_AMD64:
        *name = IDS_MACHINE_X64;
        *shortName = IDS_MACHINE_X64_SHORT;
        return true;
    // ARM64 has one text for both its long and its short name.
    case IMAGE_FILE_MACHINE_ARM64:
        *name = IDS_MACHINE_ARM64;
        *shortName = IDS_MACHINE_ARM64;
        return true;
    default:
        return false;
    }
}

// The status line has room for a short name only.
const wchar_t* ShortMachineText(WORD machine)
{
    UINT name, shortName;
    if (MachineTextIds(machine, &name, &shortName))
        return ProgramText(shortName);
    // A machine with no text of its own is shown by its number through the format text; the static
    // buffer is overwritten by the next such call.
    static wchar_t other[16];
    wsprintfW(other, ProgramText(IDS_MACHINE_OTHER_SHORT), machine);
    return other;
}

} // namespace

void PrepareBuildChoice(HMODULE module)
{
    ReadHostMachine(&Host);
    ListCarriedMachines(module, &Carried);
    MayOpenPrograms = !ProcessIsElevated();
}

void JudgeFolderMachine(const wchar_t* folder, const CandidateFolder* entry, EditorMachine* out)
{
    JudgeEditorMachine(folder, entry ? entry->program : nullptr, entry ? entry->registryView : 0, Host,
                       MayOpenPrograms, out);
}

bool CarriesBuildForMachine(WORD machine)
{
    return CarriesBuildFor(Carried, machine);
}

const wchar_t* MachineText(WORD machine, const wchar_t* (*text)(UINT))
{
    UINT name, shortName;
    if (MachineTextIds(machine, &name, &shortName))
        return text(name);
    // The long form of the same fallback, in a buffer shared by every call made with an unknown
    // machine.
    static wchar_t other[32];
    wsprintfW(other, text(IDS_MACHINE_OTHER), machine);
    return other;
}

void DescribeBuildForFolder(WORD machine, wchar_t* out, int size)
{
    TextBuilder text(out, size);
    // With no build carried for any one machine there is no status line, so nothing is composed.
    if (Carried.count == 0)
        return;
    text.Compose(ProgramText(CarriesBuildForMachine(machine) ? IDS_STATUS_BUILD : IDS_STATUS_NO_BUILD),
                 ShortMachineText(machine));
}

void DescribeNoBuild(const wchar_t* folder, WORD machine, bool forLog, wchar_t* out, int size)
{
    // The log's line in English, the message in the chosen language.
    const auto said = forLog ? LogText : ProgramText;
    // What the installer carries, as "x, y and z".
    wchar_t carried[160];
    TextBuilder list(carried, sizeof carried / sizeof carried[0]);
    for (int i = 0; i < Carried.count; ++i) {
        // Example: with three builds, IDS_LIST_NEXT goes before the second and IDS_LIST_LAST
        // before the third, giving "x, y and z".
        if (i > 0)
            list << said(i + 1 == Carried.count ? IDS_LIST_LAST : IDS_LIST_NEXT);
        list << MachineText(Carried.machine[i], said);
    }
    TextBuilder text(out, size);
    text.Compose(said(forLog ? IDS_LOG_NO_BUILD : IDS_NO_BUILD), folder, MachineText(machine, said), carried);
    // Only the message asks the user to choose another folder; the log line ends with the failure.
    if (!forLog)
        text << L"\r\n\r\n" << ProgramText(IDS_CHOOSE_ANOTHER_FOLDER);
}

void DescribeEditorMachine(const EditorMachine& judged, wchar_t* out, int size)
{
    TextBuilder text(out, size);
    text << MachineText(judged.machine, LogText) << L", ";
    switch (judged.evidence) {
    case MachineEvidence::Program:
        text.Compose(LogText(IDS_LOG_EVIDENCE_PROGRAM), judged.detail);
        break;
    case MachineEvidence::RegistryView:
        // Only KEY_WOW64_64KEY counts as the 64-bit view; any other value is logged as the 32-bit
        // one.
        text << LogText(judged.view == KEY_WOW64_64KEY ? IDS_LOG_EVIDENCE_VIEW64 : IDS_LOG_EVIDENCE_VIEW32);
        break;
    case MachineEvidence::FolderPlace:
        text.Compose(LogText(IDS_LOG_EVIDENCE_PLACE), judged.detail);
        break;
    case MachineEvidence::Given:
        text << LogText(IDS_LOG_EVIDENCE_GIVEN);
        break;
    // Any other evidence is logged as the native machine.
    default:
        text << LogText(IDS_LOG_EVIDENCE_NATIVE);
        break;
    }
}
