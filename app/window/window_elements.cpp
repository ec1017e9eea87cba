#include "app/window/window_elements.h"

#include <oleacc.h>

#include <new>

#include "accessibility/accessible_window.h"
#include "app/com_apartment.h"
#include "app/packed_pictures.h"
#include "app/program_texts.h"
#include "app/text_builder.h"
#include "app/window/folder_list.h"
#include "app/window/installer_dialog.h"
#include "app/window/layout.h"
#include "skin/skin_link.h"
#include "skin/skin_selector.h"
#include "skin/text_colours.h"

const ElementWords* WindowWords;

namespace {

constexpr UINT BackgroundBitmap = 222;
constexpr UINT HandCursorId = 120;

// The ControlTable slot of each element's skinned control; -1 for the
// texts and the folder list (a window of its own).
constexpr signed char SlotOf[WindowElementCount + 1] = {
    -1, -1, -1, FirstComponentSlot, WebLinkSlot, BeginSlot, ExitSlot, FinishSlot, -1, -1,
};

// The order of the keyboard focus; each screen shows some of them, and a
// window without a check box skips it.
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

// The element a screen reader's number stands for (0 for none).
long ElementAt(long child)
{
    return child > 0 && child <= WindowWords->count ? static_cast<long>(WindowWords->elements[child - 1]) : 0;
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

// The element with the keyboard focus; 0 for the window with none of them,
// -1 when the focus is outside the window.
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

// Gives the element the keyboard focus; false when it cannot take it now.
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
    AnnounceElement(window, EVENT_OBJECT_FOCUS, element);
    return true;
}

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
        out->name = WindowWords->prompt();
        state = STATE_SYSTEM_READONLY | (installDone ? STATE_SYSTEM_INVISIBLE : 0);
        area = {Layout.selectionText.x, Layout.selectionText.y, Layout.folderList.right, Layout.folderList.top};
        break;
    case CompletionElement: {
        // The three lines read as the one sentence they are; the program's
        // own lines, of any length a translation gives them, are cut at the
        // buffer's end.
        bool shown = false;
        TextBuilder text(completion, sizeof completion / sizeof completion[0]);
        for (int i = 0; i < 3; ++i) {
            const wchar_t* line = WindowWords->completionLine(i, &shown);
            while (*line == L' ')
                ++line;
            if (completion[0] && *line)
                text << L" ";
            text << line;
        }
        out->role = ROLE_SYSTEM_STATICTEXT;
        out->name = completion;
        state = STATE_SYSTEM_READONLY | (shown ? 0 : STATE_SYSTEM_INVISIBLE);
        // Where the maker placed the lines.
        area = {Profile.completionX, Profile.completionY, Layout.width - Layout.margin,
                Profile.completionY + 3 * CompletionLineSpacing};
        break;
    }
    case FolderListElement: {
        HWND list = FolderList(window);
        const bool dropped = SendMessageW(list, CB_GETDROPPEDSTATE, 0, 0) != 0;
        value[0] = L'\0';
        GetWindowTextW(list, value, FolderTextSize);
        out->role = ROLE_SYSTEM_COMBOBOX;
        out->name = WindowWords->prompt();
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
        out->name = ProgramText(element == InstallElement ? WindowWords->beginName
                                                          : IDS_NAME_CANCEL + (element - CancelElement));
        // Enter presses the begin button on the first screen and Finish on the second.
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

// The same for screen readers' numbers.
void DescribeChild(HWND window, long child, AccessibleElement* out) { Describe(window, ElementAt(child), out); }
bool ActOnChild(HWND window, long child) { return DoDefaultAction(window, ElementAt(child)); }
bool FocusChild(HWND window, long child) { return FocusElement(window, ElementAt(child)); }
long FocusedChild(HWND window)
{
    const long element = FocusedElement(window);
    return element > 0 ? ChildOf(element) : element;
}

AccessibleContent content;

// The maker's colours for the texts on their pictures; the profile keeps them
// in the order of the skin's text roles.
static_assert(static_cast<int>(ProfileColour::Link) == static_cast<int>(TextRole::Link) &&
                  static_cast<int>(ProfileColour::VisitedLink) == static_cast<int>(TextRole::VisitedLink) &&
                  static_cast<int>(ProfileColour::Prompt) == static_cast<int>(TextRole::Prompt) &&
                  static_cast<int>(ProfileColour::ComponentCaption) == static_cast<int>(TextRole::Caption) &&
                  static_cast<int>(ProfileColour::Completion) == static_cast<int>(TextRole::Completion) &&
                  static_cast<int>(ProfileColour::Status) == static_cast<int>(TextRole::Status) &&
                  kProfileColourCount == TextRoleCount,
              "profile colours and text roles in one order");
void UseMakersTextColours()
{
    for (int i = 0; i < kProfileColourCount; ++i)
        SetTextColour(static_cast<TextRole>(i), Profile.colours[i]);
}

// The window moved to a monitor of another DPI (or its DPI changed): the
// same window at the new scale, where the system suggests it.
void OnDpiChanged(HWND window, int dpi, const RECT& suggested)
{
    if (dpi <= 0 || dpi == SkinDpi())
        return;
    SetSkinDpi(dpi);
    FitWindow(window, suggested.left, suggested.top, false);
    Surface->Rescale();
    PlaceFolderList(window);
    // The program's own fonts and the folder list's, in the faces of the
    // language, at the new DPI.
    MakeProgramFonts(window);
    InvalidateRect(window, nullptr, TRUE);
}

} // namespace

long ChildOf(long element)
{
    for (int i = 0; i < WindowWords->count; ++i)
        if (WindowWords->elements[i] == element)
            return i + 1;
    return 0;
}

void AnnounceElement(HWND window, DWORD event, long element)
{
    NotifyWinEvent(event, window, OBJID_CLIENT, element == CHILDID_SELF ? CHILDID_SELF : ChildOf(element));
}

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

void ActivateFocused()
{
    if (InstallerSkin.focus)
        InstallerSkin.focus->Activate();
}

bool EnterActivatesFocus()
{
    return InstallerSkin.focus && InstallerSkin.focus != ControlOf(ComponentElement);
}

void FocusFinishButton(HWND window)
{
    SkinControl* finish = ControlOf(FinishElement);
    SetSkinFocus(InstallerSkin, finish, finish->Area());
    SetFocus(window);
    AnnounceElement(window, EVENT_OBJECT_REORDER, CHILDID_SELF);
    AnnounceElement(window, EVENT_OBJECT_FOCUS, FinishElement);
}

void OnFolderListNotification(HWND window, int code)
{
    // The click takes the focus from the list, so that a choice made with the
    // mouse leaves no highlighted entry. Someone using the keyboard keeps the
    // focus in the list to go on choosing.
    if ((code == CBN_SELCHANGE || code == CBN_SELENDCANCEL) && !InstallerSkin.focusShown)
        SendDlgItemMessageW(window, HiddenButtonId, BM_CLICK, 0, 0);
    // The focus mark follows the list, whether the keyboard, the mouse or
    // the system moved the focus.
    if (code == CBN_SETFOCUS)
        SetSkinFocus(InstallerSkin, nullptr, FolderListArea(window));
    else if (code == CBN_KILLFOCUS && !InstallerSkin.focus)
        SetSkinFocus(InstallerSkin, nullptr, RECT());
    if (code == CBN_SELCHANGE)
        AnnounceElement(window, EVENT_OBJECT_VALUECHANGE, FolderListElement);
}

bool StartSkinnedWindow(HWND window, const ElementWords& words, bool (*makeControls)(HWND window))
{
    installDone = 0;
    WindowWords = &words;
    // The background and every control bitmap are made against the window's DC.
    InstallerSkin.currentDc = GetDC(window);
    // The skin draws at the window's DPI; everything it is given stays at 100 %.
    SetSkinDpi(WindowDpi(window, InstallerSkin.currentDc));
    static const RECT provisionalStatus = {0, 0, 100, 20};
    Surface->Attach(window, BackgroundBitmap, HandCursorId, &provisionalStatus);
    UseMakersTextColours();

    bool ok = InstallerSkin.background != nullptr;
    if (ok) {
        MakeProgramFonts(window);
        Layout = ComputeLayout(InstallerSkin.background->width, InstallerSkin.background->height);
        InstallerSkin.statusRect = Layout.statusRect;
        ok = makeControls(window);
    }
    ReleaseDC(window, InstallerSkin.currentDc);
    InstallerSkin.currentDc = nullptr;
    return ok;
}

void FinishSkinnedWindow(HWND window, const wchar_t* title)
{
    SetWindowTextW(window, title);
    PlaceFolderList(window);
    FitWindow(window, 0, 0, true);
}

void RunSkinnedDialog(HINSTANCE instance, DLGPROC procedure)
{
    // The packer keeps the pictures packed; the skin asks for them first.
    SkinBitmapSource = LoadPackedPicture;
    ComApartment com;
    Surface = new (std::nothrow) SkinSurface(InstallerSkin, instance);
    const INT_PTR result = Surface ? DialogBoxParamW(instance, L"main", nullptr, procedure, 0) : -1;
    if (result != 0)
        MessageBoxW(nullptr, L"E", nullptr, MB_OK);
    if (Surface) {
        Surface->Destroy();
        delete Surface;
        Surface = nullptr;
    }
}

int WindowDpi(HWND window, HDC dc)
{
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    auto getDpi = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    int dpi = getDpi ? static_cast<int>(getDpi(window)) : 0;
    if (dpi <= 0)
        dpi = GetDeviceCaps(dc, LOGPIXELSY);
    return dpi > 0 ? dpi : 96;
}

void PlaceFolderList(HWND window)
{
    const RECT& r = Layout.folderList;
    const RECT place = installDone ? RECT{Layout.margin, HiddenFolderListY, Layout.margin + HiddenFolderListWidth,
                                          HiddenFolderListY + 10}
                                   : r;
    const RECT d = SkinScaleRect(place);
    MoveWindow(GetDlgItem(window, FolderListId), d.left, d.top, d.right - d.left, d.bottom - d.top, TRUE);
}

void FitWindow(HWND window, int left, int top, bool centre)
{
    RECT windowRect, clientRect;
    GetWindowRect(window, &windowRect);
    GetClientRect(window, &clientRect);
    const int width = SkinScale(Layout.width) + (windowRect.right - windowRect.left) - clientRect.right;
    const int height = SkinScale(Layout.height) + (windowRect.bottom - windowRect.top) - clientRect.bottom;
    if (centre) {
        // Where the template's DS_CENTER put the template, unless at a high
        // DPI the template was too large for the screen.
        MONITORINFO monitor = {};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
        const RECT& work = monitor.rcWork;
        left = (work.left + work.right - width) / 2;
        top = (work.top + work.bottom - height) / 2;
    }
    MoveWindow(window, left, top, width, height, TRUE);
}

INT_PTR Handled(HWND window, LRESULT result)
{
    SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
    return TRUE;
}

bool HandleAccessMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, INT_PTR* result)
{
    *result = 0;
    switch (message) {
    // The keyboard. The dialog manager moves the focus among windows, and
    // only the folder list is one; the window keeps the focus of its skinned
    // controls itself.
    case WM_NEXTDLGCTL:
        if (lParam != 0) // a move to a given window: the dialog manager's
            return false;
        MoveKeyboardFocus(window, wParam != 0);
        *result = Handled(window, 0);
        return true;
    case WM_GETDLGCODE:
        // Asked only while the window itself holds the focus: arrows do not
        // move it away, and Enter is a focused button's or the link's.
        *result = Handled(window, DLGC_WANTARROWS |
                                      (wParam == VK_RETURN && EnterActivatesFocus() ? DLGC_WANTMESSAGE : 0));
        return true;
    case WM_KEYDOWN:
        // Once per press, not again for each repeat.
        if ((wParam == VK_SPACE || wParam == VK_RETURN) && !(lParam & 0x40000000))
            ActivateFocused();
        return true;
    case WM_SETFOCUS:
        // Without a skinned control to keep it for, the dialog gives the
        // focus on to its first control, as it always has.
        if (!InstallerSkin.focus)
            return false;
        *result = Handled(window, 0);
        return true;
    case WM_GETOBJECT: {
        // Asked before the window is set up: the system's answer.
        if (!WindowWords)
            return false;
        content = {WindowWords->count, DescribeChild, ActOnChild, FocusChild, FocusedChild};
        const LRESULT object = AnswerGetObject(window, wParam, lParam, content);
        if (!object)
            return false;
        *result = Handled(window, object);
        return true;
    }
    case WM_SYSCOLORCHANGE:
        // High contrast switched on or off: the texts take their new colours
        // (and the list its own) in a full repaint.
        InvalidateRect(window, nullptr, TRUE);
        InvalidateRect(GetDlgItem(window, FolderListId), nullptr, TRUE);
        return true;
    case WM_DPICHANGED:
        OnDpiChanged(window, LOWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
        *result = Handled(window, 0);
        return true;
    case WM_DESTROY:
        DetachAccessibleObject();
        return true;
    default:
        return false;
    }
}
