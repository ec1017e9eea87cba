#pragma once
// Reads a maker's profile.ini: sections of "key = value" lines, comments
// starting with ';' or '#', UTF-8 (with or without a byte order mark) or
// UTF-16 with its mark. A value in double quotes is taken literally, leading
// and trailing spaces included; otherwise it is trimmed. Unknown sections and
// keys, repeated keys and lines that are none of these are refused, so that a
// typing error never leaves a built-in text in a maker's installer.
#include <map>
#include <string>
#include <vector>

struct IniValue {
    std::wstring text;
    int line;
};

// Section -> key -> value, both names in lower case.
using IniFile = std::map<std::wstring, std::map<std::wstring, IniValue>>;

// `known` lists the allowed "section.key" names, in lower case. `item` names
// the file in failures.
IniFile ParseIni(const std::vector<unsigned char>& bytes, const std::wstring& item,
                 const std::vector<std::wstring>& known);
