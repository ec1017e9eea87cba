#include "skin/skin_image.h"

#include <new>

// Constant (static) initialisation: the table is empty before any code of the
// program runs, so images made during other static initialisers find it so.
BitmapCacheTable BitmapCache = {};

HBITMAP (*SkinBitmapSource)(HINSTANCE instance, WORD id) = nullptr;

namespace {

// 0 stands for 96, so that the program needs no initialised data.
int dpiSet;

constexpr COLORREF White = SkinWhite;
// Pixels of a 32-bit DIB are 0x00RRGGBB, so white reads the same.
constexpr uint32_t NearWhite = 0xFFFFFE;

// The column drawn at step i of a centre-outward pass over w columns:
// w/2, w/2 - 1, w/2 + 1, w/2 - 2, ...
int CentreOutColumn(int w, int i)
{
    return (i % 2 == 0) ? w / 2 + i / 2 : w / 2 - i / 2 - 1;
}

// The whole image with (left, top) as its corner, column by column from the
// centre outward, white left out; an image without a memory DC is black.
// `write` puts one pixel, so the back buffer and the window can use
// different calls.
template <typename WritePixel>
void DrawCentreOut(const SkinImage& image, int left, int top, WritePixel write)
{
    const int width = SkinScale(image.width);
    const int height = SkinScale(image.height);
    if (width <= 0 || height <= 0)
        return;
    for (int i = 0; i < width; ++i) {
        const int c = CentreOutColumn(width, i);
        for (int r = 0; r < height; ++r) {
            if (!image.memoryDc) {
                write(left + c, top + r, 0);
                continue;
            }
            const COLORREF colour = GetPixel(image.memoryDc, c, r);
            if (colour != White)
                write(left + c, top + r, colour);
        }
    }
}

// A bitmap resource by number: from the program's own source first (its
// packed pictures), else from the module's bitmaps.
HBITMAP LoadSkinBitmap(HINSTANCE instance, WORD id)
{
    HBITMAP bitmap = SkinBitmapSource ? SkinBitmapSource(instance, id) : nullptr;
    return bitmap ? bitmap : LoadBitmapW(instance, MAKEINTRESOURCEW(id));
}

void DibHeader(BITMAPINFO* info, int width, int height)
{
    *info = BITMAPINFO();
    info->bmiHeader.biSize = sizeof info->bmiHeader;
    info->bmiHeader.biWidth = width;
    info->bmiHeader.biHeight = -height; // top-down
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 32;
    info->bmiHeader.biCompression = BI_RGB;
}

// The picture of `bitmap` (width x height) at the device size for SkinDpi,
// from the twice-size picture where one fits. Takes `bitmap` over: returns
// it unchanged only when no memory is left for the resampling.
HBITMAP ScaledForDpi(HINSTANCE instance, HDC work, uint32_t id, HBITMAP bitmap, int width, int height)
{
    HBITMAP source = bitmap;
    int sw = width;
    int sh = height;
    if (SkinDpi() >= 192) {
        if (HBITMAP twice = LoadSkinBitmap(instance, static_cast<WORD>((id & 0xFFFF) + DoubleSizeBitmapOffset))) {
            BITMAP info = {};
            GetObjectW(twice, sizeof info, &info);
            // Any other size would not line up with the places given at 100 %.
            if (info.bmWidth == 2 * width && info.bmHeight == 2 * height) {
                source = twice;
                sw *= 2;
                sh *= 2;
            } else {
                DeleteObject(twice);
            }
        }
    }
    const int dw = SkinScale(width);
    const int dh = SkinScale(height);
    HBITMAP scaled = nullptr;
    uint32_t* pixels = new (std::nothrow) uint32_t[sw * sh];
    BITMAPINFO info;
    DibHeader(&info, sw, sh);
    if (pixels && GetDIBits(work, source, 0, sh, pixels, &info, DIB_RGB_COLORS) == sh) {
        void* bits = nullptr;
        DibHeader(&info, dw, dh);
        scaled = CreateDIBSection(work, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (scaled)
            ResamplePixels(pixels, sw, sh, static_cast<uint32_t*>(bits), dw, dh);
    }
    delete[] pixels;
    if (source != bitmap)
        DeleteObject(source);
    if (!scaled)
        return bitmap;
    DeleteObject(bitmap);
    return scaled;
}

// The bitmap of an id at the current SkinDpi, and its size at 100 %.
HBITMAP MakeBitmap(HINSTANCE instance, HDC dc, HDC work, uint32_t id, int32_t* width, int32_t* height)
{
    HBITMAP bitmap = LoadSkinBitmap(instance, static_cast<WORD>(id));
    if (bitmap) {
        BITMAP info = {};
        GetObjectW(bitmap, sizeof info, &info);
        *width = info.bmWidth;
        *height = info.bmHeight;
        return SkinDpi() == 96 ? bitmap : ScaledForDpi(instance, work, id, bitmap, *width, *height);
    }
    *width = static_cast<int32_t>(id & 0x3FF);
    *height = static_cast<int32_t>((id >> 16) & 0x3FF);
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof header;
    header.biWidth = SkinScale(*width);
    header.biHeight = -SkinScale(*height); // top-down
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    return CreateDIBitmap(dc, &header, 0, nullptr, reinterpret_cast<const BITMAPINFO*>(&header), DIB_RGB_COLORS);
}

} // namespace

int SkinDpi() { return dpiSet ? dpiSet : 96; }
void SetSkinDpi(int dpi) { dpiSet = dpi; }

int SkinScale(int value)
{
    const int dpi = SkinDpi();
    return value >= 0 ? (value * dpi + 48) / 96 : -((-value * dpi + 48) / 96);
}

int SkinUnscale(int value) { return value * 96 / SkinDpi(); }
int SkinUnscaleUp(int value) { return (value * 96 + SkinDpi() - 1) / SkinDpi(); }

RECT SkinScaleRect(const RECT& r) { return {SkinScale(r.left), SkinScale(r.top), SkinScale(r.right), SkinScale(r.bottom)}; }

namespace {

// Where the centre of device pixel i of n lies in a source of size m, in
// 1/256 pixels, within the source (exact to the 1/256 below: the product
// stays within 32 bits up to m = 2048 and n = 8190).
int SourcePosition(int i, int n, int m)
{
    const int at = static_cast<int>((2u * i + 1) * m * 128u / n) - 128;
    return at < 0 ? 0 : at > (m - 1) * 256 ? (m - 1) * 256 : at;
}

} // namespace

void ResamplePixels(const uint32_t* src, int sw, int sh, uint32_t* dst, int dw, int dh)
{
    const bool doubled = dw == 2 * sw && dh == 2 * sh;
    for (int y = 0; y < dh; ++y) {
        const int fy = SourcePosition(y, dh, sh);
        for (int x = 0; x < dw; ++x, ++dst) {
            if (doubled) {
                *dst = src[(y / 2) * sw + x / 2];
                continue;
            }
            const int fx = SourcePosition(x, dw, sw);
            const uint32_t* at = src + (fy >> 8) * sw + (fx >> 8);
            const int ax = fx & 0xFF;
            const int ay = fy & 0xFF;
            // On the last row or column there is no weight beyond it.
            const int right = ax != 0;
            const int below = ay != 0 ? sw : 0;
            uint32_t colour = White;
            if (at[(ax >= 128 ? right : 0) + (ay >= 128 ? below : 0)] != White) {
                uint32_t total = 0;
                uint32_t sum[3] = {0, 0, 0};
                for (int i = 0; i < 4; ++i) {
                    const uint32_t p = at[(i & 1 ? right : 0) + (i & 2 ? below : 0)];
                    if (p == White)
                        continue;
                    const uint32_t weight = (i & 1 ? ax : 256 - ax) * (i & 2 ? ay : 256 - ay);
                    total += weight;
                    for (int k = 0; k < 3; ++k)
                        sum[k] += weight * ((p >> (8 * k)) & 0xFF);
                }
                colour = 0;
                for (int k = 0; k < 3; ++k)
                    colour |= ((sum[k] + total / 2) / total) << (8 * k);
                if (colour == White)
                    colour = NearWhite;
            }
            *dst = colour;
        }
    }
}

SkinImage::SkinImage(HINSTANCE instance, HDC dc, uint32_t id)
    : width(0), height(0), memoryDc(nullptr), fresh(0), bitmap(nullptr)
{
    fresh = Load(instance, dc, id);
}

int SkinImage::Load(HINSTANCE instance, HDC dc, uint32_t id)
{
    for (int i = 0; i < BitmapCacheSize; ++i) {
        if (BitmapCache.count[i] > 0 && BitmapCache.id[i] == id) {
            width = BitmapCache.width[i];
            height = BitmapCache.height[i];
            memoryDc = BitmapCache.memoryDc[i];
            bitmap = BitmapCache.bitmap[i];
            ++BitmapCache.count[i];
            return 0;
        }
    }

    memoryDc = CreateCompatibleDC(dc);
    bitmap = MakeBitmap(instance, dc, memoryDc, id, &width, &height);
    SelectObject(memoryDc, bitmap);

    // A full table leaves the image unshared: it still draws, and its handles
    // live until the process ends.
    for (int i = 0; i < BitmapCacheSize; ++i) {
        if (BitmapCache.count[i] == 0) {
            BitmapCache.id[i] = id;
            BitmapCache.count[i] = 1;
            BitmapCache.memoryDc[i] = memoryDc;
            BitmapCache.bitmap[i] = bitmap;
            BitmapCache.width[i] = width;
            BitmapCache.height[i] = height;
            break;
        }
    }
    return 1;
}

void SkinImage::Release()
{
    for (int i = 0; i < BitmapCacheSize; ++i) {
        if (BitmapCache.count[i] > 0 && BitmapCache.memoryDc[i] == memoryDc) {
            if (--BitmapCache.count[i] == 0) {
                // The DC goes first, so the bitmap is no longer selected when deleted.
                DeleteDC(BitmapCache.memoryDc[i]);
                DeleteObject(BitmapCache.bitmap[i]);
                BitmapCache.id[i] = 0;
            }
            return;
        }
    }
}

void SkinImage::RescaleShared(HINSTANCE instance)
{
    HDC screen = GetDC(nullptr);
    for (int i = 0; i < BitmapCacheSize; ++i) {
        if (BitmapCache.count[i] <= 0)
            continue;
        int32_t width = 0;
        int32_t height = 0;
        HBITMAP remade = MakeBitmap(instance, screen, BitmapCache.memoryDc[i], BitmapCache.id[i], &width, &height);
        if (!remade)
            continue;
        DeleteObject(SelectObject(BitmapCache.memoryDc[i], remade));
        BitmapCache.bitmap[i] = remade;
    }
    ReleaseDC(nullptr, screen);
}

void SkinImage::Tile(HDC dest, int left, int top, int right, int bottom)
{
    const int width = SkinScale(this->width);
    const int height = SkinScale(this->height);
    if (!memoryDc || width <= 0 || height <= 0)
        return;
    left = SkinScale(left);
    top = SkinScale(top);
    right = SkinScale(right);
    bottom = SkinScale(bottom);
    for (int j = 0; height * j <= bottom; ++j) {
        const int tileTop = height * j;
        const int y0 = tileTop > top ? tileTop : top;
        const int y1 = tileTop + height < bottom ? tileTop + height : bottom;
        for (int i = 0; width * i <= right; ++i) {
            const int tileLeft = width * i;
            const int x0 = tileLeft > left ? tileLeft : left;
            const int x1 = tileLeft + width < right ? tileLeft + width : right;
            if (x1 > x0 && y1 > y0)
                BitBlt(dest, x0, y0, x1 - x0, y1 - y0, memoryDc, x0 - tileLeft, y0 - tileTop, SRCCOPY);
        }
    }
}

void SkinImage::DrawFromCentre(HDC dest, int x, int y, int dx, int dy)
{
    DrawCentreOut(*this, SkinScale(x + dx), SkinScale(y + dy),
                  [dest](int px, int py, COLORREF colour) { SetPixelV(dest, px, py, colour); });
}

void SkinImage::DrawFromCentreOnWindow(HDC dest, int x, int y, int dx, int dy)
{
    DrawCentreOut(*this, SkinScale(x + dx), SkinScale(y + dy),
                  [dest](int px, int py, COLORREF colour) { SetPixel(dest, px, py, colour); });
}

// The copies below work on device pixels: columns, rows and positions at
// 100 % are mapped first, so that a frame of a resampled strip is copied
// whole.

void SkinImage::CopyColumns(HDC dest, int first, int destX, int end, int destY)
{
    const int height = SkinScale(this->height);
    first = SkinScale(first);
    end = SkinScale(end);
    destX = SkinScale(destX);
    destY = SkinScale(destY);
    for (int c = first; c < end; ++c)
        for (int r = 0; r < height; ++r)
            SetPixelV(dest, destX + c - first, destY + r, memoryDc ? GetPixel(memoryDc, c, r) : 0);
}

void SkinImage::CopyColumnsSkipWhite(HDC dest, int first, int destX, int end, int destY)
{
    const int height = SkinScale(this->height);
    first = SkinScale(first);
    end = SkinScale(end);
    destX = SkinScale(destX);
    destY = SkinScale(destY);
    for (int c = first; c < end; ++c) {
        for (int r = 0; r < height; ++r) {
            if (!memoryDc) {
                SetPixelV(dest, destX + c - first, destY + r, 0);
                continue;
            }
            const COLORREF colour = GetPixel(memoryDc, c, r);
            if (colour != White)
                SetPixelV(dest, destX + c - first, destY + r, colour);
        }
    }
}

void SkinImage::CopyColumnsTransposed(HDC dest, int first, int destX, int end, int destY)
{
    const int height = SkinScale(this->height);
    first = SkinScale(first);
    end = SkinScale(end);
    destX = SkinScale(destX);
    destY = SkinScale(destY);
    for (int c = first; c < end; ++c)
        for (int r = 0; r < height; ++r)
            SetPixelV(dest, destX + c - first, destY + r, memoryDc ? GetPixel(memoryDc, first + r, c - first) : 0);
}

void SkinImage::CopyBlock(HDC dest, int left, int top, int right, int bottom, int srcX, int srcY)
{
    left = SkinScale(left);
    top = SkinScale(top);
    right = SkinScale(right);
    bottom = SkinScale(bottom);
    srcX = SkinScale(srcX);
    srcY = SkinScale(srcY);
    for (int x = left; x < right; ++x)
        for (int y = top; y < bottom; ++y)
            SetPixelV(dest, x, y, memoryDc ? GetPixel(memoryDc, srcX + x - left, srcY + y - top) : 0);
}

void SkinImage::CopyBlockTransposed(HDC dest, int left, int top, int right, int bottom, int srcX, int srcY)
{
    left = SkinScale(left);
    top = SkinScale(top);
    right = SkinScale(right);
    bottom = SkinScale(bottom);
    srcX = SkinScale(srcX);
    srcY = SkinScale(srcY);
    for (int i = 0; i < right - left; ++i)
        for (int k = 0; k < bottom - top; ++k)
            SetPixelV(dest, left + k, top + i, memoryDc ? GetPixel(memoryDc, srcX + i, srcY + k) : 0);
}

void TextAt(HDC dc, int x, int y, const wchar_t* text)
{
    TextOutW(dc, SkinScale(x), SkinScale(y), text, lstrlenW(text));
}

BOOL BlitRect(HDC dest, HDC src, const RECT& r)
{
    const RECT d = SkinScaleRect(r);
    return BitBlt(dest, d.left, d.top, d.right - d.left, d.bottom - d.top, src, d.left, d.top, SRCCOPY);
}
