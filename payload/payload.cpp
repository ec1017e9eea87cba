#include "payload/payload.h"

#include "discovery/folder_lists.h"
#include "discovery/path_text.h"
#include "machine/pe_machine.h"
#include "payload/file_replacement.h"
#include "payload/packed_payload.h"

#include <wchar.h>

namespace {

wchar_t UpperChar(wchar_t c)
{
    // CharUpperW converts a single character when it is passed in the low
    // word of the pointer argument.
    return static_cast<wchar_t>(reinterpret_cast<UINT_PTR>(CharUpperW(reinterpret_cast<LPWSTR>(static_cast<UINT_PTR>(c)))));
}

void RemoveChars(wchar_t* at, int count)
{
    MoveText(at, at + count, lstrlenW(at + count) + 1);
}

void ClearFailure(ItemFailure* failure)
{
    failure->item[0] = L'\0';
    failure->target[0] = L'\0';
    failure->systemError = ERROR_SUCCESS;
}

} // namespace

// Keeps the first failure of its kind; later ones are only told to the observer.
void ReportItem(PayloadRun* run, bool preset, const wchar_t* item, const wchar_t* target, DWORD error)
{
    if (error != ERROR_SUCCESS) {
        ItemFailure* failure = preset ? &run->outcome->preset : &run->outcome->file;
        if (failure->item[0] == L'\0' && failure->systemError == ERROR_SUCCESS) {
            lstrcpynW(failure->item, item, sizeof failure->item / sizeof failure->item[0]);
            lstrcpynW(failure->target, target, sizeof failure->target / sizeof failure->target[0]);
            failure->systemError = error;
        }
    }
    if (run->observer && run->observer->itemDone)
        run->observer->itemDone(run->observer->context, item, target, error, preset ? 1 : 0);
}

bool IsExcludedFile(const wchar_t* fileName)
{
    for (int k = 0; k < kFolderTableSize && ExclusionList[k].path[0]; ++k)
        if (wcsstr(fileName, ExclusionList[k].path))
            return true;
    return false;
}

wchar_t* PayloadFileName(wchar_t* name)
{
    CharLowerBuffW(name, lstrlenW(name));
    if (name[0])
        name[0] = UpperChar(name[0]);
    for (int i = 0; i < lstrlenW(name) - 1; ++i) {
        if (name[i] == L'_') {
            if (name[i + 1] == L'_') {
                RemoveChars(name + i, 2);
                // Two trailing underscores leave nothing at i.
                if (!name[i])
                    break;
                name[i] = UpperChar(name[i]);
            }
            if (name[i] == L'_')
                name[i] = L' ';
        }
        if (name[i] == L':') {
            // The character that moves into i is not examined and keeps its case.
            RemoveChars(name + i, 1);
            continue;
        }
        wchar_t c = name[i];
        if (!IsCharAlphaW(c) && c != L'\'' && c != L'.' && c != L'8' && name[i + 1])
            name[i + 1] = UpperChar(name[i + 1]);
    }
    return name;
}

bool FindPresetKind(const wchar_t* fileName, PresetKind* kind)
{
    static constexpr PresetKind order[] = {PresetKind::Sketches, PresetKind::Bouquets, PresetKind::Patterns};
    for (PresetKind candidate : order) {
        if (wcsstr(fileName, PresetLayoutOf(candidate).marker)) {
            *kind = candidate;
            return true;
        }
    }
    return false;
}

