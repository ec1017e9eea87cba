// Until the payload library converts wide names itself: the same conversion,
// reached through its narrow form (carried names are printable ASCII).
#include "tools/packer/payload_bridge.h"

#include <string>

wchar_t* PayloadFileName(wchar_t* name)
{
    std::string narrow;
    for (const wchar_t* p = name; *p; ++p)
        narrow += static_cast<char>(*p);
    PayloadFileName(&narrow[0]);
    size_t i = 0;
    for (; i < narrow.size() && narrow[i]; ++i)
        name[i] = static_cast<unsigned char>(narrow[i]);
    name[i] = L'\0';
    return name;
}

bool FindPresetKind(const wchar_t* fileName, PresetKind* kind)
{
    std::string narrow;
    for (const wchar_t* p = fileName; *p; ++p)
        narrow += static_cast<char>(*p);
    return FindPresetKind(narrow.c_str(), kind);
}

bool IsWholePresetData(PresetKind kind, unsigned long size)
{
    const PresetLayout& layout = PresetLayoutOf(kind);
    return size % layout.blockSize == 0 && size / layout.blockSize >= static_cast<unsigned long>(layout.blockCount);
}
