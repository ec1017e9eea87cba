// The installer's resources, checked through the platform's resource API in
// this test program's own module, which links the same compiled resources
// (installer_resources) as the installer does.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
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

// A bitmap resource read straight from its bytes: a BITMAPINFOHEADER, a
// palette for 8 bits per pixel or fewer, then bottom-up rows, plain (padded to
// four bytes) or run-length encoded (BI_RLE8, BI_RLE4).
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
    DWORD size() const { return data_.size; }
    int width() const { return header_.biWidth; }
    int height() const { return header_.biHeight; }

    // The pixel at (x, y) of a plain 24-bit bitmap, y counted from the top, as
    // a colour value 0x00BBGGRR.
    COLORREF Pixel(int x, int y) const
    {
        const BYTE* p = data_.bytes + header_.biSize + Stride() * DWORD(height() - 1 - y) + 3 * x;
        return RGB(p[2], p[1], p[0]);
    }

    // Every pixel of a palette bitmap, top row first, as its data says it is;
    // empty when the data is not a complete 4- or 8-bit bitmap of its size.
    // Decoded here, independently of the platform, so that the pixels the
    // platform draws can be compared with what is stored.
    std::vector<COLORREF> PalettePixels() const
    {
        const int bits = header_.biBitCount;
        const DWORD colours = header_.biClrUsed ? header_.biClrUsed : (1u << bits);
        const bool rle = header_.biCompression == (bits == 8 ? BI_RLE8 : BI_RLE4);
        if (header_.biSize != sizeof header_ || (bits != 4 && bits != 8) || header_.biWidth <= 0 ||
            header_.biHeight <= 0 || colours > (1u << bits) || (!rle && header_.biCompression != BI_RGB))
            return {};
        Reader r(data_);
        r.Take(header_.biSize);
        const BYTE* table = r.Take(4 * colours);
        if (!table)
            return {};
        const int w = width(), h = height();
        std::vector<COLORREF> pixels(size_t(w) * h, kUnset);
        bool bad = false;
        int x = 0, y = h - 1;  // rows are stored bottom-up
        auto put = [&](DWORD index) {
            if (index >= colours || x >= w || y < 0) {
                bad = true;
                return;
            }
            const BYTE* c = table + 4 * index;
            pixels[size_t(y) * w + x++] = RGB(c[2], c[1], c[0]);
        };
        auto nibble = [](BYTE b, int k) { return DWORD(k % 2 == 0 ? b >> 4 : b & 15); };
        if (!rle) {
            const DWORD stride = ((DWORD(w) * bits + 31) / 32) * 4;
            for (; y >= 0 && !bad; --y, x = 0) {
                const BYTE* row = r.Take(stride);
                if (!row)
                    return {};
                for (int k = 0; k < w; ++k)
                    put(bits == 8 ? row[k] : nibble(row[k / 2], k));
            }
        } else {
            if (data_.size < header_.biSize + 4 * colours + header_.biSizeImage)
                return {};
            for (;;) {
                const BYTE* pair = r.Take(2);
                if (!pair || bad)
                    return {};
                const BYTE count = pair[0];
                const BYTE* value = pair + 1;
                if (count > 0) {  // a run: one index, or two alternating nibbles
                    for (int k = 0; k < count; ++k)
                        put(bits == 8 ? *value : nibble(*value, k));
                } else if (*value == 0) {  // end of the row
                    --y;
                    x = 0;
                } else if (*value == 1) {  // end of the bitmap
                    break;
                } else if (*value == 2) {  // the generator never skips pixels
                    return {};
                } else {  // absolute: *value indices, padded to a 16-bit boundary
                    const int n = *value;
                    const size_t length = bits == 8 ? n : (n + 1) / 2;
                    const BYTE* run = r.Take(length + length % 2);
                    if (!run)
                        return {};
                    for (int k = 0; k < n; ++k)
                        put(bits == 8 ? run[k] : nibble(run[k / 2], k));
                }
            }
        }
        if (bad || std::count(pixels.begin(), pixels.end(), kUnset) != 0)
            return {};
        return pixels;
    }

    static constexpr COLORREF kUnset = 0xFF000000;  // no colour value has a top byte

