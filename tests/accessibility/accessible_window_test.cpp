// The accessible object of a window whose elements its owner describes:
// read through oleacc as a screen reader reads it, with three elements of
// the test's own, including what readers may ask wrongly and what happens
// once the window has gone.
#include <windows.h>
#include <oleacc.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accessibility/accessible_window.h"

namespace {

// Three elements: a button, a hidden text, a check box, in a 200 x 100
// client area.
int asked = 0; // calls into the content
// The element the content reports as focused: 0 stands for the window itself, TakeFocus sets it to
// 1, SetUp puts it back to 0, and the focus test sets -1 to stand for a focus outside the window.
long focused = 0;
// Every element id that reached DoDefaultAction, in call order, so a test can see that a refused
// action was still passed on and that an invalid id was never passed on.
std::vector<long> actions;

// Element ids run from 1 to the content's count of 3; areas[element - 1] reads the area directly,
// so only ids 1 to 3 may arrive here.
void Describe(HWND, long element, AccessibleElement* out)
{
    ++asked;
    // Client coordinates: with the frameless window at screen (50, 60), element 3's {10, 70, 30,
    // 90} becomes x 60, y 130, width 20, height 20, the location the navigation test expects.
    const RECT areas[] = {{10, 10, 60, 30}, {10, 40, 190, 60}, {10, 70, 30, 90}};
    out->area = areas[element - 1];
    switch (element) {
    case 1:
        out->name = L"Press me";
        out->role = ROLE_SYSTEM_PUSHBUTTON;
        out->state = STATE_SYSTEM_FOCUSABLE | (focused == 1 ? STATE_SYSTEM_FOCUSED : 0);
        out->defaultAction = L"Press";
        out->description = L"What pressing does";
        break;
    case 2:
        out->name = L"Hidden words";
        out->role = ROLE_SYSTEM_STATICTEXT;
        // Invisible: a hit at client (50, 50) lies inside this area, yet the hit test expects 0,
        // the window, there.
        out->state = STATE_SYSTEM_INVISIBLE;
        break;
    // Element 3, and any other id, is the check box; only it gets a value, so element 1's value is
    // missing and get_accValue answers S_FALSE.
    default:
        out->name = L"Tick";
        out->role = ROLE_SYSTEM_CHECKBUTTON;
        out->state = STATE_SYSTEM_CHECKED;
        out->value = L"on";
        break;
    }
}
bool DoDefaultAction(HWND, long element)
{
    ++asked;
    actions.push_back(element);
    // False for element 2 stands for an owner with no action just then; the object answers
    // DISP_E_MEMBERNOTFOUND, though the call is still recorded.
    return element != 2;
}
bool TakeFocus(HWND, long element)
{
    ++asked;
    // Only element 1 can take focus; for any other the object's accSelect answers S_FALSE and
    // focused stays unchanged.
    if (element != 1)
        return false;
    focused = element;
    return true;
}
long FocusedElement(HWND)
{
    ++asked;
    return focused;
}
// Three elements and the four callbacks the object calls back into.
const AccessibleContent Content = {3, Describe, DoDefaultAction, TakeFocus, FocusedElement};

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A zero answer falls through to DefWindowProcW, so the system's own objects of the window,
    // such as the parent checked later, still come from it.
    if (message == WM_GETOBJECT)
        if (LRESULT answer = AnswerGetObject(window, wParam, lParam, Content))
            return answer;
    return DefWindowProcW(window, message, wParam, lParam);
}

// The id goes into lVal whatever the type, so a VT_EMPTY or VT_BSTR child still carries a
// plausible number and must be refused by its type alone.
VARIANT Child(long id, VARTYPE type = VT_I4)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = type;
    v.lVal = id;
    return v;
}

std::wstring Take(BSTR text)
{
    std::wstring out = text ? std::wstring(text) : L"<none>";
    SysFreeString(text);
    return out;
}

