// Shared bitmaps and pixel copies, drawn into memory DCs.
#include <string>
#include <vector>

#include "skin_fixture.h"

using namespace skin_test;

namespace {

// The cache index whose memory DC is dc, or -1.
int EntryOf(HDC dc)
{
    // Slots with a zero count are skipped, so a released slot never matches even if it still holds
    // a handle.
    for (int i = 0; i < BitmapCacheSize; ++i)
        if (BitmapCache.count[i] > 0 && BitmapCache.memoryDc[i] == dc)
            return i;
    return -1;
}

int EntriesInUse()
{
    int used = 0;
    for (int i = 0; i < BitmapCacheSize; ++i)
        used += BitmapCache.count[i] > 0;
    return used;
}

// Owns a SkinImage the way the controls do: Release, then delete.
struct Image {
    // Uses the screen DC so that blank images get a colour format.
    explicit Image(uint32_t id) : image(new SkinImage(Instance(), ScreenDc(), id)) {}
    ~Image()
    {
        image->Release();
        delete image;
    }
    SkinImage* operator->() const { return image; }
    SkinImage* image;
};

// Fills a blank image's pixels, which start undefined.
void Paint(SkinImage& image, COLORREF colour)
{
    HBRUSH brush = CreateSolidBrush(colour);
    RECT all = {0, 0, image.width, image.height};
    FillRect(image.memoryDc, &all, brush);
    DeleteObject(brush);
}

class ImageTest : public ::testing::Test {
protected:
    // A leftover entry would shift the counts and the slot reuse that later tests check.
    void SetUp() override { ASSERT_EQ(0, EntriesInUse()) << "an earlier test left images in the cache"; }
    void TearDown() override { EXPECT_EQ(0, EntriesInUse()); }
};

TEST_F(ImageTest, SecondLoadSharesAndLastReleaseFrees)
{
    auto* first = new SkinImage(Instance(), ScreenDc(), FaceBitmapId);
    EXPECT_EQ(1, first->fresh);
    EXPECT_EQ(58, first->width);
    EXPECT_EQ(19, first->height);

    auto* second = new SkinImage(Instance(), ScreenDc(), FaceBitmapId);
    EXPECT_EQ(0, second->fresh);
    EXPECT_EQ(first->memoryDc, second->memoryDc);
    EXPECT_EQ(first->bitmap, second->bitmap);
    EXPECT_EQ(58, second->width);
    EXPECT_EQ(19, second->height);
    // Both shares point at one cache slot, and that slot's count is 2.
    const int entry = EntryOf(first->memoryDc);
    ASSERT_GE(entry, 0);
    EXPECT_EQ(2, BitmapCache.count[entry]);
    EXPECT_EQ(static_cast<uint32_t>(FaceBitmapId), BitmapCache.id[entry]);

    HDC dc = first->memoryDc;
    HBITMAP bitmap = first->bitmap;
    first->Release();
    delete first;
    // GetObjectType still names the handle's type, so the first release did not delete it.
    EXPECT_EQ(OBJ_MEMDC, static_cast<int>(GetObjectType(dc))) << "one share is still out";
    EXPECT_EQ(OBJ_BITMAP, static_cast<int>(GetObjectType(bitmap)));
    EXPECT_EQ(1, BitmapCache.count[entry]);

    second->Release();
    delete second;
    // Zero means the handles are no longer GDI objects: the last release deleted them.
    EXPECT_EQ(0u, GetObjectType(dc));
    EXPECT_EQ(0u, GetObjectType(bitmap));
    EXPECT_EQ(0, BitmapCache.count[entry]);
    EXPECT_EQ(0u, BitmapCache.id[entry]);

    Image third(FaceBitmapId);
    EXPECT_EQ(1, third->fresh) << "after the last release the bitmap is loaded again";
}

TEST_F(ImageTest, ReleaseOfAnUnknownImageChangesNothing)
{
    Image kept(TileBitmapId);
    const HDC real = kept->memoryDc;
    // This handle matches no cache entry.
    kept->memoryDc = reinterpret_cast<HDC>(0x1234);  // as if from nowhere in the table
    kept->Release();
    // The real DC is restored so that the Image destructor releases the entry normally.
    kept->memoryDc = real;
    EXPECT_EQ(1, BitmapCache.count[EntryOf(real)]);
}

// The low bits of an id give a blank's width and bits 16 and up give its height, used only when no
// bitmap resource has that id. Width takes only the bits below bit 10, so 0xFFFF gives 1023 and
// 0x400 gives 0.
TEST_F(ImageTest, SizeComesFromTheResourceOrElseFromTheId)
{
    struct Case {
        uint32_t id;
        int width;
        int height;
    } cases[] = {
        {(20u << 16) | 100, 100, 20},               // no bitmap 100: blank 100 x 20
        {(20u << 16) | StripBitmapId, 52, 13},      // bitmap 128 exists: its own size
        {(1023u << 16) | 0xFFFF, 1023, 1023},       // the largest blank
        {(7u << 16) | 0x400, 0, 7},                 // bit 10 is not part of the width
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "id 0x" << std::hex << c.id);
        Image image(c.id);
        EXPECT_EQ(1, image->fresh);
        EXPECT_EQ(c.width, image->width);
        EXPECT_EQ(c.height, image->height);
        EXPECT_NE(nullptr, image->memoryDc);
        BITMAP info = {};
        // A zero-width blank is checked only for its size and its memory DC.
        if (c.width > 0) {
            ASSERT_EQ(static_cast<int>(sizeof info), GetObjectA(image->bitmap, sizeof info, &info));
            EXPECT_EQ(c.width, info.bmWidth);
            EXPECT_EQ(c.height, info.bmHeight);
        }
    }
}

