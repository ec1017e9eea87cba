// The installer's resources, checked through the platform's resource API in
// this test program's own module, which links the same compiled resources
// (installer_resources) as the installer does.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr COLORREF kPureWhite = 0xFFFFFF;

HMODULE Self()
{
    return GetModuleHandleA(nullptr);
}

struct ResourceData {
    const BYTE* bytes = nullptr;
    DWORD size = 0;
};

// The raw bytes of one resource of this module; empty when it is missing.
ResourceData FindData(LPCSTR type, LPCSTR name)
{
    HRSRC info = FindResourceA(Self(), name, type);
    if (!info)
        return {};
    HGLOBAL handle = LoadResource(Self(), info);
    if (!handle)
        return {};
    return {static_cast<const BYTE*>(LockResource(handle)), SizeofResource(Self(), info)};
}

// Reads a resource's little-endian fields in order. Reading past the end sets
// ok to false and yields zeros, so a broken resource fails the test instead of
// crashing it.
class Reader {
public:
    explicit Reader(ResourceData data) : data_(data) {}

    bool ok() const { return ok_; }
    size_t offset() const { return pos_; }

    const BYTE* Take(size_t n)
    {
        if (!ok_ || data_.bytes == nullptr || pos_ + n > data_.size) {
            ok_ = false;
            return nullptr;
        }
        const BYTE* p = data_.bytes + pos_;
        pos_ += n;
        return p;
    }
    WORD Word()
    {
        const BYTE* p = Take(2);
        return p ? WORD(p[0] | p[1] << 8) : 0;
    }
    DWORD Dword()
    {
        WORD low = Word();
        return low | DWORD(Word()) << 16;
    }
    short Short() { return static_cast<short>(Word()); }
    std::wstring WideString()
    {
        std::wstring text;
        for (WORD c = Word(); ok_ && c != 0; c = Word())
            text += static_cast<wchar_t>(c);
        return text;
    }
    // A template field that is either an ordinal (0xFFFF, then the number), a
    // string, or nothing (a single zero word).
    struct NameOrOrdinal {
        bool isOrdinal = false;
        WORD ordinal = 0;
        std::wstring text;
    };
    NameOrOrdinal NameOrOrd()
    {
        NameOrOrdinal result;
        size_t start = pos_;
        WORD first = Word();
        if (first == 0xFFFF) {
            result.isOrdinal = true;
            result.ordinal = Word();
        } else {
            pos_ = start;
            result.text = WideString();
        }
        return result;
    }
    void AlignToDword() { pos_ = (pos_ + 3) & ~size_t(3); }

private:
    ResourceData data_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// A bitmap resource read straight from its bytes: a BITMAPINFOHEADER, then
// bottom-up 24-bit rows padded to four bytes.
class RawBitmap {
public:
    explicit RawBitmap(WORD id) : data_(FindData(RT_BITMAP, MAKEINTRESOURCEA(id)))
    {
        if (data_.bytes && data_.size >= sizeof header_)
            std::memcpy(&header_, data_.bytes, sizeof header_);
    }

    // Present, uncompressed 24-bit, and all its rows are there.
    bool IsPlain24Bit() const
    {
        return header_.biSize == sizeof header_ && header_.biBitCount == 24 &&
               header_.biCompression == BI_RGB && header_.biWidth > 0 && header_.biHeight > 0 &&
               data_.size >= header_.biSize + Stride() * DWORD(header_.biHeight);
    }
    const BITMAPINFOHEADER& header() const { return header_; }
    int width() const { return header_.biWidth; }
    int height() const { return header_.biHeight; }

    // The pixel at (x, y), y counted from the top, as a colour value 0x00BBGGRR.
    COLORREF Pixel(int x, int y) const
    {
        const BYTE* p = data_.bytes + header_.biSize + Stride() * DWORD(height() - 1 - y) + 3 * x;
        return RGB(p[2], p[1], p[0]);
    }

private:
    DWORD Stride() const { return (DWORD(header_.biWidth) * 3 + 3) & ~3u; }

