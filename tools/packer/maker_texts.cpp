#include "tools/packer/maker_texts.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "app/window/layout.h"
#include "skin/skin_surface.h"
#include "tools/packer/contrast.h"

namespace {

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

// A DC with the installer's font for a language selected, made as the
// installer makes it.
class MeasuringDc {
public:
    MeasuringDc(const TextFont& font, int height, bool underline)
        : dc_(CreateCompatibleDC(nullptr)),
          font_(SkinSurface::MakeFont(font.faces ? font.faces : kEnglishFont.faces, height, underline ? 1 : 0,
                                      font.charset))
    {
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
    HDC get() const { return font_ ? dc_ : nullptr; }

private:
    HDC dc_;
    HFONT font_;
    HGDIOBJ previous_ = nullptr;
};

bool SameFont(const TextFont& a, const TextFont& b)
{
    return a.charset == b.charset && a.faces && b.faces && lstrcmpW(a.faces, b.faces) == 0;
}

TextFont MakerFontOf(const WindowLook& window, const std::wstring& tag)
{
    return window.makerFont ? window.makerFont(tag) : kEnglishFont;
}

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

// The code point at text[i], and how many UTF-16 units it takes. A lone half
// of a surrogate pair stands for itself.
uint32_t CodePointAt(const std::wstring& text, size_t i, size_t* units)
{
    const wchar_t c = text[i];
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
    swprintf(text, 16, L"U+%04X", codePoint);
    return text;
}

std::wstring Utf16(uint32_t codePoint)
{
    if (codePoint < 0x10000)
        return std::wstring(1, static_cast<wchar_t>(codePoint));
    codePoint -= 0x10000;
    return {static_cast<wchar_t>(0xD800 + (codePoint >> 10)), static_cast<wchar_t>(0xDC00 + (codePoint & 0x3FF))};
}

bool IsControl(uint32_t c) { return c < 32 || (c >= 127 && c < 160); }

// The first control character, or 0.
uint32_t FirstControlCharacter(const std::wstring& text)
{
    for (size_t i = 0, units = 1; i < text.size(); i += units) {
        const uint32_t c = CodePointAt(text, i, &units);
        if (IsControl(c))
            return c;
    }
    return 0;
}

const IniValue* FindIn(const IniFile& ini, const std::wstring& section, const std::wstring& key)
{
    auto found = ini.find(section);
    if (found == ini.end())
        return nullptr;
    auto value = found->second.find(key);
    return value == found->second.end() ? nullptr : &value->second;
}

// "section.key"; the section's name holds no dot.
const IniValue* Find(const IniFile& ini, const std::wstring& key)
{
    const size_t dot = key.find(L'.');
    return FindIn(ini, key.substr(0, dot), key.substr(dot + 1));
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
        if (wcschr(L"\\/:*?\"<>|", c)) {
            problems->Add(where, L"the maker folder name " + Quoted(name) + L" holds '" + std::wstring(1, c) +
                                     L"', which cannot stand in a folder name; leave it out");
            return false;
        }
    }
    if (name == L"." || name == L".." || name.back() == L' ' || name.back() == L'.' || name.front() == L' ') {
        problems->Add(where, L"the maker folder name " + Quoted(name) +
                                 L" cannot start with a space or end with a space or a dot");
        return false;
    }
    return true;
}

bool CheckWebPage(const std::wstring& page, const std::wstring& where, Problems* problems)
{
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
    if (part.empty() || part.size() > 5 || part.find_first_not_of(L"0123456789") != std::wstring::npos ||
        std::stoul(part) > 65535)
        return false;
    *number = static_cast<unsigned short>(std::stoul(part));
    return true;
}

bool CheckVersion(VersionTexts* v, const std::wstring& where, Problems* problems)
{
    size_t start = 0;
    for (int part = 0;; ++part) {
        if (part == 4) {
            problems->Add(where, L"version " + Quoted(v->version) +
                                     L" has more than four numbers; write one to four numbers joined by dots");
            return false;
        }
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
    if (text.size() != 7 || text[0] != L'#' || text.find_first_not_of(L"0123456789abcdefABCDEF", 1) != std::wstring::npos)
        return false;
    *rgb = static_cast<uint32_t>(std::wcstoul(text.c_str() + 1, nullptr, 16));
    return true;
}

std::wstring ColourText(uint32_t rgb)
{
    wchar_t text[16];
    swprintf(text, 16, L"#%06X", rgb & 0xFFFFFF);
    return text;
}

// The ratio as people read it, never rounded up to a passing one: 4.49 is 4.4.
std::wstring RatioText(double ratio)
{
    const int tenths = static_cast<int>(std::floor(ratio * 10));
    return std::to_wstring(tenths / 10) + L"." + std::to_wstring(tenths % 10) + L":1";
}

std::wstring BoxText(const RECT& r)
{
    return L"(" + std::to_wstring(r.left) + L", " + std::to_wstring(r.top) + L") to (" + std::to_wstring(r.right) +
           L", " + std::to_wstring(r.bottom) + L")";
}

RECT BoxAt(int x, int y, SIZE size) { return {x, y, x + size.cx, y + size.cy}; }

RECT Union(const RECT& a, const RECT& b)
{
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

bool Overlap(const RECT& a, const RECT& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

SIZE Measured(const std::wstring& text, int height, bool underline = false, const TextFont& font = kEnglishFont)
{
    std::vector<uint32_t> missing;
    return MeasureTextBox(text, font, height, underline, &missing);
}

// The part of a text key after "installer.".
std::wstring KeyOfText(int i) { return std::wstring(kKeys[i]).substr(10); }

} // namespace

const wchar_t* ProfileKeyOf(ProfileText which) { return kKeys[static_cast<int>(which)]; }
const wchar_t* ProfileKeyOf(ProfileColour which) { return kColourKeys[static_cast<int>(which)]; }

std::vector<std::wstring> ProfileKeys()
{
    std::vector<std::wstring> keys(std::begin(kKeys), std::end(kKeys));
    keys.insert(keys.end(), std::begin(kCompletionPlaceKeys), std::end(kCompletionPlaceKeys));
    keys.push_back(L"installer.language");
    // A language section takes the same keys; those that must be the same
    // in every language are refused there with their own reason.
    for (int i = 0; i < kProfileTextCount; ++i)
        keys.push_back(L"installer.*." + KeyOfText(i));
    for (const wchar_t* place : kCompletionPlaceKeys)
        keys.push_back(L"installer.*." + std::wstring(place).substr(10));
    keys.insert(keys.end(), std::begin(kVersionKeys), std::end(kVersionKeys));
    keys.insert(keys.end(), std::begin(kColourKeys), std::end(kColourKeys));
    return keys;
}

std::wstring CharacterName(uint32_t codePoint)
{
    return IsControl(codePoint) ? Hex(codePoint) : Hex(codePoint) + L" (" + Utf16(codePoint) + L")";
}

TextPlace PlaceOf(ProfileText which, int W, int completionX)
{
    // Where the installer draws each text, from its layout for this width.
    const InstallerLayout layout = ComputeLayout(W, 300);
    const int statusWidth = layout.statusRect.right - layout.statusRect.left;
    switch (which) {
    case ProfileText::WebAddress:
        return {W - WebLinkPosition.x, {NormalFontHeight, 0}, true};
    case ProfileText::LinkHelp: // shown over the link on both screens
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
    default: // drawn by the system, not on the window
        return {0, {0, 0}, false};
    }
}

SIZE MeasureTextBox(const std::wstring& text, const TextFont& font, int fontHeight, bool underline,
                    std::vector<uint32_t>* missing, std::wstring* face)
{
    MeasuringDc measuring(font, fontHeight, underline);
    HDC dc = measuring.get();
    if (!dc)
        Fail(font.faces ? font.faces : L"", L"the installer's font cannot be made on this system to measure texts");
    if (face) {
        // The face the installer asks for (the system may draw it with a
        // substitute of another name).
        LOGFONTW made = {};
        GetObjectW(GetCurrentObject(dc, OBJ_FONT), sizeof made, &made);
        *face = made.lfFaceName;
    }
    missing->clear();
    if (!text.empty()) {
        std::vector<WORD> glyphs(text.size(), 0);
        if (GetGlyphIndicesW(dc, text.c_str(), static_cast<int>(text.size()), glyphs.data(),
                             GGI_MARK_NONEXISTING_GLYPHS) != GDI_ERROR) {
            // A character is missing when any of its UTF-16 units has no glyph.
            for (size_t i = 0, units = 1; i < text.size(); i += units) {
                const uint32_t c = CodePointAt(text, i, &units);
                const bool lacking = glyphs[i] == 0xFFFF || (units == 2 && glyphs[i + 1] == 0xFFFF);
                if (lacking && std::find(missing->begin(), missing->end(), c) == missing->end())
                    missing->push_back(c);
            }
        }
    }
    SIZE size = {};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    if (text.empty()) {
        TEXTMETRICW metrics = {};
        GetTextMetricsW(dc, &metrics);
        size.cy = metrics.tmHeight;
    }
    return size;
}

int MeasureText(const std::wstring& text, int fontHeight, bool underline, std::wstring* missing)
{
    std::vector<uint32_t> lacking;
    const SIZE size = MeasureTextBox(text, kEnglishFont, fontHeight, underline, &lacking);
    missing->clear();
    for (uint32_t c : lacking)
        *missing += Utf16(c);
    return size.cx;
}

namespace {

// One text's own checks, whatever font draws it.
void CheckOwnText(ProfileText which, const std::wstring& text, const std::wstring& where, const std::wstring& name,
                  Problems* problems)
{
    const int i = static_cast<int>(which);
    if (const uint32_t c = FirstControlCharacter(text))
        problems->Add(where, name + L" holds the control character " + CharacterName(c) +
                                 L", which the installer cannot show; leave it out");
    const int capacity = kProfileTextSlots[i].capacity;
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
}

// Whether a text drawn on the window fits its place there and its font has
// every character of it, in the font the installer draws it with. `shownFor`
// names the language section whose font that is, for a text of another
// section ("" for the text's own).
void CheckTextFits(ProfileText which, const std::wstring& text, const std::wstring& where, const std::wstring& name,
                   const WindowLook& window, const TextFont& font, const std::wstring& shownFor, int completionX,
                   bool* fits, Problems* problems)
{
    *fits = true;
    const TextPlace place = PlaceOf(which, window.background ? window.background->width : 0, completionX);
    const std::wstring shown = shownFor.empty() ? L"" : L" (shown for " + shownFor + L")";
    // Drawn in more than one font, a text must fit in the widest.
    int widest = -1;
    for (int height : place.fontHeights) {
        if (!height)
            continue;
        std::vector<uint32_t> missing;
        std::wstring face;
        const SIZE size = MeasureTextBox(text, font, height, place.underline, &missing, &face);
        // Control characters have their own problem.
        missing.erase(std::remove_if(missing.begin(), missing.end(), IsControl), missing.end());
        if (!missing.empty() && widest < 0) {
            std::wstring names;
            for (uint32_t c : missing)
                names += (names.empty() ? L"" : L", ") + CharacterName(c);
            const bool english = SameFont(font, kEnglishFont);
            problems->Add(where, name + shown + L": the installer's font (" + face + L") has no character " + names +
                                     L"; leave " + (missing.size() > 1 ? L"them" : L"it") + L" out" +
                                     (english ? L" or use characters of the Western European (Windows-1252) set" : L""));
        }
        widest = std::max(widest, static_cast<int>(size.cx));
    }
    *fits = !window.background || widest <= place.width;
    if (!*fits)
        problems->Add(where, name + shown + L" " + Quoted(text) + L" is " + std::to_wstring(widest) +
                                 L" pixels wide; its place on the window is " + std::to_wstring(place.width) +
                                 L" pixels: shorten it" +
                                 (which >= ProfileText::Completion1 ? L" or move the lines (completion_x)" : L""));
}

// One text's own checks and its fit. Returns whether it passed them all.
bool CheckText(ProfileText which, const std::wstring& text, const std::wstring& where, const std::wstring& name,
               const WindowLook& window, const TextFont& font, int completionX, bool* fits, Problems* problems)
{
    const size_t before = problems->size();
    CheckOwnText(which, text, where, name, problems);
    CheckTextFits(which, text, where, name, window, font, L"", completionX, fits, problems);
    return problems->size() == before;
}

// The look's values as the profile gives them; today's where it gives none.
MakerLook ReadLook(const IniFile& ini, const std::wstring& item, Problems* problems)
{
    MakerLook look;
    look.colourValid.fill(true);
    for (int i = 0; i < kProfileColourCount; ++i) {
        const COLORREF builtIn = kProfileColourDefaults[i];
        look.colours[i] = GetRValue(builtIn) << 16 | GetGValue(builtIn) << 8 | GetBValue(builtIn);
        const IniValue* value = Find(ini, kColourKeys[i]);
        if (value && !ParseColour(value->text, &look.colours[i])) {
            problems->Add(LineOf(item, *value), KeyName(kColourKeys[i]) + L" " + Quoted(value->text) +
                                                    L" is not a colour; write it as #RRGGBB, e.g. #0000FF for blue");
            look.colourValid[i] = false;
        }
    }
    int* place[] = {&look.completionX, &look.completionY};
    for (int i = 0; i < 2; ++i) {
        const IniValue* value = Find(ini, kCompletionPlaceKeys[i]);
        if (!value)
            continue;
        look.completionPlaceGiven = true;
        const std::wstring& text = value->text;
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
    if (const IniValue* value = Find(ini, key))
        return LineOf(item, *value);
    *note = L" (not given: the installer's own)";
    return item;
}

// The maker's texts as the installer shows them to the customers of one
// language: the default section's, or a language section's where it gives
// them, all in that language's font.
struct LanguageView {
    std::wstring section; // "[installer]" or "[installer.de]", in problems
    TextFont font;
    std::array<const std::wstring*, kProfileTextCount> text; // null: not given
    std::array<bool, kProfileTextCount> fits;
};

std::vector<LanguageView> ViewsOf(const MakerTexts& texts, const WindowLook& window)
{
    std::vector<LanguageView> views;
    LanguageView base;
    base.section = L"[installer]";
    base.font = MakerFontOf(window, texts.defaultLanguage);
    for (int i = 0; i < kProfileTextCount; ++i) {
        base.text[i] = texts.given[i] ? &texts.text[i] : nullptr;
        base.fits[i] = texts.fits[i];
    }
    views.push_back(base);
    for (const LanguageSection& section : texts.sections) {
        LanguageView view = base;
        view.section = L"[installer." + section.tag + L"]";
        view.font = MakerFontOf(window, section.tag);
        for (int i = 0; i < kProfileTextCount; ++i) {
            if (!section.text[i].empty())
                view.text[i] = &section.text[i];
            view.fits[i] = section.fits[i];
        }
        views.push_back(view);
    }
    return views;
}

// " for [installer.de]" where the view is a language section's.
std::wstring ForSection(const LanguageView& view)
{
    return view.section == L"[installer]" ? L"" : L" for " + view.section;
}

// Whether the completion lines fit their place, in every language.
bool CheckCompletionPlace(const MakerTexts& texts, const IniFile& ini, const std::wstring& item,
                          const WindowLook& window, Problems* problems)
{
    const size_t before = problems->size();
    const MakerLook& look = texts.look;
    const int W = window.background->width, H = window.background->height;
    const InstallerLayout layout = ComputeLayout(W, H);
    std::wstring note;
    const std::wstring where = WhereLookValue(ini, item, L"installer.completion_y", &note);
    for (const LanguageView& view : ViewsOf(texts, window)) {
        RECT lines = {look.completionX, look.completionY, look.completionX, look.completionY};
        for (int line = 0; line < 3; ++line) {
            const int i = static_cast<int>(ProfileText::Completion1) + line;
            const SIZE size = Measured(view.text[i] ? *view.text[i] : std::wstring(), CompletionFontHeight, false,
                                       view.font);
            lines = Union(lines, BoxAt(look.completionX, look.completionY + CompletionLineSpacing * line, size));
        }
        const int bottomRow = layout.beginButton.y;
        if (lines.bottom > bottomRow)
            problems->Add(where, L"[installer] completion_y " + std::to_wstring(look.completionY) + note +
                                     L": the completion lines" + ForSection(view) + L" end at y = " +
                                     std::to_wstring(lines.bottom) + L", below the top of the window's bottom row at y = " +
                                     std::to_wstring(bottomRow) + L"; move them up to at most y = " +
                                     std::to_wstring(look.completionY - (lines.bottom - bottomRow)));
        const int address = static_cast<int>(ProfileText::WebAddress);
        if (view.text[address]) {
            const RECT link = BoxAt(WebLinkPosition.x, WebLinkPosition.y,
                                    Measured(*view.text[address], NormalFontHeight, true, view.font));
            if (Overlap(lines, link))
                problems->Add(look.completionPlaceGiven ? where : item,
                              L"the completion lines" + ForSection(view) + L" at (" + std::to_wstring(look.completionX) +
                                  L", " + std::to_wstring(look.completionY) + L")" + note + L" cover " + BoxText(lines) +
                                  L", which crosses the web link at " + BoxText(link) +
                                  L"; place them elsewhere (completion_x, completion_y)");
        }
        if (problems->size() != before)
            break;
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
    // The boxes the texts of each colour cover, in every language.
    std::vector<RECT> boxes[kProfileColourCount];
    RECT promptBox = {layout.selectionText.x, layout.selectionText.y, layout.selectionText.x, layout.selectionText.y};
    bool prompt = false;
    for (const LanguageView& view : ViewsOf(texts, window)) {
        auto text = [&](ProfileText which) -> const std::wstring* {
            const int i = static_cast<int>(which);
            return view.text[i] && view.fits[i] ? view.text[i] : nullptr;
        };
        if (const std::wstring* link = text(ProfileText::WebAddress)) {
            const RECT box =
                BoxAt(WebLinkPosition.x, WebLinkPosition.y, Measured(*link, NormalFontHeight, true, view.font));
            boxes[static_cast<int>(ProfileColour::Link)].push_back(box);
            boxes[static_cast<int>(ProfileColour::VisitedLink)].push_back(box);
        }
        if (const std::wstring* listPrompt = text(ProfileText::ListPrompt)) {
            promptBox = Union(promptBox, BoxAt(layout.selectionText.x, layout.selectionText.y,
                                               Measured(*listPrompt, NormalFontHeight, false, view.font)));
            prompt = true;
        }
        if (const std::wstring* caption = text(ProfileText::ComponentCaption))
            boxes[static_cast<int>(ProfileColour::ComponentCaption)].push_back(
                BoxAt(ComponentSelectorPosition.left + ComponentCaptionDx, ComponentSelectorPosition.top,
                      Measured(*caption, NormalFontHeight, false, view.font)));
        for (int line = 0; line < 3 && completionPlaced; ++line)
            if (const std::wstring* completion =
                    text(static_cast<ProfileText>(static_cast<int>(ProfileText::Completion1) + line)))
                boxes[static_cast<int>(ProfileColour::Completion)].push_back(
                    BoxAt(texts.look.completionX, texts.look.completionY + CompletionLineSpacing * line,
                          Measured(*completion, CompletionFontHeight, false, view.font)));
    }
    // The installer's own prompt stands where the maker's does, in the same
    // colour; the status line shows the link's and the component's help and
    // the buttons' own texts, in the window's font and, on the completion
    // screen, in the larger one: its box is as wide as the widest of them.
    RECT statusBox = {layout.statusRect.left, layout.statusRect.top, layout.statusRect.left, layout.statusRect.top};
    bool status = false;
    for (const ProgramWindowTexts& program : window.program) {
        if (!program.noEditorPrompt.empty() && prompt) {
            promptBox = Union(promptBox, BoxAt(layout.selectionText.x, layout.selectionText.y,
                                               Measured(program.noEditorPrompt, NormalFontHeight, false, program.font)));
        }
        for (const std::wstring& text : program.statusTexts) {
            for (int height : {NormalFontHeight, CompletionFontHeight})
                statusBox = Union(statusBox, BoxAt(layout.statusRect.left, layout.statusRect.top,
                                                   Measured(text, height, false, program.font)));
            status = true;
        }
    }
    for (const LanguageView& view : ViewsOf(texts, window)) {
        for (ProfileText which : {ProfileText::LinkHelp, ProfileText::ComponentHelp}) {
            const int i = static_cast<int>(which);
            if (!view.text[i] || !view.fits[i])
                continue;
            for (int height : {NormalFontHeight, CompletionFontHeight})
                statusBox = Union(statusBox, BoxAt(layout.statusRect.left, layout.statusRect.top,
                                                   Measured(*view.text[i], height, false, view.font)));
            status = true;
        }
    }
    if (prompt)
        boxes[static_cast<int>(ProfileColour::Prompt)].push_back(promptBox);
    if (status) {
        statusBox.bottom = std::min(statusBox.bottom, static_cast<LONG>(H));
        boxes[static_cast<int>(ProfileColour::Status)].push_back(statusBox);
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
            if (here.ratio > 0 && (worst.ratio == 0 || here.ratio < worst.ratio)) {
                worst = here;
                worstBox = box;
            }
        }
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

// The keys a language section may not give: the maker's folder and the
// component's key name folders, registry keys and the single-instance lock,
// and the completion lines' place is one for every language.
bool SameInEveryLanguage(const std::wstring& key)
{
    return key == L"maker_folder" || key == L"component_key" || key == L"completion_x" || key == L"completion_y";
}

// The language sections [installer.<tag>], each checked as the default
// section is, in its own language's font; where a section leaves a text out,
// the default section's text is checked in that font too.
void ReadLanguageSections(const IniFile& ini, const std::wstring& item, const WindowLook& window, MakerTexts* texts,
                          Problems* problems)
{
    const TextFont defaultFont = MakerFontOf(window, texts->defaultLanguage);
    std::vector<std::pair<LANGID, std::wstring>> seen;
    for (const auto& [name, keys] : ini) {
        if (name.compare(0, 10, L"installer.") != 0 || keys.empty())
            continue;
        // Problems about the section as a whole name its first key's line.
        int firstLine = keys.begin()->second.line;
        for (const auto& entry : keys)
            firstLine = std::min(firstLine, entry.second.line);
        const std::wstring sectionWhere = item + L" line " + std::to_wstring(firstLine);
        const std::wstring given = L"[" + name + L"]";
        LanguageSection section;
        section.tag = CanonicalLanguageTag(name.substr(10), &section.language);
        if (section.tag.empty()) {
            problems->Add(sectionWhere, L"the section " + given +
                                            L" names no language Windows knows; name it as Windows names languages, "
                                            L"e.g. [installer.de] or [installer.pt-BR]");
            continue;
        }
        auto twin = std::find_if(seen.begin(), seen.end(), [&](const auto& s) { return s.first == section.language; });
        if (twin != seen.end()) {
            problems->Add(sectionWhere, L"the section " + given + L" is the same language as [installer." +
                                            twin->second + L"]; give its texts in one of them");
            continue;
        }
        seen.push_back({section.language, section.tag});
        const TextFont font = MakerFontOf(window, section.tag);
        const std::wstring display = L"[installer." + section.tag + L"]";
        section.fits.fill(true);
        std::array<bool, kProfileTextCount> own = {};
        for (const auto& [key, value] : keys) {
            const std::wstring where = LineOf(item, value);
            if (SameInEveryLanguage(key)) {
                problems->Add(where, display + L" " + key + L" is the same in every language: give it in [installer] only");
                continue;
            }
            int i = 0;
            while (i < kProfileTextCount && KeyOfText(i) != key)
                ++i;
            if (i == kProfileTextCount)
                continue;
            if (value.text.empty()) {
                problems->Add(where, display + L" " + key +
                                         L" is empty; write its text, or leave the key out to show the [installer] text");
                continue;
            }
            own[i] = true;
            section.text[i] = value.text;
            bool fits = true;
            CheckText(static_cast<ProfileText>(i), value.text, where, display + L" " + key, window, font,
                      texts->look.completionX, &fits, problems);
            section.fits[i] = fits;
        }
        // The default section's texts are shown in this language's font where
        // the section leaves them out: each must fit there too (a text that
        // did not fit in its own font has said so already).
        for (int i = 0; i < kProfileTextCount; ++i) {
            if (own[i] || !texts->given[i])
                continue;
            section.fits[i] = texts->fits[i];
            if (!texts->fits[i] || SameFont(font, defaultFont) || !PlaceOf(static_cast<ProfileText>(i), 1).fontHeights[0])
                continue;
            bool fits = true;
            const IniValue* value = Find(ini, kKeys[i]);
            CheckTextFits(static_cast<ProfileText>(i), texts->text[i], value ? LineOf(item, *value) : item,
                          KeyName(kKeys[i]), window, font, display, texts->look.completionX, &fits, problems);
            section.fits[i] = fits;
        }
        texts->sections.push_back(section);
    }
}

// The installer's own prompt, which stands where the maker's does, fits the
// window in every language. (The buttons' help is cut by the status line's
// end on a narrow window, in English too, as it always has been.)
void CheckProgramTexts(const WindowLook& window, Problems* problems)
{
    const int W = window.background->width;
    const InstallerLayout layout = ComputeLayout(W, window.background->height);
    for (const ProgramWindowTexts& program : window.program) {
        const std::wstring language = program.tag == L"en" ? L"" : L" in " + program.tag;
        if (!program.noEditorPrompt.empty()) {
            const int width = Measured(program.noEditorPrompt, NormalFontHeight, false, program.font).cx;
            if (width > W - layout.selectionText.x)
                problems->Add(window.backgroundName, L"the installer's own prompt" + language + L" " +
                                                         Quoted(program.noEditorPrompt) + L" is " +
                                                         std::to_wstring(width) + L" pixels wide; a background " +
                                                         std::to_wstring(W) + L" pixels wide leaves it " +
                                                         std::to_wstring(W - layout.selectionText.x) +
                                                         L": make the background wider");
        }
    }
}

} // namespace

std::wstring CanonicalLanguageTag(const std::wstring& tag, LANGID* language)
{
    *language = 0;
    if (tag.empty() || tag.size() >= LOCALE_NAME_MAX_LENGTH ||
        tag.find_first_not_of(L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-") != std::wstring::npos)
        return std::wstring();
    const LCID lcid = LocaleNameToLCID(tag.c_str(), 0);
    wchar_t check[LOCALE_NAME_MAX_LENGTH];
    if (lcid == 0 || !GetLocaleInfoEx(tag.c_str(), LOCALE_SNAME, check, LOCALE_NAME_MAX_LENGTH))
        return std::wstring();
    // Language in small letters, a four-letter script with a capital, a
    // region in capitals: "zh-Hans", "pt-BR", "sr-Latn-RS".
    std::wstring out;
    size_t start = 0;
    for (int part = 0; start <= tag.size(); ++part) {
        size_t end = tag.find(L'-', start);
        if (end == std::wstring::npos)
            end = tag.size();
        std::wstring piece = tag.substr(start, end - start);
        for (size_t k = 0; k < piece.size(); ++k) {
            const bool upper = part > 0 && (piece.size() == 2 || (piece.size() == 4 && k == 0));
            piece[k] = upper ? static_cast<wchar_t>(towupper(piece[k])) : static_cast<wchar_t>(towlower(piece[k]));
        }
        out += (part ? L"-" : L"") + piece;
        start = end + 1;
    }
    *language = LANGIDFROMLCID(lcid);
    return out;
}

MakerTexts CheckMakerTexts(const IniFile& ini, const std::wstring& item, const WindowLook& window, Problems* problems)
{
    MakerTexts texts;
    texts.look = ReadLook(ini, item, problems);
    if (const IniValue* value = Find(ini, L"installer.language")) {
        LANGID language = 0;
        const std::wstring tag = CanonicalLanguageTag(value->text, &language);
        if (tag.empty())
            problems->Add(LineOf(item, *value), L"[installer] language " + Quoted(value->text) +
                                                    L" is no language Windows knows; write it as Windows names "
                                                    L"languages, e.g. en, de or pt-BR");
        else
            texts.defaultLanguage = tag;
    }
    const TextFont defaultFont = MakerFontOf(window, texts.defaultLanguage);
    for (int i = 0; i < kProfileTextCount; ++i) {
        const ProfileText which = static_cast<ProfileText>(i);
        texts.valid[i] = texts.given[i] = texts.fits[i] = false;
        const IniValue* value = Required(ini, item, kKeys[i], false, problems);
        if (!value)
            continue;
        texts.text[i] = value->text;
        texts.given[i] = true;
        texts.valid[i] = CheckText(which, value->text, LineOf(item, *value), KeyName(kKeys[i]), window, defaultFont,
                                   texts.look.completionX, &texts.fits[i], problems);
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
        if (value->text.size() > 255)
            problems->Add(where, KeyName(kVersionKeys[i]) + L" is longer than 255 characters: shorten it");
        if (fields[i] == &v.version)
            CheckVersion(&v, where, problems);
    }

    ReadLanguageSections(ini, item, window, &texts, problems);

    if (window.background) {
        CheckProgramTexts(window, problems);
        const bool placed = texts.look.placeValid && CheckCompletionPlace(texts, ini, item, window, problems);
        CheckContrast(texts, ini, item, window, placed, problems);
    }
    return texts;
}

std::vector<unsigned char> LookResource(const MakerLook& look)
{
    std::vector<unsigned char> out;
    for (uint32_t rgb : look.colours) { // stored as COLORREF: 0x00BBGGRR
        out.push_back(static_cast<unsigned char>(rgb >> 16));
        out.push_back(static_cast<unsigned char>(rgb >> 8));
        out.push_back(static_cast<unsigned char>(rgb));
        out.push_back(0);
    }
    for (int v : {look.completionX, look.completionY}) {
        out.push_back(static_cast<unsigned char>(v));
        out.push_back(static_cast<unsigned char>(v >> 8));
    }
    return out;
}

namespace {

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
    std::vector<unsigned char> out(6, 0);
    PutText(out, key);
    Align(out);
    out.insert(out.end(), value.begin(), value.end());
    for (const auto& child : children) {
        Align(out);
        out.insert(out.end(), child.begin(), child.end());
    }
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
    std::vector<unsigned char> translation = {0x09, 0x04, 0xB0, 0x04};
    std::vector<unsigned char> var = Node(L"Translation", translation, 4, false, {});
    std::vector<unsigned char> varInfo = Node(L"VarFileInfo", {}, 0, true, {var});
    return Node(L"VS_VERSION_INFO", fixedBytes, sizeof fixed, false, {stringInfo, varInfo});
}
