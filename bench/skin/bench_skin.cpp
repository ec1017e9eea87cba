// Paints a 500 x 292 skinned window with the installer's controls many times
// and prints the time per paint and the GDI calls of one paint, at 100 % and
// again at 150 % and 200 % display scaling, and the time the resampling of
// a background of that size takes. The paint
// cycle's fixed 50 ms wait is patched out of the program's import table, so
// the figures are the drawing's own. The skin library is linked statically:
// its calls to gdi32 and user32 go through this program's import table, where
// counting wrappers sit.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "skin/skin_control.h"
#include "skin/skin_link.h"
#include "skin/skin_selector.h"
#include "skin/skin_surface.h"
#include "tests/support/iat_patch.h"

namespace {

// The window size at 100 % in logical pixels. At other scalings SkinScale maps it to the device
// size that Measure prints.
constexpr int Width = 500;
constexpr int Height = 292;

// Ids without a resource in this program: blank bitmaps of the encoded size,
// painted below. Bit 26 keeps two same-sized faces in separate cache entries.
constexpr uint32_t BlankId(int width, int height, uint32_t variant = 0)
{
    // Width takes the low 16 bits, height starts at bit 16, and variant at bit 26, so heights must
    // stay below 1024 to keep clear of the variant. For example, 60 x 19 gives (19 << 16) | 60 =
    // 0x13003C.
    return (variant << 26) | (static_cast<uint32_t>(height) << 16) | static_cast<uint32_t>(width);
}
constexpr uint32_t BackgroundId = BlankId(Width, Height);
constexpr uint32_t ExitId = BlankId(58, 19);
constexpr uint32_t BeginId = BlankId(60, 19);
constexpr uint32_t FinishId = BlankId(60, 19, 1);
constexpr uint32_t CornerId = BlankId(40, 40);
constexpr uint32_t StripId = BlankId(52, 13);

// --- call counting -------------------------------------------------------

enum Counter { cBitBlt, cGetPixel, cSetPixelV, cSetPixel, cSelectObject, cSetBkMode, cSetTextColor, cTextOutW,
               // CounterCount sizes counts, patches and counterNames. The enumerators must keep
               // the same order as counterNames and the table in InstallCounters.
               cGetTextExtentPoint32W, cGetDC, cReleaseDC, cBeginPaint, cEndPaint, CounterCount };
const char* const counterNames[CounterCount] = {
    "BitBlt", "GetPixel", "SetPixelV", "SetPixel", "SelectObject", "SetBkMode", "SetTextColor", "TextOutW",
    "GetTextExtentPoint32W", "GetDC (user32)", "ReleaseDC (user32)", "BeginPaint (user32)", "EndPaint (user32)"};
// Every wrapper increments these counts. Measure zeroes them right before the one paint whose
// calls it prints.
long counts[CounterCount];
tarn_test::IatPatch* patches[CounterCount];

// The macro increments the counter, then takes the original import address kept by that counter's
// patch, cast to the real function's pointer type. Each wrapper therefore passes its arguments on
// unchanged. patches[counter] must exist before its wrapper can run.
#define FORWARD(counter, fn) (++counts[counter], patches[counter]->original<decltype(&fn)>())

BOOL WINAPI CountBitBlt(HDC a, int b, int c, int d, int e, HDC f, int g, int h, DWORD i)
{
    return FORWARD(cBitBlt, BitBlt)(a, b, c, d, e, f, g, h, i);
}
COLORREF WINAPI CountGetPixel(HDC a, int b, int c) { return FORWARD(cGetPixel, GetPixel)(a, b, c); }
BOOL WINAPI CountSetPixelV(HDC a, int b, int c, COLORREF d) { return FORWARD(cSetPixelV, SetPixelV)(a, b, c, d); }
COLORREF WINAPI CountSetPixel(HDC a, int b, int c, COLORREF d) { return FORWARD(cSetPixel, SetPixel)(a, b, c, d); }
HGDIOBJ WINAPI CountSelectObject(HDC a, HGDIOBJ b) { return FORWARD(cSelectObject, SelectObject)(a, b); }
int WINAPI CountSetBkMode(HDC a, int b) { return FORWARD(cSetBkMode, SetBkMode)(a, b); }
COLORREF WINAPI CountSetTextColor(HDC a, COLORREF b) { return FORWARD(cSetTextColor, SetTextColor)(a, b); }
BOOL WINAPI CountTextOutW(HDC a, int b, int c, LPCWSTR d, int e) { return FORWARD(cTextOutW, TextOutW)(a, b, c, d, e); }
BOOL WINAPI CountGetTextExtentPoint32W(HDC a, LPCWSTR b, int c, LPSIZE d)
{
    return FORWARD(cGetTextExtentPoint32W, GetTextExtentPoint32W)(a, b, c, d);
}
HDC WINAPI CountGetDC(HWND a) { return FORWARD(cGetDC, GetDC)(a); }
int WINAPI CountReleaseDC(HWND a, HDC b) { return FORWARD(cReleaseDC, ReleaseDC)(a, b); }
HDC WINAPI CountBeginPaint(HWND a, LPPAINTSTRUCT b) { return FORWARD(cBeginPaint, BeginPaint)(a, b); }
BOOL WINAPI CountEndPaint(HWND a, const PAINTSTRUCT* b) { return FORWARD(cEndPaint, EndPaint)(a, b); }

long sleeps;
// This replaces Sleep, so the paint cycle's wait costs nothing. Each skipped wait is counted so
// Measure can report it.
void WINAPI SkipSleep(DWORD) { ++sleeps; }

void InstallCounters()
{
    static const struct {
        const char* dll;
        const char* name;
        const void* wrapper;
    } table[CounterCount] = {
        {"gdi32.dll", "BitBlt", reinterpret_cast<const void*>(&CountBitBlt)},
        {"gdi32.dll", "GetPixel", reinterpret_cast<const void*>(&CountGetPixel)},
        {"gdi32.dll", "SetPixelV", reinterpret_cast<const void*>(&CountSetPixelV)},
        {"gdi32.dll", "SetPixel", reinterpret_cast<const void*>(&CountSetPixel)},
        {"gdi32.dll", "SelectObject", reinterpret_cast<const void*>(&CountSelectObject)},
        {"gdi32.dll", "SetBkMode", reinterpret_cast<const void*>(&CountSetBkMode)},
        {"gdi32.dll", "SetTextColor", reinterpret_cast<const void*>(&CountSetTextColor)},
        {"gdi32.dll", "TextOutW", reinterpret_cast<const void*>(&CountTextOutW)},
        {"gdi32.dll", "GetTextExtentPoint32W", reinterpret_cast<const void*>(&CountGetTextExtentPoint32W)},
        {"user32.dll", "GetDC", reinterpret_cast<const void*>(&CountGetDC)},
        {"user32.dll", "ReleaseDC", reinterpret_cast<const void*>(&CountReleaseDC)},
        {"user32.dll", "BeginPaint", reinterpret_cast<const void*>(&CountBeginPaint)},
        {"user32.dll", "EndPaint", reinterpret_cast<const void*>(&CountEndPaint)},
    };
    for (int i = 0; i < CounterCount; ++i) {
        // Each patch is allocated here and deleted in main at the end. A missing import only
        // prints a warning, and its line then reads zero.
        patches[i] = new tarn_test::IatPatch(table[i].dll, table[i].name, table[i].wrapper);
        if (!patches[i]->installed())
            std::printf("warning: import %s not found; it is not counted\n", table[i].name);
    }
}

// --- the window ----------------------------------------------------------

SkinContext context;
SkinSurface* surface;
bool completionScreen;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Mouse messages the surface handles stop here. Until the surface exists, every message goes
    // to the default procedure.
    if (surface && surface->RouteMouse(window, message, wParam, lParam))
        return 0;
    if (message == WM_PAINT && surface) {
        // The order is fixed: StartPaint, PaintAll, then the screen's text, and FinishPaint last.
        // The text is drawn between the controls and the end of the paint.
        surface->StartPaint();
        surface->PaintAll();
        if (completionScreen) {
            surface->PaintText(274, 100, L"   Installation completed. Please", TextRole::Completion);
            surface->PaintText(274, 116, L"restart your image editor to", TextRole::Completion);
            surface->PaintText(274, 132, L"activate the plug-ins installed.", TextRole::Completion);
        } else {
            surface->PaintText(20, 206, L"Select folder where setup will install files:", TextRole::Prompt);
        }
        surface->FinishPaint();
        return 0;
    }
    // Returning 1 reports the background as erased, so the default procedure runs no erase between
    // the timed paints.
    if (message == WM_ERASEBKGND)
        return 1;
    return DefWindowProcA(window, message, wParam, lParam);
}

