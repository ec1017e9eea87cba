#include "discovery/folder_lists.h"

#include "discovery/path_text.h"

#include <windows.h>

#include <wchar.h>

CandidateFolder CandidateList[kFolderTableSize];
CandidateFolder ExclusionList[kFolderTableSize];

namespace {

// Lives in this file, next to the tables, so that the linker keeps it whenever
// the tables are used: they are empty before WinMain runs.
struct FolderTablesInitialiser {
    FolderTablesInitialiser() { InitFolderTables(); }
} folderTablesInitialiser;

constexpr int kMakerFolderNameSize = 65;
// Empty until a name is set: the default then applies. Zero-filled, so that
// it takes no room in the installer's file (an initialised array would).
wchar_t makerFolderName[kMakerFolderNameSize];

// Where the first path component equal to the maker's folder name (any case)
// starts in `lowered`, or -1. Only whole components count: a user named
// "Tarnowski" keeps his profile folder.
int MakerComponentStart(const wchar_t* lowered)
{
    wchar_t maker[kMakerFolderNameSize];
    LowerCaseCopy(MakerFolderName(), maker, kMakerFolderNameSize);
    const int makerLength = lstrlenW(maker);
    for (int start = 1; lowered[start] != L'\0'; ++start) {
        if (lowered[start - 1] != L'\\')
            continue;
        if (StartsWithText(lowered + start, maker) &&
            (lowered[start + makerLength] == L'\0' || lowered[start + makerLength] == L'\\'))
            return start;
    }
    return -1;
}

} // namespace

void InitFolderTables()
{
    for (CandidateFolder& entry : CandidateList) {
        entry.path[0] = L'\0';
        entry.useMakerFolder = 1;
        entry.program[0] = L'\0';
        entry.registryView = 0;
    }
    for (CandidateFolder& entry : ExclusionList) {
        entry.path[0] = L'\0';
        entry.useMakerFolder = 1;
    }
}

void SetMakerFolderName(const wchar_t* name)
{
    const int length = lstrlenW(name);
    if (length == 0 || length > kMakerFolderNameSize - 1 || wcsstr(name, L"\\"))
        return;
    lstrcpyW(makerFolderName, name);
}

const wchar_t* MakerFolderName()
{
    return makerFolderName[0] ? makerFolderName : L"Tarnwick";
}

void AddCandidate(wchar_t* folderText, const FolderEvidence* evidence)
{
    // Anything else would be taken relative to a current directory.
    if (!StartsWithDriveRoot(folderText))
        return;
    if (!WalkUpToExistingFolder(folderText))
        return;

    // Matching is case-insensitive on a lower-cased copy; the text itself
    // keeps the folder's own spelling.
    wchar_t lowered[kFolderTextSize];
    LowerCaseCopy(folderText, lowered, kFolderTextSize);

    // A folder that an earlier install of ours left behind (...\plug-ins\tarnwick)
    // goes back to the editor's own folder; the list adds our sub-folder again.
    const int maker = MakerComponentStart(lowered);
    if (maker > 0) {
        folderText[maker] = L'\0';
        lowered[maker] = L'\0';
    }

    // This editor takes plug-ins only directly in its folder.
    const bool directOnly = wcsstr(lowered, L"vizuzu") != nullptr;

    if (!EnsureTrailingBackslash(folderText))
        return;
    TitleCasePath(folderText);
    LowerCaseCopy(folderText, lowered, kFolderTextSize);

    const wchar_t* program = evidence && evidence->program ? evidence->program : L"";
    const REGSAM view = evidence ? evidence->registryView : 0;
    wchar_t listed[kFolderTextSize];
    for (CandidateFolder& entry : CandidateList) {
        if (entry.path[0] == L'\0') {
            lstrcpyW(entry.path, folderText);
            if (directOnly)
                entry.useMakerFolder = 0;
            lstrcpynW(entry.program, program, kFolderTextSize);
            entry.registryView = view;
            return;
        }
        // Two spellings of one folder are one folder.
        LowerCaseCopy(entry.path, listed, kFolderTextSize);
        if (CompareStringOrdinal(listed, -1, lowered, -1, FALSE) == CSTR_EQUAL) {
            if (!entry.program[0])
                lstrcpynW(entry.program, program, kFolderTextSize);
            // Registered in both views, the folder tells nothing of its
            // editor's machine type; both flags together mark that.
            entry.registryView |= view;
            return;
        }
    }
}

void AddExclusion(const wchar_t* key)
{
    if (lstrlenW(key) > kFolderTextSize - 1)
        return;
    for (CandidateFolder& entry : ExclusionList) {
        if (entry.path[0] == L'\0') {
            lstrcpyW(entry.path, key);
            return;
        }
    }
}

bool CandidateListText(const CandidateFolder& entry, wchar_t* out)
{
    out[0] = L'\0';
    const int pathLength = lstrlenW(entry.path);
    const int extra = entry.useMakerFolder ? lstrlenW(MakerFolderName()) + 1 : 0;
    if (pathLength + extra > kFolderTextSize - 1)
        return false;
    lstrcpyW(out, entry.path);
    if (entry.useMakerFolder) {
        AppendText(out, MakerFolderName());
        AppendText(out, L"\\");
    }
    return true;
}
