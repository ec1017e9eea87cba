/*
 * Reads the packer's picture and icon files and turns them into the bitmap and icon-group
 * resources the installer carries. PNG pictures go through WIC and BMP pictures through DecodeDib,
 * and both end in a Picture whose pixels are 0x00RRGGBB values stored top row first. Both limit
 * each side to 4096 and refuse transparency, and every rejection goes through Fail with the item's
 * name and a hint on how to save the file. SmallestBitmapResource re-encodes a Picture as
 * headerless DIBs at several depths and keeps the shortest, and ReadBitmapResource reads such a
 * resource back through the same decoder. ReadIcon checks an icon file's directory and images, and
 * IconGroupResource writes the group directory that names those images by resource id.
 */
#include "tools/packer/artwork.h"

#include <windows.h>
#include <wincodec.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "tools/packer/pack_failure.h"

namespace {

// Little-endian reads, the byte order these formats store. The top byte is widened before the
// shift by 24, so a byte of 0x80 or more does not overflow a signed int.
uint32_t Read32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t Read16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Little-endian writers that append to a growing buffer. Put16 keeps only the low 16 bits of v, so
// Put32 passes it the low half first and then the high half.
void Put16(std::vector<unsigned char>& out, uint32_t v)
{
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}
void Put32(std::vector<unsigned char>& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Decodes the pixel data of a bottom-up or top-down DIB into `picture`.
// `info` points to the info header, `bits` to the pixel data (end at `end`).
void DecodeDib(const unsigned char* info, size_t infoSpace, const unsigned char* bits, const unsigned char* end,
               Picture* picture, const std::wstring& item)
{
    if (infoSpace < 40)
        Fail(item, L"the picture's header is cut short");
    const uint32_t headerSize = Read32(info);
    // Only the 40-byte info header and its 108- and 124-byte successors are taken. All three hold
    // width, height, bit count, compression and colours used at the offsets read below.
    if (headerSize != 40 && headerSize != 108 && headerSize != 124)
        Fail(item, L"unknown bitmap header (" + std::to_wstring(headerSize) +
                       L" bytes); save it as a Windows BMP");
    const int32_t width = static_cast<int32_t>(Read32(info + 4));
    const int32_t rawHeight = static_cast<int32_t>(Read32(info + 8));
    const int bits_ = Read16(info + 14);
    const uint32_t compression = Read32(info + 16);
    uint32_t colours = Read32(info + 32);
    // A negative height marks a top-down picture, so the limit is checked for both signs. Width
    // must be positive.
    if (width <= 0 || rawHeight == 0 || width > 4096 || rawHeight > 4096 || rawHeight < -4096)
        Fail(item, L"picture size " + std::to_wstring(width) + L" x " + std::to_wstring(rawHeight) +
                       L" is not a valid size");
    const bool topDown = rawHeight < 0;
    const int height = topDown ? -rawHeight : rawHeight;
    const bool rle = compression == BI_RLE8 || compression == BI_RLE4;
    // Accepted are uncompressed pictures at 4, 8 or 24 bits, RLE8 at 8 bits and RLE4 at 4 bits.
    // For anything else, the checks below pick the most telling message, and the general message
    // at the end catches the rest.
    if (!(compression == BI_RGB && (bits_ == 4 || bits_ == 8 || bits_ == 24)) &&
        !(compression == BI_RLE8 && bits_ == 8) && !(compression == BI_RLE4 && bits_ == 4)) {
        const std::wstring save = L"save it as a BMP with 24 bits per pixel (or 4 or 8 with a palette), or as a PNG";
        if (bits_ == 1)
            Fail(item, L"1 bit per pixel: the installer would draw it in black and white; " + save);
        if (bits_ == 32)
            Fail(item, L"32 bits per pixel, with room for transparency, which the installer does not draw (only "
                       L"pure white pixels of buttons are left out); " + save);
        if (compression == BI_JPEG || compression == BI_PNG)
            Fail(item, std::wstring(L"a BMP holding a ") + (compression == BI_JPEG ? L"JPEG" : L"PNG") +
                           L" picture, which the installer cannot draw; " + save);
        if (compression != BI_RGB && compression != BI_RLE4 && compression != BI_RLE8)
            Fail(item, std::to_wstring(bits_) + L" bits per pixel with colour masks (compression " +
                           std::to_wstring(compression) + L"), which the installer does not draw exactly; " + save);
        Fail(item, std::to_wstring(bits_) + L" bits per pixel" +
                       (compression == BI_RGB ? L"" : L" run-length encoded") + L"; " + save);
    }
    // The BMP format allows run-length data only in bottom-up pictures.
    if (rle && topDown)
        Fail(item, L"a run-length encoded picture must be stored bottom-up");
    std::vector<uint32_t> palette;
    if (bits_ <= 8) {
        // A colour count of zero means the full palette the depth can index, for example 16 at 4
        // bits. The palette starts right after the header and must lie within infoSpace.
        const uint32_t full = 1u << bits_;
        if (colours == 0)
            colours = full;
        if (colours > full)
            Fail(item, L"the palette has more colours than the bits can index");
        const unsigned char* p = info + headerSize;
        if (static_cast<size_t>(headerSize) + colours * 4 > infoSpace)
            Fail(item, L"the palette is cut short");
        // Palette entries are stored as blue, green, red and a reserved byte. They are packed as
        // 0x00RRGGBB with the reserved byte dropped, the same packing used for 24-bit pixels.
        for (uint32_t i = 0; i < colours; ++i)
            palette.push_back(p[4 * i] | p[4 * i + 1] << 8 | static_cast<uint32_t>(p[4 * i + 2]) << 16);
    }
    picture->width = width;
    picture->height = height;
    picture->bitsPerPixel = bits_;
    picture->pixels.assign(static_cast<size_t>(width) * height, 0);
    // A short palette leaves some indices unusable. For example, index 12 fails when only 10
    // colours are listed.
    auto colourOf = [&](unsigned index) -> uint32_t {
        if (index >= palette.size())
            Fail(item, L"a pixel uses colour " + std::to_wstring(index) + L", which the palette does not have");
        return palette[index];
    };
    // Row r of the file is picture row (height - 1 - r) when bottom-up.
    auto pixelAt = [&](int fileRow, int x) -> uint32_t& {
        int row = topDown ? fileRow : height - 1 - fileRow;
        return picture->pixels[static_cast<size_t>(row) * width + x];
    };
    if (!rle) {
        // Rows are padded to 4 bytes. A width of 5 takes (20 + 31) / 32 * 4 = 4 bytes at 4 bits
        // and (120 + 31) / 32 * 4 = 16 bytes at 24 bits.
        const size_t stride = ((static_cast<size_t>(width) * bits_ + 31) / 32) * 4;
        if (static_cast<size_t>(end - bits) < stride * height)
            Fail(item, L"the pixel data is cut short");
        for (int r = 0; r < height; ++r) {
            const unsigned char* row = bits + stride * r;
            for (int x = 0; x < width; ++x) {
                // A 24-bit row holds blue, green and red for each pixel. At 4 bits, an even x uses
                // the high nibble of byte x / 2 and an odd x uses the low one.
                if (bits_ == 24)
                    pixelAt(r, x) = row[3 * x] | row[3 * x + 1] << 8 | static_cast<uint32_t>(row[3 * x + 2]) << 16;
                else if (bits_ == 8)
                    pixelAt(r, x) = colourOf(row[x]);
                else
                    pixelAt(r, x) = colourOf(x % 2 ? row[x / 2] & 0x0F : row[x / 2] >> 4);
            }
        }
        return;
    }
    // Run-length data: pixels it leaves out would be drawn in the first
    // palette colour by one loader and left alone by another, so every pixel
    // must be given.
    std::vector<bool> given(picture->pixels.size(), false);
    // x and r count the position in file rows. Because run-length pictures are bottom-up, a rising
    // r moves up the picture.
    int x = 0, r = 0;
    const unsigned char* p = bits;
    auto need = [&](size_t n) {
        if (static_cast<size_t>(end - p) < n)
            Fail(item, L"the run-length data is cut short");
    };
    // put checks the position before writing, so data that runs past a row's end fails rather than
    // wrapping. It marks `given` with the same row mapping that pixelAt uses.
    auto put = [&](unsigned index) {
        if (x >= width || r >= height)
            Fail(item, L"the run-length data runs past the end of a row");
        pixelAt(r, x) = colourOf(index);
        given[static_cast<size_t>(topDown ? r : height - 1 - r) * width + x] = true;
        ++x;
    };
    for (;;) {
        need(2);
        const unsigned count = p[0], value = p[1];
        p += 2;
        // An encoded run gives count copies of one value. At 4 bits the value's two nibbles
        // alternate, so count 3 with value 0x12 gives the indices 1, 2, 1.
        if (count > 0) {
            for (unsigned i = 0; i < count; ++i)
                put(bits_ == 8 ? value : (i % 2 ? value & 0x0F : value >> 4));
            continue;
        }
        // After a zero count, the second byte is an escape: 0 ends the line, 1 ends the picture, 2
        // is a jump, and 3 or more starts literal pixels.
        if (value == 0) { // end of line
            x = 0;
            ++r;
            continue;
        }
        if (value == 1) // end of picture
            break;
        if (value == 2)
            Fail(item, L"run-length jumps leave pixels out; store every pixel");
        // Literal pixels are padded to an even number of bytes, so the next pair starts on a
        // 2-byte boundary. Three pixels take 2 bytes at 4 bits, and 3 bytes plus one pad at 8
        // bits.
        const size_t bytes = bits_ == 8 ? value : (value + 1) / 2;
        need((bytes + 1) & ~size_t(1));
        for (unsigned i = 0; i < value; ++i)
            put(bits_ == 8 ? p[i] : (i % 2 ? p[i / 2] & 0x0F : p[i / 2] >> 4));
        p += (bytes + 1) & ~size_t(1);
    }
    // This is checked only after the end-of-picture escape. Data that ends rows early or stops
    // before the top row leaves pixels unset and fails here.
    if (std::find(given.begin(), given.end(), false) != given.end())
        Fail(item, L"the run-length data leaves pixels out; store every pixel");
}

// The palette and indices are left empty when the picture has more than 256 colours.
struct Indexed {
    std::vector<uint32_t> palette;
    std::vector<unsigned char> index; // per pixel, top row first
};

// The distinct colours, sorted ascending, form the palette, and each pixel's index is its colour's
// place in it. For example, the pixels white, black, white give the palette {0x000000, 0xFFFFFF}
// and the indices 1, 0, 1. With more than 256 distinct colours the result stays empty, which
// leaves only the 24-bit form.
Indexed IndexColours(const Picture& picture)
{
    Indexed result;
    std::vector<uint32_t> sorted = picture.pixels;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    if (sorted.size() > 256)
        return result;
    result.palette = sorted;
    std::map<uint32_t, unsigned char> lookup;
    for (size_t i = 0; i < sorted.size(); ++i)
        lookup[sorted[i]] = static_cast<unsigned char>(i);
    result.index.reserve(picture.pixels.size());
    for (uint32_t p : picture.pixels)
        result.index.push_back(lookup[p]);
    return result;
}

// Builds the 40-byte info header with no file header in front, the way bitmap resources are
// stored. The height is positive, so the rows that follow are bottom-up. The resolutions and the
// important-colour count are zero, and the colours-used field is the palette's size. Palette
// entries are written with their reserved byte zero.
std::vector<unsigned char> Header(const Picture& picture, int bits, uint32_t compression, uint32_t imageSize,
                                  const std::vector<uint32_t>& palette)
{
    std::vector<unsigned char> out;
    Put32(out, 40);
    Put32(out, picture.width);
    Put32(out, picture.height); // bottom-up
    Put16(out, 1);
    Put16(out, bits);
    Put32(out, compression);
    Put32(out, imageSize);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, static_cast<uint32_t>(palette.size()));
    Put32(out, 0);
    for (uint32_t colour : palette)
        Put32(out, colour & 0xFFFFFF);
    return out;
}

// The buffer starts zero-filled, so the 4-bit OR below needs no clearing and row padding stays
// zero. Picture row r goes to file row height - 1 - r.
std::vector<unsigned char> Plain(const Picture& picture, const Indexed& indexed, int bits)
{
    const size_t stride = ((static_cast<size_t>(picture.width) * bits + 31) / 32) * 4;
    std::vector<unsigned char> data(stride * picture.height, 0);
    for (int r = 0; r < picture.height; ++r) {
        unsigned char* row = data.data() + stride * (picture.height - 1 - r);
        for (int x = 0; x < picture.width; ++x) {
            const size_t i = static_cast<size_t>(r) * picture.width + x;
            if (bits == 24) {
                uint32_t p = picture.pixels[i];
                row[3 * x] = static_cast<unsigned char>(p);
                row[3 * x + 1] = static_cast<unsigned char>(p >> 8);
                row[3 * x + 2] = static_cast<unsigned char>(p >> 16);
            } else if (bits == 8) {
                row[x] = indexed.index[i];
            } else {
                row[x / 2] |= static_cast<unsigned char>(x % 2 ? indexed.index[i] : indexed.index[i] << 4);
            }
        }
    }
    std::vector<unsigned char> out =
        Header(picture, bits, BI_RGB, static_cast<uint32_t>(data.size()), bits == 24 ? std::vector<uint32_t>() : indexed.palette);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Run-length encoding of 8 or 4 bits per pixel: runs of one colour, and
// literal stretches of three or more pixels where runs do not pay.
std::vector<unsigned char> RunLength(const Picture& picture, const Indexed& indexed, int bits)
{
    std::vector<unsigned char> data;
    const int w = picture.width;
    // Rows are written from the bottom of the picture up, as a bottom-up run-length picture stores
    // them.
    for (int r = picture.height - 1; r >= 0; --r) {
        const unsigned char* row = indexed.index.data() + static_cast<size_t>(r) * w;
        int x = 0;
        // Counts the equal indices starting at `at`. The count is capped at 255 because it must
        // fit the count byte.
        auto runAt = [&](int at) {
            int n = 1;
            while (at + n < w && n < 255 && row[at + n] == row[at])
                ++n;
            return n;
        };
        while (x < w) {
            int run = runAt(x);
            // Runs of two or more, and any tail shorter than three pixels, go out as encoded runs.
            // At 4 bits the index fills both nibbles, so every pixel of the run gets the same
            // colour. For example, the row 5,5,5,2,7 gives the pairs (3,5), (1,2) and (1,7).
            if (run >= 2 || w - x < 3) {
                if (run < 2)
                    run = 1;
                data.push_back(static_cast<unsigned char>(run));
                data.push_back(bits == 8 ? row[x] : static_cast<unsigned char>(row[x] << 4 | row[x]));
                x += run;
                continue;
            }
            // A literal stretch up to the next run of 3 or more (or 255 pixels).
            int n = 0;
            // The stretch grows until a run of three or more begins after at least three literal
            // pixels. For the row 1,2,3,4,4,4,4 it stops at n = 3, giving 0,3 followed by the
            // bytes 1,2,3,0, and then the run (4,4).
            while (x + n < w && n < 255 && !(runAt(x + n) >= 3 && n >= 3))
                ++n;
            // A literal count of 0, 1 or 2 after a zero byte would read as an escape. Such short
            // stretches therefore go out as runs of one.
            if (n < 3) { // literals need three pixels; the rest go as single runs
                for (int i = 0; i < n; ++i) {
                    data.push_back(1);
                    data.push_back(bits == 8 ? row[x + i] : static_cast<unsigned char>(row[x + i] << 4));
                }
                x += n;
                continue;
            }
            data.push_back(0);
            data.push_back(static_cast<unsigned char>(n));
            size_t bytes = bits == 8 ? n : (n + 1) / 2;
            size_t start = data.size();
            // Zeroing the bytes makes the 4-bit OR correct and the padding byte zero.
            data.resize(start + ((bytes + 1) & ~size_t(1)), 0);
            for (int i = 0; i < n; ++i) {
                if (bits == 8)
                    data[start + i] = row[x + i];
                else
                    data[start + i / 2] |= static_cast<unsigned char>(i % 2 ? row[x + i] : row[x + i] << 4);
            }
            x += n;
        }
        // Each row ends with the end-of-line pair. The top row, written last, ends with the
        // end-of-picture pair instead, which is what stops DecodeDib's loop.
        data.push_back(0);
        data.push_back(r == 0 ? 1 : 0); // end of line, or of the picture after the top row
    }
    std::vector<unsigned char> out = Header(picture, bits, bits == 8 ? BI_RLE8 : BI_RLE4,
                                            static_cast<uint32_t>(data.size()), indexed.palette);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

} // namespace

namespace {

// The size check comes first, so files shorter than the signature simply do not match.
bool StartsWith(const std::vector<unsigned char>& file, size_t at, const char* bytes, size_t n)
{
    return file.size() >= at + n && memcmp(file.data() + at, bytes, n) == 0;
}

enum class Format { Bmp, Png, Gif, Jpeg, Tiff, WebP, Psd, Icon, Avif, Heic, JpegXl, Unknown };

// The first matching signature wins. The signatures are read at the start of the file or at offset
// 4 or 8, and anything unmatched is Unknown.
Format FormatOf(const std::vector<unsigned char>& f)
{
    if (StartsWith(f, 0, "BM", 2))
        return Format::Bmp;
    if (StartsWith(f, 0, "\x89PNG\r\n\x1A\n", 8))
        return Format::Png;
    if (StartsWith(f, 0, "GIF87a", 6) || StartsWith(f, 0, "GIF89a", 6))
        return Format::Gif;
    if (StartsWith(f, 0, "\xFF\xD8\xFF", 3))
        return Format::Jpeg;
    if (StartsWith(f, 0, "II*\0", 4) || StartsWith(f, 0, "MM\0*", 4))
        return Format::Tiff;
    if (StartsWith(f, 0, "RIFF", 4) && StartsWith(f, 8, "WEBP", 4))
        return Format::WebP;
    if (StartsWith(f, 0, "8BPS", 4))
        return Format::Psd;
    if (StartsWith(f, 0, "\0\0\1\0", 4) || StartsWith(f, 0, "\0\0\2\0", 4))
        return Format::Icon;
    if (StartsWith(f, 4, "ftypavif", 8) || StartsWith(f, 4, "ftypavis", 8))
        return Format::Avif;
    if (StartsWith(f, 4, "ftyphei", 7) || StartsWith(f, 4, "ftypmif1", 8))
        return Format::Heic;
    if (StartsWith(f, 0, "\xFF\x0A", 2) || StartsWith(f, 0, "\0\0\0\x0CJXL \r\n\x87\n", 12))
        return Format::JpegXl;
    return Format::Unknown;
}

} // namespace

// Produces wording for the packer's messages. An empty file is named as such rather than as an
// unknown format.
std::wstring FileFormatName(const std::vector<unsigned char>& file)
{
    switch (FormatOf(file)) {
    case Format::Bmp: return L"a BMP picture";
    case Format::Png: return L"a PNG picture";
    case Format::Gif: return L"a GIF picture";
    case Format::Jpeg: return L"a JPEG picture";
    case Format::Tiff: return L"a TIFF picture";
    case Format::WebP: return L"a WebP picture";
    case Format::Psd: return L"a Photoshop document";
    case Format::Icon: return L"an icon or cursor";
    case Format::Avif: return L"an AVIF picture";
    case Format::Heic: return L"a HEIF picture";
    case Format::JpegXl: return L"a JPEG XL picture";
    default: return file.empty() ? L"an empty file" : L"not a picture format the packer knows";
    }
}

// Only BMP and PNG are decoded. Every other path ends in Fail, and JPEG gets its own message about
// its colour-changing compression.
Picture ReadPicture(const std::vector<unsigned char>& file, const std::wstring& item)
{
    const Format format = FormatOf(file);
    if (format == Format::Bmp)
        return ReadBmp(file, item);
    if (format == Format::Png)
        return ReadPng(file, item);
    const std::wstring save = L"save it as a PNG, or as a BMP with 24 bits per pixel (or 4 or 8 with a palette)";
    if (format == Format::Jpeg)
        Fail(item, L"is a JPEG picture, whose compression changes colours, so the installer could not draw it "
                   L"exactly as drawn; " + save);
    if (format == Format::Unknown)
        Fail(item, L"is " + FileFormatName(file) + L"; the packer reads PNG and BMP pictures: " + save);
    Fail(item, L"is " + FileFormatName(file) + L", which the packer does not read; " + save);
}

namespace {

// A COM interface released when its owner ends.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    // Copying is deleted, so each held interface is released exactly once, here.
    ~ComPtr()
    {
        if (p_)
            p_->Release();
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    // Hands out the pointer's slot for a creating call to fill. Here it is always called on an
    // empty ComPtr.
    T** put() { return &p_; }
    void** putVoid() { return reinterpret_cast<void**>(&p_); }

private:
    T* p_ = nullptr;
};

// COM for this thread while it lives, when it was not already there.
class ComScope {
public:
    // CoInitializeEx also succeeds when COM is already set up for this thread, and every
    // successful call needs its own CoUninitialize, which ok_ records. A failed call, such as on a
    // thread already in another apartment mode, is not undone.
    ComScope() : ok_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    ~ComScope()
    {
        if (ok_)
            CoUninitialize();
    }

private:
    bool ok_;
};

// Pixel formats the decoder gives for PNGs of at most 8 bits per channel: an
// 8-bit copy of them is exact.
bool IsEightBitsOrLess(const WICPixelFormatGUID& f)
{
    // Formats with 16 bits per channel, or with floating-point channels, are not listed, so such
    // PNGs are refused.
    const WICPixelFormatGUID* exact[] = {
        &GUID_WICPixelFormatBlackWhite, &GUID_WICPixelFormat1bppIndexed, &GUID_WICPixelFormat2bppIndexed,
        &GUID_WICPixelFormat4bppIndexed, &GUID_WICPixelFormat8bppIndexed, &GUID_WICPixelFormat2bppGray,
        &GUID_WICPixelFormat4bppGray,    &GUID_WICPixelFormat8bppGray,    &GUID_WICPixelFormat24bppBGR,
        &GUID_WICPixelFormat24bppRGB,    &GUID_WICPixelFormat32bppBGR,    &GUID_WICPixelFormat32bppBGRA,
        &GUID_WICPixelFormat32bppRGBA,   &GUID_WICPixelFormat32bppRGB,
    };
    for (const WICPixelFormatGUID* e : exact)
        if (IsEqualGUID(f, *e))
            return true;
    return false;
}

// Formats an HRESULT as eight hex digits. For example, E_FAIL prints as 0x80004005.
std::wstring HResultText(HRESULT hr)
{
    wchar_t text[32];
    wsprintfW(text, L"0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

} // namespace

Picture ReadPng(const std::vector<unsigned char>& file, const std::wstring& item)
{
    // com is declared first so that it is destroyed last, after every ComPtr below has released
    // its interface.
    ComScope com;
    ComPtr<IWICImagingFactory> factory;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                  factory.putVoid());
    if (FAILED(hr))
        Fail(item, L"the system's imaging component (WIC), which reads PNG pictures, is not available (" +
                       HResultText(hr) + L"); save the picture as a BMP");
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    // The chain stops at the first failing call, and hr keeps that call's code for the message.
    // The stream reads the file's bytes in place, and file outlives every object made here.
    if (FAILED(hr = factory->CreateStream(stream.put())) ||
        FAILED(hr = stream->InitializeFromMemory(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size()))) ||
        FAILED(hr = factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                                     decoder.put())) ||
        FAILED(hr = decoder->GetFrame(0, frame.put())))
        Fail(item, L"a PNG picture that cannot be read (" + HResultText(hr) + L"); save it again");
    UINT width = 0, height = 0;
    WICPixelFormatGUID format = {};
    if (FAILED(hr = frame->GetSize(&width, &height)) || FAILED(hr = frame->GetPixelFormat(&format)))
        Fail(item, L"a PNG picture that cannot be read (" + HResultText(hr) + L"); save it again");
    if (width == 0 || height == 0 || width > 4096 || height > 4096)
        Fail(item, L"picture size " + std::to_wstring(width) + L" x " + std::to_wstring(height) +
                       L" is not a valid size");
    if (!IsEightBitsOrLess(format))
        Fail(item, L"a PNG with more than 8 bits per colour channel, which the installer cannot draw exactly; "
                   L"save it with 8 bits per channel");
    ComPtr<IWICFormatConverter> converter;
    // The converter turns any accepted frame into 32-bit BGRA, with each row width * 4 bytes long.
    std::vector<unsigned char> bgra(static_cast<size_t>(width) * height * 4);
    if (FAILED(hr = factory->CreateFormatConverter(converter.put())) ||
        FAILED(hr = converter->Initialize(frame.get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr,
                                          0.0, WICBitmapPaletteTypeCustom)) ||
        FAILED(hr = converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(bgra.size()), bgra.data())))
        Fail(item, L"a PNG picture whose pixels cannot be read (" + HResultText(hr) + L"); save it again");
    Picture picture;
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    picture.bitsPerPixel = 32;
    picture.pixels.reserve(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < bgra.size(); i += 4) {
        // Any alpha value below 0xFF fails, and the message gives the pixel's position. With a
        // width of 10, byte 128 is pixel 32, which is (2, 3).
        if (bgra[i + 3] != 0xFF) {
            const size_t at = i / 4;
            Fail(item, L"pixel (" + std::to_wstring(at % width) + L", " + std::to_wstring(at / width) +
                           L") is partly or wholly transparent; the installer draws no transparency (only pure white "
                           L"pixels of buttons are left out): save the picture without transparency");
        }
        picture.pixels.push_back(bgra[i] | bgra[i + 1] << 8 | static_cast<uint32_t>(bgra[i + 2]) << 16);
    }
    return picture;
}

