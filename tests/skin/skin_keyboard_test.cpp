// What the skin gives the keyboard and screen readers: the focus mark and
// the status line that follows the focus, what a click does without the
// mouse (Activate), and the colours of Windows' high-contrast mode.
#include <string>
#include <vector>

#include "skin/skin_link.h"
#include "skin/skin_selector.h"
#include "skin/text_colours.h"
#include "skin_fixture.h"

using namespace skin_test;

namespace {

// The colour a background pixel is expected to have at window point (x, y): red rises 3 per column
// and repeats every 64 columns, green rises 5 per row and repeats every 48 rows, and blue stays at
// 100. For example, (70, 50) gives RGB(18, 10, 100).
COLORREF BackgroundPixel(int x, int y) { return RGB(3 * (x % 64), 5 * (y % 48), 100); }

// Places two buttons at known places, sets a status rectangle and a red status colour, so tests
// can count ring pixels and red status pixels by their exact colour.
class FocusTest : public SkinWindowTest {
protected:
    void SetUp() override
    {
        SkinWindowTest::SetUp();
        // This is the same rectangle that RedStatusPixels scans, so moving one means moving the
        // other.
        SetRect(&context_.statusRect, 10, 100, 190, 115);
        // SetTextColour takes no context, so the red would stay for later tests if TearDown did
        // not set it back to 0.
        SetTextColour(TextRole::Status, RGB(255, 0, 0));
        // Command ids 7 and 8 and their help texts; a help text is what the status line shows
        // while its button has the focus.
        first_ = new SkinButton(context_, {20, 20, 20, 20}, TileBitmapId, TileBitmapId, 7, L"First help", nullptr,
                                nullptr);
        second_ = new SkinButton(context_, {60, 20, 60, 20}, TileBitmapId, TileBitmapId, 8, L"Second help", nullptr,
                                 nullptr);
        // The first paint puts the background and buttons on the window before any test grabs
        // pixels.
        RepaintNow();
    }
    void TearDown() override
    {
        SetTextColour(TextRole::Status, 0);
        SkinWindowTest::TearDown();
    }
    void RepaintNow()
    {
        // Invalidates without erasing and paints at once, so a grab that follows sees the finished
        // picture.
        InvalidateRect(window_, nullptr, FALSE);
        UpdateWindow(window_);
    }
    // The ring one pixel outside a rectangle: each of its pixels as found
    // on the window, with what the mark would put there.
    struct RingPixel {
        int x, y;
        COLORREF now;
    };
    // Grabs the window once and walks the rectangle grown by one pixel on each side, keeping only
    // its border. First button's ring is x 19..28 by y 19..26, which gives 2*10 + 2*6 = 32 pixels.
    std::vector<RingPixel> Ring(const RECT& area)
    {
        Canvas canvas(200, 120);
        GrabWindow(canvas, {0, 0, 200, 120});
        std::vector<RingPixel> ring;
        for (int y = area.top - 1; y <= area.bottom; ++y)
            for (int x = area.left - 1; x <= area.right; ++x)
                if (x == area.left - 1 || x == area.right || y == area.top - 1 || y == area.bottom)
                    ring.push_back({x, y, canvas.At(x, y)});
        return ring;
    }
    // Pixels of the ring that show the dotted mark, and that show the background.
    void CountRing(const RECT& area, int* marked, int* background)
    {
        *marked = *background = 0;
        // The mark alternates by parity: white where x + y is odd and black where it is even. A
        // pixel may match neither colour, so marked + background can be less than the ring size.
        for (const RingPixel& p : Ring(area)) {
            *marked += p.now == ((p.x + p.y) % 2 ? RGB(255, 255, 255) : RGB(0, 0, 0));
            *background += p.now == BackgroundPixel(p.x, p.y);
        }
    }
    int RedStatusPixels()
    {
        Canvas canvas(200, 120);
        GrabWindow(canvas, {0, 0, 200, 120});
        int red = 0;
        // Covers exactly statusRect and counts only pure red.
        for (int y = 100; y < 115; ++y)
            for (int x = 10; x < 190; ++x)
                red += canvas.At(x, y) == RGB(255, 0, 0);
        return red;
    }