// One window and one object for all the tests (a window without a window
// manager takes seconds to go); the test that detaches comes last.
class AccessibleWindowTest : public ::testing::Test {
protected:
    // A popup without a frame at (50, 60), 200 x 100: its client area equals the window rectangle,
    // which the location and hit expectations rely on.
    static void SetUpTestSuite()
    {
        // oleacc hands out COM objects, so the thread joins an apartment before asking for one.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        WNDCLASSW wc = {};
        wc.lpfnWndProc = WindowProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"AccessibleWindowTest";
        RegisterClassW(&wc);
        window_ = CreateWindowExW(0, L"AccessibleWindowTest", L"The title", WS_POPUP | WS_VISIBLE, 50, 60, 200, 100,
                                  nullptr, nullptr, wc.hInstance, nullptr);
        // On failure object_ stays null and SetUp's assertion fails each test instead of a test
        // dereferencing it.
        if (window_)
            AccessibleObjectFromWindow(window_, OBJID_CLIENT, IID_IAccessible, reinterpret_cast<void**>(&object_));
    }
    static void TearDownTestSuite()
    {
        // Detaches before the window is destroyed, also in a run where the detaching test did not
        // run.
        DetachAccessibleObject();
        if (object_)
            object_->Release();
        DestroyWindow(window_);
        CoUninitialize();
    }
    void SetUp() override
    {
        ASSERT_NE(nullptr, window_);
        ASSERT_NE(nullptr, object_);
        // The tests share one window and one content, and the focus test leaves focused at 1.
        focused = 0;
        actions.clear();
    }
    std::wstring Name(long id)
    {
        // A filler instead of null shows whether the object writes the out parameter at all.
        BSTR text = reinterpret_cast<BSTR>(0xCCCCCCCC);
        object_->get_accName(Child(id), &text);
        return Take(text);
    }

    static HWND window_;
    static IAccessible* object_;
};
HWND AccessibleWindowTest::window_;
IAccessible* AccessibleWindowTest::object_;

TEST_F(AccessibleWindowTest, TheClientAreaIsTheWindowAndEveryElementIsASimpleChild)
{
    // -1 so a count left unwritten fails the expectation.
    long count = -1;
    ASSERT_EQ(S_OK, object_->get_accChildCount(&count));
    EXPECT_EQ(3, count);
    // CHILDID_SELF names the window itself, by its title.
    EXPECT_EQ(L"The title", Name(CHILDID_SELF));
    VARIANT role = Child(-1, VT_EMPTY);
    ASSERT_EQ(S_OK, object_->get_accRole(Child(CHILDID_SELF), &role));
    EXPECT_EQ(ROLE_SYSTEM_CLIENT, role.lVal);
    EXPECT_EQ(L"Press me", Name(1));
    EXPECT_EQ(L"Tick", Name(3));
    BSTR text = nullptr;
    EXPECT_EQ(S_OK, object_->get_accValue(Child(3), &text));
    EXPECT_EQ(L"on", Take(text));
    EXPECT_EQ(S_FALSE, object_->get_accValue(Child(1), &text)) << "no value";
    EXPECT_EQ(nullptr, text);
    EXPECT_EQ(S_OK, object_->get_accDescription(Child(1), &text));
    EXPECT_EQ(L"What pressing does", Take(text));
    // Each element is a simple child: get_accChild answers S_FALSE with null, and a reader
    // addresses the element by its id through this object.
    for (long id : {1L, 2L, 3L}) {
        SCOPED_TRACE(id);
        IDispatch* child = reinterpret_cast<IDispatch*>(0xCCCCCCCC);
        EXPECT_EQ(S_FALSE, object_->get_accChild(Child(id), &child));
        EXPECT_EQ(nullptr, child);
    }
    // Its parent is the system's object of the window.
    IDispatch* parent = nullptr;
    ASSERT_EQ(S_OK, object_->get_accParent(&parent));
    ASSERT_NE(nullptr, parent);
    IAccessible* windowObject = nullptr;
    EXPECT_EQ(S_OK, parent->QueryInterface(IID_IAccessible, reinterpret_cast<void**>(&windowObject)));
    if (windowObject)
        windowObject->Release();
    parent->Release();
    IUnknown* other = reinterpret_cast<IUnknown*>(0xCCCCCCCC);
    // IEnumVARIANT is refused, with the out pointer cleared, so readers go through the children by
    // id.
    EXPECT_EQ(E_NOINTERFACE, object_->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&other)));
    EXPECT_EQ(nullptr, other);
}

