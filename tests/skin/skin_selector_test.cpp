// The multi-state selector and its popup picker on a real 500 x 300 window.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "skin/skin_selector.h"
#include "skin_fixture.h"

using namespace skin_test;

namespace {

// Runs selector tests on a 500 x 300 skinned window.
class SelectorTest : public SkinWindowTest {
protected:
    void SetUp() override { AttachWindow(500, 300); }

    // The installer's component check box.
    SkinSelector* MakeCheckBox()
    {
        // Whatever the last two fields say, the first test shows the bounds come out as (290,
        // 45)-(303, 58), 13 pixels each way.
        const RECT at = {290, 45, 310, 57};
        // Maximum -3 makes a cycling check box with maximum 3, command 2000 and key "Glimora".
        return new SkinSelector(context_, at, StripBitmapId, 0x80148000, L"Swirlen Glimora demo", 0, -3,
                                L"Select to install", 2000, 0, L"Glimora");
    }
    SkinSelector* MakeStepper(int32_t minimum, int32_t maximum, uint32_t style = 0)
    {
        const RECT at = {100, 100, 40, 20};
        return new SkinSelector(context_, at, StripBitmapId, 0x80008000, L"", minimum, maximum, nullptr, 77, style,
                                nullptr);
    }
    // The window's pixels over a rectangle.
    std::vector<COLORREF> WindowPixels(const RECT& r)
    {
        // Grabs the whole window, then copies the rectangle row by row, in the same order Expected
        // uses.
        Canvas canvas(500, 300);
        GrabWindow(canvas, r);
        std::vector<COLORREF> pixels;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                pixels.push_back(canvas.At(x, y));
        return pixels;
    }
    // What a selector frame should look like: source(x, y) for each frame pixel.
    template <typename Source>
    std::vector<COLORREF> Expected(const RECT& r, Source source)
    {
        // Uses coordinates local to the rectangle and the same row-major order as WindowPixels, so
        // the two vectors compare element by element.
        std::vector<COLORREF> pixels;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                pixels.push_back(source(x - r.left, y - r.top));
        return pixels;
    }
    void RepaintNow()
    {
        InvalidateRect(window_, nullptr, FALSE);
        UpdateWindow(window_);
    }
};

TEST_F(SelectorTest, CheckBoxGeometryAndInclusiveHitEdges)
{
    SkinSelector* box = MakeCheckBox();
    EXPECT_EQ((std::vector<LONG>{290, 45, 303, 58}),
              (std::vector<LONG>{box->bounds.left, box->bounds.top, box->bounds.right, box->bounds.bottom}));
    // The erase rectangle reaches past the box to cover the caption, and it runs to 600, beyond
    // the 500-pixel window.
    EXPECT_EQ((std::vector<LONG>{290, 45, 600, 102}), (std::vector<LONG>{box->eraseRect.left, box->eraseRect.top,
                                                                          box->eraseRect.right, box->eraseRect.bottom}));
    EXPECT_EQ(20, box->captionDx);
    EXPECT_EQ(0, box->captionDy);
    EXPECT_EQ(1, box->cycling);
    EXPECT_EQ(3, box->maximum);
    EXPECT_EQ(0, box->value);
    EXPECT_STREQ(L"Glimora", box->key);
    struct Case {
        int x, y;
        bool on;
    } cases[] = {{303, 58, true}, {290, 45, true}, {304, 50, false}, {295, 59, false}, {289, 50, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        // Each case resets the value. A right press from 0 goes to 3 (see the transition table),
        // so value 3 shows a hit and 0 shows a miss.
        box->value = 0;
        EXPECT_EQ(c.on ? 1 : 0, Route(WM_RBUTTONDOWN, c.x, c.y));
        EXPECT_EQ(c.on ? 3 : 0, box->value);
    }
}

TEST_F(SelectorTest, ValueTwoDrawsTheThirdFrameAndTheCaption)
{
    SkinSelector* box = MakeCheckBox();
    box->value = 2;
    RepaintNow();
    const RECT frame = {290, 45, 303, 58};
    // Value 2 is the third 13-pixel frame of the strip, at x 26.
    EXPECT_EQ(Expected(frame, [&](int x, int y) { return GetPixel(box->strip->memoryDc, 26 + x, y); }),
              WindowPixels(frame)) << "every pixel of the frame, white ones too";
    int black = 0;
    // The caption starts at 310, that is 290 plus captionDx 20.
    for (COLORREF p : WindowPixels(RECT{310, 45, 420, 60}))
        black += p == 0;
    EXPECT_GT(black, 20) << "the caption in black at (310, 45)";
}

// The check box's transitions: from each value, each event.
TEST_F(SelectorTest, CheckBoxTransitionTable)
{
    enum Event { LeftPress, LeftRelease, RightPress, RightRelease, MoveOff, LeftReleaseOff };
    struct Case {
        int from;
        Event event;
        int to;
        bool notified;
    } cases[] = {
        {0, LeftPress, 1, false},  {0, LeftRelease, 0, false}, {0, RightPress, 3, false},
        {0, RightRelease, 0, false}, {0, MoveOff, 0, false},
        {1, LeftPress, 2, false},  {1, LeftRelease, 2, true},  {1, RightPress, 0, false},
        {1, RightRelease, 0, true}, {1, MoveOff, 0, false},    {1, LeftReleaseOff, 0, false},
        {2, LeftPress, 3, false},  {2, LeftRelease, 2, false}, {2, RightPress, 1, false},
        {2, RightRelease, 2, false}, {2, MoveOff, 2, false},
        {3, LeftPress, 0, false},  {3, LeftRelease, 0, true},  {3, RightPress, 2, false},
        {3, RightRelease, 2, true}, {3, MoveOff, 2, false},    {3, LeftReleaseOff, 2, false},
    };
    // Odd values are pressed states. A left press moves up one and a right press moves down one,
    // wrapping 0 to 3. A release on the box from 1 or 3 completes and posts 2000. Leaving or
    // releasing off the box from an odd value drops it to the even value below (1 to 0, 3 to 2).
    // Even values ignore releases and moves.
    SkinSelector* box = MakeCheckBox();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from << " event " << c.event);
        // The value is written directly, so each row starts from its own state whatever the row
        // before left.
        box->value = c.from;
        switch (c.event) {
        case LeftPress: Route(WM_LBUTTONDOWN, 295, 50); break;
        case LeftRelease: Route(WM_LBUTTONUP, 295, 50); break;
        case RightPress: Route(WM_RBUTTONDOWN, 295, 50); break;
        case RightRelease: Route(WM_RBUTTONUP, 295, 50); break;
        case MoveOff: Route(WM_MOUSEMOVE, 200, 200); break;
        case LeftReleaseOff: Route(WM_LBUTTONUP, 200, 200); break;
        }
        EXPECT_EQ(c.to, box->value);
        // TakeNotifications also empties the queue, so no row sees another row's posts.
        EXPECT_EQ(c.notified ? std::vector<WPARAM>{2000} : std::vector<WPARAM>{}, TakeNotifications());
    }
}

