#include "tools/packer/maker_texts.h"

#include <windows.h>

#include <cwchar>

#include "app/window/layout.h"
#include "tools/packer/pack_failure.h"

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

// Heights of the installer's fonts: the window's normal and link font, and
// the completion screen's.
constexpr int NormalFontHeight = 13;
constexpr int CompletionFontHeight = 16;

class MeasuringDc {
public:
    MeasuringDc(int height, bool underline) : dc_(CreateCompatibleDC(nullptr))
    {
        LOGFONTW font = {};
        font.lfHeight = height;
        font.lfUnderline = underline;
        lstrcpyW(font.lfFaceName, L"MS Sans Serif");
        font_ = CreateFontIndirectW(&font);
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
    HFONT font_ = nullptr;
    HGDIOBJ previous_ = nullptr;
};

std::wstring Hex(wchar_t c)
{
    wchar_t text[16];
    swprintf(text, 16, L"U+%04X", static_cast<unsigned>(c));
    return text;
}

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

void CheckPlainCharacters(const std::wstring& text, const std::wstring& where)
{
    for (wchar_t c : text)
        if (c < 32 || c == 127)
            Fail(where, L"holds the control character " + Hex(c) + L", which the installer cannot show");
}

const IniValue* Find(const IniFile& ini, const std::wstring& key)
{
    const size_t dot = key.find(L'.');
    auto section = ini.find(key.substr(0, dot));
    if (section == ini.end())
        return nullptr;
    auto value = section->second.find(key.substr(dot + 1));
    return value == section->second.end() ? nullptr : &value->second;
}

std::wstring Required(const IniFile& ini, const std::wstring& item, const std::wstring& key, bool mayBeEmpty)
{
    const IniValue* value = Find(ini, key);
    const size_t dot = key.find(L'.');
    const std::wstring name = L"[" + key.substr(0, dot) + L"] " + key.substr(dot + 1);
    if (!value)
        Fail(item, L"key " + name + L" is missing; every key must be given");
    if (value->text.empty() && !mayBeEmpty)
        Fail(item + L" line " + std::to_wstring(value->line), L"key " + name + L" is empty");
    return value->text;
}

void CheckFolderName(const std::wstring& name, const std::wstring& where)
{
    for (wchar_t c : name)
        if (wcschr(L"\\/:*?\"<>|", c))
            Fail(where, L"the maker folder name " + Quoted(name) + L" holds '" + std::wstring(1, c) +
                            L"', which cannot stand in a folder name");
    if (name == L"." || name == L".." || name.back() == L' ' || name.back() == L'.' || name.front() == L' ')
        Fail(where, L"the maker folder name " + Quoted(name) +
                        L" cannot start with a space or end with a space or a dot");
}

void CheckWebPage(const std::wstring& page, const std::wstring& where)
{
    if (page.compare(0, 8, L"https://") != 0 && page.compare(0, 7, L"http://") != 0)
        Fail(where, L"the help page " + Quoted(page) + L" must start with https:// or http://");
    for (wchar_t c : page)
        if (c == L' ' || c == L'"')
            Fail(where, L"the help page " + Quoted(page) + L" holds a space or a '\"'; write it as %20 or %22");
}

unsigned short VersionPart(const std::wstring& part, const std::wstring& version, const std::wstring& where)
{
    if (part.empty() || part.size() > 5 || part.find_first_not_of(L"0123456789") != std::wstring::npos ||
        std::stoul(part) > 65535)
        Fail(where, L"version " + Quoted(version) + L" must be one to four numbers from 0 to 65535 joined by dots");
    return static_cast<unsigned short>(std::stoul(part));
}

} // namespace

const wchar_t* ProfileKeyOf(ProfileText which) { return kKeys[static_cast<int>(which)]; }

std::vector<std::wstring> ProfileKeys()
{
    std::vector<std::wstring> keys(std::begin(kKeys), std::end(kKeys));
    keys.insert(keys.end(), std::begin(kVersionKeys), std::end(kVersionKeys));
    return keys;
}

