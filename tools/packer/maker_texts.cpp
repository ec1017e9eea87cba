/*
 * Reads the installer's texts, colours, completion-line place and version information from a
 * maker's profile, checks them, and turns the accepted values into two resources. CheckMakerTexts
 * drives the work. ReadLook parses the colours and the place, and each text is required and then
 * checked by CheckText: control characters, length against its slot, forbidden characters, glyphs
 * present in MS Sans Serif and measured width. The version keys are checked next. When a
 * background picture is given, CheckCompletionPlace and CheckContrast test placement and
 * readability on it. Problems are collected in `problems` and checking carries on. LookResource
 * and VersionResource then serialise the result.
 */
#include "tools/packer/maker_texts.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "app/window/layout.h"
#include "tools/packer/contrast.h"

namespace {

// The index is the ProfileText value. Each entry is "section.key", which Find and KeyName split at
// the first dot.
const wchar_t* const kKeys[kProfileTextCount] = {
    L"installer.window_title",      L"installer.web_address",      L"installer.help_page",
    L"installer.link_help",         L"installer.component_caption", L"installer.component_help",
    L"installer.component_key",     L"installer.maker_folder",     L"installer.browse_title",
    L"installer.list_prompt",       L"installer.completion_line1", L"installer.completion_line2",
    L"installer.completion_line3",
};
const wchar_t* const kVersionKeys[] = {L"version.company", L"version.product", L"version.version",
                                       L"version.copyright", L"version.description"};
// May be left out: then the texts look as they do today.
const wchar_t* const kColourKeys[kProfileColourCount] = {
    L"colours.link",  L"colours.link_visited", L"colours.prompt", L"colours.component_caption",
    L"colours.completion", L"colours.status",
};
// The x key comes before the y key, matching the `place` pointers in ReadLook.
const wchar_t* const kCompletionPlaceKeys[] = {L"installer.completion_x", L"installer.completion_y"};
// What each colour is used for, in messages.
const wchar_t* const kColourUses[kProfileColourCount] = {
    L"the web link", L"the web link once clicked", L"the prompt over the folder list",
    L"the component's caption", L"the completion lines", L"the status line",
};

// Heights of the installer's fonts: the window's normal and link font, and
// the completion screen's.
constexpr int NormalFontHeight = 13;
constexpr int CompletionFontHeight = 16;

// A memory DC with the installer's font selected, used only for measuring. The destructor puts
// back the previous object before deleting the font, so the font is no longer selected when it is
// deleted.
class MeasuringDc {
public:
    MeasuringDc(int height, bool underline) : dc_(CreateCompatibleDC(nullptr))
    {
        LOGFONTW font = {};
        font.lfHeight = height;
        font.lfUnderline = underline;
        lstrcpyW(font.lfFaceName, L"MS Sans Serif");
        font_ = CreateFontIndirectW(&font);
        // previous_ stays null when nothing was selected, so the destructor then restores nothing.
        if (dc_ && font_)
            previous_ = SelectObject(dc_, font_);
    }
    MeasuringDc(const MeasuringDc&) = delete;
    MeasuringDc& operator=(const MeasuringDc&) = delete;
    ~MeasuringDc()
    {
        if (previous_)
            SelectObject(dc_, previous_);
        if (font_)
            DeleteObject(font_);
        if (dc_)
            DeleteDC(dc_);
    }
    // Returns null when either the DC or the font could not be made.
    HDC get() const { return font_ ? dc_ : nullptr; }

private:
    HDC dc_;
    HFONT font_ = nullptr;
    HGDIOBJ previous_ = nullptr;
};

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

// The code point at text[i], and how many UTF-16 units it takes. A lone half
// of a surrogate pair stands for itself.
uint32_t CodePointAt(const std::wstring& text, size_t i, size_t* units)
{
    const wchar_t c = text[i];
    // For example, the pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (IS_HIGH_SURROGATE(c) && i + 1 < text.size() && IS_LOW_SURROGATE(text[i + 1])) {
        *units = 2;
        return 0x10000 + ((static_cast<uint32_t>(c) - 0xD800) << 10) + (static_cast<uint32_t>(text[i + 1]) - 0xDC00);
    }
    *units = 1;
    return c;
}

std::wstring Hex(uint32_t codePoint)
{
    wchar_t text[16];
    // Writes at least four hex digits: 9 gives "U+0009" and 0x1F600 gives "U+1F600".
    swprintf(text, 16, L"U+%04X", codePoint);
    return text;
}

std::wstring Utf16(uint32_t codePoint)
{
    if (codePoint < 0x10000)
        return std::wstring(1, static_cast<wchar_t>(codePoint));
    codePoint -= 0x10000;
    // This is the inverse of CodePointAt: 0x1F600 becomes 0xF600, which gives D800 + 0x3D = D83D
    // and DC00 + 0x200 = DE00.
    return {static_cast<wchar_t>(0xD800 + (codePoint >> 10)), static_cast<wchar_t>(0xDC00 + (codePoint & 0x3FF))};
}

