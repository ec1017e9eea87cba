#include "tools/packer/payload_names.h"

#include <vector>

#include "payload/payload.h"
#include "payload/settings_record.h"

namespace {

// After these the installer leaves the next letter small: "'s", ".8bf".
bool KeepsNextCase(wchar_t c) { return c == L'\'' || c == L'.' || c == L'8'; }
bool IsAsciiLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }
bool IsUpper(wchar_t c) { return c >= L'A' && c <= L'Z'; }
wchar_t Upper(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c; }

} // namespace

std::wstring InstalledFileName(const std::wstring& resourceName)
{
    std::vector<wchar_t> buffer(resourceName.begin(), resourceName.end());
    buffer.push_back(L'\0');
    return PayloadFileName(buffer.data());
}

std::wstring ResourceNameFor(const std::wstring& fileName, std::wstring* why)
{
    if (fileName.empty()) {
        *why = L"the file name is empty";
        return std::wstring();
    }
    for (wchar_t c : fileName) {
        if (c < 32 || c >= 127) {
            *why = L"only printable ASCII characters can be carried in a resource name";
            return std::wstring();
        }
    }
    // Built character by character: a letter whose case the installer gives
    // it anyway is written as is, another capital gets "__" in front and
    // another small letter ":"; a space becomes "_" (or stays a space where
    // "_" would pair up with its neighbour or end the name); "_" becomes ":_"
    // and a leading "#" ":#", which the resource loader would read as a number.
    std::wstring name;
    bool capitalNext = true;
    for (size_t j = 0; j < fileName.size(); ++j) {
        const wchar_t c = fileName[j];
        const bool last = j + 1 == fileName.size();
        if (IsAsciiLetter(c)) {
            if (IsUpper(c) == capitalNext)
                name += Upper(c);
            else if (IsUpper(c))
                name += std::wstring(L"__") + c;
            else
                name += std::wstring(L":") + Upper(c);
            capitalNext = false;
        } else if (c == L' ') {
            name += (last || (!name.empty() && name.back() == L'_')) ? L" " : L"_";
            capitalNext = true;
        } else if (c == L'_') {
            name += L":_";
            capitalNext = false;
        } else if (j == 0 && c == L'#') {
            name += L":#";
            capitalNext = false;
        } else {
            name += c;
            capitalNext = !KeepsNextCase(c);
        }
    }
    const std::wstring back = InstalledFileName(name);
    if (back != fileName) {
        *why = L"no resource name converts back to this name (the installer would write \"" + back + L"\")";
        return std::wstring();
    }
    return name;
}