TEST_F(SelectorTest, ClickTogglesWithOneNotificationAndShowsEachFrame)
{
    SkinSelector* box = MakeCheckBox();
    RepaintNow();
    const RECT frame = {290, 45, 303, 58};
    // Frame v of the strip starts at x = 13 * v.
    auto frameOf = [&](int v) {
        return Expected(frame, [&](int x, int y) { return GetPixel(box->strip->memoryDc, 13 * v + x, y); });
    };
    EXPECT_EQ(1, Route(WM_LBUTTONDOWN, 295, 50));
    // The press shows the pressed frame at once, with no RepaintNow.
    EXPECT_EQ(frameOf(1), WindowPixels(frame));
    EXPECT_TRUE(TakeNotifications().empty());
    EXPECT_EQ(1, Route(WM_LBUTTONUP, 295, 50));
    EXPECT_EQ(frameOf(2), WindowPixels(frame));
    EXPECT_EQ((std::vector<WPARAM>{2000}), TakeNotifications());

    // Press, then release off it: back to where it was, nothing posted.
    box->value = 0;
    Route(WM_LBUTTONDOWN, 295, 50);
    // A release off the box returns 0 and puts the value back to 0 without posting.
    EXPECT_EQ(0, Route(WM_LBUTTONUP, 5, 5));
    EXPECT_EQ(0, box->value);
    EXPECT_EQ(frameOf(0), WindowPixels(frame));
    EXPECT_TRUE(TakeNotifications().empty());
}

