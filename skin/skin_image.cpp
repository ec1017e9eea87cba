#include "skin/skin_image.h"

// Constant (static) initialisation: the table is empty before any code of the
// program runs, so images made during other static initialisers find it so.
BitmapCacheTable BitmapCache = {};

HBITMAP (*SkinBitmapSource)(HINSTANCE instance, WORD id) = nullptr;

namespace {

constexpr COLORREF White = 0xFFFFFF;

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
    if (image.width <= 0 || image.height <= 0)
        return;
    for (int i = 0; i < image.width; ++i) {
        const int c = CentreOutColumn(image.width, i);
        for (int r = 0; r < image.height; ++r) {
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

} // namespace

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

    bitmap = SkinBitmapSource ? SkinBitmapSource(instance, static_cast<WORD>(id)) : nullptr;
    if (!bitmap)
        bitmap = LoadBitmapW(instance, MAKEINTRESOURCEW(id & 0xFFFF));
    memoryDc = CreateCompatibleDC(dc);
    if (bitmap) {
        SelectObject(memoryDc, bitmap);
        BITMAP info = {};
        GetObjectW(bitmap, sizeof info, &info);
        width = info.bmWidth;
        height = info.bmHeight;
    } else {
        width = static_cast<int32_t>(id & 0x3FF);
        height = static_cast<int32_t>((id >> 16) & 0x3FF);
        BITMAPINFOHEADER header = {};
        header.biSize = sizeof header;
        header.biWidth = width;
        header.biHeight = -height; // top-down
        header.biPlanes = 1;
        header.biBitCount = 24;
        header.biCompression = BI_RGB;
        bitmap = CreateDIBitmap(dc, &header, 0, nullptr, reinterpret_cast<const BITMAPINFO*>(&header),
                                DIB_RGB_COLORS);
        SelectObject(memoryDc, bitmap);
    }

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

void SkinImage::Tile(HDC dest, int left, int top, int right, int bottom)
{
    if (!memoryDc || width <= 0 || height <= 0)
        return;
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
    DrawCentreOut(*this, x + dx, y + dy, [dest](int px, int py, COLORREF colour) { SetPixelV(dest, px, py, colour); });
}

void SkinImage::DrawFromCentreOnWindow(HDC dest, int x, int y, int dx, int dy)
{
    DrawCentreOut(*this, x + dx, y + dy, [dest](int px, int py, COLORREF colour) { SetPixel(dest, px, py, colour); });
}

void SkinImage::CopyColumns(HDC dest, int first, int destX, int end, int destY)
{
    for (int c = first; c < end; ++c)
        for (int r = 0; r < height; ++r)
            SetPixelV(dest, destX + c - first, destY + r, memoryDc ? GetPixel(memoryDc, c, r) : 0);
}

void SkinImage::CopyColumnsSkipWhite(HDC dest, int first, int destX, int end, int destY)
{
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
    for (int c = first; c < end; ++c)
        for (int r = 0; r < height; ++r)
            SetPixelV(dest, destX + c - first, destY + r, memoryDc ? GetPixel(memoryDc, first + r, c - first) : 0);
}

void SkinImage::CopyBlock(HDC dest, int left, int top, int right, int bottom, int srcX, int srcY)
{
    for (int x = left; x < right; ++x)
        for (int y = top; y < bottom; ++y)
            SetPixelV(dest, x, y, memoryDc ? GetPixel(memoryDc, srcX + x - left, srcY + y - top) : 0);
}

void SkinImage::CopyBlockTransposed(HDC dest, int left, int top, int right, int bottom, int srcX, int srcY)
{
    for (int i = 0; i < right - left; ++i)
        for (int k = 0; k < bottom - top; ++k)
            SetPixelV(dest, left + k, top + i, memoryDc ? GetPixel(memoryDc, srcX + i, srcY + k) : 0);
}

void TextAt(HDC dc, int x, int y, const wchar_t* text)
{
    TextOutW(dc, x, y, text, lstrlenW(text));
}

BOOL BlitRect(HDC dest, HDC src, const RECT& r)
{
    return BitBlt(dest, r.left, r.top, r.right - r.left, r.bottom - r.top, src, r.left, r.top, SRCCOPY);
}