Picture ReadBmp(const std::vector<unsigned char>& file, const std::wstring& item)
{
    // A BMP file has a 14-byte file header, whose pixel-data offset sits at byte 10, followed by
    // an info header of at least 40 bytes.
    if (file.size() < 14 + 40 || file[0] != 'B' || file[1] != 'M')
        Fail(item, L"not a BMP picture (" + FileFormatName(file) + L")");
    const uint32_t offset = Read32(file.data() + 10);
    if (offset >= file.size() || offset < 14 + 40)
        Fail(item, L"the BMP's pixel data offset lies outside the file");
    Picture picture;
    // The space between the file header and the pixel data holds the info header and the palette,
    // so infoSpace covers both.
    DecodeDib(file.data() + 14, offset - 14, file.data() + offset, file.data() + file.size(), &picture, item);
    return picture;
}

Picture ReadBitmapResource(const std::vector<unsigned char>& data, const std::wstring& item)
{
    if (data.size() < 40)
        Fail(item, L"the bitmap resource is cut short");
    // A resource has no file header, so the pixel data's offset is worked out here. For example, a
    // 40-byte header at 8 bits with a colour count of zero has its pixels at 40 + 256 * 4 = 1064.
    const uint32_t headerSize = Read32(data.data());
    const int bits = Read16(data.data() + 14);
    const uint32_t compression = Read32(data.data() + 16);
    uint32_t colours = Read32(data.data() + 32);
    if (bits <= 8 && colours == 0)
        colours = 1u << bits;
    // Above 8 bits there is no palette; only BI_BITFIELDS adds its three colour masks after the
    // header.
    if (bits > 8)
        colours = compression == BI_BITFIELDS ? 3 : 0;
    const size_t bitsAt = headerSize + static_cast<size_t>(colours) * 4;
    if (bitsAt > data.size())
        Fail(item, L"the bitmap resource is cut short");
    Picture picture;
    DecodeDib(data.data(), bitsAt, data.data() + bitsAt, data.data() + data.size(), &picture, item);
    return picture;
}

