#pragma once
// Shared pieces of the skin tests: a pixel canvas in memory, a real skinned
// window, and recorders of the GDI calls that the toolkit makes.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "iat_patch.h"
#include "skin/skin_control.h"
#include "skin/skin_image.h"
#include "skin/skin_surface.h"
#include "skin_test_ids.h"

namespace skin_test {

constexpr COLORREF Canary = 0x00123456;
constexpr COLORREF White = 0xFFFFFF;
constexpr COLORREF NearWhite = 0xFEFFFF;

inline HINSTANCE Instance() { return GetModuleHandleA(nullptr); }

// A DC of the screen, for images made outside a window: blank bitmaps take
// its colour format (a null DC would make them monochrome).
inline HDC ScreenDc()
{
    static HDC screen = GetDC(nullptr);
    return screen;
}

// A 32-bit top-down DIB section in a memory DC, pre-filled with the canary,
// whose pixels the test reads straight from memory.
class Canvas {
public:
    Canvas(int width, int height) : width_(width), height_(height)
    {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
        previous_ = SelectObject(dc_, bitmap_);
        Fill(Canary);
    }
    ~Canvas()
    {
        SelectObject(dc_, previous_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    HDC dc() const { return dc_; }
    int width() const { return width_; }
    int height() const { return height_; }

    void Fill(COLORREF colour)
    {
        GdiFlush();
        for (int i = 0; i < width_ * height_; ++i)
            bits_[i] = ToDib(colour);
    }
    COLORREF At(int x, int y) const
    {
        GdiFlush();
        const uint32_t p = bits_[y * width_ + x];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    // Copies a rectangle of another DC (a window's) to the same place here.
    void Grab(HDC source, const RECT& r) { BitBlt(dc_, r.left, r.top, r.right - r.left, r.bottom - r.top, source, r.left, r.top, SRCCOPY); }

private:
    static uint32_t ToDib(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

    int width_;
    int height_;
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ previous_;
    uint32_t* bits_ = nullptr;
};

// What the toolkit called while a Recorder was alive.
struct PixelWrite {
    int x;
    int y;
    COLORREF colour;
};
struct Blit {
    HDC dest;
    int x, y, cx, cy;
    HDC src;
    int srcX, srcY;
};
struct CallLog {
    std::vector<Blit> blits;
    std::vector<PixelWrite> setPixelV;
    std::vector<PixelWrite> setPixel;
    std::vector<HDC> gotDcs;
    std::vector<HDC> releasedDcs;
};

CallLog& Calls();

// Records BitBlt, SetPixelV, SetPixel, GetDC and ReleaseDC calls made through
// the program's import table (the toolkit's, and the test's own) while alive.
class Recorder {
public:
    Recorder();
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

private:
    tarn_test::IatPatch bitBlt_;
    tarn_test::IatPatch setPixelV_;
    tarn_test::IatPatch setPixel_;
    tarn_test::IatPatch getDc_;
    tarn_test::IatPatch releaseDc_;
};

// The one top-level test window (made once: destroying a window under Xvfb
// without a window manager takes seconds). Its procedure runs the skin's
// paint cycle for WM_PAINT when a surface is set.
HWND TestWindow(int width, int height);
void SetPaintingSurface(SkinSurface* surface);

// A skinned window with a fresh context and surface for each test.
class SkinWindowTest : public ::testing::Test {
protected:
    void SetUp() override { AttachWindow(200, 120); }
    void TearDown() override
    {
        SetPaintingSurface(nullptr);
        if (surface_) {
            surface_->Destroy();
            delete surface_;
            surface_ = nullptr;
        }
        DrainNotifications();
    }

    void AttachWindow(int width, int height, const RECT* statusRect = nullptr)
    {
        window_ = TestWindow(width, height);
        context_ = SkinContext();
        surface_ = new SkinSurface(context_, Instance());
        surface_->Attach(window_, BackgroundBitmapId, HandCursorId, statusRect);
        SetPaintingSurface(surface_);
    }

    // The window's client pixels in a canvas.
    void GrabWindow(Canvas& canvas, const RECT& r)
    {
        HDC dc = GetDC(window_);
        canvas.Grab(dc, r);
        ReleaseDC(window_, dc);
    }
    // The background's pixel at a window position (tiled from the origin).
    COLORREF BackgroundAt(int x, int y) const
    {
        return GetPixel(context_.background->memoryDc, x % context_.background->width,
                        y % context_.background->height);
    }

    // Routes a message the way the window's owner does.
    int Route(UINT message, int x, int y, WPARAM wParam = 0)
    {
        return surface_->RouteMouse(window_, message, wParam, MAKELPARAM(x, y));
    }

    // The commands posted with SkinNotify since the last call, in order.
    std::vector<WPARAM> TakeNotifications()
    {
        std::vector<WPARAM> commands;
        MSG msg;
        while (PeekMessageA(&msg, window_, SkinNotify, SkinNotify, PM_REMOVE)) {
            EXPECT_EQ(0, msg.lParam);
            commands.push_back(msg.wParam);
        }
        return commands;
    }
    void DrainNotifications() { TakeNotifications(); }

    HWND window_ = nullptr;
    SkinContext context_ = {};
    SkinSurface* surface_ = nullptr;
};

} // namespace skin_test