    SkinButton* first_ = nullptr;
    SkinButton* second_ = nullptr;
};

TEST_F(FocusTest, FocusIsKeptButNotShownUntilTheKeyboardIsInUse)
{
    // Measured before the focus moves, so it is the number of pixels that must all stay
    // background.
    const size_t ringSize = Ring(first_->Area()).size();
    SetSkinFocus(context_, first_, first_->Area());
    EXPECT_EQ(first_, context_.focus);
    int marked, background;
    CountRing(first_->Area(), &marked, &background);
    EXPECT_EQ(static_cast<int>(ringSize), background) << "no mark before the keyboard is used";
    EXPECT_EQ(0, RedStatusPixels());
    EXPECT_STREQ(L"", context_.statusText);
}

TEST_F(FocusTest, TheMarkMovesWithTheFocusAndTheStatusLineFollows)
{
    // Setting focusShown stands for keyboard use; only with it does SetSkinFocus draw the mark and
    // the status text.
    context_.focusShown = 1;
    const RECT firstArea = first_->Area();
    const RECT secondArea = second_->Area();
    const int ring = static_cast<int>(Ring(firstArea).size());
    int marked, background;

    SetSkinFocus(context_, first_, firstArea);
    CountRing(firstArea, &marked, &background);
    EXPECT_EQ(ring, marked) << "every pixel of the ring dotted";
    EXPECT_STREQ(L"First help", context_.statusText);
    // More than 20 red pixels means the help text was drawn into the status rectangle.
    EXPECT_GT(RedStatusPixels(), 20);

    SetSkinFocus(context_, second_, secondArea);
    CountRing(firstArea, &marked, &background);
    // Moving the focus paints the old ring back with the background rather than leaving the dots.
    EXPECT_EQ(ring, background) << "the old ring gives way to the background";
    CountRing(secondArea, &marked, &background);
    EXPECT_EQ(static_cast<int>(Ring(secondArea).size()), marked);
    EXPECT_STREQ(L"Second help", context_.statusText);
    // Once the focus leaves the first button, its statusMode is back at 0.
    EXPECT_EQ(0, first_->statusMode);

    // A full paint draws the mark again over the fresh background.
    RepaintNow();
    CountRing(secondArea, &marked, &background);
    EXPECT_EQ(static_cast<int>(Ring(secondArea).size()), marked);

    // A child window of the owner's (no control) gets the same mark.
    const RECT list = {100, 60, 180, 80};
    // A null control with a rectangle still gets the ring, but it clears the status text.
    SetSkinFocus(context_, nullptr, list);
    CountRing(list, &marked, &background);
    EXPECT_EQ(static_cast<int>(Ring(list).size()), marked);
    EXPECT_STREQ(L"", context_.statusText) << "nothing to say for the child window";
    // No red pixels left means the earlier "Second help" text was wiped.
    EXPECT_EQ(0, RedStatusPixels());
}

TEST_F(FocusTest, AHiddenControlLosesTheFocusAndItsMark)
{
    context_.focusShown = 1;
    SetSkinFocus(context_, first_, first_->Area());
    // Hiding the focused control clears context_.focus and paints its ring back with the
    // background.
    first_->Show(0);
    EXPECT_EQ(nullptr, context_.focus);
    int marked, background;
    CountRing(first_->Area(), &marked, &background);
    EXPECT_EQ(static_cast<int>(Ring(first_->Area()).size()), background);
    second_->Show(0);
    EXPECT_EQ(nullptr, context_.focus) << "hiding another control changes nothing";
}

TEST_F(FocusTest, AtTwiceTheSizeEachDotIsFourPixels)
{
    // Ends the 100 % window so it can be attached again at 192 DPI, at twice the 200 x 120 size.
    SkinWindowTest::TearDown();
    SetSkinDpi(192);
    AttachWindow(400, 240);
    context_.focusShown = 1;
    auto* button = new SkinButton(context_, {20, 20, 20, 20}, TileBitmapId, TileBitmapId, 7, L"", nullptr, nullptr);
    RepaintNow();
    SetSkinFocus(context_, button, button->Area()); // ring (19, 19) to (28, 26) at 100 %
    Canvas canvas(400, 240);
    GrabWindow(canvas, {0, 0, 400, 240});
    long wrong = 0;
    // Row 19 at 100 % becomes device rows 38 and 39, and columns 19..28 become 38..57. Each dot is
    // a 2 x 2 block, so parity uses x/2 + y/2: (38, 38) is 19 + 19, even, black; (40, 38) is 20 +
    // 19, odd, white.
    for (int x = 38; x < 58; ++x)
        for (int y = 38; y < 40; ++y)
            wrong += canvas.At(x, y) != ((x / 2 + y / 2) % 2 ? RGB(255, 255, 255) : RGB(0, 0, 0));
    // The DPI goes back to 96 before the check, so later tests run at 100 %.
    SetSkinDpi(96);
    EXPECT_EQ(0, wrong) << "the top edge of the ring, in blocks of 2 x 2";
}

TEST_F(FocusTest, ActivateDoesWhatAClickDoes)
{
    auto* link = new SkinLink(context_, {20, 60, 0, 0}, L"www.tarnwick.example", 1029, L"");
    // A negative maximum, -3 here, makes a cycling check box with maximum 3. The positive 3 of the
    // stepper makes a stepping selector.
    auto* box = new SkinSelector(context_, {100, 60, 80, 13}, StripBitmapId, 0x80148000, L"Box", 0, -3, L"", 2000, 0,
                                 L"Key");
    auto* stepper = new SkinSelector(context_, {100, 80, 80, 13}, StripBitmapId, 0x80148000, L"Step", 0, 3, L"",
                                     3000, 0, nullptr);
    auto* grid = new SkinSelector(context_, {140, 20, 26, 26}, GridBitmapId, 0x80148000, L"", 0, 9, L"", 4000,
                                  StyleGrid, nullptr);
    auto* passive = new SkinSelector(context_, {0, 0, 0, 0}, 0, 0, L"", 0, 3, L"", 5000, StylePassive, nullptr);
    // Value 2 is the ticked rest state; 0 is unticked.
    box->value = 2;
    // Clears anything posted while the controls were made, so each step sees only its own posts.
    DrainNotifications();
    const struct {
        const char* name;
        SkinControl* control;
        std::vector<WPARAM> posted;
        int value; // after, for selectors; -1 for others
    } steps[] = {
        {"button", first_, {7}, -1},
        {"link", link, {1029}, -1},
        {"check box ticked: unticks", box, {2000}, 0},
        {"check box unticked: ticks", box, {2000}, 2},
        {"stepping selector steps up", stepper, {3000}, 1},
        {"grid: its picker is the mouse's", grid, {}, 0},
        {"passive: nothing", passive, {}, -1},
    };
    // Steps run in order and share controls: the box's second step starts from the 0 that the
    // first one left.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.control->Activate();
        EXPECT_EQ(step.posted, TakeNotifications());
        if (step.value >= 0) {
            EXPECT_EQ(step.value, static_cast<SkinSelector*>(step.control)->value);
        }
    }
    // Activating the link marks it visited, as a click does.
    EXPECT_EQ(1, link->visited);
    // A check box held pressed by the mouse (odd) completes to the next rest.
    box->value = 3;
    box->Activate();
    EXPECT_EQ(0, box->value);
    EXPECT_EQ((std::vector<WPARAM>{2000}), TakeNotifications());
}