    ResourceData data_;
    BITMAPINFOHEADER header_ = {};
};

// Relative luminance of a colour, as used for text contrast ratios.
double Luminance(COLORREF c)
{
    auto linear = [](int channel) {
        double v = channel / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(GetRValue(c)) + 0.7152 * linear(GetGValue(c)) + 0.0722 * linear(GetBValue(c));
}

double Contrast(COLORREF a, COLORREF b)
{
    double la = Luminance(a), lb = Luminance(b);
    if (la < lb)
        std::swap(la, lb);
    return (la + 0.05) / (lb + 0.05);
}

// ---------------------------------------------------------------------------
// The dialog template

struct ExpectedItem {
    WORD id;
    WORD classAtom;
    DWORD style;
    short x, y, cx, cy;
};

const ExpectedItem kItems[] = {
    {1033, 0x0085 /* combo box */, WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 35, 72, 204, 214},
    {1034, 0x0080 /* button */, WS_CHILD | BS_PUSHBUTTON, 0, 0, 6, 6},
};

TEST(DialogTemplate, HeaderAndItemsAreExactlyAsTheDialogNeedsThem)
{
    // The installer asks for the template in lower case; names match either way.
    ResourceData data = FindData(RT_DIALOG, "main");
    ASSERT_NE(nullptr, data.bytes) << "dialog MAIN missing";
    Reader r(data);

    DWORD style = r.Dword();
    ASSERT_NE(0xFFFF0001u, style) << "an extended template; the dialog is a plain one";
    EXPECT_EQ(DWORD(WS_POPUP | DS_CENTER | DS_SETFONT), style);
    EXPECT_EQ(0u, r.Dword()) << "extended style";
    WORD count = r.Word();
    EXPECT_EQ(0, r.Short());
    EXPECT_EQ(0, r.Short());
    EXPECT_EQ(400, r.Short());
    EXPECT_EQ(300, r.Short());
    Reader::NameOrOrdinal menu = r.NameOrOrd();
    Reader::NameOrOrdinal windowClass = r.NameOrOrd();
    EXPECT_TRUE(!menu.isOrdinal && menu.text.empty()) << "no menu";
    EXPECT_TRUE(!windowClass.isOrdinal && windowClass.text.empty()) << "default class";
    EXPECT_EQ(L"", r.WideString()) << "no caption";
    EXPECT_EQ(8, r.Word()) << "point size";
    EXPECT_EQ(L"MS Sans Serif", r.WideString());
    ASSERT_TRUE(r.ok());

    ASSERT_EQ(std::size(kItems), count);
    for (const ExpectedItem& want : kItems) {
        SCOPED_TRACE(::testing::Message() << "item " << want.id);
        r.AlignToDword();
        DWORD itemStyle = r.Dword();
        DWORD itemExStyle = r.Dword();
        short x = r.Short(), y = r.Short(), cx = r.Short(), cy = r.Short();
        WORD id = r.Word();
        Reader::NameOrOrdinal itemClass = r.NameOrOrd();
        Reader::NameOrOrdinal title = r.NameOrOrd();
        WORD extra = r.Word();
        r.Take(extra);
        ASSERT_TRUE(r.ok()) << "template ends early";

        EXPECT_EQ(want.id, id);
        EXPECT_EQ(want.style, itemStyle);
        EXPECT_EQ(0u, itemExStyle);
        EXPECT_EQ(want.x, x);
        EXPECT_EQ(want.y, y);
        EXPECT_EQ(want.cx, cx);
        EXPECT_EQ(want.cy, cy);
        EXPECT_TRUE(itemClass.isOrdinal);
        EXPECT_EQ(want.classAtom, itemClass.ordinal);
        EXPECT_TRUE(!title.isOrdinal && title.text.empty()) << "empty text";
        EXPECT_EQ(0, extra);
    }
}

INT_PTR CALLBACK IdleDialogProc(HWND, UINT, WPARAM, LPARAM)
{
    return FALSE;
}

// Owns a modeless dialog for one test.
class DialogWindow {
public:
    explicit DialogWindow(LPCSTR name) : window_(CreateDialogParamA(Self(), name, nullptr, IdleDialogProc, 0)) {}
    DialogWindow(const DialogWindow&) = delete;
    DialogWindow& operator=(const DialogWindow&) = delete;
    ~DialogWindow()
    {
        if (window_)
            DestroyWindow(window_);
    }
    HWND get() const { return window_; }

private:
    HWND window_;
};

std::string ClassOf(HWND window)
{
    char name[64];
    int n = GetClassNameA(window, name, sizeof name);
    return std::string(name, n > 0 ? n : 0);
}

TEST(DialogTemplate, CreatesAPlainWindowLargerThanTheBackground)
{
    SetLastError(0xDEADBEEF);
    DialogWindow dialog("main");
    ASSERT_NE(nullptr, dialog.get()) << "CreateDialogParamA failed, error " << GetLastError();

    LONG style = GetWindowLongA(dialog.get(), GWL_STYLE);
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_EQ(0, style & WS_CAPTION) << "no caption bar";
    EXPECT_EQ(0, style & WS_THICKFRAME);
    EXPECT_EQ(0, GetWindowTextLengthA(dialog.get())) << "no title in the template";

    // 400 x 300 dialog units in pixels; the installer's back buffer keeps this
    // size, so it must cover the 500 x 292 background.
    RECT units = {0, 0, 400, 300};
    ASSERT_TRUE(MapDialogRect(dialog.get(), &units));
    RECT client;
    memset(&client, 0xCC, sizeof client);
    ASSERT_TRUE(GetClientRect(dialog.get(), &client));
    EXPECT_EQ(units.right, client.right);
    EXPECT_EQ(units.bottom, client.bottom);
    EXPECT_GT(client.right, 500);
    EXPECT_GT(client.bottom, 292);
}

TEST(DialogTemplate, FolderListIsAnUnsortedDropDownListAndTheButtonIsHidden)
{
    DialogWindow dialog("main");
    ASSERT_NE(nullptr, dialog.get());

    HWND list = GetDlgItem(dialog.get(), 1033);
    ASSERT_NE(nullptr, list);
    EXPECT_STRCASEEQ("ComboBox", ClassOf(list).c_str());
    LONG listStyle = GetWindowLongA(list, GWL_STYLE);
    EXPECT_EQ(CBS_DROPDOWNLIST, listStyle & 3);
    EXPECT_TRUE(listStyle & WS_VISIBLE);
    EXPECT_TRUE(listStyle & WS_TABSTOP);
    // Entries keep the order in which they are added: discovery's order.
    SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("zeta"));
    SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("alpha"));
    char first[16];
    memset(first, 0xCC, sizeof first);
    ASSERT_EQ(4, SendMessageA(list, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(first)));
    EXPECT_STREQ("zeta", first);

