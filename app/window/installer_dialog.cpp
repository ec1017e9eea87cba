#include "app/window/installer_dialog.h"

#include <shlobj.h>
#include <shellapi.h>

#include <new>

#include "app/build_choice.h"
#include "app/com_apartment.h"
#include "accessibility/accessible_window.h"
#include "app/install_recording.h"
#include "app/rights/elevation.h"
#include "app/text_builder.h"
#include "app/window/folder_list.h"
#include "app/install_messages.h"
#include "app/window/layout.h"
#include "app/window/window_elements.h"
#include "app/program_texts.h"
#include "app/target_folder.h"
#include "app/text_builder.h"
#include "discovery/discovery.h"
#include "discovery/folder_lists.h"
#include "discovery/path_text.h"
#include "payload/payload.h"
#include "skin/skin_link.h"
#include "skin/skin_selector.h"
#include "skin/text_colours.h"

HINSTANCE ModuleInstance;
MakerProfile Profile;
SkinContext InstallerSkin;
SkinSurface* Surface;

SkinControl* ControlTable[ControlTableSize];
int installDone;
int candidateCount;
int browsedEntryPresent;
wchar_t PathBuffer[400];
wchar_t InstallFolder[400];
HFONT ProgramFont;
InstallerLayout Layout;

namespace {

BROWSEINFOW BrowseRequest;
// The folder list's font: the template's size in the program's faces, made
// again at each DPI.
HFONT listFont;

SkinButton* Button(int slot) { return static_cast<SkinButton*>(ControlTable[slot]); }

SkinSelector* Component(int slot) { return static_cast<SkinSelector*>(ControlTable[slot]); }

RECT At(POINT p) { return {p.x, p.y, p.x, p.y}; }

// Ticked components count 2, pressed ones 1 or 3, unticked ones 0.
int ComponentSum()
{
    int sum = 0;
    for (int slot = FirstComponentSlot; slot <= LastComponentSlot; ++slot)
        if (ControlTable[slot])
            sum += Component(slot)->value;
    return sum;
}

// Creates the controls in the order in which they are drawn and offered the
// mouse. False when one of them could not be allocated.
bool CreateControls()
{
    for (SkinControl*& slot : ControlTable)
        slot = nullptr;
    SkinContext& skin = InstallerSkin;
    ControlTable[ExitSlot] = new (std::nothrow)
        SkinButton(skin, At(Layout.exitButton), 203, 203, ExitCommand, ProgramText(IDS_HELP_EXIT), nullptr, nullptr);
    ControlTable[BeginSlot] = new (std::nothrow) SkinButton(skin, At(Layout.beginButton), 219, 219, BeginCommand,
                                                            ProgramText(IDS_HELP_BEGIN), nullptr, nullptr);
    ControlTable[FinishSlot] = new (std::nothrow) SkinButton(skin, At(Layout.finishButton), 220, 220, ExitCommand,
                                                             ProgramText(IDS_HELP_FINISH), nullptr, nullptr);
    if (!ControlTable[ExitSlot] || !ControlTable[BeginSlot] || !ControlTable[FinishSlot])
        return false;
    // The build sentence on the status line is the program's too.
    RestingStatusFont = &ProgramFont;
    ControlTable[ExitSlot]->statusFont = &ProgramFont;
    ControlTable[BeginSlot]->statusFont = &ProgramFont;
    ControlTable[FinishSlot]->statusFont = &ProgramFont;
    ControlTable[FinishSlot]->Show(0);

    ControlTable[WebLinkSlot] = new (std::nothrow) SkinLink(skin, At(WebLinkPosition), Profile.webAddress,
                                                            WebLinkCommand, Profile.linkHelp);
    // The corner button draws nothing visible (its bitmap is white) and never
    // takes the mouse.
    ControlTable[CornerSlot] = new (std::nothrow) SkinButton(skin, At(CornerButtonPosition), 213, 213, 1, L"",
                                                             nullptr, nullptr);
    if (!ControlTable[WebLinkSlot] || !ControlTable[CornerSlot])
        return false;
    Button(CornerSlot)->direct = 1;
    ControlTable[CornerSlot]->enabled = 0;
    ControlTable[CornerSlot]->visible = 0;

    ControlTable[FirstComponentSlot] = new (std::nothrow)
        SkinSelector(skin, ComponentSelectorPosition, 128, ComponentCaptionOffset, Profile.componentCaption, 0, -3,
                     Profile.componentHelp, ComponentCommand, 0, Profile.componentKey);
    if (!ControlTable[FirstComponentSlot])
        return false;
    Component(FirstComponentSlot)->value = 2;
    return true;
}

// The status line says which build goes into the selected folder, so that
// the user sees it before pressing the begin button; nothing for the browse
// entry.
void ShowBuildOfSelectedFolder(HWND list)
{
    wchar_t text[200];
    text[0] = L'\0';
    wchar_t folder[FolderTextSize];
    if (SendMessageW(list, CB_GETCURSEL, 0, 0) != candidateCount + browsedEntryPresent &&
        ReadSelectedFolder(list, folder)) {
        EditorMachine editor;
        JudgeFolderMachine(folder, SelectedCandidate(list), &editor);
        DescribeBuildForFolder(editor.machine, text, sizeof text / sizeof text[0]);
    }
    Surface->SetRestingStatus(text);
}

// What screen readers hear of this window: every element, the installer's
// own prompt, the maker's completion lines once the install is done.
constexpr WindowElement InstallerElements[] = {PromptElement,  FolderListElement, ComponentElement,
                                               WebLinkElement, InstallElement,    CancelElement,
                                               FinishElement,  CompletionElement, StatusElement};
const wchar_t* CompletionLine(int line, bool* shown)
{
    *shown = installDone != 0;
    return Profile.completion[line];
}
const ElementWords InstallerWords = {InstallerElements, WindowElementCount, IDS_NAME_INSTALL, ShownPrompt,
                                     CompletionLine};

// What is made while the skin draws on the window's DC: the controls, then
// the folder list with the discovered folders, the first one selected, and
// the status line's build for it.
bool SetUpControls(HWND window)
{
    if (!CreateControls())
        return false;
    BrowseRequest = BROWSEINFOW();
    BrowseRequest.hwndOwner = window;
    BrowseRequest.pidlRoot = nullptr;
    BrowseRequest.pszDisplayName = PathBuffer;
    BrowseRequest.lpszTitle = Profile.browseTitle;
    BrowseRequest.ulFlags = BIF_RETURNONLYFSDIRS;

    DiscoverHostFolders(PathBuffer);
    PrepareBuildChoice(ModuleInstance);

    HWND list = GetDlgItem(window, FolderListId);
    candidateCount = FillFolderList(list, PathBuffer, ProgramText(IDS_BROWSE_ENTRY));
    browsedEntryPresent = 0;
    // Selecting by program sends no CBN_SELCHANGE, so the browser does not
    // open even when the browse entry is the only one.
    SendMessageW(list, CB_SETCURSEL, 0, 0);
    SendDlgItemMessageW(window, HiddenButtonId, BM_CLICK, 0, 0);
    ShowBuildOfSelectedFolder(list);
    return true;
}

// WM_INITDIALOG. Returns false when the window cannot be set up; the dialog
// then ends with -1, which the entry reports.
bool InitDialog(HWND window)
{
    if (!StartSkinnedWindow(window, InstallerWords, SetUpControls))
        return false;
    FinishSkinnedWindow(window, Profile.windowTitle);
    return true;
}

void PaintScreen()
{
    Surface->StartPaint();
    Surface->PaintAll();
    if (!installDone) {
        // Without any folder to offer, the prompt asks for one instead.
        Surface->PaintText(Layout.selectionText.x, Layout.selectionText.y, ShownPrompt(), TextRole::Prompt,
                           candidateCount + browsedEntryPresent == 0 ? ProgramFont : nullptr);
    } else {
        for (int line = 0; line < 3; ++line)
            Surface->PaintText(Profile.completionX, Profile.completionY + CompletionLineSpacing * line,
                               Profile.completion[line], TextRole::Completion);
    }
    Surface->FinishPaint();
}

// The begin button is shown only while at least one component is ticked.
void ReevaluateBeginButton(HWND window)
{
    SkinButton* begin = Button(BeginSlot);
    const int wasVisible = begin->visible;
    if (ComponentSum() != 0) {
        if (!begin->visible)
            begin->Show(1);
    } else {
        if (begin->visible)
            begin->Show(0);
        const RECT area = SkinScaleRect(begin->bounds);
        InvalidateRect(window, &area, TRUE);
    }
    if (begin->visible != wasVisible)
        NotifyWinEvent(begin->visible ? EVENT_OBJECT_SHOW : EVENT_OBJECT_HIDE, window, OBJID_CLIENT, InstallElement);
}

void SelectFirstEntry(HWND list) { SendMessageW(list, CB_SETCURSEL, 0, 0); }

// Returns true when a folder was chosen; it is then listed and selected.
bool BrowseForFolder(HWND window)
{
    HWND list = GetDlgItem(window, FolderListId);
    LPITEMIDLIST item = SHBrowseForFolderW(&BrowseRequest);
    if (!item) {
        SelectFirstEntry(list);
        return false;
    }
    BOOL converted = SHGetPathFromIDListW(item, PathBuffer);
    FreeShellMemory(item);
    const bool wasOnlyTheBrowseEntry = candidateCount + browsedEntryPresent == 0;
    // A browsed folder is listed with a trailing backslash and only when it
    // can be entered.
    if (!converted || !PathBuffer[0] || !EnsureTrailingBackslash(PathBuffer) || !SetCurrentDirectoryW(PathBuffer) ||
        !PlaceBrowsedFolder(list, candidateCount, &browsedEntryPresent, PathBuffer)) {
        SelectFirstEntry(list);
        return false;
    }
    // The list now offers a folder: the usual prompt comes back, and screen
    // readers hear the prompt's and the list's new name.
    if (wasOnlyTheBrowseEntry) {
        const RECT prompt = SkinScaleRect({Layout.selectionText.x, Layout.selectionText.y, Layout.width,
                                           Layout.selectionText.y + CompletionLineSpacing});
        InvalidateRect(window, &prompt, TRUE);
        NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, window, OBJID_CLIENT, PromptElement);
        NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, window, OBJID_CLIENT, FolderListElement);
    }
    return true;
}