// Both ids share the low 16 bits, so both load the 64-pixel-wide background resource, but the
// differing high bits key a second cache slot.
TEST_F(ImageTest, HighBitsOfTheIdMakeASeparateEntry)
{
    Image low(BackgroundBitmapId);
    Image high(0x10000 | BackgroundBitmapId);
    EXPECT_EQ(1, low->fresh);
    EXPECT_EQ(1, high->fresh);
    EXPECT_NE(low->memoryDc, high->memoryDc);
    EXPECT_EQ(64, high->width) << "both name the same resource";
    EXPECT_EQ(2, EntriesInUse());
}

TEST_F(ImageTest, FullTableGivesWorkingUnsharedImages)
{
    std::vector<SkinImage*> held;
    for (uint32_t i = 0; i < BitmapCacheSize; ++i)
        held.push_back(new SkinImage(Instance(), ScreenDc(), (4u << 16) | (600 + i)));
    ASSERT_EQ(BitmapCacheSize, EntriesInUse());

    const uint32_t extraId = (3u << 16) | 0x3F0;  // 1008 x 3, no such resource
    SkinImage extra(Instance(), ScreenDc(), extraId);
    SkinImage again(Instance(), ScreenDc(), extraId);
    // Once the table is full, each load builds its own bitmap and registers nothing. As a result,
    // both loads are fresh, their DCs differ and neither is found in the table.
    EXPECT_EQ(1, extra.fresh);
    EXPECT_EQ(1, again.fresh) << "an unregistered image is not shared";
    EXPECT_NE(extra.memoryDc, again.memoryDc);
    EXPECT_EQ(-1, EntryOf(extra.memoryDc));

    // It still draws.
    Paint(extra, RGB(1, 2, 3));
    Canvas canvas(4, 4);
    // Tile takes left, top, right, bottom with exclusive right and bottom edges. Here it covers x
    // 0..3 and y 0..1, so (3,1) is painted and (0,2) keeps the canary.
    extra.Tile(canvas.dc(), 0, 0, 4, 2);
    EXPECT_EQ(RGB(1, 2, 3), canvas.At(3, 1));
    EXPECT_EQ(Canary, canvas.At(0, 2));

    // Its release frees nothing; its handles are the process's until exit.
    extra.Release();
    // Releasing an unregistered image leaves its DC alive, so the test deletes both images'
    // handles itself at the end.
    EXPECT_EQ(OBJ_MEMDC, static_cast<int>(GetObjectType(extra.memoryDc)));
    for (SkinImage* image : held) {
        image->Release();
        delete image;
    }
    for (SkinImage* image : {&extra, &again}) {
        DeleteDC(image->memoryDc);
        DeleteObject(image->bitmap);
    }
}

