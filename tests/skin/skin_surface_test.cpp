// The skinned surface on a real window: routing, paint cycle, status line,
// fonts and tear-down.
#include <functional>
#include <string>
#include <vector>

#include "skin_fixture.h"

using namespace skin_test;

namespace {

// Shared by every FakeControl, so a test can read the order in which several controls were routed,
// drawn or destroyed from one list.
std::vector<std::string> journal;

// A control that writes what happens to it into the journal.
class FakeControl : public SkinControl {
public:
    // The SkinControl base is built with the context, so constructing a control is what registers
    // it. A test that creates one with new hands it over and does not delete it itself.
    FakeControl(SkinContext& context, const char* name, int consumes, const wchar_t* helpText = nullptr)
        : SkinControl(context, helpText), name_(name), consumes_(consumes)
    {
    }
    // Records the routing's current DC and the window behind that DC, runs the optional test hook,
    // then returns the fixed consume value. A nonzero value ends the routing at this control.
    int OnMouse(HWND, UINT, WPARAM wParam, LPARAM) override
    {
        journal.push_back(name_ + " mouse");
        // Read while the routing is under way, so a test can compare it with the DC the routing
        // obtained and later check that currentDc is null again.
        dcDuringMouse = context->currentDc;
        windowOfDc = WindowFromDC(context->currentDc);
        if (onMouse)
            onMouse(wParam);
        return consumes_;
    }
    void Draw(HDC dc) override
    {
        journal.push_back(name_ + " draw");
        drawnWith = dc;
    }
    ~FakeControl() override { journal.push_back(name_ + " destroyed"); }