// The 4-bit forms are offered only for 16 colours or fewer, and the indexed forms only for 256 or
// fewer. The 24-bit form is always offered. Because Plain precedes RunLength at each depth and 4
// bits precede 8, ties go to the plain and lower-depth form.
std::vector<unsigned char> SmallestBitmapResource(const Picture& picture)
{
    const Indexed indexed = IndexColours(picture);
    std::vector<std::vector<unsigned char>> forms;
    if (!indexed.palette.empty()) {
        if (indexed.palette.size() <= 16) {
            forms.push_back(Plain(picture, indexed, 4));
            forms.push_back(RunLength(picture, indexed, 4));
        }
        forms.push_back(Plain(picture, indexed, 8));
        forms.push_back(RunLength(picture, indexed, 8));
    }
    forms.push_back(Plain(picture, indexed, 24));
    // The first of the smallest: plain forms win ties.
    return *std::min_element(forms.begin(), forms.end(),
                             [](const auto& a, const auto& b) { return a.size() < b.size(); });
}

std::vector<IconImage> ReadIcon(const std::vector<unsigned char>& file, const std::wstring& item)
{
    // The directory starts with a zero word and then a type of 1. Cursor files, which carry type
    // 2, fail here.
    if (file.size() < 6 || Read16(file.data()) != 0 || Read16(file.data() + 2) != 1)
        Fail(item, L"not an icon file");
    const int count = Read16(file.data() + 4);
    if (count == 0)
        Fail(item, L"the icon file holds no image");
    // Each image has a 16-byte directory entry after the 6-byte header.
    if (file.size() < 6 + 16u * count)
        Fail(item, L"the icon file's directory is cut short");
    std::vector<IconImage> images;
    for (int i = 0; i < count; ++i) {
        const unsigned char* entry = file.data() + 6 + 16 * i;
        // A width or height byte of 0 stands for 256.
        const int width = entry[0] ? entry[0] : 256;
        const int height = entry[1] ? entry[1] : 256;
        const uint32_t size = Read32(entry + 8);
        const uint32_t offset = Read32(entry + 12);
        const std::wstring which = item + L" image " + std::to_wstring(i + 1);
        if (width != height)
            Fail(which, std::to_wstring(width) + L" x " + std::to_wstring(height) + L" is not square");
        // Comparing size with file.size() - offset avoids overflow. Requiring at least 40 bytes
        // keeps the 8-byte PNG check and the 40-byte header read inside the data.
        if (offset > file.size() || size > file.size() - offset || size < 40)
            Fail(which, L"its data lies outside the file");
        IconImage image;
        image.size = width;
        image.data.assign(file.begin() + offset, file.begin() + offset + size);
        static const unsigned char png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
        if (memcmp(image.data.data(), png, sizeof png) == 0) {
            if (width != 256)
                Fail(which, L"a PNG image is only allowed at 256 x 256");
            image.bitsPerPixel = 32;
        } else {
            const unsigned char* dib = image.data.data();
            const int32_t w = static_cast<int32_t>(Read32(dib + 4));
            const int32_t h = static_cast<int32_t>(Read32(dib + 8));
            image.bitsPerPixel = Read16(dib + 14);
            // An icon DIB's height counts both the colour rows and the mask rows, so it is twice
            // the entry's height.
            if (Read32(dib) != 40 || w != width || h != 2 * height)
                Fail(which, L"the image inside is not " + std::to_wstring(width) + L" x " + std::to_wstring(height) +
                                L" as its entry says");
            const int b = image.bitsPerPixel;
            if (b != 1 && b != 4 && b != 8 && b != 24 && b != 32)
                Fail(which, std::to_wstring(b) + L" bits per pixel is not an icon colour depth");
            if (Read32(dib + 16) != BI_RGB)
                Fail(which, L"a compressed image; save the icon with plain images (or a PNG one at 256 x 256)");
            // The header, the palette, the colour pixels and the mask must all
            // lie within the bytes the entry gives the image.
            const uint32_t used = Read32(dib + 32);
            if (b <= 8 && used > (1u << b))
                Fail(which, L"the palette has more colours than " + std::to_wstring(b) + L" bits can index");
            // For example, 32 x 32 at 4 bits with a colour count of zero needs 40 + 16 * 4 + (16 +
            // 4) * 32 = 744 bytes.
            const size_t palette = b <= 8 ? (used ? used : 1u << b) : 0;
            const size_t colourRow = ((static_cast<size_t>(width) * b + 31) / 32) * 4;
            const size_t maskRow = ((static_cast<size_t>(width) + 31) / 32) * 4;
            const size_t needed = 40 + 4 * palette + (colourRow + maskRow) * height;
            if (needed > size)
                Fail(which, std::to_wstring(width) + L" x " + std::to_wstring(height) + L" at " + std::to_wstring(b) +
                                L" bits needs " + std::to_wstring(needed) + L" bytes (header, " +
                                std::to_wstring(palette) + L" palette colours, pixels and mask), but its entry gives " +
                                std::to_wstring(size) + L"; save the icon again with a tool that writes whole images");
        }
        images.push_back(std::move(image));
    }
    // Images of other sizes are kept, but a 16 and a 32 are both required.
    bool small = false, large = false;
    for (const IconImage& image : images) {
        small = small || image.size == 16;
        large = large || image.size == 32;
    }
    if (!small || !large)
        Fail(item, L"needs a 16 x 16 and a 32 x 32 image (the shell's small and large icons)");
    return images;
}

