// The skin away from 100 %: positions mapped to the device, pictures
// resampled (every pixel doubled at 200 %, smooth otherwise, the twice-size
// picture where one fits), fonts at the scaled height, and the mouse mapped
// back for hit-testing.
#include <cstdint>
#include <set>
#include <vector>

#include "skin/skin_link.h"
#include "skin_fixture.h"

using namespace skin_test;

namespace {

// The test pictures, as art/make_art.py draws them.
COLORREF TilePixel(int x, int y) { return RGB(30 * x + 10, 40 * y + 5, 200); }
COLORREF FacePixel(int x, int y)
{
    return x % 10 == 0 && y % 5 == 0 ? White : RGB(4 * x, 12 * y, 150);
}
COLORREF FaceTwicePixel(int x, int y)
{
    const COLORREF face = FacePixel(x / 2, y / 2);
    return face == White ? White : face + RGB(0, 0, x % 2 + 2 * (y % 2));
}
COLORREF BackgroundPixel(int x, int y) { return RGB(3 * (x % 64), 5 * (y % 48), 100); }

// Sets the skin's DPI for one scope and puts 96 back.
class DpiScope {
public:
    explicit DpiScope(int dpi) { SetSkinDpi(dpi); }
    ~DpiScope() { SetSkinDpi(96); }
    DpiScope(const DpiScope&) = delete;
    DpiScope& operator=(const DpiScope&) = delete;
};

// The pixels of an image's bitmap as the skin holds it.
struct HeldPicture {
    int width = 0;
    int height = 0;
    std::vector<COLORREF> pixels;
    COLORREF At(int x, int y) const { return pixels[y * width + x]; }
};

HeldPicture Held(const SkinImage& image)
{
    HeldPicture held;
    BITMAP info = {};
    GetObjectW(GetCurrentObject(image.memoryDc, OBJ_BITMAP), sizeof info, &info);
    held.width = info.bmWidth;
    held.height = info.bmHeight;
    for (int y = 0; y < held.height; ++y)
        for (int x = 0; x < held.width; ++x)
            held.pixels.push_back(GetPixel(image.memoryDc, x, y));
    return held;
}

TEST(SkinScale, PositionsAtTheDeviceRoundToTheNearestAndBackDownOrUp)
{
    const struct {
        int dpi, value, scaled, down, up;
    } cases[] = {
        {96, 13, 13, 13, 13},   {96, -7, -7, -7, -7},  {192, 13, 26, 6, 7},  {192, -3, -6, -1, -1},
        {144, 13, 20, 8, 9},    {144, 45, 68, 30, 30}, {144, 1, 2, 0, 1},    {120, 13, 16, 10, 11},
        {144, 19, 29, 12, 13},  {288, 500, 1500, 166, 167},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dpi << " dpi, " << c.value);
        DpiScope dpi(c.dpi);
        EXPECT_EQ(c.dpi, SkinDpi());
        EXPECT_EQ(c.scaled, SkinScale(c.value));
        if (c.value >= 0) {
            EXPECT_EQ(c.down, SkinUnscale(c.value));
            EXPECT_EQ(c.up, SkinUnscaleUp(c.value));
        }
    }
    EXPECT_EQ(96, SkinDpi()) << "96 until set";
}

// 0x00RRGGBB pixels, as a DIB holds them.
constexpr uint32_t Red = 0xC80000;
constexpr uint32_t Blue = 0x0000C8;
constexpr uint32_t W = 0xFFFFFF;