    // Test hook run inside OnMouse with the message's wParam. Status tests use it to pass a mode,
    // and the modal test uses it to repaint mid-routing.
    std::function<void(WPARAM)> onMouse;
    HDC dcDuringMouse = nullptr;
    HWND windowOfDc = nullptr;
    HDC drawnWith = nullptr;

private:
    std::string name_;
    int consumes_;
};

class SurfaceTest : public SkinWindowTest {
protected:
    void SetUp() override
    {
        // Cleared before the base setup and again after the base tear-down, so entries written
        // while controls are created or destroyed never leak into another test.
        journal.clear();
        SkinWindowTest::SetUp();
    }
    void TearDown() override
    {
        SkinWindowTest::TearDown();
        journal.clear();
    }
    // Invalidates the whole client area without erasing and forces the paint cycle to run
    // synchronously, before this returns.
    void RepaintNow()
    {
        InvalidateRect(window_, nullptr, FALSE);
        UpdateWindow(window_);
    }
};

TEST_F(SurfaceTest, OnlyTheTenMouseMessagesAreRouted)
{
    // Registered and left to the surface, like every control in these tests; it consumes nothing.
    new FakeControl(context_, "a", 0);
    struct Case {
        UINT message;
        bool routed;
    } cases[] = {
        {WM_MOUSEMOVE, true},        {WM_LBUTTONDOWN, true}, {WM_MBUTTONDBLCLK, true},
        {0x10000 | WM_LBUTTONUP, true},  // only the low 16 bits count
        {WM_MOUSEWHEEL, false},      {WM_MOUSEFIRST - 1, false}, {WM_PAINT, false}, {SkinNotify, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "message 0x" << std::hex << c.message);
        journal.clear();
        Recorder recorder;
        // Routing itself returns 0 here because the one control never consumes. The journal size
        // then tells whether the message reached it at all.
        EXPECT_EQ(0, Route(c.message, 5, 5));
        EXPECT_EQ(c.routed ? 1u : 0u, journal.size());
        EXPECT_EQ(c.routed ? 1u : 0u, Calls().gotDcs.size()) << "a DC is taken only for a routed message";
        EXPECT_EQ(Calls().gotDcs, Calls().releasedDcs);
        EXPECT_EQ(nullptr, context_.currentDc);
    }
}

TEST_F(SurfaceTest, WithoutControlsNothingIsRouted)
{
    Recorder recorder;
    EXPECT_EQ(0, Route(WM_LBUTTONDOWN, 5, 5));
    EXPECT_TRUE(Calls().gotDcs.empty());
}

// With controls registered as disabled, passer, hidden and late, the expected journal is passer
// then hidden. Disabled is skipped, a hidden but enabled control still gets the mouse, and hidden
// consumes, so late is never reached.
TEST_F(SurfaceTest, FirstConsumerEndsTheRoutingAndDisabledControlsAreSkipped)
{
    auto* disabled = new FakeControl(context_, "disabled", 1);
    auto* passer = new FakeControl(context_, "passer", 0);
    auto* hidden = new FakeControl(context_, "hidden", 1);
    new FakeControl(context_, "late", 1);
    disabled->enabled = 0;
    hidden->visible = 0;

    Recorder recorder;
    EXPECT_EQ(1, Route(WM_LBUTTONDOWN, 5, 5));
    EXPECT_EQ((std::vector<std::string>{"passer mouse", "hidden mouse"}), journal);
    ASSERT_EQ(1u, Calls().gotDcs.size());
    EXPECT_EQ(Calls().gotDcs[0], passer->dcDuringMouse) << "controls draw with the routing's window DC";
    EXPECT_EQ(window_, passer->windowOfDc);
    EXPECT_EQ(Calls().gotDcs, Calls().releasedDcs);
    EXPECT_EQ(nullptr, context_.currentDc);
}

TEST_F(SurfaceTest, PaintCycleTilesTheBackgroundAndDrawsVisibleControls)
{
    auto* shown = new FakeControl(context_, "shown", 0);
    auto* hidden = new FakeControl(context_, "hidden", 0);
    hidden->visible = 0;
    hidden->enabled = 0;
    {
        Recorder recorder;
        RepaintNow();
        EXPECT_EQ(1u, Calls().gotDcs.size());
        EXPECT_EQ(Calls().gotDcs, Calls().releasedDcs);
        // The control must receive the DC the paint cycle itself obtained. Exactly one DC is taken
        // and given back for the whole repaint.
        EXPECT_EQ(Calls().gotDcs[0], shown->drawnWith) << "controls draw on the paint cycle's DC";
    }
    EXPECT_EQ((std::vector<std::string>{"shown draw"}), journal);
    EXPECT_EQ(nullptr, context_.currentDc);

    Canvas canvas(200, 120);
    GrabWindow(canvas, RECT{0, 0, 200, 120});
    // Samples every fifth column and seventh row. Rows reach 119 but columns stop at 195, so the
    // bottom-right corner at 199,119 is checked separately below.
    for (int y = 0; y < 120; y += 7)
        for (int x = 0; x < 200; x += 5)
            ASSERT_EQ(BackgroundAt(x, y), canvas.At(x, y)) << "at " << x << "," << y;
    EXPECT_EQ(BackgroundAt(199, 119), canvas.At(199, 119));
}

// A control whose mouse operation runs a modal loop can see the window
// repainted meanwhile; the routing's DC must survive it and be released once.
TEST_F(SurfaceTest, PaintCycleInsideARoutingKeepsTheRoutingDc)
{
    auto* control = new FakeControl(context_, "modal", 1);
    // Starts at a non-null value, so the comparison with the routing's DC only passes if the hook
    // really overwrote it after the nested repaint.
    HDC afterPaint = reinterpret_cast<HDC>(1);
    control->onMouse = [&](WPARAM) {
        RepaintNow();
        afterPaint = context_.currentDc;
        // Drawing with it still reaches the window.
        HBRUSH brush = CreateSolidBrush(RGB(0, 200, 0));
        RECT r = {2, 2, 6, 6};
        // Draws through whatever currentDc holds after the nested paint cycle. The green pixel at
        // 3,3 later proves that DC still reaches the window.
        FillRect(context_.currentDc, &r, brush);
        DeleteObject(brush);
    };
    std::vector<HDC> got;
    std::vector<HDC> released;
    {
        Recorder recorder;
        EXPECT_EQ(1, Route(WM_LBUTTONDOWN, 5, 5));
        got = Calls().gotDcs;
        released = Calls().releasedDcs;
    }
    ASSERT_EQ(2u, got.size()) << "the routing's DC and the paint cycle's";
    EXPECT_EQ(got[0], afterPaint);
    // Two DCs were taken: got[0] by the routing and got[1] by the paint cycle nested inside it.
    // The nested one is released first, then the routing's.
    EXPECT_EQ((std::vector<HDC>{got[1], got[0]}), released) << "each DC given back once, innermost first";
    EXPECT_EQ(nullptr, context_.currentDc);
    Canvas canvas(10, 10);
    GrabWindow(canvas, RECT{0, 0, 10, 10});
    EXPECT_EQ(RGB(0, 200, 0), canvas.At(3, 3));
    EXPECT_EQ(BackgroundAt(7, 7), canvas.At(7, 7));
}

TEST_F(SurfaceTest, DestroyDeletesEveryControlOnceInRegistrationOrder)
{
    auto* a = new FakeControl(context_, "a", 0);
    auto* b = new FakeControl(context_, "b", 0);
    new FakeControl(context_, "c", 0);
    a->visible = 0;
    b->enabled = 0;
    // Handles are saved before Destroy so that GetObjectType returning 0 afterwards shows both GDI
    // objects were deleted.
    HDC memoryDc = context_.memoryDc;
    HBITMAP back = surface_->backBitmap;
    surface_->Destroy();
    // Visibility and enabled state do not matter here: a hidden a, a disabled b and a plain c are
    // each destroyed exactly once, in the order they were created.
    EXPECT_EQ((std::vector<std::string>{"a destroyed", "b destroyed", "c destroyed"}), journal);
    EXPECT_EQ(0u, GetObjectType(memoryDc));
    EXPECT_EQ(0u, GetObjectType(back));
    EXPECT_EQ(nullptr, context_.background);
    // Destroy has already run, so the surface object is deleted here and the fixture pointer is
    // nulled.
    delete surface_;
    surface_ = nullptr;
}

TEST_F(SurfaceTest, ControlsBeyondTheLastSlotAreNotRegistered)
{
    std::vector<FakeControl*> made;
    // Creates two more controls than there are slots. The constructor of each extra one finds the
    // table full and leaves it out.
    for (int i = 0; i < SkinControlSlots + 2; ++i)
        made.push_back(new FakeControl(context_, "x", 0));
    EXPECT_EQ(SkinControlSlots, context_.controlCount);
    EXPECT_EQ(made[SkinControlSlots - 1], context_.controls[SkinControlSlots - 1]);
    journal.clear();
    Route(WM_MOUSEMOVE, 1, 1);
    // A routed move reaches only the registered controls. None of them consumes, so each one
    // writes exactly one entry.
    EXPECT_EQ(static_cast<size_t>(SkinControlSlots), journal.size());
    // The surface never sees the extra two; they are the creator's to delete.
    delete made[SkinControlSlots];
    delete made[SkinControlSlots + 1];
}

TEST_F(SurfaceTest, AttachMakesFontsCursorBackBufferAndBackground)
{
    EXPECT_NE(nullptr, NormalFont);
    EXPECT_NE(nullptr, UnderlineFont);
    // The hand cursor must be exactly the handle LoadCursorA returns for the resource in the test
    // module.
    EXPECT_EQ(LoadCursorA(Instance(), MAKEINTRESOURCEA(HandCursorId)), HandCursor);
    EXPECT_NE(nullptr, HandCursor);
    EXPECT_EQ((std::vector<LONG>{0, 0, 200, 120}), (std::vector<LONG>{surface_->windowRect.left, surface_->windowRect.top,
                                                                        surface_->windowRect.right,
                                                                        surface_->windowRect.bottom}));
    EXPECT_TRUE(IsRectEmpty(&context_.statusRect));
    EXPECT_EQ(0, context_.statusRect.left + context_.statusRect.right + context_.statusRect.bottom);
    // Attach leaves the memory DC with the normal font selected and transparent background mode,
    // which the text tests below rely on.
    EXPECT_EQ(NormalFont, GetCurrentObject(context_.memoryDc, OBJ_FONT));
    EXPECT_EQ(TRANSPARENT, GetBkMode(context_.memoryDc));
    BITMAP back = {};
    GetObjectA(surface_->backBitmap, sizeof back, &back);
    EXPECT_EQ(200, back.bmWidth);
    EXPECT_EQ(120, back.bmHeight);
    ASSERT_NE(nullptr, context_.background);
    EXPECT_EQ(64, context_.background->width);

    // A second attach keeps the process-wide fonts and cursor.
    HFONT normal = NormalFont;
    HFONT underline = UnderlineFont;
    RECT status = {1, 2, 3, 4};
    // A second surface on a separate context. It takes its status rectangle from the pointer given
    // to Attach, as the top of 2 shows.
    SkinContext other = {};
    SkinSurface second(other, Instance());
    second.Attach(window_, BackgroundBitmapId, 0, &status);
    EXPECT_EQ(normal, NormalFont);
    EXPECT_EQ(underline, UnderlineFont);
    EXPECT_EQ(2, other.statusRect.top);
    second.Destroy();
}

TEST_F(SurfaceTest, MakeFontKeepsFaceHeightAndUnderline)
{
    struct Case {
        const wchar_t* face;
        int height;
        int underline;
        const wchar_t* expectedFace;
    } cases[] = {
        {L"ms sans serif", 16, 0, L"ms sans serif"},
        {L"MS Sans Serif", 13, 1, L"MS Sans Serif"},
        {L"A face name far longer than the thirty-one characters", 9, 0, L"A face name far longer than the"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        HFONT font = SkinSurface::MakeFont(c.face, c.height, c.underline);
        ASSERT_NE(nullptr, font);
        LOGFONTW made;
        // A non-zero fill, so the weight and italic checks can only pass if GetObjectW actually
        // wrote zeros there.
        memset(&made, 0xCC, sizeof made);
        ASSERT_EQ(static_cast<int>(sizeof made), GetObjectW(font, sizeof made, &made));
        EXPECT_STREQ(c.expectedFace, made.lfFaceName);
        EXPECT_EQ(c.height, made.lfHeight);
        EXPECT_EQ(c.underline, made.lfUnderline);
        EXPECT_EQ(0, made.lfWeight);
        EXPECT_EQ(0, made.lfItalic);
        DeleteObject(font);
    }
}

TEST_F(SurfaceTest, PaintTextWritesOnlyDuringAPaintCycle)
{
    // Puts the full background on screen first, so the "before" capture is a settled picture.
    RepaintNow();
    const RECT area = {0, 0, 120, 30};
    Canvas before(120, 30);
    GrabWindow(before, area);
    // Called outside a paint cycle, so nothing may reach the window; changedOutside must stay 0.
    surface_->PaintText(4, 4, L"WWWW MMMM");
    Canvas outside(120, 30);
    GrabWindow(outside, area);

    InvalidateRect(window_, &area, FALSE);
    // Order matters here: the text is written after PaintAll, so the background tiling cannot
    // cover it, and before FinishPaint, which ends the cycle.
    surface_->StartPaint();
    surface_->PaintAll();
    surface_->PaintText(4, 4, L"WWWW MMMM");
    surface_->FinishPaint();
    Canvas inside(120, 30);
    GrabWindow(inside, area);

    int changedOutside = 0;
    int blackInside = 0;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 120; ++x) {
            changedOutside += outside.At(x, y) != before.At(x, y);
            blackInside += inside.At(x, y) == 0;
        }
    }
    EXPECT_EQ(0, changedOutside);
    EXPECT_GT(blackInside, 20) << "black text during the paint cycle";
    // The point 110,2 lies above the text, which starts at row 4. It must still show the tiled
    // background, because the text is drawn transparently.
    EXPECT_EQ(BackgroundAt(110, 2), inside.At(110, 2)) << "transparent: the background shows between letters";
}