TEST_F(AccessibleWindowTest, ChildIdsThatNameNoElementAreRefused)
{
    const struct {
        const char* name;
        VARIANT child;
    } cases[] = {
        {"beyond the last", Child(4)}, {"negative", Child(-2)}, {"not a number", Child(1, VT_BSTR)},
        {"empty", Child(0, VT_EMPTY)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BSTR text = reinterpret_cast<BSTR>(0xCCCCCCCC);
        EXPECT_EQ(E_INVALIDARG, object_->get_accName(c.child, &text));
        EXPECT_EQ(nullptr, text);
        // A filled VT_I4 out value checks that every refused call resets it to VT_EMPTY.
        VARIANT out = Child(0xCCCC, VT_I4);
        EXPECT_EQ(E_INVALIDARG, object_->get_accRole(c.child, &out));
        EXPECT_EQ(VT_EMPTY, out.vt);
        EXPECT_EQ(E_INVALIDARG, object_->get_accState(c.child, &out));
        EXPECT_EQ(E_INVALIDARG, object_->accDoDefaultAction(c.child));
        long x, y, w, h;
        EXPECT_EQ(E_INVALIDARG, object_->accLocation(&x, &y, &w, &h, c.child));
        EXPECT_EQ(E_INVALIDARG, object_->accNavigate(NAVDIR_NEXT, c.child, &out));
    }
    // No refused id reached the owner's DoDefaultAction.
    EXPECT_TRUE(actions.empty());
    // A null out pointer gives E_POINTER, not E_INVALIDARG.
    EXPECT_EQ(E_POINTER, object_->get_accChildCount(nullptr));
    EXPECT_EQ(E_POINTER, object_->get_accName(Child(1), nullptr));
    EXPECT_EQ(E_POINTER, object_->get_accRole(Child(1), nullptr));
    EXPECT_EQ(E_POINTER, object_->accLocation(nullptr, nullptr, nullptr, nullptr, Child(1)));
}

TEST_F(AccessibleWindowTest, NavigationPlacesAndHitsFollowTheElements)
{
    const struct {
        long direction;
        long from;
        HRESULT result;
        long to;
    } moves[] = {
        {NAVDIR_FIRSTCHILD, CHILDID_SELF, S_OK, 1}, {NAVDIR_LASTCHILD, CHILDID_SELF, S_OK, 3},
        {NAVDIR_NEXT, 1, S_OK, 2},                  {NAVDIR_NEXT, 3, S_FALSE, -1},
        {NAVDIR_PREVIOUS, 2, S_OK, 1},              {NAVDIR_PREVIOUS, 1, S_FALSE, -1},
        {NAVDIR_UP, 2, S_FALSE, -1},
    };
    // First and last child lead from the window to elements 1 and 3; next and previous walk ids 1
    // to 3, the hidden element 2 included, and stop at either end with S_FALSE and VT_EMPTY; up
    // from an element is not followed.
    for (const auto& m : moves) {
        SCOPED_TRACE(testing::Message() << "direction " << m.direction << " from " << m.from);
        VARIANT end = Child(0xCCCC);
        EXPECT_EQ(m.result, object_->accNavigate(m.direction, Child(m.from), &end));
        EXPECT_EQ(m.to < 0 ? VT_EMPTY : VT_I4, end.vt);
        if (m.to >= 0) {
            EXPECT_EQ(m.to, end.lVal);
        }
    }

    long x = 0, y = 0, w = 0, h = 0;
    ASSERT_EQ(S_OK, object_->accLocation(&x, &y, &w, &h, Child(3)));
    // Client {10, 70, 30, 90} plus the window's origin (50, 60) gives x 60, y 130, and width and
    // height of 20.
    EXPECT_EQ((std::vector<long>{60, 130, 20, 20}), (std::vector<long>{x, y, w, h})) << "in screen coordinates";
    ASSERT_EQ(S_OK, object_->accLocation(&x, &y, &w, &h, Child(CHILDID_SELF)));
    EXPECT_EQ((std::vector<long>{50, 60, 200, 100}), (std::vector<long>{x, y, w, h}));

    const struct {
        long x, y;
        HRESULT result;
        VARTYPE type;
        long element;
    } hits[] = {
        {65, 75, S_OK, VT_I4, 1},           // on the button
        {100, 110, S_OK, VT_I4, 0},         // on the hidden text: the window's own
        {65, 135, S_OK, VT_I4, 3},          // on the check box
        {240, 150, S_OK, VT_I4, 0},         // on no element
        {10, 10, S_FALSE, VT_EMPTY, 0},     // outside the window
    };
    // Screen points minus the origin (50, 60): (65, 75) is client (15, 15) in the button, (65,
    // 135) is (15, 75) in the check box, (240, 150) is (190, 90) inside the client area but on no
    // element, and (10, 10) lies outside the window.
    for (const auto& hit : hits) {
        SCOPED_TRACE(testing::Message() << "at " << hit.x << "," << hit.y);
        VARIANT found = Child(0xCCCC);
        EXPECT_EQ(hit.result, object_->accHitTest(hit.x, hit.y, &found));
        EXPECT_EQ(hit.type, found.vt);
        if (hit.type == VT_I4) {
            EXPECT_EQ(hit.element, found.lVal);
        }
    }
}

TEST_F(AccessibleWindowTest, DefaultActionsAndFocusGoToTheOwner)
{
    EXPECT_EQ(S_OK, object_->accDoDefaultAction(Child(3)));
    // Element 2's call reaches the owner, which refuses it; the window's own call is answered
    // without asking the owner.
    EXPECT_EQ(DISP_E_MEMBERNOTFOUND, object_->accDoDefaultAction(Child(2))) << "the owner says it has none now";
    EXPECT_EQ(DISP_E_MEMBERNOTFOUND, object_->accDoDefaultAction(Child(CHILDID_SELF)));
    // Only 3 and 2 reached the owner; CHILDID_SELF did not.
    EXPECT_EQ((std::vector<long>{3, 2}), actions);

    VARIANT focus = Child(0xCCCC);
    ASSERT_EQ(S_OK, object_->get_accFocus(&focus));
    // Focus on the window is reported as id 0.
    EXPECT_EQ(0, focus.lVal) << "the window itself";
    EXPECT_EQ(S_FALSE, object_->accSelect(SELFLAG_TAKEFOCUS, Child(3)));
    // Taking the selection alone does not call TakeFocus, which would have set focused to 1.
    EXPECT_EQ(S_FALSE, object_->accSelect(SELFLAG_TAKESELECTION, Child(1))) << "selection is no focus";
    EXPECT_EQ(0, focused);
    EXPECT_EQ(S_OK, object_->accSelect(SELFLAG_TAKEFOCUS, Child(1)));
    ASSERT_EQ(S_OK, object_->get_accFocus(&focus));
    EXPECT_EQ(1, focus.lVal);
    // The owner reports a focus outside the window: the object answers S_FALSE with nothing in the
    // VARIANT.
    focused = -1;
    EXPECT_EQ(S_FALSE, object_->get_accFocus(&focus)) << "the focus outside the window";
    EXPECT_EQ(VT_EMPTY, focus.vt);
}

// Last: it detaches the suite's object.
TEST_F(AccessibleWindowTest, OnceDetachedTheObjectAsksTheOwnerNothing)
{
    // The object stays alive through object_ but is cut from its content; asked is reset after
    // detaching, so any later callback counts.
    DetachAccessibleObject();
    asked = 0;
    long count = 7;
    // Questions about the whole object answer RPC_E_DISCONNECTED, while questions naming a child
    // answer E_INVALIDARG, as no child id is valid any more.
    EXPECT_EQ(RPC_E_DISCONNECTED, object_->get_accChildCount(&count));
    BSTR text = nullptr;
    EXPECT_EQ(E_INVALIDARG, object_->get_accName(Child(1), &text));
    VARIANT out = Child(0xCCCC);
    EXPECT_EQ(RPC_E_DISCONNECTED, object_->get_accFocus(&out));
    EXPECT_EQ(RPC_E_DISCONNECTED, object_->accHitTest(60, 80, &out));
    EXPECT_EQ(E_INVALIDARG, object_->accDoDefaultAction(Child(1)));
    EXPECT_EQ(0, asked) << "the owner's content was asked after the window had gone";
}

} // namespace