TEST_F(SelectorTest, SteppingSelectorWrapsAndNotifiesOnEveryPress)
{
    SkinSelector* stepper = MakeStepper(0, 5);
    EXPECT_EQ(0, stepper->cycling);
    std::vector<int> seen;
    for (int i = 0; i < 6; ++i) {
        // Each press steps up and posts 77; after 5 comes 0, so six presses end where they began.
        EXPECT_EQ(1, Route(WM_LBUTTONDOWN, 105, 105));
        seen.push_back(stepper->value);
    }
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 0}), seen);
    EXPECT_EQ(std::vector<WPARAM>(6, 77), TakeNotifications());
    // A right press from 0 wraps down to the maximum, 5.
    Route(WM_RBUTTONDOWN, 105, 105);
    EXPECT_EQ(5, stepper->value);
    EXPECT_EQ(0, Route(WM_LBUTTONUP, 105, 105)) << "releases are ignored";

    // The lower wrap tests against 0, not against the minimum.
    SkinSelector* raised = MakeStepper(2, 5);
    // Both steppers share a place; disabling the first lets the press reach the second.
    stepper->enabled = 0;  // same place: out of the way
    // A new stepper starts at its minimum.
    EXPECT_EQ(2, raised->value);
    raised->value = 5;
    Route(WM_LBUTTONDOWN, 105, 105);
    // Stepping up past 5 wraps to the minimum, 2, but a right press from 2 gives 1, below the
    // minimum.
    EXPECT_EQ(2, raised->value);
    Route(WM_RBUTTONDOWN, 105, 105);
    EXPECT_EQ(1, raised->value);
}