class StatusLineTest : public SurfaceTest {
protected:
    void SetUp() override
    {
        SurfaceTest::SetUp();
        // A 140 by 20 status area, 2800 pixels, inside the 200 by 120 window.
        SetRect(&context_.statusRect, 10, 90, 150, 110);
        // White text makes every changed pixel easy to tell from the background. Both globals are
        // reset in TearDown because they outlive the test.
        StatusTextColour = White;
        RepaintNow();
    }
    void TearDown() override
    {
        StatusTextColour = 0;
        RestingStatusText[0] = L'\0';
        SurfaceTest::TearDown();
    }
    // The control shows the mode while the routing holds the window's DC.
    FakeControl* MakeControl(const wchar_t* helpText)
    {
        auto* control = new FakeControl(context_, "status", 0, helpText);
        // Takes the mode from the wParam that OnMouse passes on and forwards it to ShowStatus,
        // while the routing holds the window's DC.
        control->onMouse = [control](WPARAM mode) { control->ShowStatus(static_cast<int>(mode)); };
        return control;
    }
    void Show(FakeControl*, int mode) { Route(WM_MOUSEMOVE, 1, 1, mode); }
    // The status rectangle as the window shows it.
    std::vector<COLORREF> StatusPixels()
    {
        Canvas canvas(200, 120);
        GrabWindow(canvas, context_.statusRect);
        std::vector<COLORREF> pixels;
        for (int y = context_.statusRect.top; y < context_.statusRect.bottom; ++y)
            for (int x = context_.statusRect.left; x < context_.statusRect.right; ++x)
                pixels.push_back(canvas.At(x, y));
        return pixels;
    }
    std::vector<COLORREF> BackgroundPixels()
    {
        std::vector<COLORREF> pixels;
        for (int y = context_.statusRect.top; y < context_.statusRect.bottom; ++y)
            for (int x = context_.statusRect.left; x < context_.statusRect.right; ++x)
                pixels.push_back(BackgroundAt(x, y));
        return pixels;
    }
    // What a help text shows in a mode, on a fresh control.
    std::vector<COLORREF> Shown(const wchar_t* helpText, int mode)
    {
        FakeControl* control = MakeControl(helpText);
        control->enabled = 1;
        Show(control, mode);
        // The control stays registered until the surface is destroyed. Disabling it keeps later
        // routings from reaching it and redrawing the status line.
        control->enabled = 0;  // out of the way of later routings
        return StatusPixels();
    }
};

