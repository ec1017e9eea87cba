#pragma once
// Reads a maker's profile.ini: sections of "key = value" lines, comments
// starting with ';' or '#', UTF-8 (with or without a byte order mark) or
// UTF-16 with its mark. A value in double quotes is taken literally, leading
// and trailing spaces included; otherwise it is trimmed. Unknown sections and
// keys, repeated keys and lines that are none of these are refused, so that a
// typing error never leaves a built-in text in a maker's installer: each is
// a problem of its own, and the other lines are still read.
#include <map>
#include <string>
#include <vector>

#include "tools/packer/pack_failure.h"

struct IniValue {
    std::wstring text;
    int line;
};

// Section -> key -> value, both names in lower case.
using IniFile = std::map<std::wstring, std::map<std::wstring, IniValue>>;

// `known` lists the allowed "section.key" names, in lower case. `item` names
// the file in problems. A file that cannot be read as text at all fails.
IniFile ParseIni(const std::vector<unsigned char>& bytes, const std::wstring& item,
                 const std::vector<std::wstring>& known, Problems* problems);
