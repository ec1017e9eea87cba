// Text in any script: every place where the skin draws text shows exactly the
// pixels that TextOutW of that text draws there, and cuts never split a
// surrogate pair.
#include <string>
#include <vector>

#include "skin/skin_link.h"
#include "skin/skin_selector.h"
#include "skin_fixture.h"

using namespace skin_test;

namespace {

// Cyrillic, Greek, CJK (表's second ANSI byte in code page 932 is a
// backslash), accented Latin and a character outside the Basic Multilingual
// Plane (a surrogate pair).
const wchar_t* const Texts[] = {
    L"\x041F\x043B\x0430\x0433\x0438\x043D\x044B",  // Плагины
    L"\x0395\x03BB\x03BB\x03B7\x03BD\x03B9\x03BA\x03AC",  // Ελληνικά
    L"\x8868\x30BD\x30D7\x30E9\x30B0",  // 表ソプラグ
    L"Caf\x00E9 \x00C5ngstr\x00F6m",
    L"Ed \xD83C\xDFA8 x",  // an artist's palette
};

// Each check compares the window's pixels over a rectangle with a reference canvas holding the
// fixture's background plus one TextOutW call.
class ScriptTextTest : public SkinWindowTest {
protected:
    static constexpr int Width = 500;
    static constexpr int Height = 300;
    void SetUp() override { AttachWindow(Width, Height); }
    void TearDown() override
    {
        // The status-line test sets this role to White; it goes back to 0 before the base
        // fixture's own teardown.
        SetTextColour(TextRole::Status, 0);
        SkinWindowTest::TearDown();
    }
    void RepaintNow()
    {
        InvalidateRect(window_, nullptr, FALSE);
        UpdateWindow(window_);
    }