// Covers the C0 controls, DEL and the C1 controls 0x80 to 0x9F.
bool IsControl(uint32_t c) { return c < 32 || (c >= 127 && c < 160); }

// The first control character, or 0.
uint32_t FirstControlCharacter(const std::wstring& text)
{
    // The loop steps by `units`, so a surrogate pair is looked at once, as one code point.
    for (size_t i = 0, units = 1; i < text.size(); i += units) {
        const uint32_t c = CodePointAt(text, i, &units);
        if (IsControl(c))
            return c;
    }
    return 0;
}

const IniValue* Find(const IniFile& ini, const std::wstring& key)
{
    // Every key in this file's tables has exactly one dot, so the section name is the part before
    // it and the key the part after it.
    const size_t dot = key.find(L'.');
    auto section = ini.find(key.substr(0, dot));
    if (section == ini.end())
        return nullptr;
    auto value = section->second.find(key.substr(dot + 1));
    return value == section->second.end() ? nullptr : &value->second;
}

// "[section] key" as the profile reads.
std::wstring KeyName(const std::wstring& key)
{
    const size_t dot = key.find(L'.');
    return L"[" + key.substr(0, dot) + L"] " + key.substr(dot + 1);
}

std::wstring LineOf(const std::wstring& item, const IniValue& value)
{
    return item + L" line " + std::to_wstring(value.line);
}

// The value of a key that must be given; null (and a problem) when it is
// missing, or empty where it may not be.
const IniValue* Required(const IniFile& ini, const std::wstring& item, const std::wstring& key, bool mayBeEmpty,
                         Problems* problems)
{
    const IniValue* value = Find(ini, key);
    if (!value) {
        problems->Add(item, L"key " + KeyName(key) + L" is missing; every key must be given (see the comments in "
                                                     L"the profile that packer new writes)");
        return nullptr;
    }
    if (value->text.empty() && !mayBeEmpty) {
        problems->Add(LineOf(item, *value), L"key " + KeyName(key) + L" is empty; write its text");
        return nullptr;
    }
    return value;
}

bool CheckFolderName(const std::wstring& name, const std::wstring& where, Problems* problems)
{
    for (wchar_t c : name) {
        // These are the characters Windows does not allow in file or folder names.
        if (wcschr(L"\\/:*?\"<>|", c)) {
            problems->Add(where, L"the maker folder name " + Quoted(name) + L" holds '" + std::wstring(1, c) +
                                     L"', which cannot stand in a folder name; leave it out");
            return false;
        }
    }
    // name.back() needs a non-empty name. Required has already turned down an empty maker_folder
    // text, so CheckText never passes one.
    if (name == L"." || name == L".." || name.back() == L' ' || name.back() == L'.' || name.front() == L' ') {
        problems->Add(where, L"the maker folder name " + Quoted(name) +
                                 L" cannot start with a space or end with a space or a dot");
        return false;
    }
    return true;
}

bool CheckWebPage(const std::wstring& page, const std::wstring& where, Problems* problems)
{
    // When the page is shorter than the prefix, compare looks at the shorter length and returns
    // non-zero, so a too-short page fails.
    if (page.compare(0, 8, L"https://") != 0 && page.compare(0, 7, L"http://") != 0) {
        problems->Add(where, L"the help page " + Quoted(page) + L" must start with https:// or http://");
        return false;
    }
    for (wchar_t c : page) {
        if (c == L' ' || c == L'"') {
            problems->Add(where, L"the help page " + Quoted(page) + L" holds a space or a '\"'; write it as %20 or %22");
            return false;
        }
    }
    return true;
}

bool VersionPart(const std::wstring& part, unsigned short* number)
{
    // The length test runs before stoul, so the number cannot overflow. "65536" passes the length
    // test but fails the range test.
    if (part.empty() || part.size() > 5 || part.find_first_not_of(L"0123456789") != std::wstring::npos ||
        std::stoul(part) > 65535)
        return false;
    *number = static_cast<unsigned short>(std::stoul(part));
    return true;
}

bool CheckVersion(VersionTexts* v, const std::wstring& where, Problems* problems)
{
    size_t start = 0;
    // Parses the dot-separated numbers into v->parts in order. "1.2" writes only parts[0] and
    // parts[1]; the other parts keep the values the VersionTexts already held.
    for (int part = 0;; ++part) {
        // Reaching a fifth part means there were more than four numbers: "1.2.3.4.5" gets here
        // after "4".
        if (part == 4) {
            problems->Add(where, L"version " + Quoted(v->version) +
                                     L" has more than four numbers; write one to four numbers joined by dots");
            return false;
        }
        // With no dot left, substr takes the rest of the string. Empty parts, as in "1..2" or a
        // trailing dot, then fail in VersionPart.
        const size_t dot = v->version.find(L'.', start);
        if (!VersionPart(v->version.substr(start, dot - start), &v->parts[part])) {
            problems->Add(where, L"version " + Quoted(v->version) +
                                     L" must be one to four numbers from 0 to 65535 joined by dots, e.g. 1.2.0.3");
            return false;
        }
        if (dot == std::wstring::npos)
            return true;
        start = dot + 1;
    }
}

