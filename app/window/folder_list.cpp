#include "app/window/folder_list.h"

#include "discovery/folder_lists.h"

int FillFolderList(HWND list, wchar_t* pathBuffer, const wchar_t* browseEntry)
{
    int added = 0;
    for (const CandidateFolder& entry : CandidateList) {
        if (!entry.path[0])
            break;
        if (!CandidateListText(entry, pathBuffer))
            continue;
        if (SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(pathBuffer)) >= 0)
            ++added;
    }
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(browseEntry));
    return added;
}

bool PlaceBrowsedFolder(HWND list, int candidateCount, int* browsedEntryPresent, const wchar_t* folder)
{
    if (lstrlenW(folder) >= FolderTextSize)
        return false;
    if (*browsedEntryPresent == 1) {
        SendMessageW(list, CB_DELETESTRING, candidateCount, 0);
        *browsedEntryPresent = 0;
    }
    LRESULT index = SendMessageW(list, CB_INSERTSTRING, candidateCount, reinterpret_cast<LPARAM>(folder));
    if (index < 0)
        return false;
    SendMessageW(list, CB_SETCURSEL, index, 0);
    *browsedEntryPresent = 1;
    return true;
}

bool ReadSelectedFolder(HWND list, wchar_t* out)
{
    LRESULT selected = SendMessageW(list, CB_GETCURSEL, 0, 0);
    if (selected < 0)
        return false;
    // Measured first: CB_GETLBTEXT has no size argument and would overrun out.
    LRESULT length = SendMessageW(list, CB_GETLBTEXTLEN, selected, 0);
    if (length < 0 || length >= FolderTextSize)
        return false;
    return SendMessageW(list, CB_GETLBTEXT, selected, reinterpret_cast<LPARAM>(out)) >= 0;
}