TEST_F(SelectorTest, SetValueClampsAndGetValueIsRelativeToTheMinimum)
{
    SkinSelector* stepper = MakeStepper(2, 5);
    struct Case {
        int set;
        int value;
        int got;
    } cases[] = {{0, 2, 0}, {10, 5, 3}, {-1, 2, 0}, {2, 4, 2}, {-100, 2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        // SetValue(n) stores minimum + n clamped to [minimum, maximum], and GetValue returns value
        // - minimum. For example, 10 gives 12, clamped to 5, read back as 3; -1 gives 1, clamped
        // to 2, read as 0.
        stepper->SetValue(c.set);
        EXPECT_EQ(c.value, stepper->value);
        EXPECT_EQ(c.got, stepper->GetValue());
    }
}

TEST_F(SelectorTest, PassiveSelectorOnlyHoldsAValue)
{
    const RECT at = {100, 100, 40, 20};
    // A passive selector gets no strip. SetValue stores -7 as given, with no offset or clamp.
    auto* passive = new SkinSelector(context_, at, StripBitmapId, 0, L"", 3, 9, nullptr, 5, StylePassive, L"Key");
    EXPECT_EQ(nullptr, passive->strip);
    EXPECT_STREQ(L"Key", passive->key);
    passive->SetValue(-7);
    EXPECT_EQ(-7, passive->value);
    EXPECT_EQ(-7, passive->GetValue());
    // The Recorder logs GDI calls made while it lives. Empty blit and SetPixelV lists show that
    // Draw put nothing on screen.
    Recorder recorder;
    EXPECT_EQ(0, passive->OnMouse(window_, WM_LBUTTONDOWN, 0, 0));
    passive->Draw(context_.memoryDc);
    EXPECT_TRUE(Calls().blits.empty());
    EXPECT_TRUE(Calls().setPixelV.empty());
    EXPECT_EQ(-7, passive->value);
}

TEST_F(SelectorTest, StylesChooseHowTheFrameIsCopied)
{
    const RECT at = {100, 100, 40, 20};
    // Three styles on one strip. Over-background shows the background where the strip is white;
    // transposed reads the frame with x and y swapped; double-width draws a 26-pixel-wide frame.
    auto* over = new SkinSelector(context_, at, StripBitmapId, 0x80008000, L"", 0, 3, nullptr, 0,
                                  StyleOverBackground, nullptr);
    const RECT at2 = {200, 100, 40, 20};
    auto* transposed =
        new SkinSelector(context_, at2, StripBitmapId, 0x80008000, L"", 0, 3, nullptr, 0, StyleTransposed, nullptr);
    const RECT at3 = {300, 100, 40, 20};
    auto* wide =
        new SkinSelector(context_, at3, StripBitmapId, 0x80008000, L"", 0, 1, nullptr, 0, StyleDoubleWidth, nullptr);
    over->value = 1;
    transposed->value = 2;
    wide->value = 1;
    // Double width makes the box 26 pixels wide, 300 to 326, while the height stays 13.
    EXPECT_EQ(326, wide->bounds.right);
    EXPECT_EQ(113, wide->bounds.bottom);
    RepaintNow();
    HDC strip = over->strip->memoryDc;
    EXPECT_EQ(Expected(over->bounds,
                       [&](int x, int y) {
                           const COLORREF s = GetPixel(strip, 13 + x, y);
                           return s == White ? BackgroundAt(100 + x, 100 + y) : s;
                       }),
              WindowPixels(over->bounds));
    EXPECT_EQ(Expected(transposed->bounds, [&](int x, int y) { return GetPixel(strip, 26 + y, x); }),
              WindowPixels(transposed->bounds));
    EXPECT_EQ(Expected(wide->bounds, [&](int x, int y) { return GetPixel(strip, 26 + x, y); }),
              WindowPixels(wide->bounds));
}

TEST_F(SelectorTest, FrameBeyondTheStripDrawsNothing)
{
    SkinSelector* box = MakeCheckBox();
    // Value 4 lies past the last frame of a box whose maximum is 3, and -1 lies before the first;
    // neither draws anything.
    for (int value : {4, -1}) {
        SCOPED_TRACE(value);
        box->value = value;  // owners may write it directly
        Recorder recorder;
        box->Draw(context_.memoryDc);
        EXPECT_TRUE(Calls().blits.empty());
        EXPECT_TRUE(Calls().setPixelV.empty());
    }
}

TEST_F(SelectorTest, HiddenSelectorRestoresFrameAndCaptionArea)
{
    SkinSelector* box = MakeCheckBox();
    RepaintNow();
    box->Show(0);
    // The erase rectangle runs to 600, but the window ends at 500, so only up to 500 can be
    // checked.
    const RECT erase = {290, 45, 500, 102};  // the window ends at 500
    EXPECT_EQ(Expected(erase, [&](int x, int y) { return BackgroundAt(290 + x, 45 + y); }), WindowPixels(erase));
}

TEST_F(SelectorTest, OverlongTextsAreCutToTheirBuffers)
{
    const std::wstring text(100, L'K');
    const RECT at = {100, 100, 40, 20};
    auto* selector = new SkinSelector(context_, at, StripBitmapId, 0x80008000, text.c_str(), 0, 3, text.c_str(), 1,
                                      0, text.c_str());
    // Each text is cut to fit: the key and caption keep 39 characters and the help text 79.
    EXPECT_EQ(std::wstring(39, L'K'), selector->key);
    EXPECT_EQ(std::wstring(39, L'K'), selector->caption);
    EXPECT_EQ(std::wstring(79, L'K'), selector->helpText);
}

// Without its strip (an image that could not be allocated) a selector shows
// its value as a number at the caption's place.
TEST_F(SelectorTest, SelectorWithoutStripShowsItsValueAsANumber)
{
    SkinSelector* box = MakeCheckBox();
    // Painting with the box hidden leaves only the background where the box and caption go.
    box->visible = 0;
    RepaintNow();  // background only
    box->visible = 1;
    SkinImage* strip = box->strip;
    // The strip is taken away only for this check and put back at the end.
    box->strip = nullptr;
    box->value = 2;
    // Redraw alone draws the number, with no full repaint.
    box->Redraw();
    const RECT number = {310, 45, 326, 60};
    const RECT afterIt = {330, 45, 420, 60};  // where the caption would continue
    const RECT frame = {290, 45, 303, 58};
    std::vector<COLORREF> shown = WindowPixels(number);
    // The number area, 310 to 326, holds black digits. After it the caption's place stays
    // background, and so does the frame's place.
    EXPECT_GT(std::count(shown.begin(), shown.end(), 0u), 10) << "the value as \"02\"";
    EXPECT_EQ(Expected(afterIt, [&](int x, int y) { return BackgroundAt(330 + x, 45 + y); }), WindowPixels(afterIt));
    EXPECT_EQ(Expected(frame, [&](int x, int y) { return BackgroundAt(290 + x, 45 + y); }), WindowPixels(frame));
    box->strip = strip;
}

TEST(SelectorPickerArithmetic, CellUnderTheClickLoweredToTheMaximum)
{
    struct Case {
        int x, y, maximum, value;
    } cases[] = {
        {60, 45, 9, 5}, {186, 10, 9, 4}, {150, 80, 9, 9}, {0, 0, 9, 0}, {52, 40, 9, 0},
        {53, 40, 9, 1}, {52, 41, 9, 4}, {9, 5, 3, 0},    {150, 80, 20, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " max " << c.maximum);
        // (52, 40) gives 0 while (53, 40) gives 1 and (52, 41) gives 4, so one pixel right or down
        // crosses a cell edge. (150, 80) gives 11, which a maximum of 9 lowers to 9 and a maximum
        // of 20 keeps.
        EXPECT_EQ(c.value, SelectorPicker::CellValue(static_cast<uint32_t>(MAKELPARAM(c.x, c.y)), c.maximum));
    }
    // The picker's height grows by 36 from maximum 3 to 4 and by 36 again up to 9.
    EXPECT_EQ(122, SelectorPicker::HeightFor(9));
    EXPECT_EQ(50, SelectorPicker::HeightFor(3));
    EXPECT_EQ(86, SelectorPicker::HeightFor(4));
}

// Acts on the picker from inside its modal loop: a thread timer fires there,
// finds the picker window and runs the test's action on it once.
struct PickerDriver {
    std::function<void(HWND)> action;
    HWND owner = nullptr;
    bool seen = false;
    UINT_PTR timer = 0;
};
// Global because a thread timer callback gets no user data.
PickerDriver driver;

BOOL CALLBACK FindPicker(HWND window, LPARAM found)
{
    // The first visible window on the thread other than the owner is taken to be the picker.
    if (window != driver.owner && IsWindowVisible(window)) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

void CALLBACK DrivePicker(HWND, UINT, UINT_PTR, DWORD)
{
    HWND picker = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindPicker, reinterpret_cast<LPARAM>(&picker));
    // Until the picker opens, the timer keeps firing every 20 ms. The seen flag makes the action
    // run once only.
    if (!picker || driver.seen)
        return;
    driver.seen = true;
    KillTimer(nullptr, driver.timer);
    driver.action(picker);
}

void CALLBACK EndAnyPicker(HWND, UINT, UINT_PTR id, DWORD)
{
    // The guard fires once and ends a picker that is still open, returning 0.
    KillTimer(nullptr, id);
    HWND picker = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindPicker, reinterpret_cast<LPARAM>(&picker));
    if (picker)
        EndDialog(picker, 0);
}