// "#RRGGBB" as 0x00RRGGBB.
bool ParseColour(const std::wstring& text, uint32_t* rgb)
{
    // Only '#' followed by exactly six hex digits is accepted; "#0000FF" gives 0x0000FF.
    if (text.size() != 7 || text[0] != L'#' || text.find_first_not_of(L"0123456789abcdefABCDEF", 1) != std::wstring::npos)
        return false;
    *rgb = static_cast<uint32_t>(std::wcstoul(text.c_str() + 1, nullptr, 16));
    return true;
}

std::wstring ColourText(uint32_t rgb)
{
    wchar_t text[16];
    // Masking keeps exactly six hex digits.
    swprintf(text, 16, L"#%06X", rgb & 0xFFFFFF);
    return text;
}

// The ratio as people read it, never rounded up to a passing one: 4.49 is 4.4.
std::wstring RatioText(double ratio)
{
    // For example, 21 gives 210 tenths, so "21.0:1".
    const int tenths = static_cast<int>(std::floor(ratio * 10));
    return std::to_wstring(tenths / 10) + L"." + std::to_wstring(tenths % 10) + L":1";
}

std::wstring BoxText(const RECT& r)
{
    return L"(" + std::to_wstring(r.left) + L", " + std::to_wstring(r.top) + L") to (" + std::to_wstring(r.right) +
           L", " + std::to_wstring(r.bottom) + L")";
}

// Right and bottom are exclusive, as WorstContrastIn reads them.
RECT BoxAt(int x, int y, SIZE size) { return {x, y, x + size.cx, y + size.cy}; }