TEST_F(StatusLineTest, ModeOneShowsTheHelpTextOnceAndModeZeroClearsIt)
{
    FakeControl* control = MakeControl(L"Click to exit");
    Show(control, 1);
    const std::vector<COLORREF> shown = StatusPixels();
    const std::vector<COLORREF> background = BackgroundPixels();
    int textPixels = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] != background[i]) {
            ++textPixels;
            // Any pixel that differs from the tiled background must be the status colour, so
            // nothing else is drawn into the status area.
            ASSERT_EQ(White, shown[i]) << "status text is drawn in StatusTextColour only";
        }
    }
    EXPECT_GT(textPixels, 20);
    EXPECT_EQ(1, control->statusMode);

    {
        Recorder recorder;
        Show(control, 1);
        // Showing the mode the control already has must not blit anything.
        EXPECT_TRUE(Calls().blits.empty()) << "the same mode again redraws nothing";
    }
    Show(control, 0);
    EXPECT_EQ(background, StatusPixels());
    EXPECT_EQ(0, control->statusMode);
}

TEST_F(StatusLineTest, SeparatorSplitsTheHelpTextIntoTwoModes)
{
    const std::vector<COLORREF> background = BackgroundPixels();
    const std::vector<COLORREF> first = Shown(L"Ab", 1);
    const std::vector<COLORREF> second = Shown(L"Wxyz", 1);
    ASSERT_NE(first, background);
    ASSERT_NE(first, second);
    // With "Ab@Wxyz", mode 1 shows the part before the '@' ("Ab") and mode 2 the part after it
    // ("Wxyz"). "@Wxyz" gives an empty first part. Mode 3, or mode 2 with no separator, shows only
    // the background.
    EXPECT_EQ(first, Shown(L"Ab@Wxyz", 1));
    EXPECT_EQ(second, Shown(L"Ab@Wxyz", 2));
    EXPECT_EQ(second, Shown(L"@Wxyz", 2));
    // For "Ab@Wxyz@Ab", mode 2 shows "Wxyz@Ab", which differs from the pixels of "Wxyz" alone.
    EXPECT_NE(second, Shown(L"Ab@Wxyz@Ab", 2)) << "everything after the first separator, '@' included";
    EXPECT_EQ(background, Shown(L"Wxyz", 2)) << "mode 2 without separator shows nothing";
    EXPECT_EQ(background, Shown(L"Ab@Wxyz", 3));
}

