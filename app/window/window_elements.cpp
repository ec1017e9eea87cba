#include "app/window/window_elements.h"

#include <oleacc.h>

#include "accessibility/accessible_window.h"
#include "app/program_texts.h"
#include "app/window/folder_list.h"
#include "app/window/installer_dialog.h"
#include "app/window/layout.h"
#include "skin/skin_link.h"
#include "skin/skin_selector.h"

namespace {

// The ControlTable slot of each element's skinned control; -1 for the
// texts and the folder list (a window of its own).
constexpr signed char SlotOf[WindowElementCount + 1] = {
    -1, -1, -1, FirstComponentSlot, WebLinkSlot, BeginSlot, ExitSlot, FinishSlot, -1, -1,
};

// The order of the keyboard focus; each screen shows some of them.
constexpr long FocusOrder[] = {FolderListElement, ComponentElement, WebLinkElement,
                               InstallElement,    CancelElement,    FinishElement};
constexpr int FocusStops = sizeof FocusOrder / sizeof FocusOrder[0];

SkinControl* ControlOf(long element)
{
    return element > 0 && element <= WindowElementCount && SlotOf[element] >= 0 ? ControlTable[SlotOf[element]]
                                                                               : nullptr;
}

long ElementOf(const SkinControl* control)
{
    for (long element = 1; element <= WindowElementCount; ++element)
        if (control && ControlOf(element) == control)
            return element;
    return 0;
}

HWND FolderList(HWND window) { return GetDlgItem(window, FolderListId); }

// The folder list's place in the window's client area (device pixels).
RECT FolderListPlace(HWND window)
{
    RECT r;
    GetWindowRect(FolderList(window), &r);
    ScreenToClient(window, reinterpret_cast<POINT*>(&r.left));
    ScreenToClient(window, reinterpret_cast<POINT*>(&r.right));
    return r;
}

// The same at 100 %, for its focus mark.
RECT FolderListArea(HWND window)
{
    const RECT r = FolderListPlace(window);
    return {SkinUnscale(r.left), SkinUnscale(r.top), SkinUnscaleUp(r.right), SkinUnscaleUp(r.bottom)};
}

bool CanFocus(long element)
{
    if (element == FolderListElement)
        return !installDone;
    const SkinControl* control = ControlOf(element);
    return control && control->visible && control->enabled;
}

void Announce(HWND window, DWORD event, long element) { NotifyWinEvent(event, window, OBJID_CLIENT, element); }

// What screen readers learn of the window, asked afresh every time.
void Describe(HWND window, long element, AccessibleElement* out)
{
    static wchar_t value[FolderTextSize];
    static wchar_t completion[3 * 80];
    RECT area = {};
    long state = 0;
    if (SkinControl* control = ControlOf(element)) {
        area = control->Area();
        state = (control->visible ? 0 : STATE_SYSTEM_INVISIBLE) |
                (control->enabled ? STATE_SYSTEM_FOCUSABLE : STATE_SYSTEM_UNAVAILABLE) |
                (FocusedElement(window) == element ? STATE_SYSTEM_FOCUSED : 0);
        out->description = control->helpText;
    }
    switch (element) {
    case PromptElement:
        out->role = ROLE_SYSTEM_STATICTEXT;
        out->name = ShownPrompt();
        state = STATE_SYSTEM_READONLY | (installDone ? STATE_SYSTEM_INVISIBLE : 0);
        area = {Layout.selectionText.x, Layout.selectionText.y, Layout.folderList.right, Layout.folderList.top};
        break;
    case CompletionElement:
        // The three lines read as the one sentence they are.
        completion[0] = L'\0';
        for (const wchar_t* line : Profile.completion) {
            while (*line == L' ')
                ++line;
            if (completion[0] && *line)
                lstrcatW(completion, L" ");
            lstrcatW(completion, line);
        }
        out->role = ROLE_SYSTEM_STATICTEXT;
        out->name = completion;
        state = STATE_SYSTEM_READONLY | (installDone ? 0 : STATE_SYSTEM_INVISIBLE);
        // Where the maker placed the lines.
        area = {Profile.completionX, Profile.completionY, Layout.width - Layout.margin,
                Profile.completionY + 3 * CompletionLineSpacing};
        break;
    case FolderListElement: {
        HWND list = FolderList(window);
        const bool dropped = SendMessageW(list, CB_GETDROPPEDSTATE, 0, 0) != 0;
        value[0] = L'\0';
        GetWindowTextW(list, value, FolderTextSize);
        out->role = ROLE_SYSTEM_COMBOBOX;
        out->name = ShownPrompt();
        out->value = value;
        if (installDone) {
            state = STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN;
        } else {
            state = STATE_SYSTEM_FOCUSABLE | (dropped ? STATE_SYSTEM_EXPANDED : STATE_SYSTEM_COLLAPSED) |
                    (GetFocus() == list ? STATE_SYSTEM_FOCUSED : 0);
            out->defaultAction = ProgramText(dropped ? IDS_ACTION_CLOSE : IDS_ACTION_OPEN);
        }
        // A window of its own: its place in device pixels as it is.
        out->area = FolderListPlace(window);
        out->state = state;
        return;
    }
    case ComponentElement: {
        const auto* box = static_cast<const SkinSelector*>(ControlOf(element));
        const bool ticked = box->value >= 2;
        out->role = ROLE_SYSTEM_CHECKBUTTON;
        out->name = box->caption;
        state |= ticked ? STATE_SYSTEM_CHECKED : 0;
        out->defaultAction = ProgramText(ticked ? IDS_ACTION_UNCHECK : IDS_ACTION_CHECK);
        break;
    }
    case WebLinkElement: {
        const auto* link = static_cast<const SkinLink*>(ControlOf(element));
        out->role = ROLE_SYSTEM_LINK;
        out->name = link->caption;
        out->value = Profile.helpPage;
        state |= STATE_SYSTEM_LINKED | (link->visited ? STATE_SYSTEM_TRAVERSED : 0);
        out->defaultAction = ProgramText(IDS_ACTION_JUMP);
        break;
    }
    case InstallElement:
    case CancelElement:
    case FinishElement:
        out->role = ROLE_SYSTEM_PUSHBUTTON;
        out->name = ProgramText(IDS_NAME_INSTALL + (element - InstallElement));
        // Enter presses Install on the first screen and Finish on the second.
        if (element != CancelElement)
            state |= STATE_SYSTEM_DEFAULT;
        out->defaultAction = ProgramText(IDS_ACTION_PRESS);
        break;
    default: // StatusElement
        out->role = ROLE_SYSTEM_STATUSBAR;
        out->name = InstallerSkin.statusText;
        state = STATE_SYSTEM_READONLY;
        area = InstallerSkin.statusRect;
        // Its last row lies below the window.
        if (area.bottom > Layout.height)
            area.bottom = Layout.height;
        break;
    }
    out->state = state;
    out->area = SkinScaleRect(area);
}

bool DoDefaultAction(HWND window, long element)
{
    // While the window is disabled (the elevated copy runs) a reader's
    // action is input like a click, and is refused like one.
    if (GetWindowLongW(window, GWL_STYLE) & WS_DISABLED)
        return false;
    if (element == FolderListElement) {
        if (installDone)
            return false;
        HWND list = FolderList(window);
        SendMessageW(list, CB_SHOWDROPDOWN, !SendMessageW(list, CB_GETDROPPEDSTATE, 0, 0), 0);
        return true;
    }
    SkinControl* control = ControlOf(element);
    if (!control || !control->visible || !control->enabled)
        return false;
    control->Activate();
    return true;
}

const AccessibleContent Content = {WindowElementCount, Describe, DoDefaultAction, FocusElement, FocusedElement};

} // namespace