TEST(ResamplePixels, CopiesDoublesBlendsAndNeverBlendsWhite)
{
    const struct {
        const char* name;
        std::vector<uint32_t> source;
        int sw, sh, dw, dh;
        std::vector<uint32_t> expected;
    } cases[] = {
        {"same size is a copy", {Red, Blue, W, 0x123456}, 2, 2, 2, 2, {Red, Blue, W, 0x123456}},
        {"twice the size doubles every pixel", {Red, Blue}, 2, 1, 4, 2, {Red, Red, Blue, Blue, Red, Red, Blue, Blue}},
        {"one and a half: the middle pixel is the even blend", {0x000000, Blue}, 2, 1, 3, 1,
         {0x000000, 0x000064, Blue}},
        {"down to one pixel: the centre", {0x000000, 0x0000FF, 0x0000FF, 0x000000}, 2, 2, 1, 1, {0x000080}},
        {"white stays white and lends no colour", {W, Blue}, 2, 1, 3, 1, {W, Blue, Blue}},
        {"white above: the blend takes only the colour below", {W, Blue}, 1, 2, 1, 3, {W, Blue, Blue}},
        {"a blend that comes out white stays opaque", {0xFEFFFF, 0xFFFEFF}, 2, 1, 3, 1,
         {0xFEFFFF, 0xFFFFFE, 0xFFFEFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> out(c.dw * c.dh + 1, 0xCCCCCCCC);
        ResamplePixels(c.source.data(), c.sw, c.sh, out.data(), c.dw, c.dh);
        EXPECT_EQ(0xCCCCCCCCu, out.back()) << "written beyond the picture";
        out.pop_back();
        EXPECT_EQ(c.expected, out);
    }
}

class ScaledImageTest : public ::testing::Test {
protected:
    void TearDown() override { ReleaseAll(); }
    SkinImage* Load(uint32_t id)
    {
        images_.push_back(new SkinImage(Instance(), ScreenDc(), id));
        return images_.back();
    }
    // Gives back every image loaded so far and returns to 100 %.
    void ReleaseAll()
    {
        for (SkinImage* image : images_) {
            image->Release();
            delete image;
        }
        images_.clear();
        SetSkinDpi(96);
    }
    std::vector<SkinImage*> images_;
};

TEST_F(ScaledImageTest, AtTwiceTheSizeEveryPixelIsDoubledAndTheSizeStaysAt100)
{
    SetSkinDpi(192);
    SkinImage* tile = Load(TileBitmapId);
    EXPECT_EQ(7, tile->width);
    EXPECT_EQ(5, tile->height);
    const HeldPicture held = Held(*tile);
    ASSERT_EQ(14, held.width);
    ASSERT_EQ(10, held.height);
    long wrong = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 14; ++x)
            wrong += held.At(x, y) != TilePixel(x / 2, y / 2);
    EXPECT_EQ(0, wrong);

    // Blank pictures too are made at the device size.
    SkinImage* blank = Load(0x00050009);
    EXPECT_EQ(9, blank->width);
    EXPECT_EQ(18, Held(*blank).width);
}

TEST_F(ScaledImageTest, AtOtherScalesThePictureIsResampledSmoothly)
{
    SetSkinDpi(144);
    SkinImage* tile = Load(TileBitmapId);
    const HeldPicture held = Held(*tile);
    ASSERT_EQ(11, held.width); // 10.5 rounded
    ASSERT_EQ(8, held.height); // 7.5 rounded
    std::set<COLORREF> source;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            source.insert(TilePixel(x, y));
    int newColours = 0;
    for (int y = 0; y < held.height; ++y) {
        for (int x = 0; x < held.width; ++x) {
            SCOPED_TRACE(testing::Message() << "device pixel " << x << "," << y);
            // Each device pixel lies between the source pixels around it.
            const int sx = x * 7 / 11;
            const int sy = y * 5 / 8;
            const COLORREF lo = TilePixel(sx > 0 ? sx - 1 : 0, sy > 0 ? sy - 1 : 0);
            const COLORREF hi = TilePixel(sx < 6 ? sx + 1 : 6, sy < 4 ? sy + 1 : 4);
            const COLORREF p = held.At(x, y);
            EXPECT_TRUE(GetRValue(p) >= GetRValue(lo) && GetRValue(p) <= GetRValue(hi));
            EXPECT_TRUE(GetGValue(p) >= GetGValue(lo) && GetGValue(p) <= GetGValue(hi));
            EXPECT_EQ(200, GetBValue(p));
            newColours += source.count(p) == 0;
        }
    }
    EXPECT_GT(newColours, 20) << "nearest-neighbour scaling, not smooth";
}

TEST_F(ScaledImageTest, TheTwiceSizePictureIsDrawnFromWhenItFits)
{
    {
        SCOPED_TRACE("200 %: the face's own twice-size picture, pixel for pixel");
        SetSkinDpi(192);
        SkinImage* face = Load(FaceBitmapId);
        EXPECT_EQ(58, face->width);
        const HeldPicture held = Held(*face);
        ASSERT_EQ(116, held.width);
        ASSERT_EQ(38, held.height);
        long wrong = 0;
        for (int y = 0; y < 38; ++y)
            for (int x = 0; x < 116; ++x)
                wrong += held.At(x, y) != FaceTwicePixel(x, y);
        EXPECT_EQ(0, wrong);
        // The tile's twice-size picture has the wrong size: the tile doubled.
        EXPECT_EQ(TilePixel(3, 2), Held(*Load(TileBitmapId)).At(7, 5));
        ReleaseAll();
    }
    {
        SCOPED_TRACE("300 %: resampled from the twice-size picture");
        SetSkinDpi(288);
        const HeldPicture held = Held(*Load(FaceBitmapId));
        ASSERT_EQ(174, held.width);
        // Device pixel 4 lies halfway between columns 2 and 3 of the
        // twice-size picture, whose blues differ by one; from the picture at
        // 100 % it would be column 1 itself.
        EXPECT_EQ(FacePixel(1, 0) + RGB(0, 0, 1), held.At(4, 0));
        ReleaseAll();
    }
    {
        SCOPED_TRACE("150 %: below 200 % the picture at 100 % is the source");
        SetSkinDpi(144);
        const HeldPicture held = Held(*Load(FaceBitmapId));
        EXPECT_EQ(87, held.width);
        // Every blue of the face at 100 % is 150; the finer picture's are not.
        long otherBlue = 0;
        for (COLORREF p : held.pixels)
            otherBlue += p != White && GetBValue(p) != 150;
        EXPECT_EQ(0, otherBlue);
    }
}

TEST_F(ScaledImageTest, RescaleRemakesSharedPicturesInTheirOwnDc)
{
    SkinImage* tile = Load(TileBitmapId);
    const HDC dc = tile->memoryDc;
    ASSERT_EQ(7, Held(*tile).width);
    SetSkinDpi(192);
    SkinImage::RescaleShared(Instance());
    EXPECT_EQ(dc, tile->memoryDc);
    const HeldPicture held = Held(*tile);
    EXPECT_EQ(14, held.width);
    EXPECT_EQ(TilePixel(6, 4), held.At(13, 9));
    SetSkinDpi(96);
    SkinImage::RescaleShared(Instance());
    EXPECT_EQ(7, Held(*tile).width);
    EXPECT_EQ(TilePixel(6, 4), Held(*tile).At(6, 4));
}

// A skinned window at 200 %: the window is twice the size that the controls
// are placed in.
class DoubledWindowTest : public SkinWindowTest {
protected:
    void SetUp() override
    {
        SetSkinDpi(192);
        AttachWindow(400, 240);
        surface_->Rescale();
    }
    void TearDown() override
    {
        SkinWindowTest::TearDown();
        SetSkinDpi(96);
        // The process-wide fonts again as the other tests know them.
        SkinSurface::ReplaceNormalFont(L"MS Sans Serif", 13);
        DeleteObject(UnderlineFont);
        UnderlineFont = SkinSurface::MakeFont(L"MS Sans Serif", 13, 1);
    }
    void RepaintNow()
    {
        InvalidateRect(window_, nullptr, FALSE);
        UpdateWindow(window_);
    }
};

LONG FontHeight(HFONT font)
{
    LOGFONTW made = {};
    GetObjectW(font, sizeof made, &made);
    return made.lfHeight;
}

TEST_F(DoubledWindowTest, FontsAreMadeAtTwiceTheirHeight)
{
    EXPECT_EQ(26, FontHeight(NormalFont));
    EXPECT_EQ(26, FontHeight(UnderlineFont));
    EXPECT_EQ(26, FontHeight(static_cast<HFONT>(GetCurrentObject(context_.memoryDc, OBJ_FONT))));
    SkinSurface::ReplaceNormalFont(L"ms sans serif", 16);
    EXPECT_EQ(32, FontHeight(NormalFont));
    // A later change of DPI keeps the replaced face and height.
    SetSkinDpi(144);
    surface_->Rescale();
    EXPECT_EQ(24, FontHeight(NormalFont));
    EXPECT_EQ(20, FontHeight(UnderlineFont));
    BITMAP back = {};
    GetObjectW(surface_->backBitmap, sizeof back, &back);
    EXPECT_EQ(400, back.bmWidth) << "the back buffer takes the window's size";
}

TEST_F(DoubledWindowTest, ButtonIsDrawnAtTwiceItsPlaceAndHitTestedThere)
{
    const RECT at = {10, 10, 10, 10};
    auto* button = new SkinButton(context_, at, TileBitmapId, TileBitmapId, 77, L"help", nullptr, nullptr);
    EXPECT_EQ((std::vector<LONG>{10, 10, 18, 16}),
              (std::vector<LONG>{button->bounds.left, button->bounds.top, button->bounds.right, button->bounds.bottom}))
        << "bounds stay at 100 %";
    RepaintNow();
    Canvas canvas(400, 240);
    GrabWindow(canvas, {0, 0, 400, 240});
    long wrong = 0;
    for (int y = 16; y < 36; ++y)
        for (int x = 16; x < 40; ++x) {
            const bool face = x >= 20 && x < 34 && y >= 20 && y < 30;
            wrong += canvas.At(x, y) != (face ? TilePixel((x - 20) / 2, (y - 20) / 2) : BackgroundPixel(x / 2, y / 2));
        }
    EXPECT_EQ(0, wrong) << "the face doubled at (20, 20), the background doubled around it";

    // The edges are not on the button (strict), at 100 % as at 200 %.
    Route(WM_LBUTTONDOWN, 21, 21);
    EXPECT_EQ(0, button->pressState) << "device (21, 21) is (10, 10) at 100 %";
    Route(WM_LBUTTONDOWN, 22, 22);
    EXPECT_EQ(1, button->pressState);
    Route(WM_LBUTTONUP, 22, 22);
    EXPECT_EQ((std::vector<WPARAM>{77}), TakeNotifications());
}

TEST_F(DoubledWindowTest, StatusLineAndLinkTextStayInTheirDoubledPlaces)
{
    SetRect(&context_.statusRect, 10, 80, 100, 95);
    SetTextColour(TextRole::Status, RGB(255, 0, 0));
    auto* link = new SkinLink(context_, {20, 20, 0, 0}, L"www.tarnwick.example", 1029, L"Status text WWW");
    RepaintNow();
    SIZE extent = {};
    {
        Canvas canvas(10, 10);
        SelectObject(canvas.dc(), UnderlineFont);
        GetTextExtentPoint32W(canvas.dc(), link->caption, lstrlenW(link->caption), &extent);
        SelectObject(canvas.dc(), GetStockObject(SYSTEM_FONT));
    }
    EXPECT_GT(extent.cx, 100);
    EXPECT_EQ(20 + (extent.cx + 1) / 2, link->bounds.right) << "the measured width at 100 %";

    EXPECT_EQ(1, Route(WM_MOUSEMOVE, 2 * 25, 2 * 25));
    Canvas canvas(400, 240);
    GrabWindow(canvas, {0, 0, 400, 240});
    int inside = 0, outside = 0;
    for (int y = 140; y < 220; ++y)
        for (int x = 0; x < 240; ++x) {
            const bool red = canvas.At(x, y) == RGB(255, 0, 0);
            const bool in = x >= 20 && x < 200 && y >= 160 && y < 190;
            (in ? inside : outside) += red;
        }
    EXPECT_GT(inside, 40);
    EXPECT_EQ(0, outside);
    EXPECT_STREQ(L"Status text WWW", context_.statusText);
    SetTextColour(TextRole::Status, 0);
}

// The back buffer, in which every control composes, covers the whole
// background at the current DPI also where the window is still smaller (a
// dialog template made for a smaller picture): a control on the bottom row
// of a large background is drawn, not cut off. A background smaller than
// the window leaves the buffer at the window's size, as it always was.
TEST(BackBuffer, CoversTheWholeBackgroundAtAnyDpi)
{
    const struct {
        int dpi;
        int width, height;          // the background at 100 %
        int bufferWidth, bufferHeight;
    } cases[] = {
        {96, 1000, 700, 1000, 700}, {96, 150, 100, 200, 120},     {144, 640, 400, 960, 600},
        {144, 120, 70, 200, 120},   {192, 500, 292, 1000, 584},    {192, 1000, 700, 2000, 1400},
    };
    HWND window = TestWindow(200, 120);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at " << c.dpi);
        DpiScope dpi(c.dpi);
        SkinContext context = {};
        SkinSurface surface(context, Instance());
        // No bitmap of that number: a blank background of width x height.
        surface.Attach(window, static_cast<uint32_t>(c.height) << 16 | static_cast<uint32_t>(c.width), HandCursorId,
                       nullptr);
        ASSERT_NE(nullptr, context.background);
        ASSERT_EQ(c.width, context.background->width);
        BITMAP back = {};
        ASSERT_TRUE(GetObjectA(surface.backBitmap, sizeof back, &back));
        EXPECT_EQ(c.bufferWidth, back.bmWidth);
        EXPECT_EQ(c.bufferHeight, back.bmHeight);
        EXPECT_EQ((std::vector<LONG>{0, 0, c.bufferWidth, c.bufferHeight}),
                  (std::vector<LONG>{surface.windowRect.left, surface.windowRect.top, surface.windowRect.right,
                                     surface.windowRect.bottom}));
        // The background's last pixel can be composed.
        const int right = SkinScale(c.width) - 1, bottom = SkinScale(c.height) - 1;
        EXPECT_TRUE(SetPixelV(context.memoryDc, right, bottom, RGB(1, 2, 3)));
        EXPECT_EQ(RGB(1, 2, 3), GetPixel(context.memoryDc, right, bottom));
        surface.Destroy();
    }
    // A change of DPI makes the buffer again for the background at the new scale.
    {
        SkinContext context = {};
        SkinSurface surface(context, Instance());
        surface.Attach(window, 700u << 16 | 1000u, HandCursorId, nullptr);
        DpiScope dpi(192);
        surface.Rescale();
        BITMAP back = {};
        ASSERT_TRUE(GetObjectA(surface.backBitmap, sizeof back, &back));
        EXPECT_EQ(2000, back.bmWidth);
        EXPECT_EQ(1400, back.bmHeight);
        surface.Destroy();
    }
    // The process-wide fonts again as the other tests know them.
    SkinSurface::ReplaceNormalFont(L"MS Sans Serif", 13);
    DeleteObject(UnderlineFont);
    UnderlineFont = SkinSurface::MakeFont(L"MS Sans Serif", 13, 1);
}

} // namespace