    // The window's pixels over r.
    std::vector<COLORREF> WindowPixels(const RECT& r)
    {
        // The canvas is window-sized, so r's window coordinates index it directly.
        Canvas canvas(Width, Height);
        GrabWindow(canvas, r);
        return Pixels(canvas, r);
    }
    // The background with TextOutW of text at (x, y) in font and colour, over r.
    std::vector<COLORREF> Reference(const RECT& r, int x, int y, const wchar_t* text, HFONT font, COLORREF colour)
    {
        Canvas canvas(Width, Height);
        // Only r is filled, with what the fixture gives as the window's background there, so the
        // text is drawn onto the same pixels the skin draws onto; the rest of the canvas is never
        // read.
        for (int py = r.top; py < r.bottom; ++py)
            for (int px = r.left; px < r.right; ++px)
                SetPixelV(canvas.dc(), px, py, BackgroundAt(px, py));
        HGDIOBJ previous = SelectObject(canvas.dc(), font);
        // Transparent mode leaves that background under and between the glyphs.
        SetBkMode(canvas.dc(), TRANSPARENT);
        SetTextColor(canvas.dc(), colour);
        TextOutW(canvas.dc(), x, y, text, lstrlenW(text));
        SelectObject(canvas.dc(), previous);
        return Pixels(canvas, r);
    }
    static std::vector<COLORREF> Pixels(const Canvas& canvas, const RECT& r)
    {
        std::vector<COLORREF> pixels;
        // Row by row, left to right, so two vectors taken over the same r compare pixel for pixel.
        for (int py = r.top; py < r.bottom; ++py)
            for (int px = r.left; px < r.right; ++px)
                pixels.push_back(canvas.At(px, py));
        return pixels;
    }
    // The same text as an ANSI conversion would leave it: one '?' per character.
    static std::wstring Unconvertible(const wchar_t* text)
    {
        std::wstring marks;
        // Only the high half of a surrogate pair is counted, so a pair yields one '?', and ASCII
        // stays: "Café Ångström" becomes "Caf? ?ngstr?m" and the palette text becomes "Ed ? x".
        for (const wchar_t* p = text; *p; ++p)
            if (!IS_LOW_SURROGATE(*p))
                marks += (*p < 0x80) ? *p : L'?';
        return marks;
    }
    // Checks the window against TextOutW of text, and that the check can tell
    // the text from its unconvertible form.
    void ExpectDrawn(const RECT& r, int x, int y, const wchar_t* text, HFONT font, COLORREF colour)
    {
        const std::vector<COLORREF> expected = Reference(r, x, y, text, font, colour);
        // Without these two checks, a rectangle that misses the text, or a font drawing every
        // character as the same box, would let the final comparison pass while proving nothing.
        ASSERT_NE(Reference(r, x, y, L"", font, colour), expected) << "the text draws something";
        ASSERT_NE(Reference(r, x, y, Unconvertible(text).c_str(), font, colour), expected)
            << "the font tells the text from question marks";
        EXPECT_EQ(expected, WindowPixels(r));
    }
};

TEST_F(ScriptTextTest, StatusLineShowsBothHalvesOfAHelpText)
{
    SetRect(&context_.statusRect, 10, 250, 490, 270);
    SetTextColour(TextRole::Status, White);
    for (size_t t = 0; t < sizeof Texts / sizeof Texts[0]; ++t) {
        const wchar_t* text = Texts[t];
        SCOPED_TRACE(testing::Message() << "text #" << t);
        // The help is the text, '@', the text again and U+0436; ShowStatus(1) is expected to show
        // what lies before '@' and ShowStatus(2) what follows it.
        const std::wstring help = std::wstring(text) + L"@" + text + L"\x0436";
        SkinButton* button = new SkinButton(context_, RECT{0, 0, 0, 0}, 0, 0, 0, help.c_str(), nullptr, nullptr);
        // ShowStatus draws through context_.currentDc, so a window DC is put there first, then
        // released and cleared before the next text.
        context_.currentDc = GetDC(window_);
        button->ShowStatus(1);
        ExpectDrawn(context_.statusRect, 10, 250, text, NormalFont, White);
        button->ShowStatus(2);
        ExpectDrawn(context_.statusRect, 10, 250, (std::wstring(text) + L"\x0436").c_str(), NormalFont, White);
        button->ShowStatus(0);
        ReleaseDC(window_, context_.currentDc);
        context_.currentDc = nullptr;
    }
}

TEST_F(ScriptTextTest, CaptionsOfButtonLinkAndSelectorAndOwnerText)
{
    for (size_t t = 0; t < sizeof Texts / sizeof Texts[0]; ++t) {
        const wchar_t* text = Texts[t];
        SCOPED_TRACE(testing::Message() << "text #" << t);
        // Each text starts on a surface made anew by AttachWindow, after the old one is destroyed
        // and deleted.
        surface_->Destroy();
        delete surface_;
        AttachWindow(Width, Height);

        const RECT captionAt = {0, 0, 200, 16};  // dx, dy, width, height
        // With captionAt the caption box is 200 x 16 at the button's corner (10, 10), which is why
        // its check covers {10, 10, 210, 26}.
        new SkinButton(context_, RECT{10, 10, 10, 10}, 0, 0, 0, nullptr, text, &captionAt);
        new SkinLink(context_, RECT{10, 60, 0, 0}, text, 0, nullptr);
        new SkinSelector(context_, RECT{10, 110, 220, 20}, StripBitmapId, 0x80148000, text, 0, -3, nullptr, 0, 0,
                         nullptr);
        SetPaintingSurface(nullptr);
        InvalidateRect(window_, nullptr, FALSE);
        surface_->StartPaint();
        surface_->PaintAll();
        // Drawn inside the same StartPaint and FinishPaint as the controls, with the Prompt role;
        // it is expected in the normal font and colour 0.
        surface_->PaintText(10, 160, text, TextRole::Prompt);
        surface_->FinishPaint();

        {
            SCOPED_TRACE("button caption");
            ExpectDrawn(RECT{10, 10, 210, 26}, 10, 10, text, NormalFont, 0);
        }
        {
            SCOPED_TRACE("link caption");
            // As a COLORREF, 0xFF0000 is pure blue; link captions are expected in the underlined
            // font.
            ExpectDrawn(RECT{10, 60, 250, 80}, 10, 60, text, UnderlineFont, 0xFF0000);
        }
        {
            SCOPED_TRACE("selector caption");
            // The caption is expected at (30, 110), 20 pixels right of the selector's left edge;
            // the rectangle starts at row 100, above that.
            ExpectDrawn(RECT{30, 100, 250, 125}, 30, 110, text, NormalFont, 0);
        }
        {
            SCOPED_TRACE("owner's text");
            ExpectDrawn(RECT{10, 160, 250, 180}, 10, 160, text, NormalFont, 0);
        }
    }
}

TEST(ScriptTextCut, ACutNeverKeepsHalfASurrogatePair)
{
    // A zero-filled context is enough: each button is only built and its helpText read back,
    // nothing is drawn.
    SkinContext context = {};
    // kept is what helpText must hold: at most 79 UTF-16 units, one fewer when the 79th would be a
    // high half whose low half is cut off. 78 'a' plus a pair is 80 units, so the pair goes; 77
    // 'a' plus a pair is exactly 79 and all stay.
    struct Case {
        const char* name;
        std::wstring text;
        std::wstring kept;
    } cases[] = {
        {"pair across the end is left out", std::wstring(78, L'a') + L"\xD83C\xDFA8", std::wstring(78, L'a')},
        {"pair just inside is kept", std::wstring(77, L'a') + L"\xD83C\xDFA8z", std::wstring(77, L'a') + L"\xD83C\xDFA8"},
        {"pair filling the buffer exactly", std::wstring(77, L'a') + L"\xD83C\xDFA8", std::wstring(77, L'a') + L"\xD83C\xDFA8"},
        {"lone high surrogate at the end stays", std::wstring(78, L'a') + L"\xD83C", std::wstring(78, L'a') + L"\xD83C"},
        {"BMP text is cut at 79", std::wstring(80, L'\x8868'), std::wstring(79, L'\x8868')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SkinButton button(context, RECT{0, 0, 0, 0}, 0, 0, 0, c.text.c_str(), nullptr, nullptr);
        EXPECT_EQ(c.kept, button.helpText);
    }
}

} // namespace