// Gives a blank image a pattern: stripes, with white where white is asked
// for; at the device size the skin holds it in.
void Decorate(SkinImage* image, COLORREF colour, bool whiteBorder, bool allWhite)
{
    // The sizes are taken through SkinScale, so the pattern fills the bitmap at the current
    // scaling.
    const int width = SkinScale(image->width);
    const int height = SkinScale(image->height);
    HBRUSH brush = CreateSolidBrush(allWhite ? RGB(255, 255, 255) : colour);
    RECT all = {0, 0, width, height};
    FillRect(image->memoryDc, &all, brush);
    DeleteObject(brush);
    if (allWhite)
        return;
    // After the fill, every third column gets a colour from its position. For example, x = 3, y =
    // 2 gives RGB(3, 18, 180).
    for (int x = 0; x < width; x += 3)
        for (int y = 0; y < height; ++y)
            SetPixelV(image->memoryDc, x, y, RGB(x & 0xFF, (y * 9) & 0xFF, 180));
    // When asked, only the top and bottom rows are made white.
    if (whiteBorder)
        for (int x = 0; x < width; ++x) {
            SetPixelV(image->memoryDc, x, 0, RGB(255, 255, 255));
            SetPixelV(image->memoryDc, x, height - 1, RGB(255, 255, 255));
        }
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void Measure(HWND window, const char* screen)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    const int runs = 200;
    std::vector<double> ms;
    // 210 paints are run and the first 10 are dropped. InvalidateRect plus UpdateWindow sends
    // WM_PAINT synchronously, and GdiFlush pushes batched GDI work into the timed span.
    for (int i = 0; i < runs + 10; ++i) {
        LARGE_INTEGER start, end;
        QueryPerformanceCounter(&start);
        InvalidateRect(window, nullptr, FALSE);
        UpdateWindow(window);
        GdiFlush();
        QueryPerformanceCounter(&end);
        if (i >= 10)  // warm-up paints are left out
            ms.push_back(1000.0 * (end.QuadPart - start.QuadPart) / frequency.QuadPart);
    }
    double sum = 0;
    for (double t : ms)
        sum += t;
    std::printf("%s: %d full paints of %d x %d: median %.3f ms, mean %.3f ms, min %.3f ms per paint "
                "(without the 50 ms wait)\n",
                screen, runs, SkinScale(Width), SkinScale(Height), Median(ms), sum / ms.size(),
                *std::min_element(ms.begin(), ms.end()));

    // The counts ran through all the timed paints, so they are zeroed here. The single paint that
    // follows is then counted alone.
    std::fill(counts, counts + CounterCount, 0);
    sleeps = 0;
    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);
    long total = 0;
    std::printf("%s: calls of one full paint:\n", screen);
    for (int i = 0; i < CounterCount; ++i) {
        std::printf("  %-24s %6ld\n", counterNames[i], counts[i]);
        total += counts[i];
    }
    std::printf("  %-24s %6ld  (waits skipped: %ld)\n", "total", total, sleeps);
}

} // namespace