class PickerTest : public SelectorTest {
protected:
    void SetUp() override
    {
        SelectorTest::SetUp();
        // The driver is global, so each test starts from a fresh one that points at its own
        // window.
        driver = PickerDriver();
        driver.owner = window_;
    }
    void TearDown() override
    {
        // The timer is still alive if the picker never opened.
        if (driver.timer)
            KillTimer(nullptr, driver.timer);
        SelectorTest::TearDown();
    }
    SkinSelector* MakeGrid(int left, int top, int32_t command = 40)
    {
        const RECT at = {left, top, 30, 30};
        // A grid with maximum 9 and command 40 by default.
        return new SkinSelector(context_, at, GridBitmapId, 0x80008000, L"", 0, 9, nullptr, command, StyleGrid,
                                nullptr);
    }
    // Presses on the selector with the action ready to run in the picker.
    int PressWithPicker(int x, int y, std::function<void(HWND)> action)
    {
        driver.action = std::move(action);
        // A thread timer without a window fires in any message loop on this thread, including the
        // picker's modal loop inside Route.
        driver.timer = SetTimer(nullptr, 0, 20, DrivePicker);
        // A picker that never ends would hang the test: end it after 5 s.
        const UINT_PTR guard = SetTimer(nullptr, 0, 5000, EndAnyPicker);
        // Route does not return until the picker has ended.
        const int result = Route(WM_LBUTTONDOWN, x, y);
        KillTimer(nullptr, guard);
        return result;
    }
};

