#include "tools/packer/artwork.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "tools/packer/pack_failure.h"

namespace {

uint32_t Read32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t Read16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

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
    if (headerSize != 40 && headerSize != 108 && headerSize != 124)
        Fail(item, L"unknown bitmap header (" + std::to_wstring(headerSize) +
                       L" bytes); save it as a Windows BMP");
    const int32_t width = static_cast<int32_t>(Read32(info + 4));
    const int32_t rawHeight = static_cast<int32_t>(Read32(info + 8));
    const int bits_ = Read16(info + 14);
    const uint32_t compression = Read32(info + 16);
    uint32_t colours = Read32(info + 32);
    if (width <= 0 || rawHeight == 0 || width > 4096 || rawHeight > 4096 || rawHeight < -4096)
        Fail(item, L"picture size " + std::to_wstring(width) + L" x " + std::to_wstring(rawHeight) +
                       L" is not a valid size");
    const bool topDown = rawHeight < 0;
    const int height = topDown ? -rawHeight : rawHeight;
    const bool rle = compression == BI_RLE8 || compression == BI_RLE4;
    if (!(compression == BI_RGB && (bits_ == 4 || bits_ == 8 || bits_ == 24)) &&
        !(compression == BI_RLE8 && bits_ == 8) && !(compression == BI_RLE4 && bits_ == 4)) {
        if (bits_ == 1)
            Fail(item, L"1 bit per pixel: the installer would draw it in black and white; use 4, 8 or 24 bits");
        Fail(item, std::to_wstring(bits_) + L" bits per pixel" + (compression == BI_RGB ? L"" : L" with this compression") +
                       L": the installer's artwork takes 4 or 8 bits (plain or run-length encoded) or 24 bits");
    }
    if (rle && topDown)
        Fail(item, L"a run-length encoded picture must be stored bottom-up");
    std::vector<uint32_t> palette;
    if (bits_ <= 8) {
        const uint32_t full = 1u << bits_;
        if (colours == 0)
            colours = full;
        if (colours > full)
            Fail(item, L"the palette has more colours than the bits can index");
        const unsigned char* p = info + headerSize;
        if (static_cast<size_t>(headerSize) + colours * 4 > infoSpace)
            Fail(item, L"the palette is cut short");
        for (uint32_t i = 0; i < colours; ++i)
            palette.push_back(p[4 * i] | p[4 * i + 1] << 8 | static_cast<uint32_t>(p[4 * i + 2]) << 16);
    }
    picture->width = width;
    picture->height = height;
    picture->bitsPerPixel = bits_;
    picture->pixels.assign(static_cast<size_t>(width) * height, 0);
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
        const size_t stride = ((static_cast<size_t>(width) * bits_ + 31) / 32) * 4;
        if (static_cast<size_t>(end - bits) < stride * height)
            Fail(item, L"the pixel data is cut short");
        for (int r = 0; r < height; ++r) {
            const unsigned char* row = bits + stride * r;
            for (int x = 0; x < width; ++x) {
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
    int x = 0, r = 0;
    const unsigned char* p = bits;
    auto need = [&](size_t n) {
        if (static_cast<size_t>(end - p) < n)
            Fail(item, L"the run-length data is cut short");
    };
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
        if (count > 0) {
            for (unsigned i = 0; i < count; ++i)
                put(bits_ == 8 ? value : (i % 2 ? value & 0x0F : value >> 4));
            continue;
        }
        if (value == 0) { // end of line
            x = 0;
            ++r;
            continue;
        }
        if (value == 1) // end of picture
            break;
        if (value == 2)
            Fail(item, L"run-length jumps leave pixels out; store every pixel");
        const size_t bytes = bits_ == 8 ? value : (value + 1) / 2;
        need((bytes + 1) & ~size_t(1));
        for (unsigned i = 0; i < value; ++i)
            put(bits_ == 8 ? p[i] : (i % 2 ? p[i / 2] & 0x0F : p[i / 2] >> 4));
        p += (bytes + 1) & ~size_t(1);
    }
    if (std::find(given.begin(), given.end(), false) != given.end())
        Fail(item, L"the run-length data leaves pixels out; store every pixel");
}

struct Indexed {
    std::vector<uint32_t> palette;
    std::vector<unsigned char> index; // per pixel, top row first
};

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
    for (int r = picture.height - 1; r >= 0; --r) {
        const unsigned char* row = indexed.index.data() + static_cast<size_t>(r) * w;
        int x = 0;
        auto runAt = [&](int at) {
            int n = 1;
            while (at + n < w && n < 255 && row[at + n] == row[at])
                ++n;
            return n;
        };
        while (x < w) {
            int run = runAt(x);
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
            while (x + n < w && n < 255 && !(runAt(x + n) >= 3 && n >= 3))
                ++n;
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
            data.resize(start + ((bytes + 1) & ~size_t(1)), 0);
            for (int i = 0; i < n; ++i) {
                if (bits == 8)
                    data[start + i] = row[x + i];
                else
                    data[start + i / 2] |= static_cast<unsigned char>(i % 2 ? row[x + i] : row[x + i] << 4);
            }
            x += n;
        }
        data.push_back(0);
        data.push_back(r == 0 ? 1 : 0); // end of line, or of the picture after the top row
    }
    std::vector<unsigned char> out = Header(picture, bits, bits == 8 ? BI_RLE8 : BI_RLE4,
                                            static_cast<uint32_t>(data.size()), indexed.palette);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

} // namespace