// Writes the group directory: a zero word, type 1 and the image count, then a 14-byte entry for
// each image. A size of 256 is stored as 0, as in the file's directory.
std::vector<unsigned char> IconGroupResource(const std::vector<IconImage>& images, int firstId)
{
    std::vector<unsigned char> out;
    Put16(out, 0);
    Put16(out, 1);
    Put16(out, static_cast<uint32_t>(images.size()));
    for (size_t i = 0; i < images.size(); ++i) {
        const IconImage& image = images[i];
        out.push_back(static_cast<unsigned char>(image.size == 256 ? 0 : image.size));
        out.push_back(static_cast<unsigned char>(image.size == 256 ? 0 : image.size));
        // The colour count is filled in only below 8 bits; for example, 4 bits gives 16.
        out.push_back(image.bitsPerPixel < 8 ? static_cast<unsigned char>(1 << image.bitsPerPixel) : 0);
        out.push_back(0);
        Put16(out, 1);
        Put16(out, image.bitsPerPixel);
        Put32(out, static_cast<uint32_t>(image.data.size()));
        // Entry i names the resource id firstId + i, so image i's data must be stored under that
        // id. For example, a firstId of 1 with three images gives the ids 1, 2 and 3.
        Put16(out, static_cast<uint32_t>(firstId + i));
    }
    return out;
}