    HWND hidden = GetDlgItem(dialog.get(), 1034);
    ASSERT_NE(nullptr, hidden);
    EXPECT_STRCASEEQ("Button", ClassOf(hidden).c_str());
    LONG buttonStyle = GetWindowLongA(hidden, GWL_STYLE);
    EXPECT_EQ(0, buttonStyle & WS_VISIBLE);
    EXPECT_EQ(BS_PUSHBUTTON, buttonStyle & BS_TYPEMASK);
    EXPECT_EQ(0, GetWindowTextLengthA(hidden));
}

// ---------------------------------------------------------------------------
// Bitmaps

struct BitmapSize {
    WORD id;
    int width, height;
};

const BitmapSize kBitmaps[] = {
    {222, 500, 292}, {203, 58, 19}, {219, 60, 19}, {220, 60, 19}, {213, 40, 40}, {128, 52, 13},
};

TEST(Bitmaps, HaveTheirSizesAndTwentyFourBitsPerPixel)
{
    for (const BitmapSize& want : kBitmaps) {
        SCOPED_TRACE(::testing::Message() << "bitmap " << want.id);
        RawBitmap raw(want.id);
        ASSERT_TRUE(raw.IsPlain24Bit()) << "missing, compressed, truncated or not 24-bit";
        EXPECT_EQ(want.width, raw.width());
        EXPECT_EQ(want.height, raw.height());

        // The skin loads them this way and takes the size from the bitmap.
        HBITMAP bitmap = LoadBitmapA(Self(), MAKEINTRESOURCEA(want.id));
        ASSERT_NE(nullptr, bitmap);
        BITMAP info;
        memset(&info, 0xCC, sizeof info);
        EXPECT_EQ(int(sizeof info), GetObjectA(bitmap, sizeof info, &info));
        EXPECT_EQ(want.width, info.bmWidth);
        EXPECT_EQ(want.height, info.bmHeight);
        DeleteObject(bitmap);
    }
}