TEST_F(PickerTest, ReleaseOnACellChoosesItsValueAndRedrawsTheSelector)
{
    SkinSelector* grid = MakeGrid(250, 150);
    // The grid's bounds are 26 pixels wide, 250 to 276.
    EXPECT_EQ(276, grid->bounds.right);
    EXPECT_EQ(176, grid->bounds.bottom);
    RepaintNow();
    RECT placed = {};
    Canvas pickerPixels(198, 122);
    std::vector<HDC> got;
    std::vector<HDC> released;
    int result = 0;
    {
        Recorder recorder;
        result = PressWithPicker(255, 155, [&](HWND picker) {
            GetWindowRect(picker, &placed);
            UpdateWindow(picker);
            HDC dc = GetDC(picker);
            pickerPixels.Grab(dc, RECT{0, 0, 198, 122});
            ReleaseDC(picker, dc);
            // The main window repaints while the picker is open.
            RepaintNow();
            // Posted, not sent, so the picker's own loop handles the release after the action
            // returns. (60, 45) is cell 5.
            PostMessageA(picker, WM_LBUTTONUP, 0, MAKELPARAM(60, 45));
        });
        // Copied while the recorder is alive, since the checks run after it is gone.
        got = Calls().gotDcs;
        released = Calls().releasedDcs;
    }
    ASSERT_TRUE(driver.seen) << "the picker opened";
    EXPECT_EQ(1, result);
    EXPECT_EQ(5, grid->value);
    EXPECT_EQ((std::vector<WPARAM>{40}), TakeNotifications());

    // Opened upward: top 150 >= height 122; right edge one pixel left of the selector.
    const POINT origin = {40, 40};  // the test window's client origin on the screen
    // The picker is 198 x 122. The right edge is 250 + 40 - 1 = 289 and the left edge 289 - 198 =
    // 91; the bottom is 150 + 40 - 1 = 189 and the top 189 - 122 = 67.
    EXPECT_EQ((std::vector<LONG>{250 + origin.x - 1 - 198, 150 + origin.y - 1 - 122, 250 + origin.x - 1,
                                 150 + origin.y - 1}),
              (std::vector<LONG>{placed.left, placed.top, placed.right, placed.bottom}));

    // Cells 0 and 9 show their grid cells; the numbers are drawn beside them.
    for (int cell : {0, 9}) {
        // Cell n is in column n % 4 and row n / 4. Its strip cell starts at 26 * column, and it
        // shows at (44 * column + 18, 36 * row + 10) in the picker, sampled every 5 pixels.
        const int c = cell % 4, r = cell / 4;
        for (int y = 0; y < 26; y += 5)
            for (int x = 0; x < 26; x += 5)
                ASSERT_EQ(GetPixel(grid->strip->memoryDc, 26 * c + x, 26 * r + y),
                          pickerPixels.At(44 * c + 18 + x, 36 * r + 10 + y))
                    << "cell " << cell << " at " << x << "," << y;
    }
    int black = 0;
    for (int y = 12; y < 24; ++y)
        for (int x = 4; x < 18; ++x)
            black += pickerPixels.At(x, y) == 0;
    // The number sits left of cell 0, in x 4..17 and y 12..23.
    EXPECT_GT(black, 5) << "the number 01";

    // Every DC taken was given back once; the selector redrew cell 5 after the picker.
    EXPECT_EQ(got.size(), released.size());
    for (HDC dc : got)
        EXPECT_EQ(std::count(got.begin(), got.end(), dc), std::count(released.begin(), released.end(), dc));
    // No DC stays held in the context after the picker.
    EXPECT_EQ(nullptr, context_.currentDc);
    // Value 5 is strip cell column 1, row 1, at (26, 26).
    EXPECT_EQ(Expected(grid->bounds, [&](int x, int y) { return GetPixel(grid->strip->memoryDc, 26 + x, 26 + y); }),
              WindowPixels(grid->bounds));
}