// With b's slot freed between a and c, d takes that slot rather than a later empty one.
TEST_F(ImageTest, FreedEntryIsReusedFirst)
{
    Image a(TileBitmapId);
    auto* b = new SkinImage(Instance(), ScreenDc(), WhiteBitmapId);
    Image c(StripBitmapId);
    const int slotOfB = EntryOf(b->memoryDc);
    b->Release();
    delete b;
    Image d(FaceBitmapId);
    EXPECT_EQ(slotOfB, EntryOf(d->memoryDc));
}

// The image repeats from the window origin, so a rectangle that crosses its edge splits at the
// wrap. In the first case, rows 273..291 come from source rows 273..291, and row 292 wraps to
// source row 0. The corner case splits in both axes, giving four 1-by-1 blits. Empty, inverted and
// negative rectangles produce no blit.
TEST_F(ImageTest, TileOfTheStatusRectangleMakesTwoBlits)
{
    Image background((292u << 16) | 500);  // blank 500 x 292, as large as the window
    Canvas canvas(500, 300);
    struct Case {
        RECT r;
        std::vector<Blit> expected;
    } cases[] = {
        {{20, 273, 355, 293},
         {{canvas.dc(), 20, 273, 335, 19, background->memoryDc, 20, 273},
          {canvas.dc(), 20, 292, 335, 1, background->memoryDc, 20, 0}}},
        {{0, 0, 500, 292}, {{canvas.dc(), 0, 0, 500, 292, background->memoryDc, 0, 0}}},
        {{499, 291, 501, 293},
         {{canvas.dc(), 499, 291, 1, 1, background->memoryDc, 499, 291},
          {canvas.dc(), 500, 291, 1, 1, background->memoryDc, 0, 291},
          {canvas.dc(), 499, 292, 1, 1, background->memoryDc, 499, 0},
          {canvas.dc(), 500, 292, 1, 1, background->memoryDc, 0, 0}}},
        {{30, 10, 30, 50}, {}},   // empty width
        {{30, 50, 90, 10}, {}},   // bottom above top
        {{-20, -5, 0, 0}, {}},    // wholly at negative coordinates
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rect " << c.r.left << "," << c.r.top << "," << c.r.right << ","
                                        << c.r.bottom);
        std::vector<Blit> blits;
        {
            // The blits are copied while this Recorder is alive, because the next case's Recorder
            // resets the shared log.
            Recorder recorder;
            background->Tile(canvas.dc(), c.r.left, c.r.top, c.r.right, c.r.bottom);
            blits = Calls().blits;
        }
        ASSERT_EQ(c.expected.size(), blits.size());
        for (size_t i = 0; i < blits.size(); ++i) {
            SCOPED_TRACE(i);
            const Blit& e = c.expected[i];
            const Blit& a = blits[i];
            EXPECT_EQ(e.dest, a.dest);
            EXPECT_EQ(e.src, a.src);
            // Comparing the six numbers as vectors puts all of them in one failure message.
            EXPECT_EQ((std::vector<int>{e.x, e.y, e.cx, e.cy, e.srcX, e.srcY}),
                      (std::vector<int>{a.x, a.y, a.cx, a.cy, a.srcX, a.srcY}));
        }
    }
}

// Pixels come from the tile at (x mod 7, y mod 5), measured from the canvas origin rather than
// from the rectangle's corner. For example, canvas (3,4) takes tile pixel (3,4), and every pixel
// outside the rectangle keeps the canary.
TEST_F(ImageTest, TileRepeatsTheImageFromTheOriginInsideTheRectangleOnly)
{
    Image tile(TileBitmapId);  // 7 x 5
    ASSERT_EQ(7, tile->width);
    // Confirms that the resource is the expected test bitmap before its pixels are used as
    // reference.
    ASSERT_EQ(RGB(10 + 30 * 3, 5 + 40 * 2, 200), GetPixel(tile->memoryDc, 3, 2)) << "the test bitmap";
    Canvas canvas(40, 30);
    const RECT r = {3, 4, 33, 27};
    tile->Tile(canvas.dc(), r.left, r.top, r.right, r.bottom);
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
            const COLORREF expected = inside ? GetPixel(tile->memoryDc, x % 7, y % 5) : Canary;
            ASSERT_EQ(expected, canvas.At(x, y)) << "at " << x << "," << y;
        }
    }
}

