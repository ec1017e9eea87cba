#include "machine/editor_machine.h"

#include "machine/pe_machine.h"

namespace {

// Whether `text` begins with the folder `folder` (no trailing backslash)
// followed by a backslash, in any case.
bool LiesUnder(const wchar_t* text, const wchar_t* folder)
{
    const int length = lstrlenW(folder);
    return length > 0 && lstrlenW(text) > length && text[length] == L'\\' &&
           CompareStringOrdinal(text, length, folder, length, TRUE) == CSTR_EQUAL;
}

bool SameFolder(const wchar_t* a, const wchar_t* b)
{
    return b[0] && CompareStringOrdinal(a, -1, b, -1, TRUE) == CSTR_EQUAL;
}

// A drive's root ("X:") or a program files folder holds no single editor's
// program.
bool IsSharedFolder(const wchar_t* folder, const HostMachine& host)
{
    return lstrlenW(folder) <= 2 || SameFolder(folder, host.programFiles) || SameFolder(folder, host.programFilesX86);
}

// 32-bit Windows runs 32-bit programs only: a program of another machine
// type there is not the editor that owns the folder.
bool RunsOn(const HostMachine& host, WORD machine)
{
    return host.native != IMAGE_FILE_MACHINE_I386 || machine == IMAGE_FILE_MACHINE_I386;
}

// The machine of the largest program in `folder` whose header names one that
// runs on this Windows; its path goes into `program`. 0 when there is none.
WORD LargestProgramIn(const wchar_t* folder, const HostMachine& host, wchar_t* program)
{
    wchar_t pattern[kMachinePathSize];
    const int length = lstrlenW(folder);
    if (length + 6 >= kMachinePathSize)
        return 0;
    lstrcpyW(pattern, folder);
    lstrcpyW(pattern + length, L"\\*.exe");
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileExW(pattern, FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    WORD best = 0;
    ULONGLONG bestSize = 0;
    wchar_t path[kMachinePathSize];
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        const ULONGLONG size = static_cast<ULONGLONG>(found.nFileSizeHigh) << 32 | found.nFileSizeLow;
        if (best && size <= bestSize)
            continue;
        if (length + 1 + lstrlenW(found.cFileName) >= kMachinePathSize)
            continue;
        lstrcpyW(path, folder);
        path[length] = L'\\';
        lstrcpyW(path + length + 1, found.cFileName);
        const WORD machine = ProgramFileMachine(path);
        if (machine && RunsOn(host, machine)) {
            best = machine;
            bestSize = size;
            lstrcpyW(program, path);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return best;
}

// Looks for the editor's program in the folder's parents, nearest first.
WORD ProgramAbove(const wchar_t* folder, const HostMachine& host, wchar_t* program)
{
    wchar_t parent[kMachinePathSize];
    int length = lstrlenW(folder);
    if (length >= kMachinePathSize)
        return 0;
    lstrcpyW(parent, folder);
    while (length > 0 && parent[length - 1] == L'\\')
        parent[--length] = L'\0';
    for (int level = 1; level <= kProgramSearchLevels; ++level) {
        // The parent: the text before the last backslash.
        while (length > 0 && parent[length - 1] != L'\\')
            --length;
        if (length == 0)
            return 0;
        parent[--length] = L'\0';
        if (IsSharedFolder(parent, host))
            return 0;
        if (const WORD machine = LargestProgramIn(parent, host, program))
            return machine;
    }
    return 0;
}

} // namespace

void JudgeEditorMachine(const wchar_t* folder, const wchar_t* program, REGSAM view, const HostMachine& host,
                        bool mayOpenPrograms, EditorMachine* out)
{
    out->detail[0] = L'\0';
    out->view = 0;
    if (mayOpenPrograms) {
        WORD machine = 0;
        if (program && program[0] && lstrlenW(program) < kMachinePathSize) {
            machine = ProgramFileMachine(program);
            if (!RunsOn(host, machine))
                machine = 0;
            if (machine)
                lstrcpyW(out->detail, program);
        }
        if (!machine)
            machine = ProgramAbove(folder, host, out->detail);
        if (machine) {
            out->machine = machine;
            out->evidence = MachineEvidence::Program;
            return;
        }
        out->detail[0] = L'\0';
    }

    const bool sixtyFourBitWindows = host.native != IMAGE_FILE_MACHINE_I386;
    if (sixtyFourBitWindows && (view == KEY_WOW64_32KEY || view == KEY_WOW64_64KEY)) {
        out->machine = view == KEY_WOW64_32KEY ? IMAGE_FILE_MACHINE_I386 : host.native;
        out->evidence = MachineEvidence::RegistryView;
        out->view = view;
        return;
    }

    const wchar_t* place = nullptr;
    if (LiesUnder(folder, host.programFilesX86)) {
        place = host.programFilesX86;
        out->machine = IMAGE_FILE_MACHINE_I386;
    } else if (LiesUnder(folder, host.programFiles)) {
        place = host.programFiles;
        out->machine = host.native;
    }
    if (place) {
        lstrcpyW(out->detail, place);
        out->evidence = MachineEvidence::FolderPlace;
        return;
    }

    out->machine = host.native;
    out->evidence = MachineEvidence::NativeMachine;
}
