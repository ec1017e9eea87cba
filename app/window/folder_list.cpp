/*
 * Fills, reads and extends the installer's folder drop-down list. Each entry keeps as item data
 * the CandidateList index it came from, or kNoCandidate for the browse entry and browsed folders.
 * SelectedCandidate maps a selection back through that data. PlaceBrowsedFolder and
 * ReadSelectedFolder refuse any text of FolderTextSize characters or more.
 */
#include "app/window/folder_list.h"

#include "discovery/folder_lists.h"

namespace {

// Item data of a list entry that stands for no CandidateList entry.
constexpr LPARAM kNoCandidate = -1;

} // namespace

int FillFolderList(HWND list, wchar_t* pathBuffer, const wchar_t* browseEntry)
{
    int added = 0;
    // Stops at kFolderTableSize or at the first entry with an empty path. Entries that
    // CandidateListText refuses are skipped, and an add the list rejects is not counted.
    for (int index = 0; index < kFolderTableSize && CandidateList[index].path[0]; ++index) {
        if (!CandidateListText(CandidateList[index], pathBuffer))
            continue;
        const LRESULT item = SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(pathBuffer));
        if (item >= 0) {
            SendMessageW(list, CB_SETITEMDATA, item, index);
            ++added;
        }
    }
    const LRESULT browse = SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(browseEntry));
    // The browse entry carries kNoCandidate, so selecting it yields no candidate.
    SendMessageW(list, CB_SETITEMDATA, browse, kNoCandidate);
    return added;
}

const CandidateFolder* SelectedCandidate(HWND list)
{
    const LRESULT selected = SendMessageW(list, CB_GETCURSEL, 0, 0);
    if (selected < 0)
        return nullptr;
    const LRESULT index = SendMessageW(list, CB_GETITEMDATA, selected, 0);
    // Negative item data or an index beyond the table gives null.
    return index >= 0 && index < kFolderTableSize ? &CandidateList[index] : nullptr;
}

bool PlaceBrowsedFolder(HWND list, int candidateCount, int* browsedEntryPresent, const wchar_t* folder)
{
    if (lstrlenW(folder) >= FolderTextSize)
        return false;
    if (*browsedEntryPresent == 1) {
        // The earlier browsed folder sits at candidateCount, directly above the browse entry, and
        // is deleted so that the new one takes that index.
        SendMessageW(list, CB_DELETESTRING, candidateCount, 0);
        *browsedEntryPresent = 0;
    }
    LRESULT index = SendMessageW(list, CB_INSERTSTRING, candidateCount, reinterpret_cast<LPARAM>(folder));
    if (index < 0)
        return false;
    SendMessageW(list, CB_SETITEMDATA, index, kNoCandidate);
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
    // Lengths from FolderTextSize upward are refused, so the text and its terminator fit out.
    if (length < 0 || length >= FolderTextSize)
        return false;
    return SendMessageW(list, CB_GETLBTEXT, selected, reinterpret_cast<LPARAM>(out)) >= 0;
}