TEST_F(ImageTest, ImageOfZeroSizeTilesNothing)
{
    Image empty((5u << 16) | 0x400);  // 0 x 5
    Canvas canvas(8, 8);
    Recorder recorder;
    // With zero width, neither Tile nor DrawFromCentre blits or writes a pixel.
    empty->Tile(canvas.dc(), 0, 0, 8, 8);
    empty->DrawFromCentre(canvas.dc(), 0, 0, 0, 0);
    EXPECT_TRUE(Calls().blits.empty());
    EXPECT_TRUE(Calls().setPixelV.empty());
}

// Columns are visited starting at width/2, then alternating one step left and one step right.
// Width 5 gives 2,1,3,0,4, and width 6 gives 3,2,4,1,5,0.
TEST_F(ImageTest, DrawFromCentreVisitsColumnsFromTheCentreOutward)
{
    struct Case {
        int width;
        std::vector<int> columns;
    } cases[] = {
        {5, {2, 1, 3, 0, 4}},
        {4, {2, 1, 3, 0}},
        {1, {0}},
        {6, {3, 2, 4, 1, 5, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width);
        Image image((2u << 16) | (0x400 + c.width));  // blank c.width x 2: no resource 0x40n
        ASSERT_EQ(c.width, image->width);
        Paint(*image.image, RGB(9, 8, 7));
        Canvas canvas(20, 10);
        for (int onWindow = 0; onWindow < 2; ++onWindow) {
            SCOPED_TRACE(onWindow ? "DrawFromCentreOnWindow" : "DrawFromCentre");
            std::vector<PixelWrite> writes;
            size_t otherWrites = 0;
            {
                Recorder recorder;
                // The window variant writes with SetPixel and the other with SetPixelV. The test
                // checks that each uses only its own call.
                if (onWindow)
                    image->DrawFromCentreOnWindow(canvas.dc(), 3, 4, 1, 2);
                else
                    image->DrawFromCentre(canvas.dc(), 3, 4, 1, 2);
                writes = onWindow ? Calls().setPixel : Calls().setPixelV;
                otherWrites = onWindow ? Calls().setPixelV.size() : Calls().setPixel.size();
            }
            EXPECT_EQ(0u, otherWrites) << "the other write call";
            // Two writes per column, one for each image row.
            ASSERT_EQ(c.columns.size() * 2, writes.size());
            for (size_t i = 0; i < writes.size(); ++i) {
                SCOPED_TRACE(i);
                // Given (3, 4, 1, 2), a pixel lands at x 3+1+column and y 4+2+row.
                EXPECT_EQ(3 + 1 + c.columns[i / 2], writes[i].x);
                EXPECT_EQ(4 + 2 + static_cast<int>(i % 2), writes[i].y) << "each column top to bottom";
                EXPECT_EQ(RGB(9, 8, 7), writes[i].colour);
            }
        }
    }
}

// The 2 x 2 probe holds white at (0,0) and (1,1), near-white at (1,0) and a
// dark colour at (0,1); every copy maps it onto (1,1)..(2,2) of the canvas.
TEST_F(ImageTest, OnlyTheSkippingCopiesLeaveWhiteOut)
{
    using Copy = void (*)(SkinImage&, HDC);
    struct Case {
        const char* name;
        Copy copy;
        bool skipsWhite;
        bool transposed;
    } cases[] = {
        {"DrawFromCentre", [](SkinImage& i, HDC dc) { i.DrawFromCentre(dc, 0, 1, 1, 0); }, true, false},
        {"DrawFromCentreOnWindow", [](SkinImage& i, HDC dc) { i.DrawFromCentreOnWindow(dc, 1, 0, 0, 1); }, true,
         false},
        {"CopyColumns", [](SkinImage& i, HDC dc) { i.CopyColumns(dc, 0, 1, 2, 1); }, false, false},
        {"CopyColumnsSkipWhite", [](SkinImage& i, HDC dc) { i.CopyColumnsSkipWhite(dc, 0, 1, 2, 1); }, true, false},
        {"CopyColumnsTransposed", [](SkinImage& i, HDC dc) { i.CopyColumnsTransposed(dc, 0, 1, 2, 1); }, false,
         true},
        {"CopyBlock", [](SkinImage& i, HDC dc) { i.CopyBlock(dc, 1, 1, 3, 3, 0, 0); }, false, false},
        {"CopyBlockTransposed", [](SkinImage& i, HDC dc) { i.CopyBlockTransposed(dc, 1, 1, 3, 3, 0, 0); }, false,
         true},
    };
    Image probe(WhiteBitmapId);
    ASSERT_EQ(White, GetPixel(probe->memoryDc, 0, 0));
    ASSERT_EQ(NearWhite, GetPixel(probe->memoryDc, 1, 0));
    ASSERT_EQ(RGB(10, 20, 30), GetPixel(probe->memoryDc, 0, 1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(4, 4);
        c.copy(*probe.image, canvas.dc());
        const COLORREF white = c.skipsWhite ? Canary : White;
        EXPECT_EQ(white, canvas.At(1, 1));
        EXPECT_EQ(white, canvas.At(2, 2));
        EXPECT_EQ(NearWhite, canvas.At(c.transposed ? 1 : 2, c.transposed ? 2 : 1)) << "one bit from white is drawn";
        EXPECT_EQ(RGB(10, 20, 30), canvas.At(c.transposed ? 2 : 1, c.transposed ? 1 : 2));
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(Canary, canvas.At(i, 0));
            EXPECT_EQ(Canary, canvas.At(0, i));
            EXPECT_EQ(Canary, canvas.At(i, 3));
            EXPECT_EQ(Canary, canvas.At(3, i));
        }
    }
}

TEST_F(ImageTest, ColumnCopiesOfTheSecondFrame)
{
    Image strip(StripBitmapId);
    ASSERT_EQ(52, strip->width);
    ASSERT_EQ(13, strip->height);
    Canvas straight(40, 30);
    Canvas transposed(40, 30);
    // Source columns 13..25 (13 columns, full height 13) land at x 5..17 and y 7..19. The
    // transposed copy puts source (13+y-7, x-5) at canvas (x, y).
    strip->CopyColumns(straight.dc(), 13, 5, 26, 7);
    strip->CopyColumnsTransposed(transposed.dc(), 13, 5, 26, 7);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            const bool inside = x >= 5 && x < 18 && y >= 7 && y < 20;
            SCOPED_TRACE(testing::Message() << "at " << x << "," << y);
            ASSERT_EQ(inside ? GetPixel(strip->memoryDc, 13 + x - 5, y - 7) : Canary, straight.At(x, y));
            ASSERT_EQ(inside ? GetPixel(strip->memoryDc, 13 + y - 7, x - 5) : Canary, transposed.At(x, y));
        }
    }
}

