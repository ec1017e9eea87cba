/*
 * Turns the bytes of a profile into a map of sections, keys and values, keeping each value's line
 * number. Decode picks the encoding from the leading bytes and stops the whole file with Fail when
 * it cannot be read. ParseIni then reads line by line; each bad line becomes a problem, is left
 * out of the map, and reading goes on.
 */
#include "tools/packer/profile_ini.h"

#include <windows.h>

#include <algorithm>


namespace {

// FF FE means UTF-16 LE and FE FF is refused; EF BB BF is a UTF-8 mark that is dropped, and
// anything else is read as UTF-8.
std::wstring Decode(const std::vector<unsigned char>& bytes, const std::wstring& item)
{
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        // Each UTF-16 character takes two bytes, so an odd byte count cannot be whole text.
        if (bytes.size() % 2)
            Fail(item, L"UTF-16 text with an odd number of bytes");
        return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
    }
    if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF)
        Fail(item, L"big-endian UTF-16 is not read; save the file as UTF-8 or UTF-16 LE");
    size_t start = bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
    const int count = static_cast<int>(bytes.size() - start);
    // An empty file, or one holding only the mark, is returned as empty text before the
    // conversion, which refuses a zero length.
    if (count == 0)
        return std::wstring();
    const char* utf8 = reinterpret_cast<const char*>(bytes.data() + start);
    // The first call only measures; MB_ERR_INVALID_CHARS makes any broken sequence return 0, and
    // the whole file is then refused.
    int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, count, nullptr, 0);
    if (length <= 0)
        Fail(item, L"not valid UTF-8 text; save the file as UTF-8");
    std::wstring text(length, L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, count, &text[0], length);
    return text;
}

// Only spaces and tabs count as blanks to trim.
bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

std::wstring Trim(const std::wstring& text)
{
    size_t first = 0, last = text.size();
    while (first < last && IsBlank(text[first]))
        ++first;
    while (last > first && IsBlank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

// Lowers ASCII letters only; other characters keep their case.
std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text)
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    return text;
}

} // namespace

IniFile ParseIni(const std::vector<unsigned char>& bytes, const std::wstring& item,
                 const std::vector<std::wstring>& known, Problems* problems)
{
    const std::wstring text = Decode(bytes, item);
    IniFile ini;
    std::wstring section;
    bool sectionKnown = true; // the keys of an unknown section are not listed one by one
    int lineNumber = 0;
    size_t at = 0;
    // The `<=` also reads a last line that has no newline; text ending in a newline yields one
    // more empty line, which is skipped.
    while (at <= text.size()) {
        size_t end = text.find(L'\n', at);
        if (end == std::wstring::npos)
            end = text.size();
        std::wstring line = text.substr(at, end - at);
        at = end + 1;
        ++lineNumber;
        // Drops the carriage return of Windows line ends.
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        const std::wstring where = item + L" line " + std::to_wstring(lineNumber);
        const std::wstring trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == L';' || trimmed[0] == L'#')
            continue;
        if (trimmed[0] == L'[') {
            // Keys after an unclosed section line are skipped without problems of their own, as
            // for an unknown section.
            if (trimmed.back() != L']') {
                problems->Add(where, L"a section line must end with ']'");
                section.clear();
                sectionKnown = false;
                continue;
            }
            section = Lower(Trim(trimmed.substr(1, trimmed.size() - 2)));
            // A section is known when some allowed name begins with it plus a dot: "texts.title"
            // makes [Texts] known.
            sectionKnown = std::any_of(known.begin(), known.end(), [&](const std::wstring& k) {
                return k.compare(0, section.size() + 1, section + L".") == 0;
            });
            if (!sectionKnown)
                problems->Add(where, L"unknown section [" + section + L"]");
            continue;
        }
        // Checked before the section, so a malformed line is reported even inside an unknown
        // section.
        size_t equals = trimmed.find(L'=');
        if (equals == std::wstring::npos) {
            problems->Add(where, L"expected \"key = value\", a [section] or a comment (';' at the start)");
            continue;
        }
        // `section` is empty while sectionKnown is still true only before the first section line.
        if (section.empty() && sectionKnown) {
            problems->Add(where, L"a key before the first [section]");
            continue;
        }
        if (!sectionKnown)
            continue;
        const std::wstring key = Lower(Trim(trimmed.substr(0, equals)));
        std::wstring value = Trim(trimmed.substr(equals + 1));
        // Only one pair of quotes at both ends is removed; quotes inside stay as they are, and a
        // lone '"' counts as unclosed.
        if (value.size() >= 2 && value.front() == L'"' && value.back() == L'"') {
            value = value.substr(1, value.size() - 2);
        } else if (!value.empty() && value.front() == L'"') {
            problems->Add(where, L"the value's opening '\"' has no closing one at the end of the line");
            continue;
        }
        // The key is lowercased, so "Title" and "title" are the same key, both here and in the
        // repeat check below.
        if (std::find(known.begin(), known.end(), section + L"." + key) == known.end()) {
            problems->Add(where, L"unknown key \"" + key + L"\" in [" + section + L"]");
            continue;
        }
        auto& keys = ini[section];
        auto previous = keys.find(key);
        // The first value stays; each repeat is a problem that names the first one's line.
        if (previous != keys.end()) {
            problems->Add(where, L"key \"" + key + L"\" is already given on line " +
                                     std::to_wstring(previous->second.line));
            continue;
        }
        keys[key] = IniValue{value, lineNumber};
    }
    return ini;
}
