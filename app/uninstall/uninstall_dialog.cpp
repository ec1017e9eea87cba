#include "app/uninstall/uninstall_dialog.h"

#include <objbase.h>
#include <shellapi.h>

#include <new>

#include "app/exit_codes.h"
#include "app/install_recording.h"
#include "app/packed_pictures.h"
#include "app/program_texts.h"
#include "app/text_builder.h"
#include "app/uninstall/uninstall_run.h"
#include "app/window/installer_dialog.h"
#include "app/window/layout.h"
#include "app/window/window_elements.h"
#include "discovery/path_text.h"
#include "discovery/reg_key.h"
#include "record/removal.h"
#include "skin/skin_control.h"
#include "skin/skin_image.h"
#include "skin/skin_link.h"

namespace {

// What stays is listed in one message; a longer list is cut short.
constexpr int KeptTextSize = 8192;

struct UninstallWindow {
    InstallScope scope;
    bool presets;        // the record names presets, which stay
    bool complete;       // everything was removed
    int exitCode;
    wchar_t prompt[400];
    wchar_t kept[KeptTextSize];
    int keptLines;
};

UninstallWindow State;

// What screen readers hear of this window: it has no check box; the begin
// button is Remove; where the installer's completion lines stand, the note
// that presets stay (on the first screen, when there are any) and then the
// removal's own lines.
constexpr WindowElement UninstallElements[] = {PromptElement, FolderListElement, WebLinkElement,
                                               InstallElement, CancelElement,    FinishElement,
                                               CompletionElement, StatusElement};
const wchar_t* Prompt() { return State.prompt; }
const wchar_t* CompletionLine(int line, bool* shown)
{
    *shown = installDone || State.presets;
    const UINT first = installDone ? (State.complete ? IDS_UNINSTALL_DONE1 : IDS_UNINSTALL_PARTIAL1)
                                   : (State.presets ? IDS_UNINSTALL_PRESETS1 : IDS_UNINSTALL_DONE1);
    return ProgramText(first + line);
}
const ElementWords UninstallWords = {UninstallElements, sizeof UninstallElements / sizeof UninstallElements[0],
                                     IDS_NAME_REMOVE, Prompt, CompletionLine};

RECT At(POINT p) { return {p.x, p.y, p.x, p.y}; }

void AddFolder(void* context, const wchar_t* folder)
{
    SendMessageW(static_cast<HWND>(context), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(folder));
}

// Notes of the removal that the user must hear of go into the message.
void CollectNote(void* context, RemovalNote note, const wchar_t* item, const wchar_t* detail, DWORD code)
{
    UninstallWindow* state = static_cast<UninstallWindow*>(context);
    if (note == RemovalNote::FileRemoved || note == RemovalNote::FileMissing || note == RemovalNote::FolderRemoved ||
        note == RemovalNote::FolderMissing)
        return;
    wchar_t line[1400];
    DescribeRemovalNote(note, item, detail, code, line, sizeof line / sizeof line[0], true);
    const int length = lstrlenW(state->kept);
    TextBuilder(state->kept + length, KeptTextSize - length) << line << L"\r\n";
    if (note != RemovalNote::PresetsStay)
        ++state->keptLines;
}

// The installer's controls but the check box, in its slots.
bool CreateControls(HWND)
{
    for (SkinControl*& slot : ControlTable)
        slot = nullptr;
    SkinContext& skin = InstallerSkin;
    const InstallerLayout& l = Layout;
    // The removal's own face where the maker's pictures have one.
    const HINSTANCE instance = skin.instance;
    const bool removeFace = FindResourceW(instance, MAKEINTRESOURCEW(RemoveBitmapId), MAKEINTRESOURCEW(2)) ||
                            FindResourceW(instance, MAKEINTRESOURCEW(RemoveBitmapId),
                                          MAKEINTRESOURCEW(kPackedPictureResourceType));
    const uint32_t face = removeFace ? RemoveBitmapId : 219;
    ControlTable[ExitSlot] = new (std::nothrow)
        SkinButton(skin, At(l.exitButton), 203, 203, ExitCommand, ProgramText(IDS_HELP_EXIT), nullptr, nullptr);
    ControlTable[BeginSlot] = new (std::nothrow)
        SkinButton(skin, At(l.beginButton), face, face, BeginCommand, ProgramText(IDS_HELP_REMOVE), nullptr, nullptr);
    ControlTable[FinishSlot] = new (std::nothrow)
        SkinButton(skin, At(l.finishButton), 220, 220, ExitCommand, ProgramText(IDS_HELP_FINISH), nullptr, nullptr);
    ControlTable[WebLinkSlot] = new (std::nothrow)
        SkinLink(skin, At(WebLinkPosition), Profile.webAddress, WebLinkCommand, Profile.linkHelp);
    ControlTable[CornerSlot] =
        new (std::nothrow) SkinButton(skin, At(CornerButtonPosition), 213, 213, 1, L"", nullptr, nullptr);
    for (int slot = ExitSlot; slot <= CornerSlot; ++slot)
        if (!ControlTable[slot])
            return false;
    // Every text on this window but the link is the program's own.
    ControlTable[ExitSlot]->statusFont = &ProgramFont;
    ControlTable[BeginSlot]->statusFont = &ProgramFont;
    ControlTable[FinishSlot]->statusFont = &ProgramFont;
    ControlTable[FinishSlot]->Show(0);
    static_cast<SkinButton*>(ControlTable[CornerSlot])->direct = 1;
    ControlTable[CornerSlot]->enabled = 0;
    ControlTable[CornerSlot]->visible = 0;
    return true;
}

bool InitWindow(HWND window)
{
    // Set up as the installer's window is, with this window's elements and controls.
    if (!StartSkinnedWindow(window, UninstallWords, CreateControls))
        return false;

    HWND list = GetDlgItem(window, FolderListId);
    ListRecordedFolders(ScopeRoot(State.scope), InstallerProduct.entryKey, AddFolder, list);
    SendMessageW(list, CB_SETCURSEL, 0, 0);
    // The focus off the list, as in the installer's window: no highlighted
    // entry until the keyboard is used.
    SendDlgItemMessageW(window, HiddenButtonId, BM_CLICK, 0, 0);
    wchar_t title[400];
    TextBuilder(title, 400).Compose(ProgramText(IDS_UNINSTALL_TITLE), InstallerProduct.name);
    FinishSkinnedWindow(window, title);
    return true;
}

void PaintWindow()
{
    Surface->StartPaint();
    Surface->PaintAll();
    if (!installDone)
        Surface->PaintText(Layout.selectionText.x, Layout.selectionText.y, State.prompt, TextRole::Prompt,
                           ProgramFont);
    // Where the maker's completion lines stand; on the first screen the note
    // that presets stay.
    for (int line = 0; line < 3; ++line) {
        bool shown = false;
        const wchar_t* text = CompletionLine(line, &shown);
        if (shown)
            Surface->PaintText(Profile.completionX, Profile.completionY + CompletionLineSpacing * line, text,
                               TextRole::Completion, installDone ? nullptr : ProgramFont);
    }
    Surface->FinishPaint();
}

void ShowCompletion(HWND window)
{
    installDone = 1;
    for (int slot = ExitSlot; slot <= BeginSlot; ++slot) {
        ControlTable[slot]->enabled = 0;
        ControlTable[slot]->visible = 0;
    }
    ControlTable[FinishSlot]->enabled = 1;
    ControlTable[FinishSlot]->visible = 1;
    ControlTable[CornerSlot]->visible = 1;
    // Moved, not hidden: the list stays a live window below the client area.
    PlaceFolderList(window);
    FocusFinishButton(window);
    // The completion lines are the program's own here, not the maker's.
    const TextFont& font = Language.programFont;
    SkinSurface::ReplaceNormalFont(font.faces ? font.faces : L"ms sans serif", 16, font.charset);
    InvalidateRect(window, nullptr, TRUE);
}

void Remove(HWND window)
{
    State.kept[0] = L'\0';
    State.keptLines = 0;
    const RemovalObserver observer = {CollectNote, &State};
    RemovalOutcome outcome;
    RemoveRecordedInstall(ScopeRoot(State.scope), InstallerProduct.entryKey, observer, &outcome);
    State.exitCode = ExitCodeForRemoval(outcome);
    State.complete = State.exitCode == exit_codes::Removed;
    if (outcome.found && !outcome.removed) {
        // The entry stays, and the user may run the removal again.
        wchar_t key[400];
        EntryKeyText(State.scope, key, 400);
        const int length = lstrlenW(State.kept);
        TextBuilder(State.kept + length, KeptTextSize - length).Compose(ProgramText(IDS_REMOVAL_ENTRY_KEPT), key);
    }
    if (State.keptLines > 0 || !State.complete) {
        wchar_t* text = new (std::nothrow) wchar_t[KeptTextSize + 100];
        if (text) {
            TextBuilder(text, KeptTextSize + 100) << ProgramText(IDS_UNINSTALL_KEPT) << State.kept;
            wchar_t caption[400];
            GetWindowTextW(window, caption, 400);
            MessageBoxW(window, text, caption, MB_OK | MB_ICONWARNING);
            delete[] text;
        }
    }
    ShowCompletion(window);
}

INT_PTR CALLBACK UninstallDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (Surface->RouteMouse(window, message, wParam, lParam))
        return 0;
    // The keyboard, screen readers and the display as in the installer's window.
    INT_PTR result;
    if (HandleAccessMessage(window, message, wParam, lParam, &result))
        return result;
    switch (message) {
    case WM_PAINT:
        PaintWindow();
        break;
    case WM_INITDIALOG:
        if (!InitWindow(window))
            EndDialog(window, -1);
        break;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            if (installDone)
                EndDialog(window, 0);
            else if (ControlTable[BeginSlot]->visible)
                Remove(window);
            return 1;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(window, 0);
            return 1;
        }
        if (LOWORD(wParam) == FolderListId)
            OnFolderListNotification(window, HIWORD(wParam));
        break;
    case SkinNotify:
        if (wParam == ExitCommand) {
            SendMessageW(window, WM_COMMAND, IDCANCEL, 0);
        } else if (wParam == BeginCommand) {
            SendMessageW(window, WM_COMMAND, IDOK, 0);
        } else if (wParam == WebLinkCommand) {
            AnnounceElement(window, EVENT_OBJECT_STATECHANGE, WebLinkElement);
            SHELLEXECUTEINFOW request = {};
            request.cbSize = sizeof request;
            request.hwnd = window;
            request.lpVerb = L"open";
            request.lpFile = Profile.helpPage;
            request.nShow = SW_SHOWMAXIMIZED;
            ShellExecuteExW(&request);
        }
        break;
    default:
        break;
    }
    return 0;
}

} // namespace

int RunUninstallWindow(HINSTANCE instance, InstallScope scope)
{
    State.scope = scope;
    State.exitCode = exit_codes::RemovalCancelled;
    wchar_t entry[400];
    RegKey key;
    if (!EntryKeyPath(InstallerProduct.entryKey, entry, 400) ||
        key.Open(ScopeRoot(scope), entry, KEY_READ) != ERROR_SUCCESS) {
        wchar_t text[1000];
        EntryKeyText(scope, entry, 400);
        TextBuilder(text, 1000).Compose(ProgramText(IDS_UNINSTALL_NOTHING), InstallerProduct.name, entry);
        MessageBoxW(nullptr, text, Profile.windowTitle, MB_OK | MB_ICONINFORMATION);
        return exit_codes::NotInstalled;
    }
    key.Close();
    State.presets = RecordHoldsPresets(ScopeRoot(scope), InstallerProduct.entryKey);
    TextBuilder(State.prompt, 400).Compose(ProgramText(IDS_UNINSTALL_PROMPT), InstallerProduct.name);

    RunSkinnedDialog(instance, UninstallDialogProc);
    return State.exitCode;
}