TEST_F(ImageTest, BlockCopiesOfAGridCell)
{
    Image grid(GridBitmapId);
    Canvas straight(40, 40);
    Canvas transposed(40, 40);
    const RECT r = {4, 6, 30, 32};  // 26 x 26
    // The 26-by-26 destination rectangle takes source pixels starting at (26,52). The transposed
    // copy swaps the offsets within the block.
    grid->CopyBlock(straight.dc(), r.left, r.top, r.right, r.bottom, 26, 52);
    grid->CopyBlockTransposed(transposed.dc(), r.left, r.top, r.right, r.bottom, 26, 52);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
            SCOPED_TRACE(testing::Message() << "at " << x << "," << y);
            ASSERT_EQ(inside ? GetPixel(grid->memoryDc, 26 + x - r.left, 52 + y - r.top) : Canary,
                      straight.At(x, y));
            ASSERT_EQ(inside ? GetPixel(grid->memoryDc, 26 + y - r.top, 52 + x - r.left) : Canary,
                      transposed.At(x, y));
        }
    }
}

TEST_F(ImageTest, EmptyRangesCopyNothing)
{
    Image strip(StripBitmapId);
    Canvas canvas(8, 8);
    Recorder recorder;
    // Each range here is empty or inverted: 13..13, 20 past 13, 5 past 4, left equal to right, and
    // top past bottom. None of them writes a pixel.
    strip->CopyColumns(canvas.dc(), 13, 0, 13, 0);
    strip->CopyColumnsSkipWhite(canvas.dc(), 20, 0, 13, 0);
    strip->CopyColumnsTransposed(canvas.dc(), 5, 0, 4, 0);
    strip->CopyBlock(canvas.dc(), 3, 0, 3, 5, 0, 0);
    strip->CopyBlockTransposed(canvas.dc(), 0, 5, 5, 4, 0, 0);
    EXPECT_TRUE(Calls().setPixelV.empty());
}