int main()
{
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = "SkinBench";
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(0, "SkinBench", "skin bench", WS_POPUP | WS_VISIBLE, 50, 50, Width, Height,
                                  nullptr, nullptr, instance, nullptr);

    // The installer's set-up: a window DC is current while the controls are made.
    surface = new SkinSurface(context, instance);
    // The window DC is current only until the ReleaseDC below. Clearing currentDc afterwards keeps
    // later code from using the released DC.
    context.currentDc = GetDC(window);
    RECT status = {0, 0, 100, 20};
    surface->Attach(window, BackgroundId, 120, &status);
    SetTextColour(TextRole::Status, RGB(255, 255, 255));
    SetRect(&context.statusRect, 20, 273, 355, 293);
    Decorate(context.background, RGB(150, 160, 190), false, false);

    // at gives an empty rectangle with both corners on the given point.
    auto at = [](int x, int y) { return RECT{x, y, x, y}; };
    auto* exitButton = new SkinButton(context, at(437, 271), ExitId, ExitId, 2, L"Click to exit", nullptr, nullptr);
    auto* begin = new SkinButton(context, at(375, 271), BeginId, BeginId, 219, L"Click to begin the installation",
                                 nullptr, nullptr);
    auto* finish = new SkinButton(context, at(435, 271), FinishId, FinishId, 2, L"Click to finish the installation",
                                  nullptr, nullptr);
    // The finish button starts hidden, as the selection screen needs. showScreen later swaps it
    // with the other buttons.
    finish->Show(0);
    new SkinLink(context, RECT{300, 20, 0, 0}, L"www.tarnwick.example", 1029,
                              L"Visit Tarnwick Plugins Home Page");
    auto* corner = new SkinButton(context, at(6, 6), CornerId, CornerId, 1, L"", nullptr, nullptr);
    // The corner starts disabled and hidden. showScreen makes it visible only on the completion
    // screen.
    corner->direct = 1;
    corner->enabled = 0;
    corner->visible = 0;
    auto* selector = new SkinSelector(context, RECT{290, 45, 310, 57}, StripId, 0x80148000, L"Swirlen Glimora demo",
                                      0, -3, L"Select to install Swirlen Glimora filter", 2000, 0, L"Glimora");
    selector->value = 2;
    Decorate(exitButton->normalImage, RGB(40, 60, 200), true, false);
    Decorate(begin->normalImage, RGB(40, 60, 200), true, false);
    Decorate(finish->normalImage, RGB(40, 60, 200), true, false);
    Decorate(corner->normalImage, 0, false, true);  // plain white, as the installer's
    Decorate(selector->strip, RGB(230, 230, 230), false, false);
    ReleaseDC(window, context.currentDc);
    context.currentDc = nullptr;

    // Sleep is patched only after the set-up, so only the measured paints lose their wait.
    tarn_test::IatPatch noWait("kernel32.dll", "Sleep", reinterpret_cast<const void*>(&SkipSleep));
    if (!noWait.installed())
        std::printf("warning: Sleep not patched; paints include the 50 ms wait\n");
    // The counters are installed after the set-up, so the set-up's drawing calls are never
    // counted.
    InstallCounters();

    // This repeats the set-up's patterns. It is called after each Rescale, because Decorate sizes
    // its drawing with the new scaling.
    auto decorate = [&] {
        Decorate(context.background, RGB(150, 160, 190), false, false);
        Decorate(exitButton->normalImage, RGB(40, 60, 200), true, false);
        Decorate(begin->normalImage, RGB(40, 60, 200), true, false);
        Decorate(finish->normalImage, RGB(40, 60, 200), true, false);
        Decorate(corner->normalImage, 0, false, true);
        Decorate(selector->strip, RGB(230, 230, 230), false, false);
    };
    // Each screen as the installer shows it.
    auto showScreen = [&](bool completion) {
        for (SkinControl* control : {static_cast<SkinControl*>(exitButton), static_cast<SkinControl*>(begin),
                                     static_cast<SkinControl*>(selector)})
            control->enabled = control->visible = completion ? 0 : 1;
        // On each screen the finish button and the corner are the opposite of the exit, begin and
        // selector controls.
        finish->enabled = finish->visible = completion ? 1 : 0;
        corner->visible = completion ? 1 : 0;
        completionScreen = completion;
    };

    // The selection screen is measured first because the set-up left it showing. Then the
    // completion screen is measured.
    Measure(window, "selection screen");
    showScreen(true);
    Measure(window, "completion screen");

    // The same window at 150 % and 200 %: the pictures held at the device
    // size, positions mapped, fonts scaled.
    for (int dpi : {144, 192}) {
        char label[64];
        SetSkinDpi(dpi);
        // The window is resized to the device size before Rescale, so both match the new dpi.
        SetWindowPos(window, nullptr, 0, 0, SkinScale(Width), SkinScale(Height), SWP_NOMOVE | SWP_NOZORDER);
        surface->Rescale();
        decorate();
        for (bool completion : {false, true}) {
            showScreen(completion);
            // dpi * 100 / 96 gives the label, for example 144 * 100 / 96 = 150.
            std::snprintf(label, sizeof label, "%s screen at %d %%", completion ? "completion" : "selection",
                          dpi * 100 / 96);
            Measure(window, label);
        }
    }

    // Resampling a background of the window's size, as a start at 150 % does
    // (200 % only doubles every pixel).
    {
        // scaled is sized while the dpi is still 192 from the loop above. That is the larger
        // target, so the buffer also holds the 144 dpi result.
        std::vector<uint32_t> source(Width * Height), scaled(SkinScale(Width) * SkinScale(Height));
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
        for (int dpi : {144, 192}) {
            SetSkinDpi(dpi);
            const int dw = SkinScale(Width), dh = SkinScale(Height);
            std::vector<double> ms;
            LARGE_INTEGER frequency, start, end;
            QueryPerformanceFrequency(&frequency);
            // 21 runs are timed, so the median is the eleventh sorted time.
            for (int i = 0; i < 21; ++i) {
                QueryPerformanceCounter(&start);
                ResamplePixels(source.data(), Width, Height, scaled.data(), dw, dh);
                QueryPerformanceCounter(&end);
                ms.push_back(1000.0 * (end.QuadPart - start.QuadPart) / frequency.QuadPart);
            }
            std::printf("resampling %d x %d to %d x %d: median %.3f ms (21 runs)\n", Width, Height, dw, dh, Median(ms));
        }
        // The dpi goes back to 96 so the rest of main runs at 100 %.
        SetSkinDpi(96);
    }

    // The import patches are deleted before the teardown below.
    for (auto*& patch : patches)
        delete patch;
    surface->Destroy();
    delete surface;
    // surface is set to null before DestroyWindow, so any message sent during destruction skips
    // the freed surface in WindowProc.
    surface = nullptr;
    DestroyWindow(window);
    return 0;
}