void MoveKeyboardFocus(HWND window, bool previous)
{
    int at = previous ? 0 : FocusStops - 1;
    const long current = FocusedElement(window);
    for (int i = 0; i < FocusStops; ++i)
        if (FocusOrder[i] == current)
            at = i;
    for (int step = 0; step < FocusStops; ++step) {
        at = (at + (previous ? FocusStops - 1 : 1)) % FocusStops;
        if (FocusElement(window, FocusOrder[at]))
            return;
    }
}

bool FocusElement(HWND window, long element)
{
    if (!CanFocus(element))
        return false;
    InstallerSkin.focusShown = 1;
    if (element == FolderListElement) {
        // The list is a window: the system tells screen readers itself.
        SetSkinFocus(InstallerSkin, nullptr, FolderListArea(window));
        SetFocus(FolderList(window));
        return true;
    }
    SkinControl* control = ControlOf(element);
    // Set before the window takes the focus, which it then keeps.
    SetSkinFocus(InstallerSkin, control, control->Area());
    if (GetFocus() != window)
        SetFocus(window);
    Announce(window, EVENT_OBJECT_FOCUS, element);
    return true;
}

long FocusedElement(HWND window)
{
    HWND focus = GetFocus();
    if (focus == FolderList(window))
        return FolderListElement;
    // The window's only other child that takes the focus is the hidden button.
    if (focus != window && focus != GetDlgItem(window, HiddenButtonId))
        return -1;
    return ElementOf(InstallerSkin.focus);
}

void ActivateFocused()
{
    if (InstallerSkin.focus)
        InstallerSkin.focus->Activate();
}

bool EnterActivatesFocus()
{
    return InstallerSkin.focus && InstallerSkin.focus != ControlOf(ComponentElement);
}

void OnFolderListFocus(HWND window, bool got)
{
    if (got)
        SetSkinFocus(InstallerSkin, nullptr, FolderListArea(window));
    else if (!InstallerSkin.focus)
        SetSkinFocus(InstallerSkin, nullptr, RECT());
}

void FocusFinishButton(HWND window)
{
    SkinControl* finish = ControlOf(FinishElement);
    SetSkinFocus(InstallerSkin, finish, finish->Area());
    SetFocus(window);
    Announce(window, EVENT_OBJECT_REORDER, CHILDID_SELF);
    Announce(window, EVENT_OBJECT_FOCUS, FinishElement);
}

LRESULT AnswerInstallerGetObject(HWND window, WPARAM wParam, LPARAM lParam)
{
    return AnswerGetObject(window, wParam, lParam, Content);
}