TEST_F(ImageTest, ImageWithoutMemoryDcWritesBlackEverywhere)
{
    Image probe(WhiteBitmapId);
    SkinImage& lost = *probe.image;
    const HDC real = lost.memoryDc;
    lost.memoryDc = nullptr;  // what a failed CreateCompatibleDC leaves
    Canvas canvas(4, 4);
    canvas.Fill(White);
    // The two columns at (0,0) cover (0,0) through (1,1), and DrawFromCentre covers (2,2) through
    // (3,3). The test expects black there, not skipped white, while (3,0) is never touched.
    lost.CopyColumnsSkipWhite(canvas.dc(), 0, 0, 2, 0);
    lost.DrawFromCentre(canvas.dc(), 2, 2, 0, 0);
    EXPECT_EQ(0u, canvas.At(0, 0));
    EXPECT_EQ(0u, canvas.At(1, 1));
    EXPECT_EQ(0u, canvas.At(3, 3));
    EXPECT_EQ(White, canvas.At(3, 0));
    Recorder recorder;
    // Without a memory DC, Tile makes no blit.
    lost.Tile(canvas.dc(), 0, 0, 4, 4);
    EXPECT_TRUE(Calls().blits.empty());
    // Restored so that the Image destructor releases the real entry.
    lost.memoryDc = real;
}

TEST(SkinFunctions, TextAtWritesTheWholeTextAndBlitRectCopiesInPlace)
{
    Canvas whole(200, 30);
    Canvas prefix(200, 30);
    for (Canvas* c : {&whole, &prefix}) {
        c->Fill(White);
        // Transparent mode means only glyph pixels change, so any difference between the canvases
        // comes from the extra text.
        SetBkMode(c->dc(), TRANSPARENT);
    }
    TextAt(whole.dc(), 2, 3, L"WWW iii");
    TextOutW(prefix.dc(), 2, 3, L"WWW", 3);
    int differing = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 200; ++x)
            differing += whole.At(x, y) != prefix.At(x, y);
    EXPECT_GT(differing, 0) << "the text after the first word is written too";

    Canvas source(10, 10);
    Canvas dest(10, 10);
    source.Fill(RGB(5, 6, 7));
    // Right and bottom are exclusive. The copy fills x 2..4 and y 3..8 at the same place, and
    // (5,8), (1,3), (2,2) and (4,9) keep the canary.
    EXPECT_TRUE(BlitRect(dest.dc(), source.dc(), RECT{2, 3, 5, 9}));
    EXPECT_EQ(RGB(5, 6, 7), dest.At(2, 3));
    EXPECT_EQ(RGB(5, 6, 7), dest.At(4, 8));
    EXPECT_EQ(Canary, dest.At(5, 8));
    EXPECT_EQ(Canary, dest.At(1, 3));
    EXPECT_EQ(Canary, dest.At(2, 2));
    EXPECT_EQ(Canary, dest.At(4, 9));
}

} // namespace
