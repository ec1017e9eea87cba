#pragma once
// Shared skin bitmaps and the pixel copies that the surface and the controls
// draw with. Every picture of the skin is a SkinImage: a bitmap selected into
// a memory DC of its own. Images made from the same id share one bitmap and
// one memory DC through the BitmapCache, counted by reference.
#include <windows.h>

#include <cstdint>

// Number of bitmaps that can be shared at the same time.
constexpr int BitmapCacheSize = 50;

// Dots per inch the skin draws at; 96 (100 %) until set. Everything the
// toolkit is given and keeps (positions, rectangles, image sizes, mouse
// positions once routed) is in pixels at 100 %; the drawing functions below
// map them to the device. Set before the first image is made;
// SkinSurface::Rescale follows a later change.
int SkinDpi();
void SetSkinDpi(int dpi);

// A position or length at 100 % in device pixels, rounded to the nearest.
int SkinScale(int value);
// A device position (not negative) at 100 %, rounded down, or up.
int SkinUnscale(int value);
int SkinUnscaleUp(int value);
RECT SkinScaleRect(const RECT& r);

// A bitmap may come with a picture of exactly twice its size, drawn from at
// 200 % and above: bitmap n + DoubleSizeBitmapOffset.
constexpr int DoubleSizeBitmapOffset = 1000;

// The process-wide table of shared bitmaps, in parallel arrays. An entry is in
// use exactly when its count is above 0; a free entry has id 0. An entry owns
// its memory DC and bitmap and deletes them when its count falls to 0.
struct BitmapCacheTable {
    uint32_t id[BitmapCacheSize];      // the full 32-bit image id
    int32_t count[BitmapCacheSize];    // images sharing the entry; 0 = free
    int32_t width[BitmapCacheSize];
    int32_t height[BitmapCacheSize];
    HDC memoryDc[BitmapCacheSize];     // the bitmap is selected into it
    HBITMAP bitmap[BitmapCacheSize];
};
extern BitmapCacheTable BitmapCache;

// A bitmap in a memory DC, with its size. The image holds one share of its
// cache entry but not the handles: its owner creates it on the heap, and at
// the end calls Release and deletes it.
//
// Ids: the low 16 bits name a bitmap resource; the whole 32 bits are the
// cache key. When no such resource exists, the id describes a blank bitmap:
// width = id & 0x3FF, height = (id >> 16) & 0x3FF.
//
// Away from 100 % the bitmap holds the picture at the device size,
// SkinScale(width) x SkinScale(height): every pixel doubled at exactly
// twice the size, smoothly resampled otherwise (from the twice-size picture
// at 200 % and above, when there is one). width and height stay the sizes at
// 100 %.
class SkinImage {
public:
    SkinImage(HINSTANCE instance, HDC dc, uint32_t id);
    SkinImage(const SkinImage&) = delete;
    SkinImage& operator=(const SkinImage&) = delete;

    // Shares the cache entry of the id (returns 0) or makes a new bitmap and
    // memory DC compatible with dc and registers them (returns 1).
    int Load(HINSTANCE instance, HDC dc, uint32_t id);
    // Gives the image's share back; the last share deletes the DC and bitmap.
    void Release();
    // Makes every shared bitmap again at the current SkinDpi, after it
    // changed; each stays in its memory DC, so the images keep working.
    // (An unshared image, made while the table was full, keeps its size.)
    static void RescaleShared(HINSTANCE instance);

    // Repeats the image over (left, top, right, bottom) of dest on a grid
    // anchored at dest's origin, one BitBlt per tile; right and bottom are
    // exclusive. Restoring part of the background later gives exactly the
    // pixels that a full paint drew there.
    void Tile(HDC dest, int left, int top, int right, int bottom);

    // Pixel-by-pixel copies for small images (GetPixel from the image, then
    // SetPixelV, or SetPixel for the window variant). White (0xFFFFFF) is the
    // skin's transparent colour where a copy says it skips white. An image
    // without a memory DC writes black over the whole block.

    // Whole image to (x + dx, y + dy), columns from the centre outward,
    // white left out.
    void DrawFromCentre(HDC dest, int x, int y, int dx, int dy);
    // As DrawFromCentre, straight onto a window DC with SetPixel.
    void DrawFromCentreOnWindow(HDC dest, int x, int y, int dx, int dy);
    // Columns first .. end-1, all rows, to (destX, destY).
    void CopyColumns(HDC dest, int first, int destX, int end, int destY);
    // As CopyColumns, white left out.
    void CopyColumnsSkipWhite(HDC dest, int first, int destX, int end, int destY);
    // The block at (first, 0), H wide and end-first tall, transposed, to (destX, destY).
    void CopyColumnsTransposed(HDC dest, int first, int destX, int end, int destY);
    // Fills (left, top, right, bottom) of dest from the image at (srcX, srcY).
    void CopyBlock(HDC dest, int left, int top, int right, int bottom, int srcX, int srcY);
    // As CopyBlock with rows and columns exchanged: (left + k, top + i) <- (srcX + i, srcY + k).
    void CopyBlockTransposed(HDC dest, int left, int top, int right, int bottom, int srcX, int srcY);

    int32_t width;
    int32_t height;
    HDC memoryDc;     // the shared memory DC; also the image's identity on Release
    int32_t fresh;    // the result of Load at construction
    HBITMAP bitmap;   // the shared bitmap as loaded (RescaleShared replaces it in the cache only)
};

// Asked first for the bitmap of a resource number: a program that keeps its
// pictures in another form (packed) makes them into bitmaps here, as
// LoadBitmapW would from a bitmap resource. A null result, or no source set,
// falls back to the module's bitmap resources.
extern HBITMAP (*SkinBitmapSource)(HINSTANCE instance, WORD id);

// The whole zero-terminated text at (x, y) in the DC's font, colour and mode.
void TextAt(HDC dc, int x, int y, const wchar_t* text);
// Copies rectangle r from src to the same place in dest; the BitBlt result.
BOOL BlitRect(HDC dest, HDC src, const RECT& r);

// The skin's transparent colour.
constexpr COLORREF SkinWhite = 0xFFFFFF;
// Resamples sw x sh pixels (0x00RRGGBB) to dw x dh: each pixel doubled at
// exactly twice the size, bilinear otherwise. White is never blended: where
// the nearest source pixel is white the result is white, white neighbours
// give no colour to the others, and a blend that comes out white is made
// 0xFFFFFE, so that transparency keeps its outline.
void ResamplePixels(const uint32_t* src, int sw, int sh, uint32_t* dst, int dw, int dh);