// Returns the bounding box of the two rectangles, not their intersection.
RECT Union(const RECT& a, const RECT& b)
{
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// Comparisons are strict, so boxes that only touch along an edge do not overlap.
bool Overlap(const RECT& a, const RECT& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Returns the size only and drops the list of missing glyphs.
SIZE Measured(const std::wstring& text, int height, bool underline = false)
{
    std::vector<uint32_t> missing;
    return MeasureTextBox(text, height, underline, &missing);
}

} // namespace

const wchar_t* ProfileKeyOf(ProfileText which) { return kKeys[static_cast<int>(which)]; }
const wchar_t* ProfileKeyOf(ProfileColour which) { return kColourKeys[static_cast<int>(which)]; }

// The order is the texts, then the completion place, then the version keys, then the colours.
std::vector<std::wstring> ProfileKeys()
{
    std::vector<std::wstring> keys(std::begin(kKeys), std::end(kKeys));
    keys.insert(keys.end(), std::begin(kCompletionPlaceKeys), std::end(kCompletionPlaceKeys));
    keys.insert(keys.end(), std::begin(kVersionKeys), std::end(kVersionKeys));
    keys.insert(keys.end(), std::begin(kColourKeys), std::end(kColourKeys));
    return keys;
}

std::wstring CharacterName(uint32_t codePoint)
{
    // A control character is shown only as its number, because the character itself cannot be
    // displayed; otherwise, e.g. "U+00E9 (é)".
    return IsControl(codePoint) ? Hex(codePoint) : Hex(codePoint) + L" (" + Utf16(codePoint) + L")";
}

TextPlace PlaceOf(ProfileText which, int W, int completionX)
{
    // Where the installer draws each text, from its layout for this width.
    const InstallerLayout layout = ComputeLayout(W, 300);
    // Each place's width is either the distance from the text's left edge to the window's right
    // edge or the status line's width.
    const int statusWidth = layout.statusRect.right - layout.statusRect.left;
    switch (which) {
    case ProfileText::WebAddress:
        // The web address is drawn underlined, in the normal font only.
        return {W - WebLinkPosition.x, {NormalFontHeight, 0}, true};
    case ProfileText::LinkHelp: // shown over the link on both screens
        // A second height of 0 means a text is drawn in one font only; the link's help is measured
        // in both.
        return {statusWidth, {NormalFontHeight, CompletionFontHeight}, false};
    case ProfileText::ComponentCaption:
        return {W - (ComponentSelectorPosition.left + ComponentCaptionDx), {NormalFontHeight, 0}, false};
    case ProfileText::ComponentHelp:
        return {statusWidth, {NormalFontHeight, 0}, false};
    case ProfileText::ListPrompt:
        return {W - layout.selectionText.x, {NormalFontHeight, 0}, false};
    case ProfileText::Completion1:
    case ProfileText::Completion2:
    case ProfileText::Completion3:
        return {W - completionX, {CompletionFontHeight, 0}, false};
    // A width of 0 with both heights 0 makes CheckText measure nothing, so such a text always
    // fits.
    default: // drawn by the system, not on the window
        return {0, {0, 0}, false};
    }
}

SIZE MeasureTextBox(const std::wstring& text, int fontHeight, bool underline, std::vector<uint32_t>* missing)
{
    MeasuringDc measuring(fontHeight, underline);
    HDC dc = measuring.get();
    // Measuring cannot go on without the installer's font.
    if (!dc)
        Fail(L"MS Sans Serif", L"the installer's font cannot be made on this system to measure texts");
    missing->clear();
    if (!text.empty()) {
        // GetGlyphIndicesW gives one index per UTF-16 unit, and GGI_MARK_NONEXISTING_GLYPHS sets
        // missing ones to 0xFFFF.
        std::vector<WORD> glyphs(text.size(), 0);
        if (GetGlyphIndicesW(dc, text.c_str(), static_cast<int>(text.size()), glyphs.data(),
                             GGI_MARK_NONEXISTING_GLYPHS) != GDI_ERROR) {
            // A character is missing when any of its UTF-16 units has no glyph.
            for (size_t i = 0, units = 1; i < text.size(); i += units) {
                const uint32_t c = CodePointAt(text, i, &units);
                const bool lacking = glyphs[i] == 0xFFFF || (units == 2 && glyphs[i + 1] == 0xFFFF);
                // Each missing character is listed once, however often it occurs.
                if (lacking && std::find(missing->begin(), missing->end(), c) == missing->end())
                    missing->push_back(c);
            }
        }
    }
    SIZE size = {};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    // An empty text takes its height from the font's metrics, so an empty line still has the
    // height of one line.
    if (text.empty()) {
        TEXTMETRICW metrics = {};
        GetTextMetricsW(dc, &metrics);
        size.cy = metrics.tmHeight;
    }
    return size;
}

// Same as MeasureTextBox, but returns only the width and gives the missing characters as one
// UTF-16 string.
int MeasureText(const std::wstring& text, int fontHeight, bool underline, std::wstring* missing)
{
    std::vector<uint32_t> lacking;
    const SIZE size = MeasureTextBox(text, fontHeight, underline, &lacking);
    missing->clear();
    for (uint32_t c : lacking)
        *missing += Utf16(c);
    return size.cx;
}

namespace {

// One text's own checks. Returns whether it passed them all.
bool CheckText(ProfileText which, const std::wstring& text, const std::wstring& where, const WindowLook& window,
               int completionX, bool* fits, Problems* problems)
{
    *fits = true;
    // The same index serves kKeys and kProfileTextSlots.
    const int i = static_cast<int>(which);
    const std::wstring key = kKeys[i];
    const std::wstring name = KeyName(key);
    // The count before the checks lets the return value tell whether this text added any problem.
    const size_t before = problems->size();
    if (const uint32_t c = FirstControlCharacter(text))
        problems->Add(where, name + L" holds the control character " + CharacterName(c) +
                                 L", which the installer cannot show; leave it out");
    const int capacity = kProfileTextSlots[i].capacity;
    // The capacity includes the terminating zero, so at most capacity - 1 UTF-16 units fit. A
    // surrogate pair counts as two.
    if (static_cast<int>(text.size()) >= capacity)
        problems->Add(where, name + L" has " + std::to_wstring(text.size()) +
                                 L" characters; the installer holds at most " + std::to_wstring(capacity - 1) +
                                 L": shorten it");
    if ((which == ProfileText::LinkHelp || which == ProfileText::ComponentHelp) && text.find(L'@') != std::wstring::npos)
        problems->Add(where, name + L" holds '@', which the status line takes as the end of the text; leave it out");
    if (which == ProfileText::MakerFolder)
        CheckFolderName(text, where, problems);
    if (which == ProfileText::HelpPage)
        CheckWebPage(text, where, problems);
    // Without a background the place has width 0, and the width test below is skipped.
    const TextPlace place = PlaceOf(which, window.background ? window.background->width : 0, completionX);
    // Drawn in more than one font, a text must fit in the widest.
    int widest = -1;
    for (int height : place.fontHeights) {
        if (!height)
            continue;
        std::vector<uint32_t> missing;
        const SIZE size = MeasureTextBox(text, height, place.underline, &missing);
        // Control characters have their own problem above.
        missing.erase(std::remove_if(missing.begin(), missing.end(), IsControl), missing.end());
        if (!missing.empty() && widest < 0) {
            std::wstring names;
            for (uint32_t c : missing)
                names += (names.empty() ? L"" : L", ") + CharacterName(c);
            problems->Add(where, name + L": the installer's font (MS Sans Serif) has no character " + names +
                                     L"; leave " + (missing.size() > 1 ? L"them" : L"it") +
                                     L" out or use characters of the Western European (Windows-1252) set");
        }
        widest = std::max(widest, static_cast<int>(size.cx));
    }
    *fits = !window.background || widest <= place.width;
    if (!*fits)
        problems->Add(where, name + L" " + Quoted(text) + L" is " + std::to_wstring(widest) +
                                 L" pixels wide; its place on the window is " + std::to_wstring(place.width) +
                                 L" pixels: shorten it" +
                                 (which >= ProfileText::Completion1 ? L" or move the lines (completion_x)" : L""));
    return problems->size() == before;
}

// The look's values as the profile gives them; today's where it gives none.
MakerLook ReadLook(const IniFile& ini, const std::wstring& item, Problems* problems)
{
    MakerLook look;
    // Every colour starts as valid with its built-in value; a key that is left out keeps that
    // value.
    look.colourValid.fill(true);
    for (int i = 0; i < kProfileColourCount; ++i) {
        const COLORREF builtIn = kProfileColourDefaults[i];
        // The built-in COLORREF 0x00BBGGRR is rearranged into 0x00RRGGBB, the form ParseColour and
        // the contrast code use.
        look.colours[i] = GetRValue(builtIn) << 16 | GetGValue(builtIn) << 8 | GetBValue(builtIn);
        const IniValue* value = Find(ini, kColourKeys[i]);
        if (value && !ParseColour(value->text, &look.colours[i])) {
            problems->Add(LineOf(item, *value), KeyName(kColourKeys[i]) + L" " + Quoted(value->text) +
                                                    L" is not a colour; write it as #RRGGBB, e.g. #0000FF for blue");
            look.colourValid[i] = false;
        }
    }
    // A key that is left out keeps the coordinate MakerLook started with.
    int* place[] = {&look.completionX, &look.completionY};
    for (int i = 0; i < 2; ++i) {
        const IniValue* value = Find(ini, kCompletionPlaceKeys[i]);
        if (!value)
            continue;
        // This is set even when the value is then rejected, so later messages still point at the
        // profile line.
        look.completionPlaceGiven = true;
        const std::wstring& text = value->text;
        // At most four digits, so the value is 0 to 9999 and stoi cannot overflow.
        if (text.empty() || text.size() > 4 || text.find_first_not_of(L"0123456789") != std::wstring::npos) {
            problems->Add(LineOf(item, *value), KeyName(kCompletionPlaceKeys[i]) + L" " + Quoted(text) +
                                                    L" is not a number of pixels from 0 to 9999");
            look.placeValid = false;
            continue;
        }
        *place[i] = std::stoi(text);
    }
    return look;
}

// Where the profile gives a look value, the problem names its line;
// otherwise the file and that the built-in value was used.
std::wstring WhereLookValue(const IniFile& ini, const std::wstring& item, const wchar_t* key, std::wstring* note)
{
    // The note is set only when the profile does not give the key.
    if (const IniValue* value = Find(ini, key))
        return LineOf(item, *value);
    *note = L" (not given: the installer's own)";
    return item;
}

// Whether the completion lines fit their place.
bool CheckCompletionPlace(const MakerTexts& texts, const IniFile& ini, const std::wstring& item,
                          const WindowLook& window, Problems* problems)
{
    const size_t before = problems->size();
    const MakerLook& look = texts.look;
    // Needs a background; CheckMakerTexts calls this only when one exists.
    const int W = window.background->width, H = window.background->height;
    const InstallerLayout layout = ComputeLayout(W, H);
    // Starts as an empty box at the lines' top-left corner, which the Union calls then grow.
    RECT lines = {look.completionX, look.completionY, look.completionX, look.completionY};
    for (int line = 0; line < 3; ++line) {
        const int i = static_cast<int>(ProfileText::Completion1) + line;
        const SIZE size = Measured(texts.text[i], CompletionFontHeight);
        // Line n stands CompletionLineSpacing * n below completion_y.
        lines = Union(lines, BoxAt(look.completionX, look.completionY + CompletionLineSpacing * line, size));
    }
    std::wstring note;
    const std::wstring where = WhereLookValue(ini, item, L"installer.completion_y", &note);
    const int bottomRow = layout.beginButton.y;
    if (lines.bottom > bottomRow)
        problems->Add(where, L"[installer] completion_y " + std::to_wstring(look.completionY) + note +
                                 L": the completion lines end at y = " + std::to_wstring(lines.bottom) +
                                 L", below the top of the window's bottom row at y = " + std::to_wstring(bottomRow) +
                                 L"; move them up to at most y = " +
                                 std::to_wstring(look.completionY - (lines.bottom - bottomRow)));
    // The web link is checked only when the profile gives a web address.
    if (texts.given[static_cast<int>(ProfileText::WebAddress)]) {
        const RECT link = BoxAt(WebLinkPosition.x, WebLinkPosition.y,
                                Measured(texts.text[static_cast<int>(ProfileText::WebAddress)], NormalFontHeight, true));
        if (Overlap(lines, link))
            problems->Add(look.completionPlaceGiven ? where : item,
                          L"the completion lines at (" + std::to_wstring(look.completionX) + L", " +
                              std::to_wstring(look.completionY) + L")" + note + L" cover " + BoxText(lines) +
                              L", which crosses the web link at " + BoxText(link) +
                              L"; place them elsewhere (completion_x, completion_y)");
    }
    return problems->size() == before;
}

// `completionPlaced`: the completion lines' place was accepted; where it was
// not, their colour is measured once they have one.
void CheckContrast(const MakerTexts& texts, const IniFile& ini, const std::wstring& item, const WindowLook& window,
                   bool completionPlaced, Problems* problems)
{
    const Picture& background = *window.background;
    const int H = background.height;
    const InstallerLayout layout = ComputeLayout(background.width, H);
    // Only texts that were given and fit are measured; the others already have a problem of their
    // own.
    auto text = [&](ProfileText which) -> const std::wstring* {
        const int i = static_cast<int>(which);
        return texts.given[i] && texts.fits[i] ? &texts.text[i] : nullptr;
    };
    // The boxes the texts of each colour cover.
    std::vector<RECT> boxes[kProfileColourCount];
    if (const std::wstring* link = text(ProfileText::WebAddress)) {
        const RECT box = BoxAt(WebLinkPosition.x, WebLinkPosition.y, Measured(*link, NormalFontHeight, true));
        boxes[static_cast<int>(ProfileColour::Link)].push_back(box);
        // The link and the visited link use the same box, one for each colour.
        boxes[static_cast<int>(ProfileColour::VisitedLink)].push_back(box);
    }
    if (const std::wstring* prompt = text(ProfileText::ListPrompt)) {
        RECT box = BoxAt(layout.selectionText.x, layout.selectionText.y, Measured(*prompt, NormalFontHeight));
        // The installer's own prompt stands in the same place, so the box covers the wider of the
        // two prompts.
        if (!window.noEditorPrompt.empty())
            box = Union(box, BoxAt(layout.selectionText.x, layout.selectionText.y,
                                   Measured(window.noEditorPrompt, NormalFontHeight)));
        boxes[static_cast<int>(ProfileColour::Prompt)].push_back(box);
    }
    if (const std::wstring* caption = text(ProfileText::ComponentCaption))
        boxes[static_cast<int>(ProfileColour::ComponentCaption)].push_back(
            BoxAt(ComponentSelectorPosition.left + ComponentCaptionDx, ComponentSelectorPosition.top,
                  Measured(*caption, NormalFontHeight)));
    // When the place was not accepted, no box is added for the completion lines, so their colour
    // is not checked.
    for (int line = 0; line < 3 && completionPlaced; ++line)
        if (const std::wstring* completion = text(static_cast<ProfileText>(static_cast<int>(ProfileText::Completion1) + line)))
            boxes[static_cast<int>(ProfileColour::Completion)].push_back(
                BoxAt(texts.look.completionX, texts.look.completionY + CompletionLineSpacing * line,
                      Measured(*completion, CompletionFontHeight)));
    // The status line shows the link's and the component's help and the
    // buttons' own texts, in the window's font and, on the completion
    // screen, in the larger one: its box is as wide as the widest of them.
    std::vector<std::wstring> statusTexts = window.statusTexts;
    for (ProfileText which : {ProfileText::LinkHelp, ProfileText::ComponentHelp})
        if (const std::wstring* help = text(which))
            statusTexts.push_back(*help);
    if (!statusTexts.empty()) {
        RECT box = {layout.statusRect.left, layout.statusRect.top, layout.statusRect.left, layout.statusRect.top};
        for (const std::wstring& status : statusTexts)
            for (int height : {NormalFontHeight, CompletionFontHeight})
                box = Union(box, BoxAt(layout.statusRect.left, layout.statusRect.top, Measured(status, height)));
        // The status box is cut at the window's bottom edge.
        box.bottom = std::min(box.bottom, static_cast<LONG>(H));
        boxes[static_cast<int>(ProfileColour::Status)].push_back(box);
    }

    for (int i = 0; i < kProfileColourCount; ++i) {
        if (!texts.look.colourValid[i])
            continue;
        WorstContrast worst;
        RECT worstBox = {};
        for (RECT box : boxes[i]) {
            // What the window shows of it.
            box.right = std::min(box.right, static_cast<LONG>(background.width));
            box.bottom = std::min(box.bottom, static_cast<LONG>(H));
            const WorstContrast here = WorstContrastIn(background, box, texts.look.colours[i]);
            // A box with no pixel of the picture gives ratio 0 and is ignored.
            if (here.ratio > 0 && (worst.ratio == 0 || here.ratio < worst.ratio)) {
                worst = here;
                worstBox = box;
            }
        }
        // A colour with no box, or whose boxes hold no pixel, is not reported.
        if (worst.ratio == 0 || worst.ratio >= kMinimumContrast)
            continue;
        std::wstring note;
        const std::wstring where = WhereLookValue(ini, item, kColourKeys[i], &note);
        problems->Add(where, KeyName(kColourKeys[i]) + L" " + ColourText(texts.look.colours[i]) + note + L", for " +
                                 kColourUses[i] + L", has a contrast of only " + RatioText(worst.ratio) +
                                 L" on the background under it at " + BoxText(worstBox) + L" (pixel (" +
                                 std::to_wstring(worst.x) + L", " + std::to_wstring(worst.y) + L") is " +
                                 ColourText(worst.pixel) + L"); at least 4.5:1 is needed: choose a " +
                                 (RelativeLuminance(worst.pixel) > 0.18 ? L"darker" : L"lighter") +
                                 L" colour or change the picture there");
    }
}

} // namespace

MakerTexts CheckMakerTexts(const IniFile& ini, const std::wstring& item, const WindowLook& window, Problems* problems)
{
    MakerTexts texts;
    texts.look = ReadLook(ini, item, problems);
    for (int i = 0; i < kProfileTextCount; ++i) {
        const ProfileText which = static_cast<ProfileText>(i);
        // All three flags are reset first, so a missing key leaves the text as not given, not
        // valid and not fitting.
        texts.valid[i] = texts.given[i] = texts.fits[i] = false;
        const IniValue* value = Required(ini, item, kKeys[i], false, problems);
        if (!value)
            continue;
        texts.text[i] = value->text;
        texts.given[i] = true;
        // completionX is the value ReadLook gave, or the starting value when the key is missing or
        // rejected.
        texts.valid[i] =
            CheckText(which, value->text, LineOf(item, *value), window, texts.look.completionX, &texts.fits[i], problems);
    }

    VersionTexts& v = texts.version;
    std::wstring* fields[] = {&v.company, &v.product, &v.version, &v.copyright, &v.description};
    for (size_t i = 0; i < 5; ++i) {
        const IniValue* value = Required(ini, item, kVersionKeys[i], fields[i] == &v.copyright, problems);
        if (!value)
            continue;
        *fields[i] = value->text;
        const std::wstring where = LineOf(item, *value);
        if (const uint32_t c = FirstControlCharacter(value->text))
            problems->Add(where, KeyName(kVersionKeys[i]) + L" holds the control character " + CharacterName(c) +
                                     L", which the installer cannot show; leave it out");
        // The length counts UTF-16 units.
        if (value->text.size() > 255)
            problems->Add(where, KeyName(kVersionKeys[i]) + L" is longer than 255 characters: shorten it");
        if (fields[i] == &v.version)
            CheckVersion(&v, where, problems);
    }

    if (window.background) {
        const int W = window.background->width;
        const InstallerLayout layout = ComputeLayout(W, window.background->height);
        // The installer's own prompt stands where the maker's does.
        const int promptWidth = Measured(window.noEditorPrompt, NormalFontHeight).cx;
        if (!window.noEditorPrompt.empty() && promptWidth > W - layout.selectionText.x)
            problems->Add(window.backgroundName, L"the installer's own prompt " + Quoted(window.noEditorPrompt) + L" is " +
                                             std::to_wstring(promptWidth) + L" pixels wide; a background " +
                                             std::to_wstring(W) + L" pixels wide leaves it " +
                                             std::to_wstring(W - layout.selectionText.x) +
                                             L": make the background wider");
        // Short-circuit: the placement is checked only when both numbers parsed, so a bad number
        // gives one problem and not placement problems as well.
        const bool placed = texts.look.placeValid && CheckCompletionPlace(texts, ini, item, window, problems);
        CheckContrast(texts, ini, item, window, placed, problems);
    }
    return texts;
}

std::vector<unsigned char> LookResource(const MakerLook& look)
{
    std::vector<unsigned char> out;
    // The bytes R, G, B, 0, read as a little-endian DWORD, give 0x00BBGGRR. For example, #0000FF
    // gives 00 00 FF 00, which is COLORREF 0x00FF0000.
    for (uint32_t rgb : look.colours) { // stored as COLORREF: 0x00BBGGRR
        out.push_back(static_cast<unsigned char>(rgb >> 16));
        out.push_back(static_cast<unsigned char>(rgb >> 8));
        out.push_back(static_cast<unsigned char>(rgb));
        out.push_back(0);
    }
    // Each coordinate is stored as a 16-bit little-endian value; 9999 fits. The resource is 4
    // bytes per colour followed by these 4.
    for (int v : {look.completionX, look.completionY}) {
        out.push_back(static_cast<unsigned char>(v));
        out.push_back(static_cast<unsigned char>(v >> 8));
    }
    return out;
}

namespace {

// Pads the buffer with zeros to a multiple of 4 bytes, where each key, value and child of a
// version node starts.
void Align(std::vector<unsigned char>& out)
{
    while (out.size() % 4)
        out.push_back(0);
}

void PutWord(std::vector<unsigned char>& out, unsigned v)
{
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

// Writes UTF-16 little-endian units followed by a zero unit.
void PutText(std::vector<unsigned char>& out, const std::wstring& text)
{
    for (wchar_t c : text)
        PutWord(out, c);
    PutWord(out, 0);
}

// One node of the version tree: header, key, value, children; lengths filled in.
std::vector<unsigned char> Node(const std::wstring& key, const std::vector<unsigned char>& value, unsigned valueLength,
                                bool text, const std::vector<std::vector<unsigned char>>& children)
{
    // The 6-byte header holds the total length, the value length and the type, as 16-bit values.
    // Byte 5 stays 0.
    std::vector<unsigned char> out(6, 0);
    PutText(out, key);
    Align(out);
    out.insert(out.end(), value.begin(), value.end());
    for (const auto& child : children) {
        Align(out);
        out.insert(out.end(), child.begin(), child.end());
    }
    // The total length covers everything up to the end of the last child, without any padding
    // after it.
    out[0] = static_cast<unsigned char>(out.size());
    out[1] = static_cast<unsigned char>(out.size() >> 8);
    out[2] = static_cast<unsigned char>(valueLength);
    out[3] = static_cast<unsigned char>(valueLength >> 8);
    out[4] = text ? 1 : 0;
    return out;
}

std::vector<unsigned char> StringNode(const std::wstring& key, const std::wstring& value)
{
    std::vector<unsigned char> bytes;
    PutText(bytes, value);
    // A text value's length counts UTF-16 units, including the terminating zero.
    return Node(key, bytes, static_cast<unsigned>(value.size() + 1), true, {});
}

} // namespace

std::vector<unsigned char> VersionResource(const VersionTexts& v)
{
    const DWORD ms = static_cast<DWORD>(v.parts[0]) << 16 | v.parts[1];
    const DWORD ls = static_cast<DWORD>(v.parts[2]) << 16 | v.parts[3];
    VS_FIXEDFILEINFO fixed = {};
    fixed.dwSignature = VS_FFI_SIGNATURE;
    fixed.dwStrucVersion = VS_FFI_STRUCVERSION;
    fixed.dwFileVersionMS = fixed.dwProductVersionMS = ms;
    fixed.dwFileVersionLS = fixed.dwProductVersionLS = ls;
    fixed.dwFileFlagsMask = VS_FFI_FILEFLAGSMASK;
    fixed.dwFileOS = VOS_NT_WINDOWS32;
    fixed.dwFileType = VFT_APP;
    std::vector<unsigned char> fixedBytes(reinterpret_cast<unsigned char*>(&fixed),
                                          reinterpret_cast<unsigned char*>(&fixed) + sizeof fixed);
    const std::wstring number = std::to_wstring(v.parts[0]) + L"." + std::to_wstring(v.parts[1]) + L"." +
                                std::to_wstring(v.parts[2]) + L"." + std::to_wstring(v.parts[3]);
    std::vector<std::vector<unsigned char>> strings = {
        StringNode(L"CompanyName", v.company),       StringNode(L"FileDescription", v.description),
        StringNode(L"FileVersion", number),           StringNode(L"InternalName", L"installer"),
    };
    if (!v.copyright.empty())
        strings.push_back(StringNode(L"LegalCopyright", v.copyright));
    strings.push_back(StringNode(L"OriginalFilename", L"installer.exe"));
    strings.push_back(StringNode(L"ProductName", v.product));
    strings.push_back(StringNode(L"ProductVersion", number));
    // US English, Unicode: the texts are stored as UTF-16 whatever they hold.
    std::vector<unsigned char> table = Node(L"040904B0", {}, 0, true, strings);
    std::vector<unsigned char> stringInfo = Node(L"StringFileInfo", {}, 0, true, {table});
    // The language 0x0409 and code page 0x04B0, each little-endian, matching the table key
    // "040904B0".
    std::vector<unsigned char> translation = {0x09, 0x04, 0xB0, 0x04};
    std::vector<unsigned char> var = Node(L"Translation", translation, 4, false, {});
    std::vector<unsigned char> varInfo = Node(L"VarFileInfo", {}, 0, true, {var});
    // The root node's value is the binary fixed-file-info structure, and its children follow it.
    return Node(L"VS_VERSION_INFO", fixedBytes, sizeof fixed, false, {stringInfo, varInfo});
}