Picture ReadBmp(const std::vector<unsigned char>& file, const std::wstring& item)
{
    if (file.size() < 14 + 40 || file[0] != 'B' || file[1] != 'M')
        Fail(item, L"not a BMP picture");
    const uint32_t offset = Read32(file.data() + 10);
    if (offset >= file.size() || offset < 14 + 40)
        Fail(item, L"the BMP's pixel data offset lies outside the file");
    Picture picture;
    DecodeDib(file.data() + 14, offset - 14, file.data() + offset, file.data() + file.size(), &picture, item);
    return picture;
}

Picture ReadBitmapResource(const std::vector<unsigned char>& data, const std::wstring& item)
{
    if (data.size() < 40)
        Fail(item, L"the bitmap resource is cut short");
    const uint32_t headerSize = Read32(data.data());
    const int bits = Read16(data.data() + 14);
    const uint32_t compression = Read32(data.data() + 16);
    uint32_t colours = Read32(data.data() + 32);
    if (bits <= 8 && colours == 0)
        colours = 1u << bits;
    if (bits > 8)
        colours = compression == BI_BITFIELDS ? 3 : 0;
    const size_t bitsAt = headerSize + static_cast<size_t>(colours) * 4;
    if (bitsAt > data.size())
        Fail(item, L"the bitmap resource is cut short");
    Picture picture;
    DecodeDib(data.data(), bitsAt, data.data() + bitsAt, data.data() + data.size(), &picture, item);
    return picture;
}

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
    if (file.size() < 6 || Read16(file.data()) != 0 || Read16(file.data() + 2) != 1)
        Fail(item, L"not an icon file");
    const int count = Read16(file.data() + 4);
    if (count == 0)
        Fail(item, L"the icon file holds no image");
    if (file.size() < 6 + 16u * count)
        Fail(item, L"the icon file's directory is cut short");
    std::vector<IconImage> images;
    for (int i = 0; i < count; ++i) {
        const unsigned char* entry = file.data() + 6 + 16 * i;
        const int width = entry[0] ? entry[0] : 256;
        const int height = entry[1] ? entry[1] : 256;
        const uint32_t size = Read32(entry + 8);
        const uint32_t offset = Read32(entry + 12);
        const std::wstring which = item + L" image " + std::to_wstring(i + 1);
        if (width != height)
            Fail(which, std::to_wstring(width) + L" x " + std::to_wstring(height) + L" is not square");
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
            if (Read32(dib) != 40 || w != width || h != 2 * height)
                Fail(which, L"the image inside is not " + std::to_wstring(width) + L" x " + std::to_wstring(height) +
                                L" as its entry says");
            const int b = image.bitsPerPixel;
            if (b != 1 && b != 4 && b != 8 && b != 24 && b != 32)
                Fail(which, std::to_wstring(b) + L" bits per pixel is not an icon colour depth");
        }
        images.push_back(std::move(image));
    }
    bool small = false, large = false;
    for (const IconImage& image : images) {
        small = small || image.size == 16;
        large = large || image.size == 32;
    }
    if (!small || !large)
        Fail(item, L"needs a 16 x 16 and a 32 x 32 image (the shell's small and large icons)");
    return images;
}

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
        out.push_back(image.bitsPerPixel < 8 ? static_cast<unsigned char>(1 << image.bitsPerPixel) : 0);
        out.push_back(0);
        Put16(out, 1);
        Put16(out, image.bitsPerPixel);
        Put32(out, static_cast<uint32_t>(image.data.size()));
        Put16(out, static_cast<uint32_t>(firstId + i));
    }
    return out;
}