TEST(Bitmaps, CornerButtonIsPureWhiteSoItDrawsNothing)
{
    RawBitmap corner(213);
    ASSERT_TRUE(corner.IsPlain24Bit());
    for (int y = 0; y < corner.height(); ++y)
        for (int x = 0; x < corner.width(); ++x)
            ASSERT_EQ(kPureWhite, corner.Pixel(x, y)) << "at (" << x << ", " << y << ")";
}

TEST(Bitmaps, ButtonFacesCarryLightLetteringButNoPureWhite)
{
    for (WORD id : {203, 219, 220}) {
        SCOPED_TRACE(::testing::Message() << "bitmap " << id);
        RawBitmap face(id);
        ASSERT_TRUE(face.IsPlain24Bit());
        int lettering = 0;
        for (int y = 0; y < face.height(); ++y) {
            for (int x = 0; x < face.width(); ++x) {
                COLORREF c = face.Pixel(x, y);
                // Pure white would be left out when the face is drawn.
                ASSERT_NE(kPureWhite, c) << "at (" << x << ", " << y << ")";
                if (GetRValue(c) >= 0xF0 && GetGValue(c) >= 0xF0 && GetBValue(c) >= 0xF0)
                    ++lettering;
            }
        }
        // Six or seven capitals of a 5 x 7 font come to well over 60 pixels.
        EXPECT_GT(lettering, 60);
        // The face is blue: more blue than red in its middle row.
        COLORREF middle = face.Pixel(2, face.height() / 2);
        EXPECT_GT(GetBValue(middle), GetRValue(middle) + 40);
    }
}

// Pixels in which two 13 x 13 frames of the check-box strip differ.
std::vector<POINT> FrameDifferences(const RawBitmap& strip, int a, int b)
{
    std::vector<POINT> differ;
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 13; ++x)
            if (strip.Pixel(13 * a + x, y) != strip.Pixel(13 * b + x, y))
                differ.push_back({x, y});
    return differ;
}

TEST(Bitmaps, CheckBoxFramesDifferByTickAndPress)
{
    RawBitmap strip(128);
    ASSERT_TRUE(strip.IsPlain24Bit());
    ASSERT_EQ(52, strip.width());

    struct Pair {
        int a, b;
        const char* what;
    };
    const Pair pairs[] = {
        {0, 2, "tick, not pressed"},
        {1, 3, "tick, pressed"},
        {0, 1, "press, empty box"},
        {2, 3, "press, ticked box"},
    };
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(pair.what);
        std::vector<POINT> differ = FrameDifferences(strip, pair.a, pair.b);
        EXPECT_GE(differ.size(), 10u);
        // Both the tick and the pressed look stay inside the box; the outer
        // ring is the panel's colour in every frame.
        for (const POINT& p : differ)
            EXPECT_TRUE(p.x >= 1 && p.x <= 11 && p.y >= 1 && p.y <= 11) << "(" << p.x << ", " << p.y << ")";
    }
}