private:
    DWORD Stride() const { return (DWORD(header_.biWidth) * 3 + 3) & ~3u; }

    ResourceData data_;
    BITMAPINFOHEADER header_ = {};
};

// A bitmap resource as the skin draws it: LoadBitmapA, selected into a memory
// DC compatible with the screen, read back pixel by pixel with GetPixel.
class LoadedBitmap {
public:
    explicit LoadedBitmap(WORD id)
        : bitmap_(LoadBitmapA(Self(), MAKEINTRESOURCEA(id))), dc_(CreateCompatibleDC(nullptr))
    {
        if (bitmap_ && dc_) {
            previous_ = SelectObject(dc_, bitmap_);
            BITMAP info = {};
            if (GetObjectA(bitmap_, sizeof info, &info) == int(sizeof info)) {
                width_ = info.bmWidth;
                height_ = info.bmHeight;
            }
        }
    }
    LoadedBitmap(const LoadedBitmap&) = delete;
    LoadedBitmap& operator=(const LoadedBitmap&) = delete;
    ~LoadedBitmap()
    {
        if (dc_) {
            if (previous_)
                SelectObject(dc_, previous_);
            DeleteDC(dc_);
        }
        if (bitmap_)
            DeleteObject(bitmap_);
    }

    bool ok() const { return bitmap_ && dc_ && previous_ && width_ > 0 && height_ > 0; }
    int width() const { return width_; }
    int height() const { return height_; }
    COLORREF Pixel(int x, int y) const { return GetPixel(dc_, x, y); }

private:
    HBITMAP bitmap_;
    HDC dc_;
    HGDIOBJ previous_ = nullptr;
    int width_ = 0, height_ = 0;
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

// How each bitmap is stored. The background is drawn within 256 colours so
// that it stores as 8 bits per pixel; the buttons (up to 24 colours) take at
// most 8 bits, the corner (one colour) and the check-box strip (12) at most 4.
struct StoredBitmap {
    WORD id;
    int width, height;
    int maxBitsPerPixel;
};

const StoredBitmap kBitmaps[] = {
    {222, 500, 292, 8}, {203, 58, 19, 8}, {219, 60, 19, 8}, {220, 60, 19, 8}, {221, 60, 19, 8}, {213, 40, 40, 4}, {128, 52, 13, 4},
};

TEST(Bitmaps, HaveTheirSizesAndAPaletteOfAtMostTheirBitsPerPixel)
{
    for (const StoredBitmap& want : kBitmaps) {
        SCOPED_TRACE(::testing::Message() << "bitmap " << want.id);
        RawBitmap raw(want.id);
        const BITMAPINFOHEADER& header = raw.header();
        ASSERT_EQ(sizeof header, header.biSize) << "missing, or not a BITMAPINFOHEADER";
        EXPECT_EQ(want.width, raw.width());
        EXPECT_EQ(want.height, raw.height());
        EXPECT_LE(header.biBitCount, want.maxBitsPerPixel);
        EXPECT_TRUE(header.biBitCount == 4 || header.biBitCount == 8) << header.biBitCount << " bits";
        // Run-length encoded data says how long it is; plain rows are implied.
        const bool rle = header.biCompression == (header.biBitCount == 8 ? BI_RLE8 : BI_RLE4);
        EXPECT_TRUE(rle || header.biCompression == BI_RGB) << "compression " << header.biCompression;
        if (rle) {
            EXPECT_EQ(raw.size(), header.biSize + 4 * header.biClrUsed + header.biSizeImage);
        }
        EXPECT_FALSE(raw.PalettePixels().empty()) << "data incomplete or not what its header says";

        // The skin loads them this way and takes the size from the bitmap.
        LoadedBitmap loaded(want.id);
        ASSERT_TRUE(loaded.ok());
        EXPECT_EQ(want.width, loaded.width());
        EXPECT_EQ(want.height, loaded.height());
    }
}

// The first pixel (in rows from the top) where a loaded bitmap differs from
// the given pixels, as text, or empty when every pixel is the same.
template <typename Expected>
std::string FirstDifference(const LoadedBitmap& loaded, Expected expected)
{
    int differing = 0;
    std::string first;
    for (int y = 0; y < loaded.height(); ++y) {
        for (int x = 0; x < loaded.width(); ++x) {
            const COLORREF want = expected(x, y), got = loaded.Pixel(x, y);
            if (got != want && differing++ == 0) {
                char text[96];
                snprintf(text, sizeof text, "(%d, %d) is %06lX instead of %06lX", x, y,
                         static_cast<unsigned long>(got), static_cast<unsigned long>(want));
                first = text;
            }
        }
    }
    return differing ? first + " (" + std::to_string(differing) + " pixels differ)" : std::string();
}

TEST(Bitmaps, DrawExactlyTheColoursTheirDataStores)
{
    // Decoding is the platform's (plain, BI_RLE8 or BI_RLE4 under LoadBitmapA);
    // this compares it with the data decoded here.
    for (const StoredBitmap& bitmap : kBitmaps) {
        SCOPED_TRACE(::testing::Message() << "bitmap " << bitmap.id);
        RawBitmap raw(bitmap.id);
        std::vector<COLORREF> stored = raw.PalettePixels();
        ASSERT_EQ(size_t(bitmap.width) * bitmap.height, stored.size());
        LoadedBitmap loaded(bitmap.id);
        ASSERT_TRUE(loaded.ok());
        ASSERT_EQ(raw.width(), loaded.width());
        ASSERT_EQ(raw.height(), loaded.height());
        EXPECT_EQ("", FirstDifference(loaded, [&](int x, int y) { return stored[size_t(y) * bitmap.width + x]; }));
    }
}

TEST(Bitmaps, SmallBitmapsDrawExactlyTheirTwentyFourBitOriginals)
{
    // The generator's 24-bit drawings of the faces and the strip, linked into
    // this test only (reference.rc). The corner's original is all pure white:
    // CornerButtonIsPureWhiteSoItDrawsNothing compares with that.
    struct Original {
        WORD id, originalId;
    };
    const Original originals[] = {{203, 1203}, {219, 1219}, {220, 1220}, {221, 1221}, {128, 1128}};
    for (const Original& bitmap : originals) {
        SCOPED_TRACE(::testing::Message() << "bitmap " << bitmap.id);
        LoadedBitmap loaded(bitmap.id);
        ASSERT_TRUE(loaded.ok());
        RawBitmap original(bitmap.originalId);
        ASSERT_TRUE(original.IsPlain24Bit());
        ASSERT_EQ(original.width(), loaded.width());
        ASSERT_EQ(original.height(), loaded.height());
        EXPECT_EQ("", FirstDifference(loaded, [&](int x, int y) { return original.Pixel(x, y); }));
    }
}

TEST(Bitmaps, CornerButtonIsPureWhiteSoItDrawsNothing)
{
    LoadedBitmap corner(213);
    ASSERT_TRUE(corner.ok());
    for (int y = 0; y < corner.height(); ++y)
        for (int x = 0; x < corner.width(); ++x)
            ASSERT_EQ(kPureWhite, corner.Pixel(x, y)) << "at (" << x << ", " << y << ")";
}

TEST(Bitmaps, ButtonFacesCarryLightLetteringButNoPureWhite)
{
    for (WORD id : {203, 219, 220, 221}) {
        SCOPED_TRACE(::testing::Message() << "bitmap " << id);
        LoadedBitmap face(id);
        ASSERT_TRUE(face.ok());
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
std::vector<POINT> FrameDifferences(const LoadedBitmap& strip, int a, int b)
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
    LoadedBitmap strip(128);
    ASSERT_TRUE(strip.ok());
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
    LoadedBitmap strip(128), background(222);
    ASSERT_TRUE(strip.ok());
    ASSERT_TRUE(background.ok());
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
    LoadedBitmap background(222);
    ASSERT_TRUE(background.ok());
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
