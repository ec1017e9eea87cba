/*
 * Serves one IAccessible object for the window's client area, handed to readers through
 * LresultFromObject from an oleacc.dll loaded at the first request. Child ids 1 to the count map
 * to elements of an AccessibleContent table whose callbacks are asked on each call, so nothing
 * about an element is cached; id 0 is the client area itself, described from the window. The
 * object sits in static storage and AnswerGetObject binds it to a window. After
 * DetachAccessibleObject, calls about elements answer RPC_E_DISCONNECTED or E_INVALIDARG. The
 * client area's parent and siblings are left to the system's standard object for the same area,
 * when one could be made.
 */
#include "accessibility/accessible_window.h"

#include <oleacc.h>

#include <new>

#include "system_dlls/system_library.h"

namespace {

using LresultFromObjectFn = LRESULT(WINAPI*)(REFIID, WPARAM, LPUNKNOWN);
using CreateStdAccessibleObjectFn = HRESULT(WINAPI*)(HWND, LONG, REFIID, void**);

// Set last, and only once the COM helpers were found, so a non-null value means loading is
// complete; while it stays null, each request retries the whole load.
LresultFromObjectFn lresultFromObject;
// May stay null: the object then has no standard counterpart, and the parent and the client area's
// siblings answer S_FALSE.
CreateStdAccessibleObjectFn createStdAccessibleObject;

decltype(&SysAllocString) allocString;
decltype(&CoDisconnectObject) disconnectObject;

// oleacc.dll is no KnownDLL: imported, a copy planted beside the installer
// would be loaded in its place. oleaut32.dll and ole32.dll serve only
// readers here; imported, every run would load them. All three are loaded by
// their full system path instead, and only once a screen reader asks.
bool LoadOleacc()
{
    if (lresultFromObject)
        return true;
    createStdAccessibleObject = SystemCall<CreateStdAccessibleObjectFn>(L"oleacc.dll", "CreateStdAccessibleObject");
    allocString = SystemCall<decltype(&SysAllocString)>(L"oleaut32.dll", "SysAllocString");
    disconnectObject = SystemCall<decltype(&CoDisconnectObject)>(L"ole32.dll", "CoDisconnectObject");
    // Without these two no text can be handed out and no readers can be cut off at detach, so no
    // object is offered at all.
    if (!allocString || !disconnectObject)
        return false;
    lresultFromObject = SystemCall<LresultFromObjectFn>(L"oleacc.dll", "LresultFromObject");
    return lresultFromObject != nullptr;
}

// Null and empty text both give a null BSTR with S_FALSE; otherwise the caller receives its own
// SysAllocString copy.
HRESULT Text(const wchar_t* text, BSTR* out)
{
    if (!out)
        return E_POINTER;
    *out = text && *text ? allocString(text) : nullptr;
    return *out ? S_OK : S_FALSE;
}

HRESULT Number(long value, VARIANT* out)
{
    if (!out)
        return E_POINTER;
    out->vt = VT_I4;
    out->lVal = value;
    return S_OK;
}

// Marks the variant VT_EMPTY and answers S_FALSE, the form the "none" answers below take.
HRESULT Nothing(VARIANT* out)
{
    if (!out)
        return E_POINTER;
    out->vt = VT_EMPTY;
    return S_FALSE;
}

// The one object of the process: the installer has one window. It is made
// in place at the first request and lives as long as the process; readers
// that keep it after the window has gone find it detached, and hear that it
// is disconnected.
class ClientObject final : public IAccessible {
public:
    HWND window = nullptr;
    const AccessibleContent* content = nullptr;
    // The system's object for the same client area: its parent and siblings.
    IAccessible* standard = nullptr;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        // Compared word by word: the installer's small build links no memcmp.
        if (InlineIsEqualGUID(iid, IID_IUnknown) || InlineIsEqualGUID(iid, IID_IDispatch) ||
            InlineIsEqualGUID(iid, IID_IAccessible)) {
            *out = static_cast<IAccessible*>(this);
            // One pointer serves all three interfaces, since IAccessible derives from IDispatch,
            // which derives from IUnknown.
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Never deleted, so not counted.
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    // No type information: readers call the IAccessible methods themselves.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }

    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override
    {
        if (!parent)
            return E_POINTER;
        *parent = nullptr;
        // A detached object answers disconnected instead of passing on the parent of a window that
        // is gone.
        if (!window)
            return RPC_E_DISCONNECTED;
        return standard ? standard->get_accParent(parent) : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override
    {
        if (!count)
            return E_POINTER;
        *count = content ? content->elementCount : 0;
        // The count is still written when detached, from the content kept since the last binding.
        return window ? S_OK : RPC_E_DISCONNECTED;
    }
    // Ids 1 to the count give S_FALSE with a null object; 0, the client area itself, and any other
    // id give E_INVALIDARG.
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        // Every element is a simple one, answered by this object itself.
        return ElementOf(child) > 0 ? S_FALSE : E_INVALIDARG;
    }
    // Each text is read fresh through TextOf, so a reader hears the element as it is at the moment
    // of asking.
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override
    {
        return TextOf(child, &AccessibleElement::name, name);
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override
    {
        return TextOf(child, &AccessibleElement::value, value);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override
    {
        return TextOf(child, &AccessibleElement::description, description);
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override
    {
        return TextOf(child, &AccessibleElement::defaultAction, action);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override
    {
        return NumberOf(child, &AccessibleElement::role, role);
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override
    {
        return NumberOf(child, &AccessibleElement::state, state);
    }
    // Help, help topic and shortcut are never offered: Text with null always gives S_FALSE and a
    // null BSTR.
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT, BSTR* help) override { return Text(nullptr, help); }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, long* topic) override
    {
        if (topic)
            *topic = 0;
        return Text(nullptr, file);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT, BSTR* shortcut) override
    {
        return Text(nullptr, shortcut);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override
    {
        if (!window)
            return focus ? (Nothing(focus), RPC_E_DISCONNECTED) : E_POINTER;
        // -1 means the focus is outside the window and gives VT_EMPTY; 0 names the client area
        // itself.
        const long element = content->focusedElement(window);
        return element < 0 ? Nothing(focus) : Number(element, focus);
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override { return Nothing(selection); }
    HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override
    {
        const long element = ElementOf(child);
        if (element < 0)
            return E_INVALIDARG;
        // Only SELFLAG_TAKEFOCUS on a numbered element does anything; other flags, and the client
        // area itself, answer S_FALSE.
        return element > 0 && (flags & SELFLAG_TAKEFOCUS) && content->takeFocus(window, element) ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height, VARIANT child) override
    {
        if (!left || !top || !width || !height)
            return E_POINTER;
        AccessibleElement e;
        // Describe also fails for a detached object, since ElementOf then gives -1.
        if (Describe(child, &e) < 0)
            return E_INVALIDARG;
        // The client origin's offset, with the one mapping call the program
        // imports anyway.
        POINT origin = {0, 0};
        // Mapping screen (0,0) into the client gives the negated screen position of the client
        // origin: with the client at screen (100,50), origin becomes (-100,-50), and an element at
        // client left 10 reports screen left 110.
        ScreenToClient(window, &origin);
        *left = e.area.left - origin.x;
        *top = e.area.top - origin.y;
        *width = e.area.right - e.area.left;
        *height = e.area.bottom - e.area.top;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override
    {
        if (!end)
            return E_POINTER;
        Nothing(end);
        const long from = ElementOf(start);
        if (from < 0)
            return E_INVALIDARG;
        long to = from;
        // From the client area, only the first and last child are answered here; the other
        // directions are left to the system's object.
        if (from == 0) {
            if (direction == NAVDIR_FIRSTCHILD)
                to = 1;
            else if (direction == NAVDIR_LASTCHILD)
                to = content->elementCount;
            else // the client area's own siblings
                return standard ? standard->accNavigate(direction, start, end) : S_FALSE;
        } else if (direction == NAVDIR_NEXT) {
            ++to;
        } else if (direction == NAVDIR_PREVIOUS) {
            --to;
        }
        // Example: with 3 elements, NEXT from 3 gives 4, beyond the count, so S_FALSE; directions
        // other than NEXT and PREVIOUS leave to equal to from, which also gives S_FALSE.
        return to != from && to >= 1 && to <= content->elementCount ? Number(to, end) : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* hit) override
    {
        if (!hit)
            return E_POINTER;
        Nothing(hit);
        if (!window)
            return RPC_E_DISCONNECTED;
        POINT at = {x, y};
        // The point is converted to client coordinates, the system the element areas use.
        ScreenToClient(window, &at);
        // The last element listed lies on top.
        for (long element = content->elementCount; element >= 0; --element) {
            // Element 0 is tried last, with the whole client rectangle, so a point on the client
            // area outside every visible element gives 0.
            AccessibleElement e;
            Describe(element, &e);
            if (!(e.state & STATE_SYSTEM_INVISIBLE) && at.x >= e.area.left && at.x < e.area.right &&
                at.y >= e.area.top && at.y < e.area.bottom)
                return Number(element, hit);
        }
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override
    {
        const long element = ElementOf(child);
        if (element < 0)
            return E_INVALIDARG;
        // The client area has no action of its own, so id 0 answers DISP_E_MEMBERNOTFOUND, like an
        // element whose action is unavailable now.
        return element > 0 && content->doDefaultAction(window, element) ? S_OK : DISP_E_MEMBERNOTFOUND;
    }
    // Readers may not rename or change anything.
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

private:
    // The element a child id names: 0 for the client area itself, 1 to the
    // count, -1 for none (or once detached).
    long ElementOf(const VARIANT& child) const
    {
        // Only VT_I4 ids are accepted; CHILDID_SELF is 0, the client area.
        if (!window || child.vt != VT_I4 || child.lVal < 0 || child.lVal > content->elementCount)
            return -1;
        return child.lVal;
    }
    // The element's description; the client area itself is the window: its
    // title, its whole client rectangle, focusable.
    long Describe(long element, AccessibleElement* e) const
    {
        *e = AccessibleElement();
        // A negative element leaves e all zero and is returned as it is, which callers take as
        // failure.
        if (element > 0) {
            content->describe(window, element, e);
        } else if (element == 0) {
            // The title buffer is shared, so e->name stays valid only until the next description
            // of the client area.
            static wchar_t title[256];
            GetWindowTextW(window, title, 256);
            e->name = title;
            e->role = ROLE_SYSTEM_CLIENT;
            e->state = STATE_SYSTEM_FOCUSABLE | (content->focusedElement(window) == 0 ? STATE_SYSTEM_FOCUSED : 0);
            GetClientRect(window, &e->area);
        }
        return element;
    }
    long Describe(const VARIANT& child, AccessibleElement* e) const { return Describe(ElementOf(child), e); }
    HRESULT TextOf(const VARIANT& child, const wchar_t* AccessibleElement::*field, BSTR* out) const
    {
        AccessibleElement e;
        // Describe's result decides whether the id is valid; for a valid id, a missing text still
        // becomes S_FALSE through Text.
        if (Describe(child, &e) >= 0)
            return Text(e.*field, out);
        if (out)
            *out = nullptr;
        return E_INVALIDARG;
    }
    HRESULT NumberOf(const VARIANT& child, long AccessibleElement::*field, VARIANT* out) const
    {
        AccessibleElement e;
        if (Describe(child, &e) >= 0)
            return Number(e.*field, out);
        return out ? (Nothing(out), E_INVALIDARG) : E_POINTER;
    }
};

// Static storage for the one object, built with placement new at the first request; no destructor
// ever runs for it.
alignas(ClientObject) unsigned char clientStorage[sizeof(ClientObject)];
ClientObject* client;

} // namespace

LRESULT AnswerGetObject(HWND window, WPARAM wParam, LPARAM lParam, const AccessibleContent& content)
{
    // Only the low 32 bits of lParam are compared, so the negative OBJID_CLIENT matches whether or
    // not it arrives sign-extended. Any other object, or a failed load, returns 0 and leaves the
    // request to the system.
    if (static_cast<DWORD>(lParam) != static_cast<DWORD>(OBJID_CLIENT) || !LoadOleacc())
        return 0;
    if (!client)
        client = new (clientStorage) ClientObject;
    // A new window first detaches the old one, disconnecting its readers and releasing its
    // standard object, and only then rebinds.
    if (client->window != window) {
        DetachAccessibleObject();
        client->window = window;
        client->content = &content;
        if (createStdAccessibleObject)
            createStdAccessibleObject(window, OBJID_CLIENT, IID_IAccessible,
                                      reinterpret_cast<void**>(&client->standard));
    }
    // wParam is passed on as the system gave it, as LresultFromObject expects.
    return lresultFromObject(IID_IAccessible, wParam, static_cast<IAccessible*>(client));
}

void DetachAccessibleObject()
{
    if (!client || !client->window)
        return;
    // Cleared before disconnecting, so any call that still arrives finds the object detached.
    client->window = nullptr;
    // CoDisconnectObject cuts off readers that still hold the object from outside; the same
    // storage serves the next binding.
    disconnectObject(static_cast<IAccessible*>(client), 0);
    if (client->standard) {
        client->standard->Release();
        client->standard = nullptr;
    }
}