// The list's notifications: those both windows answer, and the browse
// entry, chosen, opens the folder browser.
void OnFolderListChange(HWND window, int code)
{
    OnFolderListNotification(window, code);
    if (code == CBN_SELCHANGE &&
        SendDlgItemMessageW(window, FolderListId, CB_GETCURSEL, 0, 0) == candidateCount + browsedEntryPresent)
        BrowseForFolder(window);
    if (code == CBN_SELCHANGE)
        ShowBuildOfSelectedFolder(GetDlgItem(window, FolderListId));
}

// Empties the exclusion list, so that every install run starts from the
// components as they are ticked now and a second attempt does not inherit the
// first one's keys.
void ClearExclusions()
{
    for (CandidateFolder& entry : ExclusionList) {
        entry.path[0] = L'\0';
        entry.useMakerFolder = 1;
    }
}

// One message box owned by the dialog, with the window title as caption.
void ShowFailure(HWND window, const wchar_t* text)
{
    wchar_t caption[100];
    GetWindowTextW(window, caption, sizeof caption / sizeof caption[0]);
    MessageBoxW(window, text, caption, MB_OK | MB_ICONERROR);
}

void ShowCompletionScreen(HWND window)
{
    installDone = 1;
    for (int slot = 0; slot <= LastComponentSlot; ++slot) {
        if (ControlTable[slot]) {
            ControlTable[slot]->enabled = 0;
            ControlTable[slot]->visible = 0;
        }
    }
    ControlTable[WebLinkSlot]->enabled = 1;
    ControlTable[WebLinkSlot]->visible = 1;
    ControlTable[FinishSlot]->enabled = 1;
    ControlTable[FinishSlot]->visible = 1;
    ControlTable[CornerSlot]->visible = 1;

    // Moved, not hidden: the list stays a live window below the client area.
    PlaceFolderList(window);
    Surface->SetRestingStatus(L"");
    FocusFinishButton(window);

    SkinSurface::ReplaceNormalFont(SkinFontFaces ? SkinFontFaces : L"ms sans serif", 16, SkinFontCharset);
    InvalidateRect(window, nullptr, TRUE);
}

