/*
 * Fills a drop-down list with the candidate folders followed by a browse entry, lets a browsed
 * folder take the place just before that entry, and reads the chosen folder's text back.
 * FillFolderList's count is the index PlaceBrowsedFolder inserts at; the caller keeps the flag
 * that says whether a browsed folder is already there.
 */
#include "app/folder_list.h"

#include "discovery/folder_lists.h"

int FillFolderList(HWND list, char* pathBuffer)
{
    int added = 0;
    for (const CandidateFolder& entry : CandidateList) {
        // An empty path ends the list: entries after the first empty one are not shown.
        if (!entry.path[0])
            break;
        if (!CandidateListText(entry, pathBuffer))
            continue;
        // Only entries the box took are counted, so the count matches where the browse entry
        // lands.
        if (SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(pathBuffer)) >= 0)
            ++added;
    }
    SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(BrowseEntryText));
    return added;
}

bool PlaceBrowsedFolder(HWND list, int candidateCount, int* browsedEntryPresent, const char* folder)
{
    // A folder too long for ReadSelectedFolder to read back is refused here.
    if (lstrlenA(folder) >= FolderTextSize)
        return false;
    // At most one browsed folder at a time: the earlier one, at candidateCount, goes before the
    // new one is inserted, so the browse entry stays last.
    if (*browsedEntryPresent == 1) {
        SendMessageA(list, CB_DELETESTRING, candidateCount, 0);
        *browsedEntryPresent = 0;
    }
    LRESULT index = SendMessageA(list, CB_INSERTSTRING, candidateCount, reinterpret_cast<LPARAM>(folder));
    if (index < 0)
        return false;
    SendMessageA(list, CB_SETCURSEL, index, 0);
    *browsedEntryPresent = 1;
    return true;
}

bool ReadSelectedFolder(HWND list, char* out)
{
    LRESULT selected = SendMessageA(list, CB_GETCURSEL, 0, 0);
    if (selected < 0)
        return false;
    // Measured first: CB_GETLBTEXT has no size argument and would overrun out.
    LRESULT length = SendMessageA(list, CB_GETLBTEXTLEN, selected, 0);
    if (length < 0 || length >= FolderTextSize)
        return false;
    return SendMessageA(list, CB_GETLBTEXT, selected, reinterpret_cast<LPARAM>(out)) >= 0;
}