// Windows' high-contrast mode, which Wine cannot switch on: the skin's
// question for it answered through its import, and the system colours set
// to values no test picture has.
BOOL WINAPI HighContrastOnAnswer(UINT action, UINT size, void* data, UINT flags);
// The answer function is a plain function pointer with no captures, so it reaches the original
// import through this global. It must be set before any call can arrive through the patch.
tarn_test::IatPatch* spiPatch = nullptr;
BOOL WINAPI HighContrastOnAnswer(UINT action, UINT size, void* data, UINT flags)
{
    // Only a high-contrast query with a buffer is answered, and it sets dwFlags to
    // HCF_HIGHCONTRASTON only. Every other call goes to the original import.
    if (action == SPI_GETHIGHCONTRAST && data) {
        static_cast<HIGHCONTRASTW*>(data)->dwFlags = HCF_HIGHCONTRASTON;
        return TRUE;
    }
    return spiPatch->original<decltype(&SystemParametersInfoW)>()(action, size, data, flags);
}

class HighContrastTest : public FocusTest {
protected:
    void SetUp() override
    {
        // The five system colours are saved before they are changed, so TearDown can put them
        // back.
        const INT elements[] = {COLOR_WINDOWTEXT, COLOR_WINDOW, COLOR_HOTLIGHT, COLOR_HIGHLIGHT, COLOR_HIGHLIGHTTEXT};
        for (int i = 0; i < 5; ++i)
            saved_[i] = GetSysColor(elements[i]);
        const COLORREF contrast[] = {WindowText, Window, HotLight, Highlight, HighlightText};
        // The colours are changed before FocusTest::SetUp, so the first paint already uses them.
        // SetSysColors changes them for the whole system.
        ASSERT_TRUE(SetSysColors(5, elements, contrast));
        FocusTest::SetUp();
    }
    void TearDown() override
    {
        // Runs in the reverse order of SetUp: the window goes first, then the saved colours come
        // back.
        FocusTest::TearDown();
        const INT elements[] = {COLOR_WINDOWTEXT, COLOR_WINDOW, COLOR_HOTLIGHT, COLOR_HIGHLIGHT, COLOR_HIGHLIGHTTEXT};
        SetSysColors(5, elements, saved_);
    }
    // The five values are all different, so each drawn pixel shows which system colour its role
    // took.
    static constexpr COLORREF WindowText = RGB(0, 255, 1);
    static constexpr COLORREF Window = RGB(3, 2, 1);
    static constexpr COLORREF HotLight = RGB(255, 255, 2);
    static constexpr COLORREF Highlight = RGB(0, 254, 255);
    static constexpr COLORREF HighlightText = RGB(5, 6, 7);
    COLORREF saved_[5] = {};
};