BOOL CALLBACK InstallPayload(HMODULE module, LPCWSTR, LPWSTR name, LONG_PTR runParameter)
{
    PayloadRun* run = reinterpret_cast<PayloadRun*>(runParameter);
    // A numeric identifier carries no file name: such a resource is not a
    // payload, and the others are still installed.
    if (IS_INTRESOURCE(name))
        return TRUE;

    SetLastError(ERROR_SUCCESS);
    HRSRC resource = FindResourceW(module, name, MAKEINTRESOURCEW(kPayloadResourceType));
    if (!resource) {
        DWORD error = GetLastError();
        ReportItem(run, false, name, L"", error != ERROR_SUCCESS ? error : ERROR_RESOURCE_NAME_NOT_FOUND);
        return FALSE;
    }
    DWORD size = SizeofResource(module, resource);
    if (size == 0) {
        DWORD error = GetLastError();
        ReportItem(run, false, name, L"", error != ERROR_SUCCESS ? error : ERROR_INVALID_DATA);
        return FALSE;
    }
    HGLOBAL loaded = LoadResource(module, resource);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) {
        DWORD error = GetLastError();
        ReportItem(run, false, name, L"", error != ERROR_SUCCESS ? error : ERROR_RESOURCE_DATA_NOT_FOUND);
        return FALSE;
    }

    // An uncompressed installer carries one build of each file: a program
    // file for another machine than the editor's is not for this folder.
    const WORD built = ProgramMachine(bytes, size);
    if (built && built != run->machine)
        return TRUE;

    // The converted name is never longer than the resource name, and a name
    // that alone fills the path buffer can never make a path that fits.
    wchar_t fileName[kTargetPathSize];
    if (lstrlenW(name) >= kTargetPathSize) {
        ReportItem(run, false, name, L"", ERROR_FILENAME_EXCED_RANGE);
        return TRUE;
    }
    lstrcpyW(fileName, name);
    PayloadFileName(fileName);

    if (!InstallCarriedBytes(run, fileName, bytes, size)) {
        run->ended = true;
        return FALSE;
    }
    return TRUE;
}

bool InstallPayloads(HMODULE module, const wchar_t* folder, WORD machine, InstallOutcome* outcome,
                     const InstallObserver* observer)
{
    ClearFailure(&outcome->file);
    ClearFailure(&outcome->preset);
    PayloadRun run = {folder, outcome, observer, machine, false};
    // The enumeration's own result adds nothing: every failure of an item is
    // recorded by InstallPayload, and a module without payload carries nothing.
    EnumResourceNamesW(module, MAKEINTRESOURCEW(kPayloadResourceType), InstallPayload,
                       reinterpret_cast<LONG_PTR>(&run));
    if (!run.ended)
        InstallPackedPayload(module, &run, machine);
    return outcome->file.systemError == ERROR_SUCCESS && outcome->preset.systemError == ERROR_SUCCESS;
}

namespace {

void NoteMachine(CarriedMachines* carried, WORD machine)
{
    if (machine == 0)
        return;
    for (int i = 0; i < carried->count; ++i)
        if (carried->machine[i] == machine)
            return;
    if (carried->count < kMostCarriedMachines)
        carried->machine[carried->count++] = machine;
}

BOOL CALLBACK NoteResourceMachine(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR carried)
{
    HRSRC resource = IS_INTRESOURCE(name) ? nullptr : FindResourceW(module, name, type);
    HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (bytes)
        NoteMachine(reinterpret_cast<CarriedMachines*>(carried), ProgramMachine(bytes, SizeofResource(module, resource)));
    return TRUE;
}

void NotePackedMachine(void* carried, WORD machine)
{
    NoteMachine(static_cast<CarriedMachines*>(carried), machine);
}

} // namespace

void ListCarriedMachines(HMODULE module, CarriedMachines* out)
{
    out->count = 0;
    EnumResourceNamesW(module, MAKEINTRESOURCEW(kPayloadResourceType), NoteResourceMachine,
                       reinterpret_cast<LONG_PTR>(out));
    ForEachPackedMachine(module, NotePackedMachine, out);
}

bool CarriesBuildFor(const CarriedMachines& carried, WORD machine)
{
    if (carried.count == 0)
        return true;
    for (int i = 0; i < carried.count; ++i)
        if (carried.machine[i] == machine)
            return true;
    return false;
}