TEST(Bitmaps, CheckBoxFramesBlendWithThePanelUnderThem)
{
    // The frames are copied opaque at (290, 45) of the background, so their
    // outer ring must match the background there.
    RawBitmap strip(128), background(222);
    ASSERT_TRUE(strip.IsPlain24Bit());
    ASSERT_TRUE(background.IsPlain24Bit());
    for (int frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE(::testing::Message() << "frame " << frame);
        for (int y = 0; y < 13; ++y) {
            for (int x = 0; x < 13; ++x) {
                if (x != 0 && x != 12 && y != 0 && y != 12)
                    continue;
                EXPECT_EQ(background.Pixel(290 + x, 45 + y), strip.Pixel(13 * frame + x, y))
                    << "at (" << x << ", " << y << ")";
            }
        }
    }
}

TEST(Bitmaps, BackgroundKeepsTheTextsReadable)
{
    RawBitmap background(222);
    ASSERT_TRUE(background.IsPlain24Bit());
    struct Area {
        const char* what;
        RECT rect;  // right and bottom exclusive
        COLORREF text;
        double minContrast;
    };
    const Area areas[] = {
        {"status line, white", {20, 273, 355, 292}, RGB(255, 255, 255), 4.5},
        {"folder prompt, black", {20, 206, 330, 220}, RGB(0, 0, 0), 12.0},
        {"web link, blue", {300, 20, 486, 34}, RGB(0, 0, 255), 7.0},
        {"check-box caption, black", {310, 45, 486, 58}, RGB(0, 0, 0), 12.0},
        {"completion texts, black", {274, 100, 486, 150}, RGB(0, 0, 0), 12.0},
    };
    for (const Area& area : areas) {
        SCOPED_TRACE(area.what);
        double worst = 100.0;
        for (int y = area.rect.top; y < area.rect.bottom; ++y)
            for (int x = area.rect.left; x < area.rect.right; ++x)
                worst = std::min(worst, Contrast(area.text, background.Pixel(x, y)));
        EXPECT_GE(worst, area.minContrast);
    }
}

// ---------------------------------------------------------------------------
// Cursor and icon

// One bit of a monochrome bitmap read with GetBitmapBits (rows padded to 16 bits).
bool MonoBit(const std::vector<BYTE>& bits, int widthBytes, int x, int y)
{
    return (bits[y * widthBytes + x / 8] & (0x80 >> (x % 8))) != 0;
}

TEST(Cursor, HandIsTwoColourWithItsHotSpotOnTheFingertip)
{
    ResourceData group = FindData(RT_GROUP_CURSOR, MAKEINTRESOURCEA(120));
    ASSERT_NE(nullptr, group.bytes);
    Reader r(group);
    r.Word();
    EXPECT_EQ(2, r.Word()) << "cursor group";
    EXPECT_EQ(1, r.Word()) << "one image";
    EXPECT_EQ(32, r.Word()) << "width";
    EXPECT_EQ(64, r.Word()) << "height of both masks";
    EXPECT_EQ(1, r.Word()) << "planes";
    EXPECT_EQ(1, r.Word()) << "bits per pixel";
    ASSERT_TRUE(r.ok());

    HCURSOR hand = LoadCursorA(Self(), MAKEINTRESOURCEA(120));
    ASSERT_NE(nullptr, hand);
    ICONINFO info;
    memset(&info, 0xCC, sizeof info);
    ASSERT_TRUE(GetIconInfo(hand, &info));
    EXPECT_FALSE(info.fIcon);
    EXPECT_EQ(13u, info.xHotspot);
    EXPECT_EQ(10u, info.yHotspot);
    EXPECT_EQ(nullptr, info.hbmColor) << "two-colour cursors have only the mask";
    ASSERT_NE(nullptr, info.hbmMask);

    BITMAP mask;
    memset(&mask, 0xCC, sizeof mask);
    ASSERT_EQ(int(sizeof mask), GetObjectA(info.hbmMask, sizeof mask, &mask));
    EXPECT_EQ(32, mask.bmWidth);
    ASSERT_EQ(64, mask.bmHeight);
    std::vector<BYTE> bits(mask.bmWidthBytes * mask.bmHeight);
    ASSERT_EQ(LONG(bits.size()), GetBitmapBits(info.hbmMask, LONG(bits.size()), bits.data()));
    DeleteObject(info.hbmMask);

    // Upper half AND mask, lower half XOR mask: the hot spot is drawn (AND 0),
    // the pixel above it is transparent (AND 1, XOR 0).
    auto andBit = [&](int x, int y) { return MonoBit(bits, mask.bmWidthBytes, x, y); };
    auto xorBit = [&](int x, int y) { return MonoBit(bits, mask.bmWidthBytes, x, y + 32); };
    EXPECT_FALSE(andBit(13, 10));
    EXPECT_TRUE(andBit(13, 9));
    EXPECT_FALSE(xorBit(13, 9));
    // Inside the finger, just below the tip, it is white (AND 0, XOR 1).
    EXPECT_FALSE(andBit(13, 12));
    EXPECT_TRUE(xorBit(13, 12));
}