// The owner's (a maker's) colours hold until high contrast is on, and then
// give way to the system's like the skin's own.
TEST_F(HighContrastTest, EveryRoleTakesItsSystemColourOnlyWhileTheModeIsOn)
{
    const struct {
        TextRole role;
        COLORREF own;
        COLORREF contrast;
        COLORREF owners; // set by the owner; the focus mark keeps the skin's own
    } roles[] = {
        {TextRole::Prompt, 0, WindowText, RGB(0xD8, 0xEE, 0xEF)},
        {TextRole::Completion, 0, WindowText, RGB(0xF0, 0xE0, 0x10)},
        {TextRole::Caption, 0, WindowText, RGB(0x20, 0x30, 0x40)},
        {TextRole::Link, RGB(0, 0, 255), HotLight, RGB(0x10, 0x2A, 0x8C)},
        {TextRole::VisitedLink, RGB(128, 0, 128), HotLight, RGB(0x5B, 0x1E, 0x6E)},
        {TextRole::Status, RGB(255, 0, 0), WindowText, RGB(0xFF, 0xF4, 0xD0)},
        {TextRole::FocusMark, 0, Highlight, 0},
        {TextRole::FocusHalo, RGB(255, 255, 255), HighlightText, RGB(255, 255, 255)},
    };
    // The first pass uses the skin's own colours. The second pass runs after the owner sets its
    // own, and both must give way to the system colours while the mode is on.
    for (bool owners : {false, true}) {
        for (const auto& r : roles) {
            SCOPED_TRACE(owners ? "the owner's colours" : "the skin's own colours");
            SCOPED_TRACE(static_cast<int>(r.role));
            if (owners)
                SetTextColour(r.role, r.role == TextRole::FocusMark ? RGB(1, 2, 3) : r.owners);
            const COLORREF own = owners ? r.owners : r.own;
            // With the mode off, HighContrastColour returns false and must leave its output
            // untouched, which the canary value shows.
            COLORREF colour = Canary;
            EXPECT_FALSE(HighContrastColour(r.role, &colour));
            EXPECT_EQ(Canary, colour);
            EXPECT_EQ(own, TextColour(r.role));
            {
                // The checks after this block expect the own colour again, so they rely on the
                // patch ending with the block.
                tarn_test::IatPatch patch("user32.dll", "SystemParametersInfoW",
                                          reinterpret_cast<const void*>(&HighContrastOnAnswer));
                ASSERT_TRUE(patch.installed());
                spiPatch = &patch;
                EXPECT_TRUE(HighContrastColour(r.role, &colour));
                EXPECT_EQ(r.contrast, colour);
                EXPECT_EQ(r.contrast, TextColour(r.role));
                Canvas canvas(8, 8);
                PrepareText(canvas.dc(), r.role);
                EXPECT_EQ(r.contrast, GetTextColor(canvas.dc()));
                // In high contrast, text gets an opaque background in the system's window colour.
                // Outside it, the background mode is transparent.
                EXPECT_EQ(OPAQUE, GetBkMode(canvas.dc())) << "texts get the window colour behind them";
                EXPECT_EQ(Window, GetBkColor(canvas.dc()));
            }
            Canvas canvas(8, 8);
            PrepareText(canvas.dc(), r.role);
            EXPECT_EQ(own, GetTextColor(canvas.dc()));
            EXPECT_EQ(TRANSPARENT, GetBkMode(canvas.dc()));
        }
    }
    // Back to the skin's own for the tests that follow.
    SetTextColour(TextRole::Link, RGB(0, 0, 255));
    SetTextColour(TextRole::VisitedLink, RGB(128, 0, 128));
    for (TextRole role : {TextRole::Prompt, TextRole::Completion, TextRole::Caption})
        SetTextColour(role, 0);
}