TEST_F(StatusLineTest, ControlWithoutHelpTextNeverTouchesTheStatusLine)
{
    FakeControl* shower = MakeControl(L"Wxyz");
    Show(shower, 1);
    shower->enabled = 0;
    const std::vector<COLORREF> showing = StatusPixels();
    FakeControl* silent = MakeControl(nullptr);
    Recorder recorder;
    Show(silent, 1);
    Show(silent, 0);
    EXPECT_TRUE(Calls().blits.empty());
    // A null help text leaves statusMode at 0 and causes no blits, even for mode 1.
    EXPECT_EQ(0, silent->statusMode);
    EXPECT_EQ(showing, StatusPixels());
}

// The owner's resting text stands on the status line whenever no control
// shows its help text, also after a paint cycle, and comes back when a help
// text goes.
TEST_F(StatusLineTest, RestingTextShowsWhileNoHelpTextDoes)
{
    const std::vector<COLORREF> background = BackgroundPixels();
    const std::vector<COLORREF> ab = Shown(L"Ab", 1);
    const std::vector<COLORREF> wxyz = Shown(L"Wxyz", 1);
    ASSERT_NE(ab, wxyz);
    FakeControl* control = MakeControl(L"Wxyz");

    surface_->SetRestingStatus(L"Ab");
    EXPECT_EQ(ab, StatusPixels()) << "not shown when set";
    RepaintNow();
    EXPECT_EQ(ab, StatusPixels()) << "not shown again by the paint cycle";

    Show(control, 1);
    EXPECT_EQ(wxyz, StatusPixels()) << "the help text gives way";
    // Changed while a help text shows: the help text stays until it goes.
    surface_->SetRestingStatus(L"Wxyz");
    EXPECT_EQ(wxyz, StatusPixels());
    surface_->SetRestingStatus(L"Ab");
    Show(control, 0);
    EXPECT_EQ(ab, StatusPixels()) << "the resting text does not come back";

    // Clearing the resting text restores the bare background, and a following paint cycle keeps it
    // that way.
    surface_->SetRestingStatus(nullptr);
    EXPECT_EQ(background, StatusPixels());
    RepaintNow();
    EXPECT_EQ(background, StatusPixels());
}

TEST_F(StatusLineTest, OverlongHelpTextIsCutToItsBuffer)
{
    std::wstring longText(200, L'W');
    FakeControl* control = MakeControl(longText.c_str());
    // The help text is held in a fixed buffer: a 200-character text keeps only its first 79
    // characters plus the terminator.
    EXPECT_EQ(79, lstrlenW(control->helpText));
    EXPECT_EQ(std::wstring(79, L'W'), control->helpText);
}

} // namespace