TextPlace PlaceOf(ProfileText which, int W)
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
        return {W - CompletionTextX, {CompletionFontHeight, 0}, false};
    default: // drawn by the system, not on the window
        return {0, {0, 0}, false};
    }
}

int MeasureText(const std::wstring& text, int fontHeight, bool underline, std::wstring* missing)
{
    MeasuringDc measuring(fontHeight, underline);
    HDC dc = measuring.get();
    if (!dc)
        Fail(L"MS Sans Serif", L"the installer's font cannot be made on this system to measure texts");
    missing->clear();
    if (!text.empty()) {
        std::vector<WORD> glyphs(text.size(), 0);
        if (GetGlyphIndicesW(dc, text.c_str(), static_cast<int>(text.size()), glyphs.data(),
                             GGI_MARK_NONEXISTING_GLYPHS) != GDI_ERROR) {
            for (size_t i = 0; i < text.size(); ++i)
                if (glyphs[i] == 0xFFFF && missing->find(text[i]) == std::wstring::npos)
                    *missing += text[i];
        }
    }
    SIZE size = {};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size.cx;
}

MakerTexts CheckMakerTexts(const IniFile& ini, const std::wstring& item, int windowWidth)
{
    MakerTexts texts;
    for (int i = 0; i < kProfileTextCount; ++i) {
        const ProfileText which = static_cast<ProfileText>(i);
        const std::wstring key = kKeys[i];
        const std::wstring text = Required(ini, item, key, false);
        const std::wstring where = item + L" line " + std::to_wstring(Find(ini, key)->line);
        const std::wstring name = L"[installer] " + key.substr(key.find(L'.') + 1);
        CheckPlainCharacters(text, where);
        const int capacity = kProfileTextSlots[i].capacity;
        if (static_cast<int>(text.size()) >= capacity)
            Fail(where, name + L" has " + std::to_wstring(text.size()) + L" characters; the installer holds at most " +
                            std::to_wstring(capacity - 1));
        if ((which == ProfileText::LinkHelp || which == ProfileText::ComponentHelp) &&
            text.find(L'@') != std::wstring::npos)
            Fail(where, name + L" holds '@', which the status line takes as the end of the text");
        if (which == ProfileText::MakerFolder)
            CheckFolderName(text, where);
        if (which == ProfileText::HelpPage)
            CheckWebPage(text, where);
        const TextPlace place = PlaceOf(which, windowWidth);
        for (int height : place.fontHeights) {
            if (!height)
                continue;
            std::wstring missing;
            const int width = MeasureText(text, height, place.underline, &missing);
            if (!missing.empty())
                Fail(where, name + L": the installer's font has no character " + Hex(missing[0]) + L" ('" +
                                missing.substr(0, 1) + L"')");
            if (width > place.width)
                Fail(where, name + L" " + Quoted(text) + L" is " + std::to_wstring(width) +
                                L" pixels wide; its place on the window is " + std::to_wstring(place.width) +
                                L" pixels");
        }
        texts.text[i] = text;
    }
    VersionTexts& v = texts.version;
    std::wstring* fields[] = {&v.company, &v.product, &v.version, &v.copyright, &v.description};
    for (size_t i = 0; i < 5; ++i) {
        *fields[i] = Required(ini, item, kVersionKeys[i], fields[i] == &v.copyright);
        if (const IniValue* value = Find(ini, kVersionKeys[i])) {
            const std::wstring where = item + L" line " + std::to_wstring(value->line);
            CheckPlainCharacters(value->text, where);
            if (value->text.size() > 255)
                Fail(where, std::wstring(L"[version] ") + (kVersionKeys[i] + 8) + L" is longer than 255 characters");
        }
    }
    const std::wstring versionWhere = item + L" line " + std::to_wstring(Find(ini, L"version.version")->line);
    size_t start = 0;
    for (int part = 0;; ++part) {
        if (part == 4)
            Fail(versionWhere, L"version " + Quoted(v.version) + L" has more than four numbers");
        const size_t dot = v.version.find(L'.', start);
        v.parts[part] = VersionPart(v.version.substr(start, dot - start), v.version, versionWhere);
        if (dot == std::wstring::npos)
            break;
        start = dot + 1;
    }
    return texts;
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