// The chosen folder cannot be written with the user's own rights: asks, and
// if the user agrees, installs through an elevated unattended copy for
// exactly that folder, then shows its result. Refused rights change nothing.
void InstallWithAdministratorRights(HWND window, WORD machine)
{
    wchar_t message[1400];
    wchar_t caption[100];
    GetWindowTextW(window, caption, sizeof caption / sizeof caption[0]);
    DescribeRightsNeeded(InstallFolder, message, sizeof message / sizeof message[0]);
    // An elevated token does not see the drives this user mapped.
    wchar_t reachable[kFolderTextSize];
    if (!FolderForElevatedCopy(InstallFolder, reachable, kFolderTextSize)) {
        TextBuilder(message, sizeof message / sizeof message[0]).Compose(ProgramText(IDS_MAPPED_DRIVE), InstallFolder);
        ShowFailure(window, message);
        return;
    }
    if (MessageBoxW(window, message, caption, MB_YESNO | MB_ICONWARNING) != IDYES)
        return;
    ElevatedRun run;
    RunElevatedInstall(window, reachable, machine, LaunchWithShellRunas, ElevatedRunTimeoutMs, &run);
    if (DescribeElevatedRun(run, InstallFolder, message, sizeof message / sizeof message[0]))
        ShowFailure(window, message);
    if (ElevatedRunInstalledFiles(run))
        ShowCompletionScreen(window);
}

