#include "discovery/folder_lists.h"

#include <windows.h>

#include <string.h>

CandidateFolder CandidateList[kFolderTableSize];
CandidateFolder ExclusionList[kFolderTableSize];

namespace {

// Lives in this file, next to the tables, so that the linker keeps it whenever
// the tables are used: they are empty before WinMain runs.
struct FolderTablesInitialiser {
    FolderTablesInitialiser() { InitFolderTables(); }
} folderTablesInitialiser;

const char kMakerFolder[] = "Tarnwick\\";

} // namespace

void InitFolderTables()
{
    for (CandidateFolder& entry : CandidateList) {
        entry.path[0] = L'\0';
        entry.useMakerFolder = 1;
    }
    for (CandidateFolder& entry : ExclusionList) {
        entry.path[0] = L'\0';
        entry.useMakerFolder = 1;
    }
}

void AddCandidate(char* folderText)
{
    if (!WalkUpToExistingFolder(folderText))
        return;
    _strlwr(folderText);

    // A folder that an earlier install of ours left behind (...\plug-ins\tarnwick)
    // goes back to the editor's own folder; the list adds our sub-folder again.
    char* maker = strstr(folderText, "tarn");
    if (maker && maker > folderText && maker[-1] == '\\')
        *maker = '\0';

    // This editor takes plug-ins only directly in its folder.
    const bool directOnly = strstr(folderText, "vizuzu") != nullptr;

    if (!EnsureTrailingBackslash(folderText))
        return;
    // One case pattern for every stored text, so that the exact comparison
    // below also catches two spellings of one folder.
    TitleCasePath(folderText);

    wchar_t wideText[kFolderTextSize];
    if (!MultiByteToWideChar(CP_ACP, 0, folderText, -1, wideText, kFolderTextSize))
        return;
    for (CandidateFolder& entry : CandidateList) {
        if (lstrcmpW(entry.path, wideText) == 0)
            return;
        if (entry.path[0] == L'\0') {
            lstrcpyW(entry.path, wideText);
            if (directOnly)
                entry.useMakerFolder = 0;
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

bool CandidateListText(const CandidateFolder& entry, char* out)
{
    out[0] = '\0';
    char path[kFolderTextSize * 2];
    if (!WideCharToMultiByte(CP_ACP, 0, entry.path, -1, path, sizeof path, nullptr, nullptr))
        return false;
    const int pathLength = lstrlenA(path);
    const int extra = entry.useMakerFolder ? lstrlenA(kMakerFolder) : 0;
    if (pathLength + extra > kFolderTextSize - 1)
        return false;
    lstrcpyA(out, path);
    if (entry.useMakerFolder)
        lstrcatA(out, kMakerFolder);
    return true;
}
