// Push buttons and the hyperlink label on a real 500 x 300 window.
#include <string>
#include <vector>

#include "skin/skin_link.h"
#include "skin_fixture.h"

using namespace skin_test;

namespace {

class ControlTest : public SkinWindowTest {
protected:
    // Each test starts with its own 500 x 300 window attached to the fixture.
    void SetUp() override { AttachWindow(500, 300); }
    // The window's whole client area.
    void Grab(Canvas& canvas) { GrabWindow(canvas, RECT{0, 0, canvas.width(), canvas.height()}); }
    void RepaintNow()
    {
        // FALSE skips erasing, and UpdateWindow sends WM_PAINT right away, so a grab taken next
        // already shows the new drawing.
        InvalidateRect(window_, nullptr, FALSE);
        UpdateWindow(window_);
    }
};

class ButtonTest : public ControlTest {
protected:
    // Only the corner of the position is used; the tests show the bounds growing from the face
    // image to 437..496 by 271..291.
    SkinButton* MakeExit(int32_t command = 2, uint32_t pressedId = FaceBitmapId)
    {
        const RECT at = {437, 271, 437, 271};
        return new SkinButton(context_, at, FaceBitmapId, pressedId, command, L"Click to exit", nullptr, nullptr);
    }
    // Checks that the window shows image at (x, y), with the background where
    // the image is white, over the button's bounds.
    void ExpectLook(const SkinButton& button, const SkinImage& image, int x, int y)
    {
        // Pixels where the image is white must show the background, so white acts as transparent.
        // An ASSERT failure leaves only this helper, not the calling test.
        Canvas canvas(500, 300);
        Grab(canvas);
        for (int py = button.bounds.top; py < button.bounds.bottom; ++py) {
            for (int px = button.bounds.left; px < button.bounds.right; ++px) {
                const bool onImage = px >= x && px < x + image.width && py >= y && py < y + image.height;
                COLORREF expected = BackgroundAt(px, py);
                if (onImage) {
                    const COLORREF source = GetPixel(image.memoryDc, px - x, py - y);
                    if (source != White)
                        expected = source;
                }
                ASSERT_EQ(expected, canvas.At(px, py)) << "at " << px << "," << py;
            }
        }
    }
};

TEST_F(ButtonTest, ExitButtonGeometryAndStrictHitEdges)
{
    // The bounds are inclusive on no side for hits: 437 and 496, and 271 and 291, all miss, while
    // 438,272 and 495,290 hit.
    SkinButton* button = MakeExit();
    EXPECT_EQ((std::vector<LONG>{437, 271, 496, 291}),
              (std::vector<LONG>{button->bounds.left, button->bounds.top, button->bounds.right, button->bounds.bottom}));
    EXPECT_EQ(1, button->pressOffset);
    EXPECT_EQ(0, button->direct);
    struct Case {
        int x, y;
        bool on;
    } cases[] = {
        {437, 280, false}, {438, 271, false}, {438, 272, true}, {495, 290, true},
        {496, 280, false}, {460, 291, false}, {0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "press at " << c.x << "," << c.y);
        EXPECT_EQ(0, Route(WM_LBUTTONDOWN, c.x, c.y)) << "presses are not consumed";
        EXPECT_EQ(c.on ? 1 : 0, button->pressState);
        // A release after a hit leaves pressState at 3, as the next test shows, and only a second
        // release brings it back to 0, so two releases are routed each time.
        Route(WM_LBUTTONUP, c.x, c.y);
        Route(WM_LBUTTONUP, c.x, c.y);
        EXPECT_EQ(0, button->pressState);
    }
    // Collects the commands posted by the hit cases.
    TakeNotifications();
}

TEST_F(ButtonTest, PressShowsTheShiftedLookAndReleasePostsOnce)
{
    SkinButton* button = MakeExit(2);
    RepaintNow();
    ExpectLook(*button, *button->normalImage, 437, 271);

    // The press is not consumed, but it redraws the normal image moved by pressOffset 1, to
    // 438,272.
    EXPECT_EQ(0, Route(WM_LBUTTONDOWN, 450, 280));
    ExpectLook(*button, *button->normalImage, 438, 272);
    EXPECT_TRUE(TakeNotifications().empty());

    // The release is consumed, posts command 2 exactly once, draws the image back in place and
    // leaves pressState 3.
    EXPECT_EQ(1, Route(WM_LBUTTONUP, 450, 280));
    ExpectLook(*button, *button->normalImage, 437, 271);
    EXPECT_EQ((std::vector<WPARAM>{2}), TakeNotifications());
    EXPECT_EQ(3, button->pressState);

    EXPECT_EQ(0, Route(WM_LBUTTONUP, 450, 280)) << "a second release without a press";
    EXPECT_TRUE(TakeNotifications().empty());
    EXPECT_EQ(0, button->pressState);
}

TEST_F(ButtonTest, ReleaseAnywhereAfterAPressStillClicks)
{
    SkinButton* button = MakeExit(219);
    Route(WM_LBUTTONDOWN, 450, 280);
    // No WM_MOUSEMOVE came between press and release, so a release at 5,5, far outside the button,
    // still counts as a click.
    EXPECT_EQ(1, Route(WM_LBUTTONUP, 5, 5)) << "no move off was seen in between";
    EXPECT_EQ((std::vector<WPARAM>{219}), TakeNotifications());
    EXPECT_EQ(3, button->pressState);
}

TEST_F(ButtonTest, DraggingOffCancelsTheClick)
{
    SkinButton* button = MakeExit(2);
    RepaintNow();
    Route(WM_LBUTTONDOWN, 450, 280);
    // A move off the button drops pressState to 0 and draws the image unshifted.
    Route(WM_MOUSEMOVE, 300, 100);
    EXPECT_EQ(0, button->pressState);
    ExpectLook(*button, *button->normalImage, 437, 271);
    // Moving back does not re-arm the press, so the later release is not consumed and posts
    // nothing.
    Route(WM_MOUSEMOVE, 450, 280);
    ExpectLook(*button, *button->normalImage, 437, 271);
    EXPECT_EQ(0, Route(WM_LBUTTONUP, 450, 280));
    EXPECT_TRUE(TakeNotifications().empty());
}

TEST_F(ButtonTest, CommandZeroChangesTheLookButPostsNothing)
{
    SkinButton* button = MakeExit(0);
    RepaintNow();
    Route(WM_LBUTTONDOWN, 450, 280);
    ExpectLook(*button, *button->normalImage, 438, 272);
    // With command 0 the release is still consumed and the look still changes, but no command is
    // posted.
    EXPECT_EQ(1, Route(WM_LBUTTONUP, 450, 280));
    ExpectLook(*button, *button->normalImage, 437, 271);
    EXPECT_TRUE(TakeNotifications().empty());
}

TEST_F(ButtonTest, DifferentPressedImageIsDrawnUnshifted)
{
    SkinButton* button = MakeExit(2, PressedBitmapId);
    // With a pressed image that differs, the bounds are one pixel smaller, at 495 and 290, and
    // pressOffset is 0, so the pressed image is drawn at the same place.
    EXPECT_EQ(496 - 1, button->bounds.right);
    EXPECT_EQ(291 - 1, button->bounds.bottom);
    EXPECT_EQ(0, button->pressOffset);
    RepaintNow();
    Route(WM_LBUTTONDOWN, 450, 280);
    ExpectLook(*button, *button->pressedImage, 437, 271);
    Route(WM_LBUTTONUP, 450, 280);
    ExpectLook(*button, *button->normalImage, 437, 271);
    EXPECT_EQ((std::vector<WPARAM>{2}), TakeNotifications());
}

TEST_F(ButtonTest, ShowZeroErasesOnceAndShowOneDrawsAgain)
{
    SkinButton* button = MakeExit();
    RepaintNow();
    {
        // Calls() is read inside each block, while its recorder is alive.
        Recorder recorder;
        button->Show(0);
        // The first Show(0) erases by drawing, through one DC that it takes and gives back.
        EXPECT_FALSE(Calls().blits.empty());
        EXPECT_EQ(Calls().gotDcs, Calls().releasedDcs) << "Redraw outside a paint takes and gives back a DC";
        EXPECT_EQ(1u, Calls().gotDcs.size());
    }
    EXPECT_EQ(1, button->erased);
    EXPECT_EQ(0, button->enabled);
    Canvas canvas(500, 300);
    Grab(canvas);
    // Samples every third column along row 280 across the former button.
    for (int x = 437; x < 496; x += 3)
        ASSERT_EQ(BackgroundAt(x, 280), canvas.At(x, 280));
    {
        Recorder recorder;
        // erased is already 1, so a second Show(0) draws nothing and takes no DC.
        button->Show(0);
        EXPECT_TRUE(Calls().blits.empty());
        EXPECT_TRUE(Calls().gotDcs.empty());
    }
    // Show(1) clears erased, sets enabled and draws the face again.
    button->Show(1);
    EXPECT_EQ(0, button->erased);
    EXPECT_EQ(1, button->enabled);
    ExpectLook(*button, *button->normalImage, 437, 271);
}

TEST_F(ButtonTest, HiddenButtonIsNotPaintedButStillReactsWhileEnabled)
{
    SkinButton* button = MakeExit(7);
    // visible 0 only stops the painting: clicks still post 7 until enabled is set to 0.
    button->visible = 0;
    RepaintNow();
    Canvas canvas(500, 300);
    Grab(canvas);
    EXPECT_EQ(BackgroundAt(450, 280), canvas.At(450, 280));
    Route(WM_LBUTTONDOWN, 450, 280);
    Route(WM_LBUTTONUP, 450, 280);
    EXPECT_EQ((std::vector<WPARAM>{7}), TakeNotifications());

    button->enabled = 0;
    Route(WM_LBUTTONDOWN, 450, 280);
    Route(WM_LBUTTONUP, 450, 280);
    EXPECT_TRUE(TakeNotifications().empty());
}

TEST_F(ButtonTest, DirectButtonWritesItsNonWhitePixelsStraightOntoTheWindow)
{
    const RECT at = {6, 6, 6, 6};
    auto* corner = new SkinButton(context_, at, CornerBitmapId, CornerBitmapId, 1, L"", nullptr, nullptr);
    // In direct mode only the red 2 x 2 block at 8..9 reaches the window; every other pixel of the
    // corner shows the background.
    corner->direct = 1;
    RepaintNow();
    Canvas canvas(500, 300);
    Grab(canvas);
    for (int y = 6; y < 12; ++y)
        for (int x = 6; x < 12; ++x) {
            const bool red = x >= 8 && x < 10 && y >= 8 && y < 10;
            ASSERT_EQ(red ? RGB(255, 0, 0) : BackgroundAt(x, y), canvas.At(x, y)) << x << "," << y;
        }
    HDC dc = GetDC(window_);
    Recorder recorder;
    // Draw writes the four red pixels one SetPixel call each, with no SetPixelV calls and no
    // blits.
    corner->Draw(dc);
    EXPECT_EQ(4u, Calls().setPixel.size()) << "only the red pixels, one SetPixel each";
    EXPECT_TRUE(Calls().setPixelV.empty());
    EXPECT_TRUE(Calls().blits.empty());
    ReleaseDC(window_, dc);
}

TEST_F(ButtonTest, CaptionIsDrawnInItsRectangleOnly)
{
    const RECT at = {100, 100, 100, 100};
    // Holds an offset and a size, not a rectangle: at 100,100 it gives 100,125 to 160,141.
    const RECT captionAt = {0, 25, 60, 16};  // dx, dy, width, height
    auto* button = new SkinButton(context_, at, FaceBitmapId, FaceBitmapId, 0, nullptr, L"Wm", &captionAt);
    EXPECT_EQ((std::vector<LONG>{100, 125, 160, 141}),
              (std::vector<LONG>{button->captionRect.left, button->captionRect.top, button->captionRect.right,
                                 button->captionRect.bottom}));
    RepaintNow();
    Canvas canvas(500, 300);
    Grab(canvas);
    int text = 0;
    // Every pixel that differs from the background in the sampled area must lie inside the caption
    // rectangle, and more than 10 of them prove that text was drawn.
    for (int y = 120; y < 150; ++y)
        for (int x = 95; x < 170; ++x) {
            const bool inside = x >= 100 && x < 160 && y >= 125 && y < 141;
            if (canvas.At(x, y) != BackgroundAt(x, y)) {
                ASSERT_TRUE(inside) << x << "," << y;
                ++text;
            }
        }
    EXPECT_GT(text, 10);
}

TEST_F(ButtonTest, OverlongCaptionIsCutAndWithoutRectangleNotDrawn)
{
    const std::wstring longCaption(100, L'W');
    const RECT at = {100, 100, 100, 100};
    // Image ids of 0 give no image, and the 100-character caption is stored cut to 59 characters.
    auto* button = new SkinButton(context_, at, 0, 0, 0, nullptr, longCaption.c_str(), nullptr);
    EXPECT_EQ(std::wstring(59, L'W'), button->caption);
    EXPECT_EQ(nullptr, button->normalImage);
    // Without an image the right edge is 100 plus the offset of 1, which is 101.
    EXPECT_EQ(101, button->bounds.right) << "no image: the position's own corner, grown by the offset";
    Recorder recorder;
    button->Draw(context_.memoryDc);
    // With no caption rectangle, Draw makes no blits at all.
    EXPECT_TRUE(Calls().blits.empty());
}

class LinkTest : public ControlTest {
protected:
    SkinLink* MakeLink(int32_t command = 1029)
    {
        // The link starts as a bare corner at 300,20; its size comes from measuring its text when
        // it is drawn.
        const RECT at = {300, 20, 0, 0};
        return new SkinLink(context_, at, L"www.tarnwick.example", command, L"Visit the home page");
    }
    // Counts the pixels of a colour in the link's area.
    int CountColour(const SkinLink& link, COLORREF colour)
    {
        Canvas canvas(500, 300);
        Grab(canvas);
        int n = 0;
        for (int y = link.bounds.top; y < link.bounds.bottom; ++y)
            for (int x = link.bounds.left; x < link.bounds.right; ++x)
                n += canvas.At(x, y) == colour;
        return n;
    }
};

TEST_F(LinkTest, BlueUntilPressedThenPurpleAfterTheNextPaint)
{
    SkinLink* link = MakeLink();
    RepaintNow();
    EXPECT_GT(CountColour(*link, 0xFF0000), 20);
    EXPECT_EQ(0, CountColour(*link, 0x800080));

    // A press is consumed and sets visited, and it posts 1029 at once, but the label stays blue
    // until the next paint.
    EXPECT_EQ(1, Route(WM_LBUTTONDOWN, 305, 25));
    EXPECT_EQ(1, link->visited);
    EXPECT_EQ((std::vector<WPARAM>{1029}), TakeNotifications());
    EXPECT_GT(CountColour(*link, 0xFF0000), 20) << "the press does not redraw";

    RepaintNow();
    EXPECT_GT(CountColour(*link, 0x800080), 20);
    EXPECT_EQ(0, CountColour(*link, 0xFF0000));

    // A press on an already visited link is still consumed and posts again.
    EXPECT_EQ(1, Route(WM_LBUTTONDOWN, 305, 25));
    EXPECT_EQ((std::vector<WPARAM>{1029}), TakeNotifications()) << "every press posts again";
}

TEST_F(LinkTest, DrawLeavesBlackTextAndThePreviousFont)
{
    SkinLink* link = MakeLink();
    Canvas canvas(500, 60);
    HFONT own = SkinSurface::MakeFont(L"Arial", 20, 0);
    SelectObject(canvas.dc(), own);
    SetTextColor(canvas.dc(), RGB(1, 2, 3));
    link->Draw(canvas.dc());
    // Draw leaves the text colour black, whatever the caller set, and puts the caller's font back.
    EXPECT_EQ(0u, GetTextColor(canvas.dc()));
    EXPECT_EQ(own, GetCurrentObject(canvas.dc(), OBJ_FONT));
    // The stock font goes back in before own is deleted, so the font is never deleted while
    // selected into the DC.
    SelectObject(canvas.dc(), GetStockObject(SYSTEM_FONT));
    DeleteObject(own);
}

TEST_F(LinkTest, BoundsFollowTheMeasuredTextWithInclusiveEdges)
{
    SkinLink* link = MakeLink(0);
    EXPECT_EQ((std::vector<LONG>{300, 20, 300, 20}),
              (std::vector<LONG>{link->bounds.left, link->bounds.top, link->bounds.right, link->bounds.bottom}));
    // Before the first draw only the corner point is on the label.
    EXPECT_EQ(0, Route(WM_LBUTTONDOWN, 301, 20));
    EXPECT_EQ(0, link->visited);
    EXPECT_EQ(1, Route(WM_LBUTTONDOWN, 300, 20));
    EXPECT_EQ(1, link->visited);
    EXPECT_TRUE(TakeNotifications().empty()) << "command 0 posts nothing";

    RepaintNow();
    SIZE extent = {};
    {
        Canvas canvas(10, 10);
        // Measures the caption with UnderlineFont, as the tests expect the paint to do, to get the
        // expected bounds.
        SelectObject(canvas.dc(), UnderlineFont);
        GetTextExtentPoint32W(canvas.dc(), link->caption, lstrlenW(link->caption), &extent);
        // Deselects UnderlineFont before the canvas goes away.
        SelectObject(canvas.dc(), GetStockObject(SYSTEM_FONT));
    }
    ASSERT_GT(extent.cx, 50);
    const int right = 300 + extent.cx;
    const int bottom = 20 + extent.cy;
    EXPECT_EQ(right, link->bounds.right);
    EXPECT_EQ(bottom, link->bounds.bottom);
    struct Case {
        int x, y;
        bool on;
    } cases[] = {
        {300, 20, true}, {right, bottom, true}, {right + 1, 20, false}, {300, bottom + 1, false},
        {299, 25, false}, {310, 19, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "move to " << c.x << "," << c.y);
        // A move over the label is consumed; the corners right,bottom and 300,20 hit, and one
        // pixel beyond either edge misses.
        EXPECT_EQ(c.on ? 1 : 0, Route(WM_MOUSEMOVE, c.x, c.y));
    }
}

TEST_F(LinkTest, HoverShowsTheHandAndTheStatusTextMovingOffClearsIt)
{
    // Gives the hover a status area on the window to write into.
    SetRect(&context_.statusRect, 20, 273, 355, 293);
    SkinLink* link = MakeLink();
    RepaintNow();
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    EXPECT_EQ(1, Route(WM_MOUSEMOVE, 310, 25));
    // Hovering shows the hand cursor and sets statusMode to 1.
    EXPECT_EQ(HandCursor, GetCursor());
    EXPECT_EQ(1, link->statusMode);
    // Moving off returns 0 and clears statusMode, but leaves the hand cursor in place for the
    // window to replace.
    EXPECT_EQ(0, Route(WM_MOUSEMOVE, 100, 100));
    EXPECT_EQ(0, link->statusMode);
    EXPECT_EQ(HandCursor, GetCursor()) << "the label leaves the cursor to the window";
    EXPECT_EQ(0, Route(WM_RBUTTONDOWN, 310, 25)) << "other messages on the label are not consumed";
}

} // namespace