// A newer plug-in file in the folder: the user decides, and keeping it is
// the answer offered first.
bool AskReplaceNewerFile(void* context, const wchar_t* file, const wchar_t* installed, const wchar_t* carried)
{
    HWND window = static_cast<HWND>(context);
    wchar_t text[kFolderTextSize + 300];
    TextBuilder(text, sizeof text / sizeof text[0]).Compose(ProgramText(IDS_NEWER_INSTALLED), file, installed, carried);
    wchar_t caption[100];
    GetWindowTextW(window, caption, sizeof caption / sizeof caption[0]);
    return MessageBoxW(window, text, caption, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

// IDOK. Returns the dialog procedure's result.
INT_PTR RunInstall(HWND window)
{
    if (installDone == 1) {
        EndDialog(window, 0);
        return 1;
    }
    if (!Button(BeginSlot)->visible || ComponentSum() == 0)
        return 0;
    HWND list = GetDlgItem(window, FolderListId);
    // The browse entry names no folder (it is all there is when no editor was
    // found): the user is asked for one, and a folder chosen there is the one
    // installed into.
    if (SendMessageW(list, CB_GETCURSEL, 0, 0) == candidateCount + browsedEntryPresent) {
        if (!BrowseForFolder(window))
            return 0;
        ShowBuildOfSelectedFolder(list);
    }
    if (!ReadSelectedFolder(list, InstallFolder))
        return 0;
    wchar_t message[1400];
    // An editor loads only plug-ins of its own machine type: without a build
    // for it, nothing is written (not even the folder) and the user may pick
    // another folder.
    EditorMachine editor;
    JudgeFolderMachine(InstallFolder, SelectedCandidate(list), &editor);
    if (!CarriesBuildForMachine(editor.machine)) {
        DescribeNoBuild(InstallFolder, editor.machine, false, message, sizeof message / sizeof message[0]);
        ShowFailure(window, message);
        return 0;
    }
    // Creation makes only the last level. A folder that can be neither
    // entered nor created is reported, and the user may pick another one.
    bool created = false;
    const DWORD folderError = EnterOrCreateFolder(InstallFolder, &created);
    if (ShouldOfferElevation(folderError, ProcessIsElevated())) {
        InstallWithAdministratorRights(window, editor.machine);
        return 0;
    }
    if (folderError != ERROR_SUCCESS) {
        DescribeFolderFailure(InstallFolder, folderError, message, sizeof message / sizeof message[0]);
        ShowFailure(window, message);
        return 0;
    }

    ClearExclusions();
    for (int slot = FirstComponentSlot; slot <= LastComponentSlot; ++slot)
        if (ControlTable[slot] && Component(slot)->value == 0)
            AddExclusion(Component(slot)->key);

    InstallOutcome outcome = {};
    InstallRecording recording(InstallFolder, created, nullptr, AskReplaceNewerFile, window);
    InstallPayloads(ModuleInstance, InstallFolder, editor.machine, &outcome, recording.observer());
    // What was written is recorded whatever failed after it.
    wchar_t what[kFolderTextSize];
    const DWORD recordError =
        recording.Finish(ModuleInstance, Profile.makerFolder, Profile.helpPage, what, kFolderTextSize);
    // The user chose to keep the newer version: nothing more to say.
    if (outcome.file.systemError == kNewerVersionKept)
        return 0;
    // Rights help only where the folder itself refuses the user: a
    // read-only earlier file refuses an administrator just the same.
    if (ShouldOfferElevation(outcome.file.systemError, ProcessIsElevated()) && FolderRefusesUser(InstallFolder)) {
        // The presets went to this user's registry already; the elevated
        // copy writes the files.
        InstallWithAdministratorRights(window, editor.machine);
        return 0;
    }
    if (outcome.file.systemError != ERROR_SUCCESS) {
        // The user stays on the selection screen: another folder, or the same
        // one once the editor holding the plug-in is closed.
        DescribeInstallFailure(outcome.file.item, InstallFolder, outcome.file.systemError, message,
                               sizeof message / sizeof message[0]);
        ShowFailure(window, message);
        return 0;
    }
    if (outcome.preset.systemError != ERROR_SUCCESS) {
        // No folder can help with the registry: the files stay installed and
        // the run goes on to the completion screen.
        DescribePresetFailure(outcome.preset.item, outcome.preset.target, outcome.preset.systemError, message,
                              sizeof message / sizeof message[0]);
        ShowFailure(window, message);
    }
    if (recordError != ERROR_SUCCESS) {
        wchar_t reason[512];
        SystemReason(recordError, reason, sizeof reason / sizeof reason[0]);
        TextBuilder(message, sizeof message / sizeof message[0]).Compose(ProgramText(IDS_RECORD_FAILED), what, reason);
        ShowFailure(window, message);
    }
    ShowCompletionScreen(window);
    return 0;
}

void OnSkinNotify(HWND window, WPARAM command)
{
    switch (command) {
    case ExitCommand:
        SendMessageW(window, WM_COMMAND, IDCANCEL, 0);
        break;
    case BeginCommand:
        SendMessageW(window, WM_COMMAND, IDOK, 0);
        break;
    case WebLinkCommand: {
        NotifyWinEvent(EVENT_OBJECT_STATECHANGE, window, OBJID_CLIENT, WebLinkElement);
        // Through ShellExecuteExW, which the elevation needs anyway: one shell
        // function fewer to import.
        SHELLEXECUTEINFOW request = {};
        request.cbSize = sizeof request;
        request.hwnd = window;
        request.lpVerb = L"open";
        request.lpFile = Profile.helpPage;
        request.nShow = SW_SHOWMAXIMIZED;
        ShellExecuteExW(&request);
        break;
    }
    case ComponentCommand:
        NotifyWinEvent(EVENT_OBJECT_STATECHANGE, window, OBJID_CLIENT, ComponentElement);
        ReevaluateBeginButton(window);
        break;
    default: // HelpCommand and the corner button's 1 have no action
        break;
    }
}

} // namespace

// The program's texts get a font of their own where their language is drawn
// in other faces or another script than the maker's texts, made at the
// current DPI; the folder list, which shows the browse entry in the program's
// language, the template's 8 points in the program's faces at that DPI.
void MakeProgramFonts(HWND window)
{
    const TextFont& program = Language.programFont;
    const TextFont& maker = Language.makerFont;
    const wchar_t* faces = program.faces ? program.faces : L"MS Sans Serif";
    if (ProgramFont) {
        DeleteObject(ProgramFont);
        ProgramFont = nullptr;
    }
    if (program.charset != maker.charset || !program.faces || !maker.faces ||
        CompareStringOrdinal(program.faces, -1, maker.faces, -1, FALSE) != CSTR_EQUAL)
        ProgramFont = SkinSurface::MakeFont(faces, SkinScale(13), 0, program.charset);
    const int dpi = SkinDpi();
    const HFONT font = SkinSurface::MakeFont(faces, -(8 * dpi + 36) / 72, 0, program.charset);
    SendDlgItemMessageW(window, FolderListId, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    if (listFont)
        DeleteObject(listFont);
    listFont = font;
}

const wchar_t* ShownPrompt()
{
    return candidateCount + browsedEntryPresent == 0 ? ProgramText(IDS_PROMPT_NO_EDITOR) : Profile.listPrompt;
}

INT_PTR CALLBACK InstallerDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The controls see the mouse first; what one of them consumes goes no further.
    if (Surface->RouteMouse(window, message, wParam, lParam))
        return 0;
    INT_PTR result;
    if (HandleAccessMessage(window, message, wParam, lParam, &result))
        return result;
    switch (message & 0xFFFF) {
    case WM_PAINT:
        PaintScreen();
        break;
    case WM_HELP:
        SendMessageW(window, SkinNotify, HelpCommand, 0);
        break;
    case WM_INITDIALOG:
        if (!InitDialog(window))
            EndDialog(window, -1);
        break;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            return RunInstall(window);
        case IDCANCEL:
            EndDialog(window, 0);
            return 1;
        case FolderListId:
            OnFolderListChange(window, HIWORD(wParam));
            break;
        default: // the hidden button's BN_CLICKED among others
            break;
        }
        break;
    case SkinNotify:
        OnSkinNotify(window, wParam);
        break;
    default:
        break;
    }
    return 0;
}