TEST_F(HighContrastTest, TextsAndTheMarkAreDrawnInSystemColours)
{
    // The patch stays for the whole test, so every paint below sees the mode as on.
    tarn_test::IatPatch patch("user32.dll", "SystemParametersInfoW",
                              reinterpret_cast<const void*>(&HighContrastOnAnswer));
    ASSERT_TRUE(patch.installed());
    spiPatch = &patch;
    auto* link = new SkinLink(context_, {20, 60, 0, 0}, L"www.tarnwick.example", 1029, L"");
    // Its caption starts at x 120, 20 pixels right of the box, which is the area the caption check
    // counts.
    new SkinSelector(context_, {100, 80, 80, 13}, StripBitmapId, 0x80148000, L"Box caption", 0, -3, L"", 2000, 0,
                     nullptr);
    RepaintNow();
    // The mark and status are drawn after the full repaint, so the grab below shows both.
    context_.focusShown = 1;
    SetSkinFocus(context_, first_, first_->Area());
    // Draws owner text through the surface in the order StartPaint, PaintAll, PaintText,
    // FinishPaint, over a fresh compose of every control.
    surface_->StartPaint();
    surface_->PaintAll();
    surface_->PaintText(10, 40, L"Owner text WWW", TextRole::Prompt);
    surface_->FinishPaint();
    Canvas canvas(200, 120);
    GrabWindow(canvas, {0, 0, 200, 120});
    // Counts exact colour matches in a half-open rectangle of the one grab.
    auto count = [&](const RECT& r, COLORREF colour) {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += canvas.At(x, y) == colour;
        return n;
    };
    const struct {
        const char* what;
        RECT area;
        COLORREF text;
    } texts[] = {
        {"link", {20, 60, link->bounds.right, link->bounds.bottom}, HotLight},
        {"caption", {120, 80, 190, 93}, WindowText},
        {"owner's text", {10, 40, 100, 53}, WindowText},
        {"status line", {10, 100, 190, 115}, WindowText},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.what);
        // More than 15 pixels of each colour means both the letters and the background behind them
        // are there.
        EXPECT_GT(count(t.area, t.text), 15) << "letters in the system's text colour";
        EXPECT_GT(count(t.area, Window), 15) << "the system's window colour behind them";
    }
    int marked = 0;
    for (const RingPixel& p : Ring(first_->Area()))
        marked += p.now == ((p.x + p.y) % 2 ? HighlightText : Highlight);
    EXPECT_EQ(static_cast<int>(Ring(first_->Area()).size()), marked);
}

} // namespace