BOOL CALLBACK KeepFirstName(HMODULE, LPCSTR, LPSTR name, LONG_PTR param)
{
    *reinterpret_cast<std::string*>(param) = IS_INTRESOURCE(name) ? "(a number)" : name;
    return FALSE;
}

TEST(Icon, MainIconHasTrueColourImagesWithAlphaAt32And16)
{
    // MAINICON is the first icon group, the one the shell shows.
    std::string firstGroup;
    EnumResourceNamesA(Self(), RT_GROUP_ICON, KeepFirstName, reinterpret_cast<LONG_PTR>(&firstGroup));
    EXPECT_EQ("MAINICON", firstGroup);

    ResourceData group = FindData(RT_GROUP_ICON, "MAINICON");
    ASSERT_NE(nullptr, group.bytes);
    Reader r(group);
    r.Word();
    EXPECT_EQ(1, r.Word()) << "icon group";
    WORD count = r.Word();
    std::set<int> sizes;
    for (WORD i = 0; i < count; ++i) {
        const BYTE* sizeBytes = r.Take(4);  // width, height, colours, reserved
        WORD planes = r.Word();
        WORD bitCount = r.Word();
        r.Dword();
        WORD imageId = r.Word();
        ASSERT_TRUE(r.ok());
        int size = sizeBytes[0];
        SCOPED_TRACE(::testing::Message() << size << " x " << int(sizeBytes[1]));
        sizes.insert(size);
        EXPECT_EQ(size, sizeBytes[1]);
        EXPECT_EQ(1, planes);
        EXPECT_EQ(32, bitCount);

        ResourceData image = FindData(RT_ICON, MAKEINTRESOURCEA(imageId));
        ASSERT_NE(nullptr, image.bytes);
        BITMAPINFOHEADER header;
        ASSERT_GE(image.size, sizeof header + DWORD(size * size * 4));
        std::memcpy(&header, image.bytes, sizeof header);
        EXPECT_EQ(size, header.biWidth);
        EXPECT_EQ(2 * size, header.biHeight);
        EXPECT_EQ(32, header.biBitCount);

        // A round badge: transparent corners, opaque centre, soft edge between.
        const BYTE* pixels = image.bytes + header.biSize;
        auto alpha = [&](int x, int y) { return pixels[4 * ((size - 1 - y) * size + x) + 3]; };
        EXPECT_EQ(0, alpha(0, 0));
        EXPECT_EQ(0, alpha(size - 1, size - 1));
        EXPECT_EQ(255, alpha(size / 2, size / 2));
        int partial = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                partial += alpha(x, y) > 0 && alpha(x, y) < 255;
        EXPECT_GT(partial, 0);
    }
    EXPECT_EQ((std::set<int>{16, 32}), sizes);
}

} // namespace
