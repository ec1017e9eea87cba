/*
 * Captures calls to BitBlt, SetPixelV, SetPixel, GetDC and ReleaseDC by redirecting the program's
 * import entries to hooks. Each hook appends its arguments to one shared CallLog and forwards the
 * call to the real function. A Recorder installs the five patches and publishes them through
 * file-scope pointers, which the hooks read to find the real functions, so a Recorder must exist
 * before any hook runs. The file also keeps a single reused test window whose procedure runs a
 * surface's paint cycle.
 */
#include "skin_fixture.h"

namespace skin_test {

namespace {

// Shared by every Recorder and returned by Calls(). Each Recorder constructor resets it, so it
// holds only the calls made since the latest Recorder was built.
CallLog log;
// Set by the Recorder constructor. Each hook dereferences its pointer to reach the unpatched
// function.
tarn_test::IatPatch* bitBltPatch = nullptr;
tarn_test::IatPatch* setPixelVPatch = nullptr;
tarn_test::IatPatch* setPixelPatch = nullptr;
tarn_test::IatPatch* getDcPatch = nullptr;
tarn_test::IatPatch* releaseDcPatch = nullptr;

BOOL WINAPI RecordBitBlt(HDC dest, int x, int y, int cx, int cy, HDC src, int srcX, int srcY, DWORD rop)
{
    // The raster operation is forwarded but not logged.
    log.blits.push_back({dest, x, y, cx, cy, src, srcX, srcY});
    return bitBltPatch->original<decltype(&BitBlt)>()(dest, x, y, cx, cy, src, srcX, srcY, rop);
}
BOOL WINAPI RecordSetPixelV(HDC dc, int x, int y, COLORREF colour)
{
    log.setPixelV.push_back({x, y, colour});
    return setPixelVPatch->original<decltype(&SetPixelV)>()(dc, x, y, colour);
}
COLORREF WINAPI RecordSetPixel(HDC dc, int x, int y, COLORREF colour)
{
    log.setPixel.push_back({x, y, colour});
    return setPixelPatch->original<decltype(&SetPixel)>()(dc, x, y, colour);
}
HDC WINAPI RecordGetDC(HWND window)
{
    // Logged after the call, because the handle is the result.
    HDC dc = getDcPatch->original<decltype(&GetDC)>()(window);
    log.gotDcs.push_back(dc);
    return dc;
}
int WINAPI RecordReleaseDC(HWND window, HDC dc)
{
    log.releasedDcs.push_back(dc);
    return releaseDcPatch->original<decltype(&ReleaseDC)>()(window, dc);
}

SkinSurface* paintingSurface = nullptr;

LRESULT CALLBACK TestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The paint cycle runs in the order Start, PaintAll, Finish. Without a surface, the message
    // goes to DefWindowProcA.
    if (message == WM_PAINT && paintingSurface) {
        paintingSurface->StartPaint();
        paintingSurface->PaintAll();
        paintingSurface->FinishPaint();
        return 0;
    }
    // Reporting the background as erased stops default erasing from overwriting pixels that the
    // skin paints.
    if (message == WM_ERASEBKGND)
        return 1;
    return DefWindowProcA(window, message, wParam, lParam);
}

} // namespace

CallLog& Calls() { return log; }

Recorder::Recorder()
    : bitBlt_("gdi32.dll", "BitBlt", reinterpret_cast<const void*>(&RecordBitBlt)),
      setPixelV_("gdi32.dll", "SetPixelV", reinterpret_cast<const void*>(&RecordSetPixelV)),
      setPixel_("gdi32.dll", "SetPixel", reinterpret_cast<const void*>(&RecordSetPixel)),
      getDc_("user32.dll", "GetDC", reinterpret_cast<const void*>(&RecordGetDC)),
      releaseDc_("user32.dll", "ReleaseDC", reinterpret_cast<const void*>(&RecordReleaseDC))
{
    EXPECT_TRUE(bitBlt_.installed() && setPixelV_.installed() && setPixel_.installed() && getDc_.installed() &&
                releaseDc_.installed())
        << "an import of the test program was not found";
    bitBltPatch = &bitBlt_;
    setPixelVPatch = &setPixelV_;
    setPixelPatch = &setPixel_;
    getDcPatch = &getDc_;
    releaseDcPatch = &releaseDc_;
    // Starts each Recorder with an empty log.
    log = CallLog();
}

Recorder::~Recorder() = default;

HWND TestWindow(int width, int height)
{
    // Created on the first call only; later calls just resize and raise the window.
    static HWND window = nullptr;
    if (!window) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = TestWindowProc;
        wc.hInstance = Instance();
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.lpszClassName = "SkinTestWindow";
        RegisterClassA(&wc);
        window = CreateWindowExA(0, "SkinTestWindow", "skin test", WS_POPUP | WS_VISIBLE, 40, 40, width, height,
                                 nullptr, nullptr, Instance(), nullptr);
    }
    SetWindowPos(window, HWND_TOP, 40, 40, width, height, SWP_SHOWWINDOW);
    // Clears any update region left by the resize, so no WM_PAINT is already pending when a test
    // begins.
    ValidateRect(window, nullptr);
    return window;
}

void SetPaintingSurface(SkinSurface* surface) { paintingSurface = surface; }

} // namespace skin_test