TEST_F(PickerTest, SelectorNearTheTopOpensItsPickerDownward)
{
    // Top 40 is less than the picker's 122, so it opens below the selector: 40 + 26 for the bottom
    // plus 40 for the client origin gives 106.
    SkinSelector* grid = MakeGrid(250, 40);
    RECT placed = {};
    PressWithPicker(255, 45, [&](HWND picker) {
        GetWindowRect(picker, &placed);
        PostMessageA(picker, WM_LBUTTONUP, 0, MAKELPARAM(186, 10));
    });
    EXPECT_EQ(4, grid->value);
    EXPECT_EQ(40 + 66, placed.top) << "top edge at the selector's bottom";
    EXPECT_EQ(40 + 66 + 122, placed.bottom);
    EXPECT_EQ(40 + 250 - 1, placed.right);
    TakeNotifications();
}

// A window partly left of the screen's origin (a monitor left of the primary
// one) puts the anchor at a negative x: the picker still opens beside the
// selector instead of 64K pixels away.
TEST_F(PickerTest, AnchorLeftOfTheScreenOriginKeepsThePickerBesideTheSelector)
{
    // With the window at x -150, the selector's left edge is at -100 on the screen. The right edge
    // is -101 and the left edge -299, and the picker opens upward to bottom 349.
    SetWindowPos(window_, nullptr, -150, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    MakeGrid(50, 150);
    RECT placed = {};
    PressWithPicker(55, 155, [&](HWND picker) {
        GetWindowRect(picker, &placed);
        PostMessageA(picker, WM_RBUTTONDOWN, 0, 0);
    });
    EXPECT_EQ(50 - 150 - 1, placed.right);
    EXPECT_EQ(50 - 150 - 1 - 198, placed.left);
    EXPECT_EQ(150 + 200 - 1, placed.bottom);
}

TEST_F(PickerTest, RightPressOrEscapeEndsThePickerWithoutAChange)
{
    SkinSelector* grid = MakeGrid(250, 150);
    grid->value = 3;
    struct Case {
        const char* name;
        UINT message;
        WPARAM wParam;
    } cases[] = {{"right press", WM_RBUTTONDOWN, 0}, {"escape", WM_KEYDOWN, VK_ESCAPE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset so the second case waits for a new picker.
        driver.seen = false;
        const int result = PressWithPicker(255, 155, [&](HWND picker) {
            PostMessageA(picker, c.message, c.wParam, MAKELPARAM(60, 45));
        });
        EXPECT_TRUE(driver.seen);
        // Route returns 0 when the picker ends without a choice.
        EXPECT_EQ(0, result);
        EXPECT_EQ(3, grid->value);
        EXPECT_TRUE(TakeNotifications().empty());
    }
}

TEST_F(PickerTest, RightPressOnAGridSelectorPostsTheNextCommandAndOpensNothing)
{
    SkinSelector* grid = MakeGrid(250, 150, 40);
    // This action would end a picker if one opened; seen staying false shows that none did.
    driver.action = [](HWND picker) { EndDialog(picker, 0); };
    driver.timer = SetTimer(nullptr, 0, 20, DrivePicker);
    EXPECT_EQ(0, Route(WM_RBUTTONDOWN, 255, 155));
    EXPECT_EQ(0, grid->value);
    // The right press posts command + 1, that is 41.
    EXPECT_EQ((std::vector<WPARAM>{41}), TakeNotifications());
    MSG msg;
    // Pumps messages for 100 ms, well past the 20 ms timer, so a picker would have been found if
    // one had opened.
    const DWORD until = GetTickCount() + 100;
    while (GetTickCount() < until)
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
    EXPECT_FALSE(driver.seen);
    EXPECT_EQ(0, Route(WM_LBUTTONUP, 255, 155)) << "releases are ignored";
}

TEST_F(PickerTest, RightPressOnAGridSelectorWithoutCommandPostsNothing)
{
    SkinSelector* grid = MakeGrid(250, 150, 0);
    EXPECT_EQ(0, Route(WM_RBUTTONDOWN, 255, 155));
    EXPECT_EQ(0, grid->value);
    EXPECT_TRUE(TakeNotifications().empty()) << "command 0 means nothing is posted, not command + 1";
}

} // namespace
